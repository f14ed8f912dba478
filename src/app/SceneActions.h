#pragma once
// What the main scene's buttons do. Each action looks its targets up when it runs, so a button
// pressed after a manager is gone does nothing.
#include <functional>

class MainMenu;
namespace Engine::UI {
class Button;
}
namespace Ardentix::Util {
class PanelManager;
}

namespace Ardentix::App::Parts {

Util::PanelManager* panels();
void navigate(int index);
bool signedIn();
// The VR, 3D viewer, AR and layout configurator panels: leaving them closes the project.
bool isViewerPanel(int index);
// Leaves the opened model: the stereo display off, the project closed.
void closeProject();
// The header's back button: closes the model when leaving a viewer, never returns a signed-in
// user to the sign-in screen.
void goBack();
void openViewer(bool vr);
// The AR entry: asks for the camera, then opens the project on the marker.
void openAR();
MainMenu* mainMenu();
void closeMenu();
void signOut();
void onClick(Engine::UI::Button* button, std::function<void()> action);

}  // namespace Ardentix::App::Parts

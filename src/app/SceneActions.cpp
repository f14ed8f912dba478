/*
 * Carries out the buttons' actions by reaching the managers through their instances at call time
 * and skipping those that are missing. Opening a viewer, the AR view or the configurator first
 * checks canLoad on AppMode, then shows the panel, then starts the load. Leaving goes the other
 * way: goBack and signOut close the project while the current panel index still names the viewer,
 * and change the panel afterwards.
 */
#include "app/SceneActions.h"

#include "app/Branding.h"

#include "app/Panel.h"
#include "library/LibraryManager.h"
#include "modes/AppMode.h"
#include "modes/CameraGyro.h"
#include "modes/ModeHooks.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/ui/Selectable.h"
#include "session/ProjectManager.h"
#include "session/SaaS.h"
#include "session/User.h"
#include "ui/MainMenu.h"
#include "ui/PanelManager.h"

namespace Ardentix::App::Parts {

using namespace Engine;
using namespace Engine::UI;
using Util::PanelManager;

PanelManager* panels() { return PanelManager::instance(); }

void navigate(int index) {
    if (PanelManager* p = panels()) p->navigateToPanel(index);
}

// A user without a company does not count as signed in, so goBack may still take such a user to
// the sign-in panel.
bool signedIn() { return SaaS::user && SaaS::user->authenticated() && SaaS::user->company; }

bool isViewerPanel(int index) {
    return index == VRPanel || index == ViewerPanel || index == LayoutConfiguratorPanel || index == ARPanel;
}

// Leaves the opened model: the stereo display off, the project closed.
void closeProject() {
    if (CameraGyro* gyro = Engine::findObjectOfType<CameraGyro>(); gyro && gyro->isStereoView) gyro->switchVR();
    if (ProjectManager* projects = ProjectManager::instance()) projects->unLoad();
}

// The header's back button: closes the model when leaving a viewer, never returns a signed-in
// user to the sign-in screen.
void goBack() {
    PanelManager* p = panels();
    if (!p || p->isTransitioning) return;
    const int position = p->currentHistoryPanelIndex;
    // Position 0 has no entry before it, and a negative index would wrap to a huge number in the
    // cast below. With a history of sign-in, catalogue and project at position 2, the previous
    // panel is the catalogue; at position 1 it is the sign-in panel, where a signed-in user is
    // held back.
    if (position < 1) return;
    const int previous = p->panelIndexHistory()[static_cast<std::size_t>(position - 1)];
    if (previous == SignInPanel && signedIn()) return;
    if (isViewerPanel(p->currentPanelIndex)) closeProject();
    p->navigateHistoryBackwards(true);
}

void openViewer(bool vr) {
    AppMode* mode = AppMode::instance();
    if (!mode || !mode->canLoad) return;
    navigate(vr ? VRPanel : ViewerPanel);
    if (vr) mode->loadVR(false);
    else mode->load3D(false);
}

void openAR() {
    AppMode* mode = AppMode::instance();
    if (!mode || !mode->canLoad) return;
    // Without the camera the AR screen says so; the model still opens on it.
    mode->requestARPermissions([](bool) {
        // The answer may arrive after the mode has gone or another load has begun, so both are
        // checked again here rather than captured from the outer call.
        AppMode* m = AppMode::instance();
        if (!m || !m->canLoad) return;
        navigate(ARPanel);
        m->loadAR(false);
    });
}

MainMenu* mainMenu() { return Engine::findObjectOfType<MainMenu>(true); }

void closeMenu() {
    if (MainMenu* menu = mainMenu()) {
        // The menu and its dark background are tested separately, so calling this with the menu
        // already closed starts nothing.
        if (menu->mainMenuRect && menu->mainMenuRect->activeSelf()) menu->closeMenu();
        if (menu->darkBackground && menu->darkBackground->activeSelf()) menu->undarkenBackground();
    }
}

void signOut() {
    closeMenu();
    SaaS* saas = SaaS::instance();
    if (!saas) return;
    // The model is closed before logout, while the session it was opened in still exists.
    if (PanelManager* p = panels(); p && isViewerPanel(p->currentPanelIndex)) closeProject();
    saas->logout();
    if (LibraryManager* libraries = LibraryManager::instance()) libraries->clearAll();
    if (saas->passwordField) saas->passwordField->setText("");
    saas->showErrorText(false);
    // The sign-in screen looks as it did before anyone signed in.
    applyPresetStyle();
    navigate(SignInPanel);
}

// Adds to the listeners already on the button, so wiring the same action twice runs it twice per
// click. The button must not be null.
void onClick(Button* button, std::function<void()> action) { button->onClick.add(std::move(action)); }

}  // namespace Ardentix::App::Parts

namespace Ardentix::App {

void openLayoutConfigurator() {
    AppMode* mode = AppMode::instance();
    if (!mode || !mode->canLoad) return;
    Parts::navigate(LayoutConfiguratorPanel);
    mode->loadLC(false);
}

}  // namespace Ardentix::App

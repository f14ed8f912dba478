#pragma once
// How the main scene is put together: MainScene::build() makes a `Built` and hands it to one
// builder per part, in the order the declarations below are listed. Each part lives in its own file:
//
//     MainScene.cpp               managers, the wiring of styles, panels and hooks, the public API
//     SessionPanels.cpp           sign-in, catalogue, documents, team, about, settings
//     ViewerPanels.cpp            project panel, VR panel, 3D viewer panel, demo panel
//     LayoutConfiguratorPanel.cpp the layout configurator's panel (floors, properties, save, 2D/3D)
//     LibraryPanel.cpp            its library panel: library names, item entries and their templates
//     LayoutConfiguratorWorld.cpp the configurator's plan area, placed copies, handles and object controls
//     HeaderAndMenu.cpp           background, header, side menu, processing/outdated/error overlays
//     CameraRigs.cpp              the five camera rigs and the sun
//     SceneActions.h/.cpp         what the buttons do (navigation, back, sign out, opening a viewer)
//     SceneLook.h/.cpp            shared pieces of the look (root canvases, headings, list buttons, ...)
//
// A new panel: add its index to `Panel` (Panel.h), a builder here called from MainScene::build(),
// and its file; the builder makes its root with panelNode() and hands its objects to the managers
// through `Built`. Internal to src/app.
#include <vector>

#include "app/Panel.h"
#include "platform/engine/Object.h"

namespace Engine {
class SceneObject;
namespace UI {
class Button;
class Image;
class Text;
}  // namespace UI
}  // namespace Engine

namespace Ardentix {
class Config;
class DocumentManager;
class ErrorManager;
class SaaS;
namespace Util {
class PanelManager;
}
}  // namespace Ardentix
namespace Ardentix {
class FloorManager;
class LayoutConfiguratorManager;
class LibraryManager;
class DragAndDropManager;
}  // namespace Ardentix
class AppMode;
class CameraManager;
class ObjectControlsManager;
class ProjectManager;
class StyleManager;
class ViewDemo;

namespace Ardentix::App::Parts {

inline constexpr float kHeaderHeight = 88.0f;

// The roots of MainScene, as they are made.
struct Roots {
    Engine::Ref<Engine::SceneObject> config, managers, header, cameraRigs, templates;
};

// What has been built so far, handed from part to part.
struct Built {
    Roots scene;
    Config* config = nullptr;
    SaaS* saas = nullptr;
    StyleManager* style = nullptr;
    ProjectManager* projects = nullptr;
    DocumentManager* documents = nullptr;
    Util::PanelManager* panelManager = nullptr;
    AppMode* appMode = nullptr;
    CameraManager* cameras = nullptr;
    ErrorManager* errors = nullptr;
    ViewDemo* demo = nullptr;
    std::vector<Engine::SceneObject*> panelList = std::vector<Engine::SceneObject*>(PanelCount, nullptr);
    // Take the company colour and logo once it is known (wired to the StyleManager at the end).
    std::vector<Engine::Ref<Engine::UI::Image>> tinted;
    std::vector<Engine::Ref<Engine::UI::Text>> tintedTexts;
    std::vector<Engine::Ref<Engine::SceneObject>> logos;
    // Made by the VR and viewer panels, used by the camera rigs.
    Engine::SceneObject* heightSlider = nullptr;
    Engine::SceneObject* joystickContainer = nullptr;
    Engine::SceneObject* joystickKnob = nullptr;
    // Made by the AR panel, told the AR camera's status by the camera rigs.
    Engine::UI::Text* arStatus = nullptr;
    // The layout configurator: its entry on the project panel, its managers and the parts of its
    // panel the object controls use (made by the panel, used by the world part).
    Engine::SceneObject* layoutConfiguratorEntry = nullptr;
    LayoutConfiguratorManager* layoutConfigurator = nullptr;
    FloorManager* floors = nullptr;
    DragAndDropManager* dragAndDrop = nullptr;
    Engine::SceneObject* layoutGrayOverlay = nullptr;
    Engine::UI::Text* layoutToggle3DCaption = nullptr;
    Engine::SceneObject* layoutWhiteFader = nullptr;
    std::vector<Engine::UI::Button*> layoutDuplicateButtons;  // left, right, top, bottom
    Engine::UI::Button* layoutDeleteButton = nullptr;
    Engine::UI::Button* layoutToggle3DButton = nullptr;

    void tint(Engine::UI::Button* b);
};

// A panel of the panel list: its own root canvas, inactive until the panel navigation shows it.
// Returns where its content goes: the canvas itself, or its "Body" below the header.
Engine::SceneObject* panelNode(Built& b, Panel index, const std::string& name, bool underHeader, bool opaque);

// The builders, in build order.
void buildManagers(Built& b);               // MainScene.cpp
void buildBackground(Built& b);             // HeaderAndMenu.cpp
void buildSignIn(Built& b);                 // SessionPanels.cpp
void buildCatalogue(Built& b);              // SessionPanels.cpp
void buildProjectPanel(Built& b);           // ViewerPanels.cpp
void buildDocuments(Built& b);              // SessionPanels.cpp
void buildTeam(Built& b);                   // SessionPanels.cpp
void buildAbout(Built& b);                  // SessionPanels.cpp
void buildSettings(Built& b);               // SessionPanels.cpp
void buildVrPanel(Built& b);                // ViewerPanels.cpp: sets b.heightSlider
void buildLayoutConfiguratorPanel(Built& b);  // LayoutConfiguratorPanel.cpp
// The library side panel (library names, item panels, their templates) under `parent`, handed to
// the LibraryManager. LibraryPanel.cpp; called by buildLayoutConfiguratorPanel.
void buildLibraryPanel(Built& b, Engine::SceneObject* parent);
void buildViewerPanel(Built& b);            // ViewerPanels.cpp: sets b.joystickContainer, b.joystickKnob
void buildDemoPanel(Built& b);              // ViewerPanels.cpp
void buildArPanel(Built& b);                // ArPanel.cpp: sets b.arStatus
void buildHeader(Built& b);                 // HeaderAndMenu.cpp
void buildSideMenu(Built& b);               // HeaderAndMenu.cpp
void buildOverlays(Built& b);               // HeaderAndMenu.cpp
void buildCameraRigs(Built& b);             // CameraRigs.cpp
void buildLayoutConfiguratorWorld(Built& b);  // LayoutConfiguratorWorld.cpp: after the camera rigs

}  // namespace Ardentix::App::Parts

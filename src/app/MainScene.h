#pragma once
// The app's main scene: builds, in the current world, every manager, panel, template and camera rig
// the modules expect, wires the buttons to their operations and the modules' hooks to each other.
//
//     Engine::World world;
//     Ardentix::App::MainScene scene = Ardentix::App::MainScene::build();
//     world.step(dt);   // the session starts with the first frame
//
// Every screen is a root canvas: the panels (only one shown at a time; "LoginCanvas",
// "ProjectCanvas", "ProjectPanel", ... with their content in "Body" below the header), and above
// them "Header", "SideMenu", "ProcessingScreen", "DepricatedVersion" and "ErrorBox". Object names
// are stable and, for everything a user presses or reads, unique: scripts and tests address them by
// name ("SignInButton") or by path from a root ("LoginCanvas/EmailField"). The layout is anchored
// for 1280 × 720 (landscape) and 720 × 1280 (portrait) screens under scalers with a 720 × 1280
// reference resolution.
#include "app/Panel.h"
#include "platform/engine/Object.h"

namespace Engine {
class Camera;
class SceneObject;
}  // namespace Engine

namespace Ardentix::App {

// Registers the layer and tag names of app/Panel.h (process-wide; safe to repeat).
void registerLayersAndTags();

struct MainScene {
    // The roots, in creation order.
    Engine::Ref<Engine::SceneObject> config;       // "Config": Config, made first
    Engine::Ref<Engine::SceneObject> managers;     // "Managers": one child object per manager
    Engine::Ref<Engine::SceneObject> header;       // "Header": the shared header's canvas
    Engine::Ref<Engine::SceneObject> cameraRigs;   // "CameraRigs": the five rigs of CameraManager
    Engine::Ref<Engine::SceneObject> templates;    // "Templates": inactive tile, document and contact entries

    // The panel at an index of PanelManager.panels.
    Engine::SceneObject* panel(Panel index) const;

    // Builds the scene in the current world and wires the modules' hooks. Call once per world.
    static MainScene build();
};

}  // namespace Ardentix::App

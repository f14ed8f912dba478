#pragma once
// The indices of the main scene's panels, the layers and tags the content and the modes rely on,
// and the layout configurator's notice: what the scene's parts and its users share.
#include "modes/WalkerLayer.h"

namespace Ardentix::App {

// Indices of PanelManager.panels.
enum Panel : int {
    SignInPanel = 0,
    CataloguePanel = 1,
    ProjectPanel = 2,
    DocumentsPanel = 3,
    TeamPanel = 4,
    AboutPanel = 5,
    SettingsPanel = 6,
    VRPanel = 7,
    LayoutConfiguratorPanel = 8,
    ViewerPanel = 9,
    DemoPanel = 10,
    PanelCount = 11,
};

// Layers and tags the content and the modes rely on; the walker's have their home in modes.
using Ardentix::kWalkerLayer;
using Ardentix::kWalkerLayerName;
using Ardentix::kWalkerTag;
inline constexpr int kBoundingBoxReferenceLayer = 9;
inline constexpr const char* kBoundingBoxReferenceLayerName = "BoundingBoxReference";
inline constexpr const char* kMainCameraTag = "MainCamera";

// Text of the layout configurator button while the configurator is not part of the build.
inline constexpr const char* kLayoutConfiguratorUnavailable = "The layout configurator is not available in this build.";

// The layout configurator button (SceneActions.cpp): asks the app mode, and says plainly on the
// project panel when the configurator is not available.
void openLayoutConfigurator();

}  // namespace Ardentix::App

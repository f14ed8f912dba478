#pragma once
// The indices of the main scene's panels, the layers and tags the content and the modes rely on,
// and the layout configurator's entry: what the scene's parts and its users share.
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
    ARPanel = 11,
    PanelCount = 12,
};

// Layers and tags the content and the modes rely on; the walker's have their home in modes.
using Ardentix::kWalkerLayer;
using Ardentix::kWalkerLayerName;
using Ardentix::kWalkerTag;
inline constexpr int kBoundingBoxReferenceLayer = 9;
inline constexpr const char* kBoundingBoxReferenceLayerName = "BoundingBoxReference";
inline constexpr const char* kMainCameraTag = "MainCamera";

// The layout configurator: the plan area (the drop surface), placed copies and the handles.
inline constexpr int kLayoutAreaLayer = 10;
inline constexpr const char* kLayoutAreaLayerName = "LayoutArea";
inline constexpr int kLibraryItemLayer = 11;
inline constexpr const char* kLibraryItemLayerName = "LibraryItem";
inline constexpr int kLayoutHandleLayer = 12;
inline constexpr const char* kLayoutHandleLayerName = "LayoutHandles";

// The layout configurator button (SceneActions.cpp): opens the configurator's panel and has the
// app mode start it.
void openLayoutConfigurator();

}  // namespace Ardentix::App

#pragma once
// Calls from the floors and the layout configurator into modules built on top of this one: the
// object controls, the panel navigation and the screen rotation. The app (and the object controls,
// when they start) wire them; an empty hook makes the call do nothing.
#include <functional>

namespace Engine {
class SceneObject;
}

namespace Ardentix {

class Floor;

struct LibraryHooks {
    // ObjectControlsManager: deselects the selected copy, if any.
    static inline std::function<void()> deselectSelected;
    // ObjectControlsManager.Viewer3D.
    static inline std::function<bool()> viewer3D;
    // ObjectControlsManager.toggle3D().
    static inline std::function<void()> toggle3D;
    // ObjectControlsManager.onCopyCreated(copy): makes a copy controllable and records it on
    // `floor` (the selected floor when null).
    static inline std::function<void(Engine::SceneObject* copy, Floor* floor)> onCopyCreated;
    // PanelManager.navigateToPanel(index).
    static inline std::function<void(int)> navigateToPanel;
    // ScreenRotation.unlockOrientation().
    static inline std::function<void()> unlockOrientation;

    static bool inViewer3D() { return viewer3D && viewer3D(); }
    static void deselect() {
        if (deselectSelected) deselectSelected();
    }

    // Empties every hook (tests).
    static void clear() {
        deselectSelected = nullptr;
        viewer3D = nullptr;
        toggle3D = nullptr;
        onCopyCreated = nullptr;
        navigateToPanel = nullptr;
        unlockOrientation = nullptr;
    }
};

}  // namespace Ardentix

#pragma once
// Calls from the floors and the layout configurator into the object controls, built on top of this
// module. The object controls wire them when they start; an empty hook makes the call do nothing.
// The panel navigation and the screen rotation are reached through SessionHooks, as from the session.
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
    // ObjectControlsManager.frame3D(): the selected floor is framed while the 3D view is on.
    static inline std::function<void()> frame3D;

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
        frame3D = nullptr;
    }
};

}  // namespace Ardentix

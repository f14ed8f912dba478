#pragma once
// Settings and the placement event of drag-and-drop: the layers that count as the placement surface,
// the parent of every placed copy, and the event raised for every copy dropped on the surface.
#include <cstdint>

#include "foundation/SingletonComponent.h"
#include "platform/engine/Event.h"
#include "platform/engine/Object.h"

namespace Engine {
class SceneObject;
}

namespace Ardentix {

class DragAndDropManager : public Util::SingletonComponent<DragAndDropManager> {
public:
    // Raised for every dropped copy (drag-and-drop and duplication).
    static inline Engine::Event<Engine::SceneObject*> onCopyPlaced;
    // Layers of the placement surface.
    std::uint32_t DragAndDropLayer = 0;
    // Parent of all placed copies; the configurator keeps its first child when it clears the rest.
    Engine::Ref<Engine::SceneObject> dropParentTransform;

    static void onCopyDropped(Engine::SceneObject* copy);
};

}  // namespace Ardentix

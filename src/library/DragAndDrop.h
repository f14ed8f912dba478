#pragma once
// Drag-and-drop on a library item entry: touching the entry and dragging the finger out of the panel
// makes a copy of the item that follows the finger over the placement surface; lifted there the copy
// is placed and announced (DragAndDropManager.onCopyPlaced), lifted anywhere else it is thrown away.
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"
#include "platform/ui/EventSystem.h"

namespace Engine {
class SceneObject;
}

namespace Ardentix {

class DragAndDrop : public Engine::Component,
                    public Engine::UI::IPointerDownHandler,
                    public Engine::UI::IPointerUpHandler,
                    public Engine::UI::IPointerExitHandler,
                    public Engine::UI::IDragHandler {
public:
    DragAndDrop() = default;
    DragAndDrop(const DragAndDrop& other) : Engine::Component(other) {}

    // A drag is in progress (the object controls ignore touches meanwhile).
    static inline bool isDragging = false;
    bool pointerDown = false;
    bool pointerExit = false;
    bool pointerOverArea = false;
    bool pointerCancel = false;
    bool failedExit = false;
    Engine::Ref<Engine::SceneObject> instantiatedObject;

    void onPointerDown(Engine::UI::PointerEventData& data) override;
    void onPointerUp(Engine::UI::PointerEventData& data) override;
    void onPointerExit(Engine::UI::PointerEventData& data) override;
    void onDrag(Engine::UI::PointerEventData&) override {}

    void initNewObject();
    Engine::Routine doFinishPlacement();

    void start() override;
    void update() override;
    void onDisable() override;
    void onDestroy() override;

    // Ends any drag in progress (its copy is thrown away); used when the configurator is left.
    static void cancelAll();

private:
    void endDrag();
    // The entry whose drag set isDragging.
    static inline Engine::Ref<DragAndDrop> owner_;
    bool finishing_ = false;
};

}  // namespace Ardentix

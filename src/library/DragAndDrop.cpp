#include "library/DragAndDrop.h"

#include "library/DragAndDropManager.h"
#include "library/LayoutConfiguratorManager.h"
#include "library/LibraryHooks.h"
#include "library/RegistryAccess.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"

namespace Ardentix {

void DragAndDropManager::onCopyDropped(Engine::SceneObject* copy) {
    if (onCopyPlaced.count() > 0) onCopyPlaced.invoke(copy);
}

namespace {

bool firstTouchOverUI() {
    if (Engine::Input::touchCount() == 0) return false;
    return Engine::UI::EventSystem::isPointerOverUI(Engine::Input::getTouch(0).fingerId);
}

}  // namespace

void DragAndDrop::start() {
    if (!DragAndDropManager::instance()) {
        Engine::Log::error("[DragAndDrop] No manager component found. Please attach and configure the manager before "
                           "using the DragAndDrop script components!");
        Engine::destroy(this);
    }
}

void DragAndDrop::onPointerDown(Engine::UI::PointerEventData&) {
    if (LibraryHooks::inViewer3D()) return;
    pointerDown = true;
    isDragging = true;
    owner_ = this;
}

void DragAndDrop::onPointerUp(Engine::UI::PointerEventData&) {
    // A drag that made a copy (its placement may already be finishing this frame) is no tap.
    if (pointerExit || finishing_) return;
    // Lifted on the entry: no drag. The press is over too, so a later touch that merely passes
    // over the entry makes no copy.
    if (owner_ == this || !owner_) isDragging = false;
    pointerCancel = true;
    pointerDown = false;
}

void DragAndDrop::onPointerExit(Engine::UI::PointerEventData&) {
    if (!pointerDown || pointerExit || pointerCancel) {
        pointerCancel = false;
        return;
    }
    const std::string itemName = Registry::entryItemName(sceneObject());
    if (itemName.empty() || !Registry::bundleExists(itemName) || Engine::Input::touchCount() == 0) return;
    if (firstTouchOverUI()) {
        failedExit = true;
        return;
    }
    pointerExit = true;
    initNewObject();
    if (instantiatedObject) instantiatedObject->setActive(false);
}

void DragAndDrop::initNewObject() {
    DragAndDropManager* manager = DragAndDropManager::instance();
    if (!manager) return;
    instantiatedObject = Registry::addCopy(Registry::entryItemName(sceneObject()), &manager->sceneObject());
}

void DragAndDrop::update() {
    const int touches = Engine::Input::touchCount();
    if (failedExit) {
        if (touches > 0 && Engine::Input::getTouch(0).phase == Engine::TouchPhase::Moved && !firstTouchOverUI()) {
            failedExit = false;
            pointerExit = true;
            initNewObject();
            if (instantiatedObject) instantiatedObject->setActive(false);
        } else if (touches == 0) {
            failedExit = false;
        }
    }
    if (finishing_) return;
    if (pointerDown && touches == 0) {
        // The end of the touch was never seen here (it ended over the UI, or the press was taken
        // elsewhere): the drag ends, a copy that was not dropped is thrown away.
        endDrag();
        return;
    }
    if (!pointerDown || !pointerExit || touches == 0 || !instantiatedObject) return;
    const Engine::Touch touch = Engine::Input::getTouch(0);
    if (firstTouchOverUI()) {
        pointerOverArea = false;
        instantiatedObject->setActive(false);
    } else {
        LayoutConfiguratorManager* lc = LayoutConfiguratorManager::instance();
        DragAndDropManager* manager = DragAndDropManager::instance();
        Engine::RaycastHit hit;
        if (lc && lc->camera && manager &&
            Engine::Physics::raycast(lc->camera->screenPointToRay(touch.position), hit, Engine::kInfinity,
                                     manager->DragAndDropLayer)) {
            pointerOverArea = true;
            instantiatedObject->transform().setPosition(hit.point);
        } else {
            pointerOverArea = false;
        }
        instantiatedObject->setActive(pointerOverArea);
    }
    if (touch.phase == Engine::TouchPhase::Ended || touch.phase == Engine::TouchPhase::Canceled) {
        if (owner_ == this || !owner_) isDragging = false;
        finishing_ = true;
        startRoutine(doFinishPlacement());
    }
}

Engine::Routine DragAndDrop::doFinishPlacement() {
    pointerDown = false;
    pointerExit = false;
    Engine::Ref<Engine::SceneObject> copy = instantiatedObject;
    instantiatedObject = nullptr;
    if (firstTouchOverUI() || Engine::Input::getTouch(0).phase == Engine::TouchPhase::Canceled) {
        if (copy) Engine::destroy(copy.get());
        finishing_ = false;
        co_return;
    }
    co_await Engine::endOfFrame();
    finishing_ = false;
    if (!copy) co_return;
    DragAndDropManager* manager = DragAndDropManager::instance();
    if (pointerOverArea && manager && manager->dropParentTransform) {
        copy->setParent(manager->dropParentTransform.get(), true);
        DragAndDropManager::onCopyDropped(copy.get());
    } else {
        Engine::destroy(copy.get());
    }
    pointerOverArea = false;
}

void DragAndDrop::endDrag() {
    if (owner_ == this || !owner_) isDragging = false;
    if (owner_ == this) owner_ = nullptr;
    pointerDown = false;
    pointerExit = false;
    failedExit = false;
    pointerOverArea = false;
    if (instantiatedObject) Engine::destroy(instantiatedObject.get());
    instantiatedObject = nullptr;
}

void DragAndDrop::onDisable() {
    finishing_ = false;
    if (pointerDown || instantiatedObject || owner_ == this) endDrag();
}

void DragAndDrop::onDestroy() {
    if (pointerDown || instantiatedObject || owner_ == this) endDrag();
}

void DragAndDrop::cancelAll() {
    for (DragAndDrop* entry : Engine::findObjectsOfType<DragAndDrop>(true)) entry->endDrag();
    isDragging = false;
    owner_ = nullptr;
}

}  // namespace Ardentix

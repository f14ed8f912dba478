#include "touch/TouchControl.h"

#include "platform/engine/Layers.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "touch/InteractableTouchObject.h"
#include "touch/TouchEvents.h"

namespace Ardentix {

Engine::Ref<TouchControl> TouchControl::instance_;
TouchState TouchControl::history_ = TouchState::None;
std::vector<Engine::Ref<TouchBehaviour>> TouchControl::behavioursToBlock;
std::vector<Engine::Ref<TouchBehaviour>> TouchControl::behavioursToUnblock;

TouchControl* TouchControl::instance() { return instance_.get(); }

TouchState TouchControl::getLastHistoryState() { return history_; }

int TouchControl::touchCount() const { return Engine::Input::touchCount(); }

void TouchControl::awake() {
    history_ = TouchState::None;
    touchState = TouchState::None;
    instance_ = this;
    transformObject = Engine::createObject(std::string("TouchControl v") + version);
}

void TouchControl::onDestroy() {
    if (instance_.get() == this || !instance_) instance_.reset();
    if (transformObject) Engine::destroy(transformObject.get());
}

void TouchControl::update() {
    const int touches = touchCount();
    if (touches > 0) {
        if (Engine::Camera* cam = camera.get()) {
            const Engine::Ray ray = cam->screenPointToRay(Engine::Input::getTouch(0).position);
            Engine::Physics::raycastAll(ray, hits_, Engine::kInfinity, Engine::Layers::defaultRaycast);
            for (const Engine::RaycastHit& hit : hits_) {
                const auto* interactable = hit.collider ? hit.collider->getComponent<InteractableTouchObject>() : nullptr;
                if (!interactable) continue;
                gotUiElement = true;
                if (touches == 1) singleTouchDetectedUI(interactable->tag);
                return;
            }
        }
    }
    if (gotUiElement) {
        gotUiElement = false;
        if (touches == 0) noTouchesDetectedUI({});
        return;
    }
    switch (touches) {
        case 0: noTouchesDetected(); break;
        case 1: singleTouchDetected(); break;
        case 2: doubleTouchDetected(); break;
        default: break;
    }
    processBlockedComponents();
}

void TouchControl::callChangedEvents(TouchState state, const std::string& ui_tag) {
    if (state == touchState) return;
    switch (touchState) {
        case TouchState::None:
            if (state == TouchState::NoneUI) return;
            TouchEvents::onNoFingerLost.invoke();
            break;
        case TouchState::NoneUI:
            if (state == TouchState::None) return;
            break;
        case TouchState::Single:
            if (state == TouchState::SingleUI) return;
            TouchEvents::onOneFingerLost.invoke();
            break;
        case TouchState::SingleUI:
            if (state == TouchState::Single) return;
            TouchEvents::onOneFingerLostUI.invoke(ui_tag);
            break;
        case TouchState::Double:
            TouchEvents::onTwoFingersLost.invoke();
            break;
    }
    switch (state) {
        case TouchState::None: TouchEvents::onNoFingerDetected.invoke(); break;
        case TouchState::NoneUI: break;
        case TouchState::Single: TouchEvents::onOneFingerDetected.invoke(); break;
        case TouchState::SingleUI: TouchEvents::onOneFingerDetectedUI.invoke(ui_tag); break;
        case TouchState::Double: TouchEvents::onTwoFingersDetected.invoke(); break;
    }
    history_ = state;
    touchState = state;
}

void TouchControl::processBlockedComponents() {
    if (behavioursToBlock.empty() && behavioursToUnblock.empty()) return;
    // Swapped out first: a control reacting to its (un)blocking may queue requests for the next pass.
    auto unblock = std::move(behavioursToUnblock);
    auto block = std::move(behavioursToBlock);
    behavioursToUnblock.clear();
    behavioursToBlock.clear();
    if (!setBlocked) return;
    for (const auto& b : unblock) setBlocked(b, false);
    for (const auto& b : block) setBlocked(b, true);
}

}  // namespace Ardentix

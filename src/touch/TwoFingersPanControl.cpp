#include "touch/TwoFingersPanControl.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/input/Input.h"
#include "touch/TouchEvents.h"

namespace Ardentix {

void TwoFingersPanControl::onTouchControlStart() {
    TouchEvents::onTwoFingersDetected.add(this, [this] { onPointerDetected(); });
    TouchEvents::onTwoFingersLost.add(this, [this] { onPointerLost(); });
}

void TwoFingersPanControl::onPointerActiveUpdate() {
    if (Engine::Input::touchCount() < 2) return;
    const std::uint64_t frame = Engine::Time::frameCount();
    if (frame == appliedFrame_) return;  // this frame's movement went into an earlier step
    appliedFrame_ = frame;
    const Engine::Touch t0 = Engine::Input::getTouch(0);
    const Engine::Touch t1 = Engine::Input::getTouch(1);
    glm::vec2 d0 = t0.deltaPosition;
    glm::vec2 d1 = t1.deltaPosition;
    if (carriedFingers_[0] == t0.fingerId && carriedFingers_[1] == t1.fingerId) {
        d0 += carried_[0];
        d1 += carried_[1];
    }
    carriedFingers_[0] = carriedFingers_[1] = -1;
    if ((d0.x == 0.0f && d0.y == 0.0f) || (d1.x == 0.0f && d1.y == 0.0f)) return;
    const float dpi = screenDpi();
    const float dt = Engine::Time::deltaTime();
    const float mx = (d0 + d1).x * 0.5f / dpi * dt * panSpeedX;
    const float my = (d0 + d1).y * 0.5f / dpi * dt * panSpeedY;
    const float sx = inverseX ? mx : -mx;
    const float sy = inverseY ? my : -my;
    Engine::Transform& cam = transform();
    const glm::vec3 move = cam.right() * sx + cam.up() * sy;
    cam.setLocalPosition(cam.localPosition() + move);
    onPan.invoke(move);
}

void TwoFingersPanControl::update() {
    const bool unapplied = touchActive && !blocked && !(blockOnUI && pointerOverUI()) &&
                           appliedFrame_ != Engine::Time::frameCount() && Engine::Input::touchCount() >= 2;
    if (!unapplied) {
        carriedFingers_[0] = carriedFingers_[1] = -1;
        return;
    }
    const Engine::Touch t0 = Engine::Input::getTouch(0);
    const Engine::Touch t1 = Engine::Input::getTouch(1);
    if (carriedFingers_[0] != t0.fingerId || carriedFingers_[1] != t1.fingerId) {
        carriedFingers_[0] = t0.fingerId;
        carriedFingers_[1] = t1.fingerId;
        carried_[0] = carried_[1] = glm::vec2(0.0f);
    }
    carried_[0] += t0.deltaPosition;
    carried_[1] += t1.deltaPosition;
}

}  // namespace Ardentix

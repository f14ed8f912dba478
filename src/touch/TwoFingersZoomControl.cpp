#include "touch/TwoFingersZoomControl.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/input/Input.h"
#include "touch/TouchEvents.h"

namespace Ardentix {

void TwoFingersZoomControl::onTouchControlStart() {
    TouchEvents::onTwoFingersDetected.add(this, [this] { onPointerDetected(); });
    TouchEvents::onTwoFingersLost.add(this, [this] { onPointerLost(); });
}

void TwoFingersZoomControl::onPointerActiveUpdate() {
    if (Engine::Input::touchCount() < 2) return;
    const float dist = glm::length(Engine::Input::getTouch(0).position - Engine::Input::getTouch(1).position);
    if (firstFrame) {
        lastFrameDistance = dist;
        firstFrame = false;
        return;
    }
    const float diff = invert ? lastFrameDistance - dist : dist - lastFrameDistance;
    if (diff == 0.0f) return;
    lastFrameDistance = dist;
    Engine::Transform& cam = transform();
    const glm::vec3 move = cam.forward() * (diff * Engine::Time::deltaTime() / screenDpi()) * speed;
    cam.setLocalPosition(cam.localPosition() + move);
    onZoomed.invoke(move, diff > 0.0f);
}

}  // namespace Ardentix

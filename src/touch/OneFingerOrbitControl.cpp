#include "touch/OneFingerOrbitControl.h"

#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/input/Input.h"
#include "touch/TouchControl.h"
#include "touch/TouchEvents.h"
#include "touch/TwoFingersPanControl.h"
#include "touch/TwoFingersZoomControl.h"

namespace Ardentix {

void OneFingerOrbitControl::onTouchControlStart() {
    TouchEvents::onOneFingerDetected.add(this, [this] { onPointerDetected(); });
    TouchEvents::onOneFingerLost.add(this, [this] { onPointerLost(); });
    zoomControl = getComponent<TwoFingersZoomControl>();
    panControl = getComponent<TwoFingersPanControl>();
    if (zoomControl) {
        zoomControl->orbitControl = this;  // the zoom control knows its orbit through this link alone
        zoomControl->onZoomed.add(this, [this](const glm::vec3& c, bool in) { onZoomcontrolZoomed(c, in); });
    }
    if (panControl) panControl->onPan.add(this, [this](const glm::vec3& c) { onPancontrolPanned(c); });
    transform().lookAt(rotatePoint);
    if (rotationMode == RotationMode::aroundSelf) rotatePoint = transform().position();
}

glm::vec2 OneFingerOrbitControl::FixTouchDelta(const Engine::Touch& aT) {
    float r = Engine::Time::deltaTime() / aT.deltaTime;
    if (std::isnan(r) || std::isinf(r)) r = 1.0f;
    return aT.deltaPosition * r * 0.5f;
}

void OneFingerOrbitControl::onPointerActiveUpdate() {
    if (Engine::Input::touchCount() != 1) return;
    const glm::vec2 d = FixTouchDelta(Engine::Input::getTouch(0));
    const float dpi = screenDpi();
    const float dt = Engine::Time::deltaTime();
    Engine::Transform& cam = transform();

    float angleX = d.x / dpi * dt * (rotationSpeedX * 100.0f);
    if (inverseX) angleX = -angleX;
    TouchControl* control = TouchControl::instance();
    const glm::vec3 up = control && control->transformObject ? control->transformObject->transform().up() : glm::vec3(0, 1, 0);
    cam.rotateAround(rotatePoint, up, angleX);

    float angleY = d.y / dpi * dt * (rotationSpeedY * 100.0f);
    if (inverseY) angleY = -angleY;
    cam.rotateAround(rotatePoint, cam.right(), angleY);
}

void OneFingerOrbitControl::onPancontrolPanned(const glm::vec3& change) { rotatePoint += change; }

void OneFingerOrbitControl::onZoomcontrolZoomed(const glm::vec3& change, bool zoomIn) {
    Engine::Transform& cam = transform();
    const float dist = glm::length(cam.position() + change - rotatePoint);
    switch (rotationMode) {
        case RotationMode::aroundPoint:
            if (zoomIn) {
                if (!revertBack && dist < orbitPointThreshold) revertBack = true;
                if (revertBack) cam.setLocalPosition(cam.localPosition() - change);
            } else {
                revertBack = false;
            }
            break;
        case RotationMode::automaticSwitch:
            if (zoomIn) {
                if (dist <= orbitPointThreshold) automaticModeIsSelfRotation = true;
                if (automaticModeIsSelfRotation) rotatePoint = cam.position();
            } else {
                automaticModeIsSelfRotation = false;
            }
            break;
        case RotationMode::aroundSelf:
            rotatePoint += change;
            break;
    }
}

}  // namespace Ardentix

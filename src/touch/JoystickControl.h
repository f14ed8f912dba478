#pragma once
// A finger on the on-screen joystick walks the camera forward or back and turns or strafes it.
// The knob follows the finger within the container; its direction drives the camera each frame.
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/Object.h"
#include "touch/TouchBehaviour.h"

namespace Engine::UI {
class RectTransform;
}

namespace Ardentix {

class InteractableTouchObject;
class OneFingerOrbitControl;

enum class axisControl { Move = 0, Rotate = 1 };

class JoystickControl : public TouchBehaviour {
public:
    Engine::Ref<InteractableTouchObject> joystick_object;         // the knob
    Engine::Ref<Engine::UI::RectTransform> joystick_container;    // the base area
    glm::vec2 camera_speed{1.0f, 1.0f};  // x: forward factor, y: turn or strafe factor
    glm::vec3 joystick_position{0.0f};
    axisControl rightAxis = axisControl::Rotate;
    float rightAxisRotationMultiplier = 3.0f;
    glm::vec3 inputDirection{0.0f};  // length at most 1
    Engine::Ref<Engine::UI::RectTransform> joystick_rect;  // the knob's rectangle
    glm::vec2 calculatedCameraMovemenetSpeed{0.0f};        // x: forward step, y: sideways step
    Engine::Ref<OneFingerOrbitControl> oneFingerOrbitControl;

    void onTouchControlStart() override;
    using TouchBehaviour::onPointerDetected;  // overloaded below by the knob's tag
    void onPointerDetected(const std::string& tag);
    void onPointerLost(const std::string& tag);
    void onPointerLost() override;
    void update() override;

private:
    void knobUpdate();
};

}  // namespace Ardentix

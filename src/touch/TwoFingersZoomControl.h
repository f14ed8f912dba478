#pragma once
// Two fingers spreading or pinching move the camera along its view direction.
#include <glm/vec3.hpp>

#include "platform/engine/Object.h"
#include "platform/engine/Event.h"
#include "touch/TouchBehaviour.h"

namespace Ardentix {

class OneFingerOrbitControl;

class TwoFingersZoomControl : public TouchBehaviour {
public:
    float speed = 1.0f;
    bool invert = false;
    float lastFrameDistance = 0.0f;
    Engine::Ref<OneFingerOrbitControl> orbitControl;  // set by the orbit control on the same object
    // The movement applied to the camera in one step, and whether it zoomed in.
    Engine::Event<const glm::vec3&, bool> onZoomed;

    void onTouchControlStart() override;
    void onPointerActiveUpdate() override;
};

}  // namespace Ardentix

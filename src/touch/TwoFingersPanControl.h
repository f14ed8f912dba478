#pragma once
// Two fingers moving together slide the camera sideways and up or down.
#include <cstdint>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/Event.h"
#include "touch/TouchBehaviour.h"

namespace Ardentix {

class TwoFingersPanControl : public TouchBehaviour {
public:
    float panSpeedX = 1.0f;
    float panSpeedY = 1.0f;
    bool inverseX = false;
    bool inverseY = false;
    glm::vec2 lastFramePosition{0.0f};
    // The movement applied to the camera in one step.
    Engine::Event<const glm::vec3&> onPan;

    void onTouchControlStart() override;
    // Applies the fingers' movement of a frame once, in the first physics step of that frame,
    // however many steps the frame runs.
    void onPointerActiveUpdate() override;
    // Carries the movement of a frame that ran no physics step into the next step.
    void update() override;

private:
    std::uint64_t appliedFrame_ = 0;
    int carriedFingers_[2] = {-1, -1};
    glm::vec2 carried_[2]{glm::vec2(0.0f), glm::vec2(0.0f)};
};

}  // namespace Ardentix

#pragma once
// A gaze target (the move arrow of the VR view): fires once after being gazed at for a while.
#include <functional>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"

class vrSelectionHandler : public Engine::Component {
public:
    float sendEventAftherSeconds = 3.0f;
    bool changeSpriteColor = false;  // tint the target's sprite green while gazed at, black otherwise
    bool isWatching = false;
    float time = 0.0f;         // when the gaze started (or was reset)
    float timeElapsed = 0.0f;  // gaze time so far
    bool timeHasElapsed = false;

    Engine::Event<> OnTimeExpired;
    Engine::Event<> OnGazeEnterEvent;
    Engine::Event<> OnGazeLeaveEvent;
    Engine::Event<float> OnGazeUpdate;  // progress in percent

    void OnGazeEnter();
    void OnGazeExit();
    void resetTime();

    void update() override;

private:
    void markGazed(bool gazed);
    void tintSprite(bool gazed);
};

#include "modes/vrSelectionHandler.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/ui/Graphic.h"

namespace {
float now() { return static_cast<float>(Engine::Time::time()); }
}  // namespace

void vrSelectionHandler::OnGazeEnter() {
    Engine::Log::info("[VR Selection] Gaze enter called", &sceneObject());
    markGazed(true);
    OnGazeEnterEvent.invoke();
}

void vrSelectionHandler::OnGazeExit() {
    Engine::Log::detail("[VR Selection] Gaze exit called", &sceneObject());
    markGazed(false);
    OnGazeLeaveEvent.invoke();
}

void vrSelectionHandler::resetTime() {
    time = now();
    timeHasElapsed = false;
}

void vrSelectionHandler::markGazed(bool gazed) {
    if (changeSpriteColor) tintSprite(gazed);
    time = now();
    isWatching = gazed;
    timeHasElapsed = false;
}

void vrSelectionHandler::update() {
    if (!isWatching || timeHasElapsed) return;
    timeElapsed = now() - time;
    OnGazeUpdate.invoke(timeElapsed / sendEventAftherSeconds * 100.0f);
    if (timeElapsed >= sendEventAftherSeconds) {
        Engine::Log::info("[Vr Selection] Time elapsed, Sending event!", &sceneObject());
        timeHasElapsed = true;
        OnTimeExpired.invoke();
    }
}

void vrSelectionHandler::tintSprite(bool gazed) {
    auto* image = getComponent<Engine::UI::Image>();
    if (image && image->sprite()) image->color = gazed ? Engine::Color::green() : Engine::Color::black();
}

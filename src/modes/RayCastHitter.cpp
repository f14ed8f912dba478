#include "modes/RayCastHitter.h"

#include "modes/vrSelectionHandler.h"
#include "platform/engine/Layers.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/Physics.h"

void RayCastHitter::play(const char* state) {
    if (Cursor) Cursor(state);
}

void RayCastHitter::update() {
    const int layer = Engine::Layers::nameToLayer(walkerLayer);
    const std::uint32_t mask = layer >= 0 ? (1u << layer) : 0u;
    Engine::RaycastHit hit;
    const Engine::Ray ray(transform().position(), transform().forward());
    if (mask != 0 && Engine::Physics::raycast(ray, hit, Engine::kInfinity, mask)) {
        if (!hit.collider || !hit.collider->sceneObject().compareTag(walkerTag)) return;
        play("CursorGrow");
        if (!GazeEnterHasHappened) {
            if (vrselectionHandler) vrselectionHandler->OnGazeEnter();
            GazeEnterHasHappened = true;
            GazeExitHasHappened = false;
        }
        return;
    }
    play("CursorShrink");
    if (!GazeExitHasHappened) {
        if (vrselectionHandler) vrselectionHandler->OnGazeExit();
        GazeExitHasHappened = true;
        GazeEnterHasHappened = false;
    }
}

#include "modes/vrMover.h"

#include <glm/glm.hpp>

#include "modes/vrSelectionHandler.h"
#include "platform/engine/SceneObject.h"

void vrMover::start() {
    if (childArrow) childArrow->transform().setLocalScale(glm::vec3(0.0f));
    if (!moveArrow) return;
    moveArrow->OnTimeExpired.add(this, [this] { isMoving = true; });
    moveArrow->OnGazeEnterEvent.add(this, [this] { shrinkAndStop(); });
    moveArrow->OnGazeLeaveEvent.add(this, [this] { shrinkAndStop(); });
    moveArrow->OnGazeUpdate.add(this, [this](float progress) {
        if (childArrow) childArrow->transform().setLocalScale(glm::vec3(progress / 100.0f));
    });
}

void vrMover::shrinkAndStop() {
    if (childArrow) childArrow->transform().setLocalScale(glm::vec3(0.0f));
    isMoving = false;
}

void vrMover::update() {
    if (isMoving && mover && rotater) {
        // Along the heading on the level: the player is turned to look at the model's centre, and
        // its pitch (which the rotater inherits) must not lift the walk off the floor or sink it.
        glm::vec3 heading = rotater->transform().forward();
        heading.y = 0.0f;
        if (glm::length(heading) > 1e-6f) {
            Engine::Transform& t = mover->transform();
            t.setLocalPosition(t.localPosition() + glm::normalize(heading) * speedMultiplier);
        }
    }
    if (rotater) {
        const glm::vec3 own = rotater->transform().eulerAngles();
        const float yaw = camera3D ? camera3D->transform().eulerAngles().y : own.y;
        rotater->transform().setEulerAngles({own.x, yaw, own.z});
    }
}

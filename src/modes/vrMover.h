#pragma once
// Walks the VR player forward while the move arrow has been gazed at long enough; the walking
// direction follows the head's heading and stays level.
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"

namespace Engine {
class SceneObject;
}
class vrSelectionHandler;

class vrMover : public Engine::Component {
public:
    Engine::Ref<vrSelectionHandler> moveArrow;
    Engine::Ref<Engine::SceneObject> camera3D;   // the head whose heading is followed
    Engine::Ref<Engine::SceneObject> childArrow; // grows with the gaze progress
    Engine::Ref<Engine::SceneObject> rotater;    // its forward direction is the walking direction
    Engine::Ref<Engine::SceneObject> mover;      // the node moved (the VR player)
    float speedMultiplier = 0.02f;               // scene units per frame
    bool isMoving = false;

    void start() override;
    void update() override;

private:
    void shrinkAndStop();
};

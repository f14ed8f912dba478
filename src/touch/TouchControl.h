#pragma once
// Classifies the fingers on the screen once per frame into a TouchState and raises TouchEvents on
// every change. A finger on a collider carrying an InteractableTouchObject (the joystick) is kept
// apart from a finger on the scene.
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/physics/Collider.h"
#include "touch/TouchState.h"

namespace Engine {
class Camera;
class SceneObject;
}  // namespace Engine

namespace Ardentix {

class TouchBehaviour;

class TouchControl : public Engine::Component {
public:
    static constexpr const char* version = "0.1";

    // Camera of the joystick ray, used by the gesture controls as well.
    Engine::Ref<Engine::Camera> camera;
    // Auxiliary object "TouchControl v0.1"; its up axis is the orbit control's world up.
    Engine::Ref<Engine::SceneObject> transformObject;
    bool gotUiElement = false;
    TouchState touchState = TouchState::None;

    static TouchControl* instance();
    static std::vector<Engine::Ref<TouchBehaviour>> behavioursToBlock;
    static std::vector<Engine::Ref<TouchBehaviour>> behavioursToUnblock;

    // The last state entered (the state being left while change events are raised). Only the last
    // entry of the history is ever read, so only that entry is kept.
    static TouchState getLastHistoryState();
    int touchCount() const;

    void callChangedEvents(TouchState state, const std::string& ui_tag);
    static void processBlockedComponents();
    // Sets a control's blocked flag for processBlockedComponents. TouchBehaviour installs it when
    // the program starts, so that the classifier stays below the controls it drives.
    static inline void (*setBlocked)(const Engine::Ref<TouchBehaviour>& control, bool blocked) = nullptr;

    void noTouchesDetected() { callChangedEvents(TouchState::None, {}); }
    void singleTouchDetected() { callChangedEvents(TouchState::Single, {}); }
    void doubleTouchDetected() { callChangedEvents(TouchState::Double, {}); }
    void noTouchesDetectedUI(const std::string& ui_tag) { callChangedEvents(TouchState::NoneUI, ui_tag); }
    void singleTouchDetectedUI(const std::string& ui_tag) { callChangedEvents(TouchState::SingleUI, ui_tag); }

    void awake() override;
    void update() override;
    void onDestroy() override;

private:
    static Engine::Ref<TouchControl> instance_;
    static TouchState history_;
    std::vector<Engine::RaycastHit> hits_;  // reused by the per-frame ray query
};

}  // namespace Ardentix

#pragma once
// UI transition animations: a UITransition component fades its object's CanvasGroup, moves its
// anchored position (offsets from where it rests), scales and turns it, in and out, each with a
// delay, a duration and an easing. Completion callbacks fire once, when the animation ends; an
// animation replaced by another before it ends drops its callback; an object switched off during
// its animation jumps to the end and its callback runs in the next frame.
#include <functional>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"
#include "platform/ui/Event.h"

namespace Engine::UI {

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, OutBack };
float ease(Ease e, float t);

class UITransition : public Component {
public:
    struct Animation {
        float duration = 0.3f;
        float delay = 0.0f;
        Ease ease = Ease::OutCubic;
        bool fade = false;
        float alphaFrom = 0.0f, alphaTo = 1.0f;
        bool move = false;
        glm::vec2 offsetFrom{0.0f}, offsetTo{0.0f};  // added to the rest anchored position
        bool scale = false;
        glm::vec3 scaleFrom{1.0f}, scaleTo{1.0f};
        bool rotate = false;
        float angleFrom = 0.0f, angleTo = 0.0f;  // degrees about z
        float totalTime() const { return delay + duration; }
    };

    UITransition() = default;
    UITransition(const UITransition&) = default;

    Animation inAnimation;
    Animation outAnimation{0.3f, 0.0f, Ease::InCubic, false, 1.0f, 0.0f};
    bool playInOnEnable = false;

    Event<> onTransitionInStart, onTransitionInEnd, onTransitionOutStart, onTransitionOutEnd;
    Event<float> onStep;  // eased progress 0..1 of the running animation, every frame

    void transitionIn(std::function<void()> done = {});
    void transitionOut(std::function<void()> done = {});
    bool isPlaying() const { return playing_; }
    bool isOut() const { return out_; }
    // Where the object rests (taken when the component wakes); the move offsets are relative to it.
    glm::vec2 restPosition;

    // On an object and its descendants (including inactive ones).
    static bool hasTransitions(const SceneObject& object);
    // Starts the transitions of the active components on the object and its descendants; `done`
    // runs once when the last has ended (at once when there are none).
    static void transitionIn(SceneObject& object, std::function<void()> done = {});
    static void transitionOut(SceneObject& object, std::function<void()> done = {});
    // The longest delay + duration among the components on the object and its direct children.
    static float transitionInTime(const SceneObject& object);
    static float transitionOutTime(const SceneObject& object);

    void awake() override;
    void onEnable() override;
    void update() override;
    void onDisable() override;

    using Component::start;  // the private start below overloads, not replaces, the component's start

private:
    void start(bool out, std::function<void()> done);
    void apply(const Animation& a, float t);
    void finish();

    bool playing_ = false;
    bool out_ = false;
    float elapsed_ = 0.0f;
    std::function<void()> done_;
};

// Runs `action` after `seconds` of game time as a routine of `host` (stopped with the host).
RoutineHandle invokeAfter(Component& host, double seconds, std::function<void()> action);
// Runs `action` after `seconds` of game time in the UI phase of a later frame of the current world.
void invokeAfter(double seconds, std::function<void()> action);
// Runs the due host-less actions (called by the UI hook).
void runDelayedActions();

}  // namespace Engine::UI

#include "TouchTestWorld.h"
#include "touch/InteractableTouchObject.h"

using namespace Ardentix;
using namespace Engine;
using TouchTest::EventLog;

namespace {

class StateMachine : public TouchTest::TouchWorld {};

// Counts its starts and ends; starts on one finger, and on two fingers when `two` is set.
struct Probe : TouchBehaviour {
    int starts = 0, ends = 0, activeSteps = 0;
    bool two = false;
    void onTouchControlStart() override {
        auto& on = two ? TouchEvents::onTwoFingersDetected : TouchEvents::onOneFingerDetected;
        auto& off = two ? TouchEvents::onTwoFingersLost : TouchEvents::onOneFingerLost;
        on.add(this, [this] {
            const bool wasActive = touchActive;
            onPointerDetected();
            if (touchActive && !wasActive) ++starts;
        });
        off.add(this, [this] {
            onPointerLost();
            ++ends;
        });
    }
    void onPointerActiveUpdate() override { ++activeSteps; }
};

TEST_F(StateMachine, TransitionTable) {
    using S = TouchState;
    struct Row {
        S from, to;
        const char* events;
        S after;
    };
    const Row rows[] = {
        {S::None, S::None, "", S::None},
        {S::None, S::NoneUI, "", S::None},
        {S::None, S::Single, "NoFingerLost,OneFingerDetected", S::Single},
        {S::None, S::SingleUI, "NoFingerLost,OneFingerDetectedUI(t)", S::SingleUI},
        {S::None, S::Double, "NoFingerLost,TwoFingersDetected", S::Double},
        {S::NoneUI, S::None, "", S::NoneUI},
        {S::NoneUI, S::NoneUI, "", S::NoneUI},
        {S::NoneUI, S::Single, "OneFingerDetected", S::Single},
        {S::NoneUI, S::SingleUI, "OneFingerDetectedUI(t)", S::SingleUI},
        {S::NoneUI, S::Double, "TwoFingersDetected", S::Double},
        {S::Single, S::None, "OneFingerLost,NoFingerDetected", S::None},
        {S::Single, S::NoneUI, "OneFingerLost", S::NoneUI},
        {S::Single, S::Single, "", S::Single},
        {S::Single, S::SingleUI, "", S::Single},
        {S::Single, S::Double, "OneFingerLost,TwoFingersDetected", S::Double},
        {S::SingleUI, S::None, "OneFingerLostUI(t),NoFingerDetected", S::None},
        {S::SingleUI, S::NoneUI, "OneFingerLostUI(t)", S::NoneUI},
        {S::SingleUI, S::Single, "", S::SingleUI},
        {S::SingleUI, S::SingleUI, "", S::SingleUI},
        {S::SingleUI, S::Double, "OneFingerLostUI(t),TwoFingersDetected", S::Double},
        {S::Double, S::None, "TwoFingersLost,NoFingerDetected", S::None},
        {S::Double, S::NoneUI, "TwoFingersLost", S::NoneUI},
        {S::Double, S::Single, "TwoFingersLost,OneFingerDetected", S::Single},
        {S::Double, S::SingleUI, "TwoFingersLost,OneFingerDetectedUI(t)", S::SingleUI},
        {S::Double, S::Double, "", S::Double},
    };
    EventLog events;
    // Handlers see the state being left.
    std::vector<TouchState> seen;
    TouchEvents::onOneFingerDetected += [&] { seen.push_back(TouchControl::getLastHistoryState()); };
    for (const Row& row : rows) {
        control->callChangedEvents(row.from, "t");  // from wherever the previous row left it
        control->touchState = row.from;
        events.take();
        seen.clear();
        control->callChangedEvents(row.to, "t");
        SCOPED_TRACE(std::string(touchStateName(row.from)) + " -> " + touchStateName(row.to));
        EXPECT_EQ(events.take(), row.events);
        EXPECT_EQ(control->touchState, row.after);
        if (row.after != row.from) { EXPECT_EQ(TouchControl::getLastHistoryState(), row.after); }
        if (!seen.empty()) { EXPECT_EQ(seen[0], row.from); }
    }
}

TEST_F(StateMachine, JoystickFingerThenSceneFinger) {
    SceneObject* knob = box("Knob", {0, 0, 5});
    knob->addComponent<InteractableTouchObject>();
    const glm::vec2 onKnob = screenOf({0, 0, 5});
    EventLog events;

    Input::injectTouchBegin(0, onKnob);
    frame();
    EXPECT_EQ(events.take(), "NoFingerLost,OneFingerDetectedUI(Joystick)");
    EXPECT_EQ(control->touchState, TouchState::SingleUI);

    Input::injectTouchEnd(0);
    frames(2);  // the ended touch still counts in its last frame
    EXPECT_EQ(events.take(), "OneFingerLostUI()");
    EXPECT_EQ(control->touchState, TouchState::NoneUI);
    frames(3);  // None is swallowed while NoneUI
    EXPECT_EQ(events.take(), "");
    EXPECT_EQ(control->touchState, TouchState::NoneUI);

    Input::injectTouchBegin(1, {700, 500});
    frame();
    EXPECT_EQ(events.take(), "OneFingerDetected");
    EXPECT_EQ(control->touchState, TouchState::Single);
}

TEST_F(StateMachine, FingerCountsAndPreviousStateBlock) {
    auto* one = cameraObject->addComponent<Probe>();
    one->blockOnPreviousState = {TouchState::Double};
    EventLog events;
    Input::injectTouchBegin(0, {100, 100});
    frame();
    EXPECT_EQ(one->starts, 1);
    Input::injectTouchBegin(1, {200, 100});
    frame();
    EXPECT_EQ(events.take(), "NoFingerLost,OneFingerDetected,OneFingerLost,TwoFingersDetected");
    EXPECT_FALSE(one->touchActive);

    Input::injectTouchBegin(2, {300, 100});
    frame();
    EXPECT_EQ(events.take(), "");  // three fingers change nothing
    EXPECT_EQ(control->touchState, TouchState::Double);

    Input::injectTouchEnd(2);
    Input::injectTouchEnd(1);
    frames(2);
    EXPECT_EQ(events.take(), "TwoFingersLost,OneFingerDetected");
    EXPECT_EQ(one->starts, 1);  // leaving Double does not start it
    EXPECT_FALSE(one->touchActive);
}

TEST_F(StateMachine, GlobalBlockStopsStartsButNotRunningGestures) {
    auto* one = cameraObject->addComponent<Probe>();
    auto* two = cameraObject->addComponent<Probe>();
    two->two = true;
    Input::injectTouchBegin(0, {100, 100});
    frame();
    ASSERT_TRUE(one->touchActive);
    TouchBehaviour::globalBlock = true;
    Input::injectTouchBegin(1, {200, 100});
    frames(3);
    EXPECT_FALSE(two->touchActive);
    EXPECT_EQ(two->starts, 0);
    TouchBehaviour::globalBlock = false;
    Input::injectTouchEnd(1);
    frames(2);
    EXPECT_TRUE(one->touchActive);  // back to one finger: starts again
    const int steps = one->activeSteps;
    TouchBehaviour::globalBlock = true;
    frames(3);
    EXPECT_EQ(one->activeSteps, steps + 3);  // a running gesture keeps its steps
}

TEST_F(StateMachine, BlockWinsOverUnblockInTheSameFrame) {
    auto* blocker = cameraObject->addComponent<Probe>();
    auto* victim = cameraObject->addComponent<Probe>();
    blocker->blockTouches = {Ref<TouchBehaviour>(victim)};
    frame();

    for (bool blockFirst : {true, false}) {
        victim->blocked = false;
        if (blockFirst) {
            blocker->blockOtherControls();
            blocker->unblockOtherControls();
        } else {
            blocker->unblockOtherControls();
            blocker->blockOtherControls();
        }
        EXPECT_FALSE(victim->blocked);  // requests wait for the next classification
        frame();
        EXPECT_TRUE(victim->blocked) << blockFirst;
        EXPECT_TRUE(TouchControl::behavioursToBlock.empty());
        EXPECT_TRUE(TouchControl::behavioursToUnblock.empty());
    }
    blocker->unblockOtherControls();
    frame();
    EXPECT_FALSE(victim->blocked);
}

TEST_F(StateMachine, BlockedControlGetsNoActiveStepsAndRequestsWaitOnTheJoystickPath) {
    auto* blocker = cameraObject->addComponent<Probe>();
    auto* victim = cameraObject->addComponent<Probe>();
    blocker->blockTouches = {Ref<TouchBehaviour>(victim)};
    box("Knob", {0, 0, 5})->addComponent<InteractableTouchObject>();
    Input::injectTouchBegin(0, screenOf({0, 0, 5}));
    frame();
    blocker->blockOtherControls();
    frames(3);
    EXPECT_FALSE(victim->blocked);  // a finger on the joystick: no step 3, the request waits
    Input::injectTouchEnd(0);
    frames(3);
    EXPECT_TRUE(victim->blocked);

    Input::injectTouchBegin(1, {100, 100});
    frames(3);
    EXPECT_TRUE(victim->touchActive);
    EXPECT_EQ(victim->activeSteps, 0);
    EXPECT_GT(blocker->activeSteps, 0);
}

TEST_F(StateMachine, ControlWithoutTouchControlDisablesItself) {
    destroy(&control->sceneObject());
    frame();
    auto* probe = createObject("Lonely")->addComponent<Probe>();
    frame();
    EXPECT_FALSE(probe->enabled());
    EXPECT_TRUE(log.contains(LogKind::Error, "Could not initialize TouchControl component."));
}

TEST_F(StateMachine, AuxiliaryObjectAndDisableEndsGesture) {
    EXPECT_NE(find("TouchControl v0.1"), nullptr);
    auto* blocker = cameraObject->addComponent<Probe>();
    auto* victim = cameraObject->addComponent<Probe>();
    blocker->blockTouches = {Ref<TouchBehaviour>(victim)};
    Input::injectTouchBegin(0, {100, 100});
    frames(2);
    ASSERT_TRUE(blocker->touchActive);
    EXPECT_TRUE(victim->blocked);
    blocker->setEnabled(false);
    frame();
    EXPECT_FALSE(blocker->touchActive);
    EXPECT_FALSE(victim->blocked);
}

}  // namespace

#include <chrono>
#include <cmath>
#include <thread>

#include "TouchTestWorld.h"
#include "touch/OneFingerOrbitControl.h"
#include "touch/TwoFingersPanControl.h"
#include "touch/TwoFingersZoomControl.h"

using namespace Ardentix;
using namespace Engine;

namespace {

class Gestures : public TouchTest::TouchWorld {
protected:
    // Camera at (0, 0, -10) looking at the origin.
    void SetUp() override { cameraObject->transform().setPosition({0, 0, -10}); }

    // The camera's heading around the origin in degrees.
    float yaw() const {
        const glm::vec3 p = cameraObject->transform().position();
        return glm::degrees(std::atan2(p.x, -p.z));
    }
};

TEST_F(Gestures, OrbitAngleFollowsDensityAndStep) {
    auto* orbit = cameraObject->addComponent<OneFingerOrbitControl>();
    frame();
    Input::injectTouchBegin(0, {400, 300});
    frame();
    ASSERT_TRUE(orbit->touchActive);
    // 16 px in 0.02 s: the corrected delta is 8 px, 8 / 160 × 0.02 × 100 = 0.1 degrees.
    Input::injectTouchMove(0, {416, 300});
    frame();
    EXPECT_NEAR(std::fabs(yaw()), 0.1f, 1e-3f);
    EXPECT_NEAR(glm::length(cameraObject->transform().position()), 10.0f, 1e-4f);

    // Twice the density halves the angle; the speed factor scales it.
    Input::setScreen(800, 600, 320);
    orbit->rotationSpeedX = 3.0f;
    const float before = yaw();
    Input::injectTouchMove(0, {432, 300});
    frame();
    EXPECT_NEAR(std::fabs(yaw() - before), 0.15f, 1e-3f);

    // Vertical movement pitches about the camera's right axis.
    const float height = cameraObject->transform().position().y;
    Input::injectTouchMove(0, {432, 316});
    frame();
    EXPECT_GT(std::fabs(cameraObject->transform().position().y - height), 1e-3f);
}

TEST_F(Gestures, ZeroDensityCountsAs160) {
    Input::setScreen(800, 600, 0);
    EXPECT_EQ(TouchBehaviour::screenDpi(), 160.0f);
}

TEST_F(Gestures, TouchDeltaCorrection) {
    Touch t;
    t.deltaPosition = {10, -4};
    t.deltaTime = 0.0f;  // no time since the last change: factor 1, not infinity
    EXPECT_EQ(OneFingerOrbitControl::FixTouchDelta(t), glm::vec2(5, -2));
    struct Step : Component {
        glm::vec2 out{0};
        Touch t;
        void fixedUpdate() override { out = OneFingerOrbitControl::FixTouchDelta(t); }
    };
    auto* s = createObject("s")->addComponent<Step>();
    s->t.deltaPosition = {10, 0};
    s->t.deltaTime = 0.04f;  // the finger moved over two steps: half of it per step
    frame();
    EXPECT_FLOAT_EQ(s->out.x, 2.5f);
}

TEST_F(Gestures, PanFollowsTwoMovingFingersOnly) {
    auto* pan = cameraObject->addComponent<TwoFingersPanControl>();
    auto* orbit = cameraObject->addComponent<OneFingerOrbitControl>();
    glm::vec3 panned{0};
    pan->onPan += [&](const glm::vec3& m) { panned += m; };
    frame();
    Input::injectTouchBegin(0, {300, 300});
    Input::injectTouchBegin(1, {500, 300});
    frame();
    ASSERT_TRUE(pan->touchActive);
    const glm::vec3 start = cameraObject->transform().position();
    const glm::vec3 pointBefore = orbit->rotatePoint;

    Input::injectTouchMove(0, {340, 300});  // the other finger stays
    frame();
    EXPECT_EQ(cameraObject->transform().position(), start);

    Input::injectTouchMove(0, {380, 300});
    Input::injectTouchMove(1, {540, 300});
    frame();
    // Fingers moving right by 40 px: the camera moves left by 40 × 0.5 × 2 / 160 × 0.02 = 0.005.
    const glm::vec3 moved = cameraObject->transform().position() - start;
    EXPECT_NEAR(moved.x, -0.005f, 1e-5f);
    EXPECT_NEAR(moved.y, 0.0f, 1e-6f);
    EXPECT_NEAR(glm::length(panned - moved), 0.0f, 1e-6f);
    EXPECT_NEAR(glm::length(orbit->rotatePoint - pointBefore - moved), 0.0f, 1e-6f);
}

// A camera at (0, 0, -10) with a touch control and the gesture control `Control` on it.
template <class Control>
SceneObject* gestureCamera() {
    SceneObject* cam = createObject("Camera");
    cam->transform().setPosition({0, 0, -10});
    auto* control = createObject("Touch")->addComponent<TouchControl>();
    control->camera = cam->addComponent<Camera>();
    cam->addComponent<Control>();
    return cam;
}

// The camera's movement for one two-finger path, drawn over `seconds` at `fps` frames a second.
glm::vec3 panAtFrameRate(double fps, float seconds) {
    Input::reset();
    World world;
    SceneObject* cam = gestureCamera<TwoFingersPanControl>();
    const double dt = 1.0 / fps;
    world.step(dt);
    Input::injectTouchBegin(0, {300, 300});
    Input::injectTouchBegin(1, {500, 300});
    world.step(dt);
    const glm::vec3 start = cam->transform().position();
    const int n = static_cast<int>(std::lround(seconds * fps));
    for (int i = 1; i <= n; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(n);
        const glm::vec2 by(160.0f * f, 80.0f * f);
        Input::injectTouchMove(0, glm::vec2(300, 300) + by);
        Input::injectTouchMove(1, glm::vec2(500, 300) + by);
        world.step(dt);
    }
    // The fingers rest until the next physics step has taken the last frames' movement.
    for (double t = 0; t < 0.03; t += dt) world.step(dt);
    return cam->transform().position() - start;
}

TEST_F(Gestures, PanDistanceDoesNotDependOnFrameRate) {
    // Several physics steps in a slow frame, or none in a fast one, apply the frame's movement once.
    const glm::vec3 normal = panAtFrameRate(60, 1.0f);
    // 160 px right and 80 px up: 160 × 0.5 × 2 / 160 × 0.02 = 0.02 left, 0.01 down.
    EXPECT_NEAR(normal.x, -0.02f, 1e-4f);
    EXPECT_NEAR(normal.y, -0.01f, 1e-4f);
    for (double fps : {8.0, 50.0, 144.0}) {
        SCOPED_TRACE(fps);
        EXPECT_NEAR(glm::length(panAtFrameRate(fps, 1.0f) - normal), 0.0f, 1e-4f);
    }
}

// The heading turned by a one-finger drag of 8 px per frame over 20 frames of 1/60 s.
float scriptedOrbit(std::chrono::milliseconds sleepPerFrame) {
    Input::reset();
    World world;
    SceneObject* cam = gestureCamera<OneFingerOrbitControl>();
    world.step(1.0 / 60.0);
    Input::injectTouchBegin(0, {400, 300});
    world.step(1.0 / 60.0);
    for (int i = 1; i <= 20; ++i) {
        Input::injectTouchMove(0, {400.0f + 8.0f * static_cast<float>(i), 300});
        std::this_thread::sleep_for(sleepPerFrame);
        world.step(1.0 / 60.0);
    }
    const glm::vec3 p = cam->transform().position();
    return glm::degrees(std::atan2(p.x, -p.z));
}

TEST_F(Gestures, OrbitAngleDoesNotDependOnRealTime) {
    const float fast = scriptedOrbit(std::chrono::milliseconds(0));
    EXPECT_GT(std::fabs(fast), 0.1f);
    EXPECT_NEAR(scriptedOrbit(std::chrono::milliseconds(15)), fast, 1e-4f);
}

struct Pinch {
    float half = 100;
    void spread(float by) {
        half += by;
        Input::injectTouchMove(0, {400 - half, 300});
        Input::injectTouchMove(1, {400 + half, 300});
    }
};

TEST_F(Gestures, AroundPointZoomStopsAtThresholdUntilZoomOut) {
    cameraObject->transform().setPosition({0, 0, -0.2f});
    auto* zoom = cameraObject->addComponent<TwoFingersZoomControl>();
    auto* orbit = cameraObject->addComponent<OneFingerOrbitControl>();
    zoom->speed = 20.0f;  // 20 px per step: 20 × 0.02 / 160 × 20 = 0.05 per step
    frame();
    ASSERT_EQ(zoom->orbitControl.get(), orbit);
    Input::injectTouchBegin(0, {300, 300});
    Input::injectTouchBegin(1, {500, 300});
    frames(2);  // first step only measures
    Pinch pinch;
    float last = cameraObject->transform().position().z;
    for (int i = 0; i < 6; ++i) {
        pinch.spread(10);
        frame();
    }
    const float stopped = cameraObject->transform().position().z;
    EXPECT_TRUE(orbit->revertBack);
    EXPECT_LE(stopped, -orbit->orbitPointThreshold + 1e-4f);
    EXPECT_GT(stopped, last);  // it did get closer before stopping
    for (int i = 0; i < 3; ++i) {
        pinch.spread(10);
        frame();
    }
    EXPECT_FLOAT_EQ(cameraObject->transform().position().z, stopped);

    pinch.spread(-10);  // zoom out releases
    frame();
    EXPECT_FALSE(orbit->revertBack);
    EXPECT_LT(cameraObject->transform().position().z, stopped);
    last = cameraObject->transform().position().z;
    pinch.spread(10);
    frame();
    EXPECT_GT(cameraObject->transform().position().z, last);
}

TEST_F(Gestures, RotatePointFollowsZoomByMode) {
    struct Case {
        RotationMode mode;
        bool pointMoves;
    };
    for (Case c : {Case{RotationMode::aroundSelf, true}, Case{RotationMode::automaticSwitch, true},
                   Case{RotationMode::aroundPoint, false}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        SceneObject* cam = createObject("cam");
        cam->transform().setPosition({0, 0, -0.15f});
        auto* orbit = cam->addComponent<OneFingerOrbitControl>();
        orbit->rotationMode = c.mode;
        frame();
        // The rotate point is at the origin, except aroundSelf, which turns in place.
        const glm::vec3 before = orbit->rotatePoint;
        cam->transform().setPosition({0, 0, -0.1f});
        orbit->onZoomcontrolZoomed({0, 0, 0.05f}, true);
        EXPECT_EQ(orbit->rotatePoint != before, c.pointMoves);
        if (c.mode == RotationMode::automaticSwitch) {
            EXPECT_TRUE(orbit->automaticModeIsSelfRotation);
            EXPECT_EQ(orbit->rotatePoint, cam->transform().position());
            orbit->onZoomcontrolZoomed({0, 0, -0.05f}, false);
            EXPECT_FALSE(orbit->automaticModeIsSelfRotation);
        }
        destroy(cam);
    }
}

}  // namespace

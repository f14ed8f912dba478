// A desktop has no gyroscope: nothing is reported broken, and dragging looks around instead.
#include <gtest/gtest.h>

#include "modes/Gyroscope.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/system/Device.h"
#include "support/LogCapture.h"

using namespace Engine;

namespace {

TEST(GyroscopeWithoutSensor, RaisesNoErrorAndTurnsTheCameraByDrag) {
    Device::reset();
    Input::reset();
    TestSupport::LogCapture log;
    World world;
    SceneObject* cam = createObject("vrCam");
    cam->addComponent<Camera>();
    cam->transform().setEulerAngles({0, 30, 0});
    auto* gyro = cam->addComponent<Gyroscope>();
    gyro->enableGyro = true;
    ASSERT_FALSE(Gyro::available());
    for (int i = 0; i < 10; ++i) world.step(0.02);
    EXPECT_EQ(log.count(LogKind::Error), 0);
    EXPECT_TRUE(log.contains(LogKind::Info, "This device has no gyroscope: drag to look around."));
    EXPECT_NEAR(cam->transform().eulerAngles().y, 30.0f, 1e-3f);

    // Dragging to the left turns the view to the right; up tilts it, never past 80 degrees.
    Input::injectTouchBegin(0, {400, 300});
    world.step(0.02);
    Input::injectTouchMove(0, {300, 300});
    world.step(0.02);
    EXPECT_GT(cam->transform().eulerAngles().y, 30.5f);
    for (int i = 1; i <= 20; ++i) {
        Input::injectTouchMove(0, {300, 300 + 100.0f * i});
        world.step(0.02);
    }
    float pitch = cam->transform().eulerAngles().x;
    if (pitch > 180) pitch -= 360;
    EXPECT_NEAR(pitch, 80.0f, 0.5f);
    EXPECT_NEAR(cam->transform().eulerAngles().z, 0.0f, 1e-3f);
    Input::injectTouchEnd(0);
    world.step(0.02);
    EXPECT_EQ(log.count(LogKind::Error), 0);
    Input::reset();
    Device::reset();
}

}  // namespace

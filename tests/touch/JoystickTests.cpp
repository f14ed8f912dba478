/*
 * Checks how a touch on the on-screen joystick becomes knob position, input direction and camera
 * movement. The setup puts a 200 px container with a knob on the canvas and the joystick and orbit
 * controls on one camera. A finger is injected in screen pixels, hits a box in front of the
 * camera, and a stepped frame lets the controls react. The tests then read the camera and the
 * orbit control's rotate point, which has to keep its place relative to the walking or turning
 * camera.
 */
#include <cmath>

#include "TouchTestWorld.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "touch/InteractableTouchObject.h"
#include "touch/JoystickControl.h"
#include "touch/OneFingerOrbitControl.h"

using namespace Ardentix;
using namespace Engine;

namespace {

class Joystick : public TouchTest::TouchWorld {
protected:
    void SetUp() override {
        SceneObject* canvas = createObject("Canvas");
        canvas->addComponent<UI::Canvas>();
        container = &UI::rectTransformOf(*UI::createUIObject("Container", canvas));
        container->setSizeDelta({200, 200});  // centred on the 800 × 600 screen
        SceneObject* knobObject = UI::createUIObject("Knob", &container->sceneObject());
        knob = &UI::rectTransformOf(*knobObject);
        // The finger finds the joystick through a collider in front of the camera.
        SceneObject* hit = box("JoystickCollider", {0, 0, 5}, cameraObject);  // stays in front of the camera
        // The tests touch up to 100 px from the screen centre, and the box has to cover those
        // points too.
        hit->getComponent<BoxCollider>()->setSize(glm::vec3(4));
        knobTarget = hit->addComponent<InteractableTouchObject>();
        orbit = cameraObject->addComponent<OneFingerOrbitControl>();
        orbit->rotatePoint = {0, 0, 5};
        joystick = cameraObject->addComponent<JoystickControl>();
        joystick->joystick_container = container;
        joystick->joystick_object = knobObject->addComponent<InteractableTouchObject>();
        frame();
    }
    UI::RectTransform* container = nullptr;
    UI::RectTransform* knob = nullptr;
    // Touch object on the collider; its tag decides whether a touch starts the joystick. The knob
    // carries a separate one, held as joystick_object.
    InteractableTouchObject* knobTarget = nullptr;
    OneFingerOrbitControl* orbit = nullptr;
    JoystickControl* joystick = nullptr;
};

TEST_F(Joystick, KnobIsNormalisedAndSitsAtAThird) {
    // Setup never assigns joystick_rect; the control finds it through joystick_object.
    ASSERT_EQ(joystick->joystick_rect.get(), knob);
    Input::injectTouchBegin(0, {500, 400});  // the container's corner
    frame();
    ASSERT_TRUE(joystick->touchActive);
    EXPECT_FALSE(joystick->blockOnUI);
    EXPECT_FALSE(orbit->touchActive);  // a finger on the joystick does not orbit
    EXPECT_NEAR(glm::length(joystick->inputDirection), 1.0f, 1e-4f);
    EXPECT_NEAR(joystick->inputDirection.x, std::sqrt(0.5f), 1e-3f);
    // The offset (100, 100) normalises to about (0.707, 0.707), and a third of the 200 px
    // container gives 47.1 px on each axis.
    EXPECT_NEAR(knob->anchoredPosition().x, std::sqrt(0.5f) * 200 / 3, 0.05f);
    EXPECT_NEAR(knob->anchoredPosition().y, std::sqrt(0.5f) * 200 / 3, 0.05f);

    Input::injectTouchEnd(0);
    frames(2);
    EXPECT_FALSE(joystick->touchActive);
    EXPECT_TRUE(joystick->blockOnUI);
    EXPECT_EQ(knob->anchoredPosition(), glm::vec2(0));
    EXPECT_EQ(joystick->inputDirection, glm::vec3(0));
    EXPECT_EQ(control->touchState, TouchState::NoneUI);
}

TEST_F(Joystick, OtherTagsDoNotStartIt) {
    // The touch still registers as a UI touch, but the changed tag keeps the joystick idle.
    knobTarget->tag = "Other";
    Input::injectTouchBegin(0, {500, 400});
    frame();
    EXPECT_EQ(control->touchState, TouchState::SingleUI);
    EXPECT_FALSE(joystick->touchActive);
}

TEST_F(Joystick, WalksAlongTheFlattenedForwardAxisAndTurns) {
    struct Row {
        float pitch;
        float forwardShare;  // a pitched camera walks slower: the axis is flattened, not renormalised
    };
    joystick->camera_speed = {1, 1};
    for (Row row : {Row{0, 1.0f}, Row{60, 0.5f}}) {
        SCOPED_TRACE(row.pitch);
        cameraObject->transform().setPosition({0, 0, 0});
        cameraObject->transform().setRotation(Math::euler({row.pitch, 0, 0}));
        orbit->rotatePoint = {0, 0, 5};
        Input::injectTouchBegin(0, {400, 400});  // straight up: full forward, no turn
        frame();
        // Taken with the finger already down, so the step below covers exactly one frame.
        const glm::vec3 p0 = cameraObject->transform().position();
        frame();
        const float f = joystick->calculatedCameraMovemenetSpeed.x;
        // Speed 1 over a 0.02 s step times 20 gives 0.4 per frame; at 60 degrees of pitch, cos 60
        // leaves 0.2 along z.
        EXPECT_NEAR(f, 1.0f * 0.02f * 20, 1e-4f);
        const glm::vec3 step = cameraObject->transform().position() - p0;
        EXPECT_NEAR(step.z, f * row.forwardShare, 1e-3f);
        EXPECT_NEAR(step.y, 0.0f, 1e-6f);
        if (row.pitch == 0) {  // the point walks along
            EXPECT_NEAR(orbit->rotatePoint.z - 5, cameraObject->transform().position().z, 1e-3f);
        }
        Input::injectTouchEnd(0);
        frames(3);
    }

    // Sideways: turn about the world up, keeping the rotate point ahead at the same distance.
    cameraObject->transform().setPosition({0, 0, 0});
    // The identity rotation clears the 60 degree pitch left by the last row.
    cameraObject->transform().setRotation(glm::quat(1, 0, 0, 0));
    orbit->rotatePoint = {0, 0, 5};
    Input::injectTouchBegin(0, {500, 300});
    frame();
    const float yaw = Math::eulerAngles(cameraObject->transform().rotation()).y;
    EXPECT_GT(yaw, 0.5f);
    EXPECT_NEAR(glm::length(orbit->rotatePoint - cameraObject->transform().position()), 5.0f, 1e-3f);
}

}  // namespace

// The VR viewer of the demo model: placement, the eye-height slider, the stereo display switched on
// by the glasses button, walking by gazing at a walkable surface, and leaving by the viewer's close
// button.
#include "TouchVrFlowFixture.h"

#include <cmath>

#include <fmt/format.h>

#include "modes/CameraGyro.h"
#include "modes/VRHeightController.h"
#include "modes/vrMover.h"
#include "modes/vrSelectionHandler.h"
#include "ui/UIHeader.h"

using namespace TouchVrFlow;
using Ardentix::App::Panel;

namespace {

class Vr : public ViewerFlow {
protected:
    void SetUp() override {
        ViewerFlow::SetUp();
        if (HasFatalFailure()) return;
        // A signed-in user who opened the demo project from its panel.
        Ardentix::SaaS::user = std::make_shared<User>("viewer@ardentix.test");
        Ardentix::SaaS::user->selectedProject = AppMode::instance()->demoProject;
        showPanel(Panel::DemoPanel);
        if (HasFatalFailure()) return;
        showPanel(Panel::VRPanel);
        if (HasFatalFailure()) return;
        openModel(true);
        if (HasFatalFailure()) return;
        gyro = Engine::findObjectOfType<CameraGyro>();
        ASSERT_NE(gyro, nullptr);
        ASSERT_TRUE(stepUntil([&] { return Engine::VrViewer::loadedDeviceName() == CameraGyro::deviceName; }));
        frames(3);
        // The desktop's gyroscope reads nothing, which a development build reports in the error
        // box over the bottom of the screen; the user closes it.
        closeErrorBox();
    }

    Engine::SceneObject* player() const { return projects()->vrPlayer.get(); }
    Engine::SceneObject* head() const { return projects()->vrCamera.get(); }
    Engine::SceneObject* vrPanel() const { return panels()->panelAt(Panel::VRPanel); }
    Engine::SceneObject* sliderObject() const { return named(vrPanel(), "HeightSlider"); }
    Engine::UI::Slider* slider() const { return sliderObject()->getComponent<Engine::UI::Slider>(); }
    // A walkable surface of the model (layer "WalkerLayer", tag "Walker").
    Engine::SceneObject* walkable() const {
        const int layer = Engine::Layers::nameToLayer(Ardentix::App::kWalkerLayerName);
        for (auto* collider : modelRoot->getComponentsInChildren<Engine::BoxCollider>())
            if (collider->sceneObject().layer() == layer && collider->sceneObject().compareTag(Ardentix::App::kWalkerTag))
                return &collider->sceneObject();
        return nullptr;
    }

    CameraGyro* gyro = nullptr;
};

TEST_F(Vr, ModelReadyPlacesThePlayerAtTheNearEdgeAtEyeHeight) {
    EXPECT_EQ(CameraManager::instance()->currentCameraIndex(), CameraManager::vrCameraRig);
    EXPECT_TRUE(head()->activeInHierarchy());
    const glm::vec3 c = box->center(), mn = box->min(), mx = box->max();
    const glm::vec3 at = player()->transform().position();
    EXPECT_NEAR(glm::length(at - glm::vec3(c.x, mn.y + 1.7f, mn.z - 10.0f)), 0.0f, 1e-3f);
    glm::vec3 toCentre = c - at;
    EXPECT_GT(glm::dot(glm::normalize(player()->transform().forward()), glm::normalize(toCentre)), 0.999f);
    EXPECT_FLOAT_EQ(slider()->minValue(), mn.y * 100.0f);
    EXPECT_FLOAT_EQ(slider()->maxValue(), mx.y * 100.0f);
    EXPECT_NEAR(slider()->value(), head()->transform().position().y * 100.0f, 1e-2f);
    EXPECT_FALSE(gyro->isStereoView);
    EXPECT_FALSE(Engine::VrViewer::isDeviceActive());
}

TEST_F(Vr, HeightSliderSetsTheEyeHeightWithinTheModel) {
    Engine::SceneObject* track = sliderObject();
    const Engine::Rect r = track->getComponent<Engine::UI::RectTransform>()->screenRect();
    const glm::vec3 mn = box->min(), mx = box->max();
    for (float along : {0.8f, 0.25f}) {
        tapAt({r.x + r.width * along, r.y + r.height * 0.5f});
        const float value = slider()->value();
        EXPECT_GE(value, mn.y * 100.0f);
        EXPECT_LE(value, mx.y * 100.0f);
        const float expected = mn.y * 100.0f + (mx.y - mn.y) * 100.0f * along;
        EXPECT_NEAR(value, expected, (mx.y - mn.y) * 100.0f * 0.06f) << "at " << along;
        EXPECT_NEAR(head()->transform().position().y, value / 100.0f, 1e-4f);
        auto* label = named(named(vrPanel(), "SliderInfoLabel"), "Text")->getComponent<Engine::UI::Text>();
        EXPECT_EQ(label->text(), fmt::format("{:.7g}cm", value));
    }
    // A drag past the end stops at the model's top.
    Engine::Input::injectTouchBegin(0, {r.x + r.width * 0.5f, r.y + r.height * 0.5f});
    frame();
    Engine::Input::injectTouchMove(0, {r.x + r.width * 1.5f, r.y + r.height * 0.5f});
    frame();
    Engine::Input::injectTouchEnd(0);
    frames(2);
    EXPECT_FLOAT_EQ(slider()->value(), mx.y * 100.0f);
    EXPECT_NEAR(head()->transform().position().y, mx.y, 1e-4f);
}

TEST_F(Vr, GlassesGazeWalkAndTheCloseButtonLeaves) {
    // The glasses button switches the stereo display on: no header, no eye-height box (its
    // caption goes with the slider); a second tap brings both back.
    Engine::SceneObject* heightBox = named(vrPanel(), "HeightControl");
    ASSERT_NE(heightBox, nullptr);
    ASSERT_EQ(sliderObject()->parent(), heightBox);
    EXPECT_TRUE(sliderObject()->activeInHierarchy());
    tapElement(named(vrPanel(), "VRGlassesButton"));
    ASSERT_TRUE(gyro->isStereoView);
    EXPECT_FALSE(heightBox->activeInHierarchy());
    tapElement(named(vrPanel(), "VRGlassesButton"));
    ASSERT_FALSE(gyro->isStereoView);
    EXPECT_TRUE(heightBox->activeInHierarchy());
    EXPECT_TRUE(sliderObject()->activeInHierarchy());
    tapElement(named(vrPanel(), "VRGlassesButton"));
    ASSERT_TRUE(gyro->isStereoView);
    EXPECT_TRUE(Engine::VrViewer::isDeviceActive());
    EXPECT_FALSE(heightBox->activeInHierarchy());
    EXPECT_FALSE(UIHeader::instance()->sceneObject().activeInHierarchy());
    // The value's label goes with the box and does not stay up over the stereo view.
    EXPECT_FALSE(named(vrPanel(), "SliderInfoLabel")->activeInHierarchy());

    // Gaze at a walkable surface of the model.
    Engine::SceneObject* floor = walkable();
    ASSERT_NE(floor, nullptr);
    head()->transform().lookAt(floor->transform().position());
    const glm::vec3 start = player()->transform().position();
    seconds(2.5);
    auto* mover = player()->getComponent<vrMover>();
    ASSERT_NE(mover, nullptr);
    EXPECT_TRUE(mover->moveArrow->isWatching);
    EXPECT_FALSE(mover->isMoving);
    EXPECT_EQ(player()->transform().position(), start);
    seconds(0.6);
    EXPECT_TRUE(mover->isMoving);
    const glm::vec3 from = player()->transform().position();
    seconds(1.0);
    const glm::vec3 walked = player()->transform().position() - from;
    EXPECT_NEAR(glm::length(walked), 60 * mover->speedMultiplier, 3 * mover->speedMultiplier);
    glm::vec3 heading = floor->transform().position() - head()->transform().position();
    heading.y = 0;
    EXPECT_GT(glm::dot(glm::normalize(walked), glm::normalize(heading)), 0.99f) << "walks where the user looks";
    EXPECT_NEAR(walked.y, 0.0f, 1e-4f);

    // Looking up into the sky stops the walk.
    head()->transform().lookAt(head()->transform().position() + glm::vec3(0, 10, 1));
    frames(2);
    EXPECT_FALSE(mover->isMoving);
    const glm::vec3 stopped = player()->transform().position();
    frames(10);
    EXPECT_EQ(player()->transform().position(), stopped);

    // The viewer's close button: stereo off, back to the demo panel, the project closed.
    Engine::VrViewer::pressCloseButton();
    frame();
    EXPECT_FALSE(gyro->isStereoView);
    EXPECT_FALSE(Engine::VrViewer::isDeviceActive());
    ASSERT_TRUE(stepUntil([&] { return !panels()->isTransitioning && panels()->currentPanelIndex == Panel::DemoPanel; }));
    EXPECT_TRUE(UIHeader::instance()->sceneObject().activeInHierarchy());
    EXPECT_EQ(CameraManager::instance()->currentCameraIndex(), CameraManager::defaultCamera);
    EXPECT_FALSE(player()->activeInHierarchy());
}

}  // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/AnalyticsManager.h"
#include "modes/CameraGyro.h"
#include "modes/Gyroscope.h"
#include "modes/RayCastHitter.h"
#include "modes/ScreenRotation.h"
#include "modes/vrMover.h"
#include "modes/vrSelectionHandler.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/system/Device.h"
#include "support/LogCapture.h"

using namespace Engine;

namespace {

class Gaze : public ::testing::Test {
protected:
    Gaze() {
        Layers::setName(8, RayCastHitter::walkerLayer);
        Tags::add(RayCastHitter::walkerTag);
        Tags::add("Other");
        player = createObject("Player");
        head = createObject("Head", player);
        hitter = head->addComponent<RayCastHitter>();
        hitter->Cursor = [this](const std::string& s) { cursor = s; };
        arrow = collider("MoveArrow", {0, 0, 3}, RayCastHitter::walkerTag, 8);
        handler = arrow->addComponent<vrSelectionHandler>();
        hitter->vrselectionHandler = handler;
        collider("Sign", {3, 0, 0}, "Other", 8);    // on the walkable layer, not a walker target
        collider("Wall", {0, 0, -3}, RayCastHitter::walkerTag, 0);  // a walker tag on another layer
        grow = createObject("ArrowGraphic", arrow);
        rotater = createObject("Rotater", player);
        mover = createObject("Mover")->addComponent<vrMover>();
        mover->moveArrow = handler;
        mover->camera3D = head;
        mover->childArrow = grow;
        mover->rotater = rotater;
        mover->mover = player;
        handler->OnTimeExpired += [this] { ++fired; };
        lookAway();
    }
    SceneObject* collider(const std::string& name, const glm::vec3& at, const std::string& tag, int layer) {
        SceneObject* o = createObject(name);
        o->transform().setPosition(at);
        o->setTag(tag);
        o->setLayer(layer);
        o->addComponent<BoxCollider>()->setSize(glm::vec3(1));
        return o;
    }
    void lookAt(const glm::vec3& p) { head->transform().lookAt(p); }
    void lookAway() { head->transform().setRotation(Math::lookRotation({0, 1, 0.01f})); }
    void seconds(double s) {
        for (int i = 0; i < static_cast<int>(s / 0.02 + 0.5); ++i) world.step(0.02);
    }
    float arrowScale() const { return grow->transform().localScale().x; }

    TestSupport::LogCapture log;
    World world;
    SceneObject *player, *head, *arrow, *grow, *rotater;
    RayCastHitter* hitter;
    vrSelectionHandler* handler;
    vrMover* mover;
    std::string cursor;
    int fired = 0;
};

TEST_F(Gaze, ThreeSecondsGrowTheArrowThenWalk) {
    seconds(0.1);
    EXPECT_EQ(cursor, "CursorShrink");
    lookAt(arrow->transform().position());
    seconds(1.5);
    EXPECT_EQ(cursor, "CursorGrow");
    EXPECT_TRUE(handler->isWatching);
    EXPECT_TRUE(log.contains(LogKind::Info, "[VR Selection] Gaze enter called"));
    EXPECT_NEAR(arrowScale(), 0.5f, 0.02f);
    EXPECT_FALSE(mover->isMoving);
    seconds(1.4);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(player->transform().position(), glm::vec3(0));
    seconds(0.2);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(mover->isMoving);
    EXPECT_TRUE(log.contains(LogKind::Info, "[Vr Selection] Time elapsed, Sending event!"));
    EXPECT_NEAR(arrowScale(), 1.0f, 0.02f);

    // A fixed step per frame along the heading.
    const glm::vec3 from = player->transform().position();
    seconds(0.2);  // ten frames
    EXPECT_NEAR(glm::length(player->transform().position() - from - glm::vec3(0, 0, 0.2f)), 0.0f, 1e-4f);
    EXPECT_EQ(fired, 1);  // once per gaze

    lookAway();
    seconds(0.1);
    EXPECT_FALSE(mover->isMoving);
    EXPECT_EQ(arrowScale(), 0.0f);
    EXPECT_TRUE(log.contains(LogKind::Info, "[VR Selection] Gaze exit called"));

    // The heading follows the head's yaw only.
    head->transform().setRotation(Math::euler({30, 90, 0}));
    seconds(0.02);
    EXPECT_NEAR(glm::length(rotater->transform().forward() - glm::vec3(1, 0, 0)), 0.0f, 1e-4f);
}

TEST_F(Gaze, LookingAwayResetsAndLookingBackRestarts) {
    lookAt(arrow->transform().position());
    seconds(2.0);
    lookAway();
    seconds(0.1);
    EXPECT_EQ(arrowScale(), 0.0f);
    EXPECT_FALSE(mover->isMoving);
    lookAt(arrow->transform().position());
    seconds(2.5);
    EXPECT_EQ(fired, 0);  // the full three seconds again
    seconds(0.6);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(mover->isMoving);
}

TEST_F(Gaze, APitchedPlayerWalksOnTheLevel) {
    // Placed looking up at a model's centre: the rotater inherits the player's pitch.
    player->transform().setRotation(Math::euler({-15, 0, 0}));
    lookAt(arrow->transform().position());
    seconds(3.1);
    ASSERT_TRUE(mover->isMoving);
    const glm::vec3 from = player->transform().position();
    seconds(0.2);  // ten frames
    const glm::vec3 walked = player->transform().position() - from;
    EXPECT_NEAR(walked.y, 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(walked), 10 * mover->speedMultiplier, 1e-4f);
}

TEST_F(Gaze, OtherTagsAndLayersChangeNothing) {
    lookAt({3, 0, 0});  // the sign: neither enter nor exit, no cursor animation
    seconds(0.5);
    EXPECT_FALSE(handler->isWatching);
    EXPECT_EQ(cursor, "");
    EXPECT_EQ(log.count(LogKind::Info), 0);
    lookAt({0, 0, -3});  // a walker tag off the walkable layer is not seen
    seconds(0.1);
    EXPECT_FALSE(handler->isWatching);

    lookAt(arrow->transform().position());
    seconds(1.0);
    cursor.clear();
    lookAt({3, 0, 0});  // still watching: the timer runs on
    seconds(2.1);
    EXPECT_TRUE(cursor.empty());
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(log.count(LogKind::Info), 3);  // one exit, one enter, the time elapsed
}

class StereoView : public ::testing::Test {
protected:
    StereoView() {
        Device::reset();
        Ardentix::AnalyticsManager::setListener([this](const Ardentix::AnalyticsEvent& e) { events.push_back(e); });
        createObject("ScreenRotation")->addComponent<ScreenRotation>();
        player = createObject("VRPlayer");
        player->transform().setLocalRotation(Math::euler({0, 45, 0}));
        vrCamera = createObject("VRCamera", player);
        eye = vrCamera->addComponent<Camera>();
        vrCamera->transform().setLocalRotation(Math::euler({10, 20, 0}));
        flat = createObject("FlatCamera")->addComponent<Camera>();
        flat->stereoTargetEye = StereoTargetEye::None;
        flat->transform().setLocalRotation(Math::euler({10, 20, 0}));
        walker = createObject("Walker");
        slider = createObject("HeightSlider");
        SceneObject* rig = createObject("Rig");
        rig->setActive(false);
        gyro = rig->addComponent<Gyroscope>();
        vr = rig->addComponent<CameraGyro>();
        vr->gyroscope = gyro;
        vr->heightSlider = slider;
        vr->vrPlayer = player;
        vr->vrCamera = vrCamera;
        vr->vrWalkerCamera = walker;
        vr->hooks.setHeaderActive = [this](bool on) { header.push_back(on); };
        vr->hooks.navigateBack = [this] { ++backs; };
        vr->hooks.unloadProject = [this] { ++unloads; };
        rig->setActive(true);
        world.step(0.02);
        world.step(0.02);
    }
    ~StereoView() override {
        Ardentix::AnalyticsManager::setListener(nullptr);
        Device::reset();
    }
    TestSupport::LogCapture log;
    World world;
    std::vector<Ardentix::AnalyticsEvent> events;
    SceneObject *player, *vrCamera, *walker, *slider;
    Camera *eye, *flat;
    Gyroscope* gyro;
    CameraGyro* vr;
    std::vector<bool> header;
    int backs = 0, unloads = 0;
};

TEST_F(StereoView, StartLoadsTheDeviceAndStaysFlat) {
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "load_vr_device");
    EXPECT_EQ(events[0].parameter, "name");
    EXPECT_EQ(events[0].identifier, CameraGyro::deviceName);
    EXPECT_EQ(VrViewer::loadedDeviceName(), CameraGyro::deviceName);
    EXPECT_FALSE(vr->isStereoView);
    EXPECT_FALSE(VrViewer::isDeviceActive());
    EXPECT_EQ(walker->parent(), vrCamera);
    EXPECT_EQ(header, std::vector<bool>{true});
    EXPECT_TRUE(gyro->enableGyro);  // the rig became active
}

TEST_F(StereoView, SwitchOnAndOff) {
    vr->switchVR();
    EXPECT_TRUE(vr->isStereoView);
    EXPECT_TRUE(VrViewer::isDeviceActive());
    EXPECT_FALSE(slider->activeSelf());
    EXPECT_EQ(header.back(), false);
    EXPECT_EQ(walker->parent(), player);
    EXPECT_NEAR(glm::angle(walker->transform().localRotation() * glm::inverse(player->transform().localRotation())), 0, 1e-4f);
    EXPECT_EQ(Screen::requestedOrientation(), ScreenOrientation::LandscapeLeft);
    EXPECT_TRUE(ScreenRotation::instance()->locked());
    EXPECT_EQ(vrCamera->transform().localRotation(), glm::quat(1, 0, 0, 0));  // eye cameras reset
    EXPECT_NE(flat->transform().localRotation(), glm::quat(1, 0, 0, 0));

    vr->switchVR();
    EXPECT_FALSE(vr->isStereoView);
    EXPECT_FALSE(VrViewer::isInitialized());
    EXPECT_TRUE(slider->activeSelf());
    EXPECT_EQ(header.back(), true);
    EXPECT_EQ(walker->parent(), vrCamera);
}

TEST_F(StereoView, CloseButtonLeavesVr) {
    VrViewer::pressCloseButton();
    world.step(0.02);
    EXPECT_EQ(backs, 0);  // not in stereo: nothing
    vr->TurnOn();
    VrViewer::pressCloseButton();
    world.step(0.02);
    EXPECT_FALSE(vr->isStereoView);
    EXPECT_FALSE(VrViewer::isDeviceActive());
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(unloads, 1);
    world.step(0.02);
    EXPECT_EQ(backs, 1);
}

TEST_F(StereoView, WithoutDeviceTheFlatViewStays) {
    Device::reset();
    vr->TurnOn();
    EXPECT_FALSE(vr->isStereoView);
    EXPECT_TRUE(slider->activeSelf());
    EXPECT_TRUE(log.contains(LogKind::Error, "Could not start the VR display: no VR device loaded"));
}

TEST_F(StereoView, DisablingSwitchesTheGyroscope) {
    vr->setEnabled(false);
    EXPECT_FALSE(gyro->enableGyro);
    vr->setEnabled(true);
    EXPECT_TRUE(gyro->enableGyro);
}

}  // namespace

#include <fmt/format.h>

#include "modes/VRHeightController.h"
#include "objects/BoundingBox.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"

namespace {

class HeightSlider : public ::testing::Test {
protected:
    HeightSlider() {
        head = createObject("Head");
        head->transform().setPosition({2, 1.7f, 3});
        SceneObject* s = UI::createUIObject("Slider", nullptr);
        slider = s->addComponent<UI::Slider>();
        label = UI::createUIObject("Label", nullptr);
        text = label->addComponent<UI::Text>();
        height = s->addComponent<VRHeightController>();
        height->vRHead = head;
        height->sliderInfoLabel = label;
        height->sliderInfoText = text;
    }
    void seconds(double s) {
        for (int i = 0; i < static_cast<int>(s / 0.02 + 0.5); ++i) world.step(0.02);
    }
    TestSupport::LogCapture log;
    World world;
    SceneObject *head, *label;
    UI::Slider* slider;
    UI::Text* text;
    VRHeightController* height;
};

TEST_F(HeightSlider, RangeFromTheModelAndHeightFromTheValue) {
    BoundingBox* box = createObject("Model")->addComponent<BoundingBox>();
    box->setMinMax({-4, -1.5f, -4}, {4, 12.25f, 4});
    height->setMinMaxHeighValues(*box);
    EXPECT_FLOAT_EQ(slider->minValue(), -150);
    EXPECT_FLOAT_EQ(slider->maxValue(), 1225);
    EXPECT_NEAR(slider->value(), 170, 1e-3f);
    EXPECT_NEAR(head->transform().position().y, 1.7f, 1e-5f);
    EXPECT_EQ(text->text(), fmt::format("{:.7g}cm", slider->value()));

    slider->setValue(250);  // moving the slider
    EXPECT_EQ(text->text(), "250cm");
    EXPECT_EQ(head->transform().position(), glm::vec3(2, 2.5f, 3));
    height->setHeight(170);
    EXPECT_NEAR(head->transform().position().y, 1.7f, 1e-6f);
    EXPECT_EQ(text->text(), "170cm");
    height->setHeight(12.5f);
    EXPECT_EQ(text->text(), "12.5cm");
    height->setHeight(139.99998f);  // a head at 1.4 m after a world transform
    EXPECT_EQ(text->text(), "140cm");
}

TEST_F(HeightSlider, LabelStaysWhileHeldAndHidesAfterRelease) {
    seconds(2.1);  // shown when the slider became active, then hidden
    EXPECT_FALSE(label->activeSelf());
    height->SliderPressed();
    EXPECT_TRUE(label->activeSelf());
    EXPECT_TRUE(log.contains(LogKind::Info, "Pressed slider"));
    seconds(5);
    EXPECT_TRUE(label->activeSelf());  // held
    height->SliderReleased();
    EXPECT_TRUE(log.contains(LogKind::Info, "Released slider"));
    seconds(1.5);
    height->SliderPressed();
    height->SliderReleased();
    seconds(1.5);
    EXPECT_TRUE(label->activeSelf());  // the wait restarted at the last release
    seconds(0.6);
    EXPECT_FALSE(label->activeSelf());
    EXPECT_FALSE(height->labelIsShowing);
}

TEST_F(HeightSlider, GazedSpriteIsTinted) {
    SceneObject* target = UI::createUIObject("Arrow", nullptr);
    auto* image = target->addComponent<UI::Image>();
    image->setSprite(Sprite::create(nullptr));
    auto* gaze = target->addComponent<vrSelectionHandler>();
    gaze->changeSpriteColor = true;
    gaze->OnGazeEnter();
    EXPECT_EQ(image->color, Color::green());
    gaze->OnGazeExit();
    EXPECT_EQ(image->color, Color::black());
}

}  // namespace

/*
 * Shows the AR tracker rendered pictures of a printed marker in place of a live camera and
 * compares what it reports with the known viewpoint. writeView renders and saves a picture, start
 * names it as the camera source and switches the AR object on, and runUntil steps the world until
 * a condition holds. expectedOnScreen then projects marker points by the true pose, while
 * seenOnScreen sends them through the marker holder and the tracked 3D camera, so the two must
 * meet on the screen. Settings, device state and the camera override are process-wide, so the
 * fixture sets them up before a test starts the tracker.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <glm/gtc/quaternion.hpp>

#include "config/Settings.h"
#include "modes/ARTracker.h"
#include "platform/camera/PlanarView.h"
#include "platform/engine/Engine.h"
#include "platform/image/Image.h"
#include "platform/render/Camera.h"
#include "platform/render/CameraBackground.h"
#include "platform/render/Screen.h"
#include "platform/render/Texture2D.h"
#include "platform/system/Device.h"
#include "support/TempDir.h"

using namespace Engine;
namespace Cap = Engine::Capture;

namespace {

constexpr int kFrameW = 640, kFrameH = 360;

// Takes a point from the marker frame to the camera frame as r * point + t, the form
// expectedOnScreen relies on.
struct View {
    glm::dmat3 r;
    glm::dvec3 t;
};

View viewFrom(const glm::dvec3& eye) {
    View v;
    Cap::poseLookingAt(eye, {0, 0, 0}, v.r, v.t);
    return v;
}

// A camera frame of the marker seen from `view` (or of the bare table), written as PNG.
void writeView(const std::string& path, const View& view, bool withMarker) {
    Cap::MarkerBitmap bitmap = Cap::MarkerTracker::bitmap("tag36h11", withMarker ? 0 : 5);
    std::vector<std::uint8_t> rgb;
    Cap::PlanarTarget target = Cap::markerTarget(bitmap, 0.12, 20, rgb);
    // With zero size the target covers no part of the picture, so the bitmap fetched above with id
    // 5 does not show up.
    if (!withMarker) target.width = target.height = 0;  // nothing printed: the table only
    Cap::Frame f;
    // The 60 degree field of view must match the setting in the fixture and the one in
    // expectedOnScreen; otherwise the tracker would work with a different focal length than the
    // picture has.
    Cap::renderPlanarView(target, view.r, view.t, Cap::Intrinsics::fromFieldOfView(kFrameW, kFrameH, 60), kFrameW,
                          kFrameH, {}, f);
    Image::Pixels px;
    px.width = f.width;
    px.height = f.height;
    px.rgba.reserve(f.rgb.size() / 3 * 4);
    // Widens three bytes a pixel to four with full alpha; a 640 x 360 frame grows from 691200 to
    // 921600 bytes, which the reserve above covers.
    for (std::size_t i = 0; i < f.rgb.size(); i += 3) px.rgba.insert(px.rgba.end(), {f.rgb[i], f.rgb[i + 1], f.rgb[i + 2], 255});
    // A failed ASSERT leaves just this helper, and the calling test runs on; the macro also needs
    // the function to return void.
    ASSERT_EQ(Image::writePng(path, px), "");
}

class ARTrackerTest : public ::testing::Test {
protected:
    // Declared before the world, so the folder with the pictures is destroyed after the world that
    // reads them.
    TestSupport::TempDir dir;
    World world;
    SceneObject* holder = nullptr;
    SceneObject* model = nullptr;
    SceneObject* arObject = nullptr;
    Camera* camera = nullptr;
    ARTracker* tracker = nullptr;
    std::vector<std::string> statuses;

    ARTrackerTest() {
        Device::reset();
        Ardentix::Settings s = Ardentix::Settings::current();
        s.ar.cameraFieldOfView = 60;
        s.ar.cameraIntrinsics.clear();
        // The same size writeView prints, which puts the marker's corners at 0.06 from its centre.
        // A different value would scale the distance the tracker finds.
        s.ar.markerSize = 0.12;
        s.ar.cameraFps = 60;
        s.ar.trackingHoldSeconds = 0.5;
        Ardentix::Settings::setCurrent(s);
        Screen::setSize(800, 600);
        Permissions::request({Permission::Camera}, [](const auto&) {});  // answered Granted
        // Delivers the answer here, without a world step, so the permission is in place before the
        // tracker is first switched on.
        Permissions::deliverPending();

        holder = createObject("MarkerHolder");
        // Moved and turned away from the world origin, so a camera placed relative to the origin
        // instead of the holder would miss the expected screen points.
        holder->transform().setPosition({1, 0, 2});
        holder->transform().setRotation(glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0)));
        model = createObject("House");
        // The bottom centre of these bounds is (0, 0, 0), so the model's own origin must land on
        // the holder, which the first tracker test checks.
        MarkerPlacement::place(*holder, *model, {-5, 0, -4}, {5, 6, 4}, 0.01f);

        arObject = createObject("ARCamera");
        // Off before the components are added, so the holder and the callback are set, and start
        // has named a source, by the time the tracker is enabled.
        arObject->setActive(false);
        camera = arObject->addComponent<Camera>();
        tracker = arObject->addComponent<ARTracker>();
        tracker->holder = holder;
        tracker->onStatusText = [this](const std::string& s) { statuses.push_back(s); };
    }
    ~ARTrackerTest() override {
        // The override is static and would otherwise carry over into the next test.
        ARTracker::cameraOverride.clear();
        Device::reset();
    }

    void start(const std::string& source) {
        ARTracker::cameraOverride = source;
        arObject->setActive(true);
    }
    template <class F>
    bool runUntil(F&& done) {
        // The limit is ten seconds of real time, not game time, so a condition that does not come
        // true gives false instead of hanging the test. The short sleep lets real time pass
        // between steps.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            world.step(0.02);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // Where a point of the printed marker (marker frame) appears on the screen, by the true pose.
    static glm::vec2 expectedOnScreen(const View& v, const glm::dvec3& markerPoint) {
        const Cap::Intrinsics k = Cap::Intrinsics::fromFieldOfView(kFrameW, kFrameH, 60);
        const glm::dvec3 p = v.r * markerPoint + v.t;
        const double u = k.fx * p.x / p.z + k.cx, w = k.fy * p.y / p.z + k.cy;
        // The scale is max(1.25, 1.667) = 1.667, so the picture fills the height and is cropped
        // left and right. A point 30 pixels right of the picture's centre lands at 400 + 50 = 450.
        // Screen y grows upwards and picture y downwards, hence the minus for the second
        // coordinate.
        const double s = std::max(800.0 / kFrameW, 600.0 / kFrameH);  // the picture covers the screen
        return {static_cast<float>(400 + (u - k.cx) * s), static_cast<float>(300 - (w - k.cy) * s)};
    }
    glm::vec2 seenOnScreen(const glm::dvec3& markerPoint) const {
        // Marker frame to holder frame: x stays, up is out of the sheet, forward the sheet's top.
        const glm::vec3 local(static_cast<float>(markerPoint.x), static_cast<float>(-markerPoint.z),
                              static_cast<float>(-markerPoint.y));
        return glm::vec2(camera->worldToScreenPoint(holder->transform().transformPoint(local)));
    }
};

}  // namespace

TEST(ARTrackingState, KeepsTheLastPoseForTheHoldTimeThenLetsGo) {
    // The last sight before the gap is at 0.1, so the frame at 0.6 sits exactly on the limit and
    // still holds the pose, while 0.7 is 0.6 s later and drops it. Times are passed in, so nothing
    // has to wait.
    ARTrackingState state(0.5);
    Cap::MarkerPose pose;
    pose.translation = {0, 0, 0.4};
    struct Step {
        double time;
        bool seen;
        bool hasPose;
    };
    const Step steps[] = {
        {0.0, false, false},  // nothing yet
        {0.1, true, true},
        {0.4, false, true},   // lost, held
        {0.6, false, true},   // 0.5 s after the last sight: still held
        {0.7, false, false},  // gone: the model hides
        {0.9, true, true},    // back
    };
    for (const Step& s : steps) {
        state.onFrame(s.seen ? std::optional<Cap::MarkerPose>(pose) : std::nullopt, s.time);
        EXPECT_EQ(state.markerSeen(), s.seen) << s.time;
        EXPECT_EQ(state.hasPose(), s.hasPose) << s.time;
    }
    EXPECT_DOUBLE_EQ(state.pose().translation.z, 0.4);
}

TEST_F(ARTrackerTest, TheMarkerAppearsWhereTheCameraSawIt) {
    const View view = viewFrom({0.08, 0.25, -0.32});
    writeView(dir.file("view.png"), view, true);
    start(dir.file("view.png"));
    ASSERT_TRUE(runUntil([&] { return tracker->framesShown() > 0; })) << tracker->statusText();
    EXPECT_TRUE(tracker->tracking().markerSeen());
    EXPECT_EQ(tracker->statusText(), "");
    EXPECT_EQ(tracker->frameWidth(), kFrameW);
    EXPECT_EQ(tracker->cameraState(), "running");
    // The picture is the camera's background and the 3D camera sees the marker's corners where they
    // are in the picture.
    auto* background = arObject->getComponent<CameraBackground>();
    ASSERT_TRUE(background && background->texture);
    EXPECT_EQ(background->texture->width(), kFrameW);
    for (const glm::dvec3 corner : {glm::dvec3(-0.06, -0.06, 0), glm::dvec3(0.06, -0.06, 0), glm::dvec3(0.06, 0.06, 0),
                                    glm::dvec3(0, 0, 0)}) {
        const glm::vec2 expected = expectedOnScreen(view, corner), seen = seenOnScreen(corner);
        // Three screen pixels are about 1.8 picture pixels at the scale of 1.667. Using corners as
        // well as the centre makes a wrong rotation or distance show up, not just a wrong
        // direction.
        EXPECT_NEAR(seen.x, expected.x, 3.0f) << corner.x << "," << corner.y;
        EXPECT_NEAR(seen.y, expected.y, 3.0f) << corner.x << "," << corner.y;
    }
    // The model stands on the marker: bottom centre on the holder, at the model scale.
    EXPECT_TRUE(tracker->modelVisible());
    // All layer bits set: the 3D camera draws the scene again once a pose is known.
    EXPECT_EQ(camera->cullingMask, 0xFFFFFFFFu);
    const glm::vec3 foot = model->transform().transformPoint({0, 0, 0});
    EXPECT_NEAR(glm::length(foot - holder->transform().position()), 0.0f, 1e-5f);
    EXPECT_NEAR(model->transform().localScale().x, 0.01f, 1e-6f);
}

TEST_F(ARTrackerTest, WithoutTheMarkerTheModelHidesAndTheHintShows) {
    writeView(dir.file("table.png"), viewFrom({0.0, 0.2, -0.3}), false);
    start(dir.file("table.png"));
    // More than two frames, so the hint is checked after pictures have been shown and not while
    // the starting text is still up.
    ASSERT_TRUE(runUntil([&] { return tracker->framesShown() > 2; }));
    EXPECT_FALSE(tracker->tracking().hasPose());
    EXPECT_EQ(tracker->statusText(), ARTracker::pointAtMarkerHint);
    EXPECT_FALSE(tracker->modelVisible());
    EXPECT_EQ(camera->cullingMask, 0u);  // the picture only; the model stays active for the model service
    EXPECT_EQ(statuses.front(), ARTracker::startingText);
    // Switching the AR camera off stops the camera.
    arObject->setActive(false);
    EXPECT_EQ(tracker->cameraState(), "off");
}

TEST_F(ARTrackerTest, ACameraThatCannotStartIsExplainedOnTheScreen) {
    start(dir.file("no-such-camera"));
    ASSERT_TRUE(runUntil([&] { return tracker->cameraState() == "failed"; }));
    world.step(0.02);
    EXPECT_EQ(tracker->statusText(), "The camera source \"" + dir.file("no-such-camera") +
                                         "\" does not exist. Choose another camera with --camera or the \"ar.camera\" setting.");
    EXPECT_FALSE(tracker->modelVisible());
    EXPECT_EQ(camera->cullingMask, 0u);  // the picture only; the model stays active for the model service

    arObject->setActive(false);
    // Takes back the permission granted in the constructor; the tracker is off at this point and
    // meets the change when start switches it on again.
    Device::reset();  // the permission not granted (yet)
    ASSERT_FALSE(Permissions::has(Permission::Camera));
    start(dir.file("no-such-camera"));
    // No step runs after start, so the refusal must come while the tracker is being enabled. The
    // source does not exist either, yet the missing permission is what gets reported.
    EXPECT_EQ(tracker->statusText(), ARTracker::noPermissionText);
    EXPECT_EQ(tracker->cameraState(), "no permission");
}

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include "platform/camera/MarkerTracker.h"
#include "platform/camera/PlanarView.h"

using namespace Engine::Capture;

namespace {

constexpr double kMarkerSize = 0.12;
constexpr int kWidth = 1280, kHeight = 720;

double angleBetween(const glm::dmat3& a, const glm::dmat3& b) {
    const glm::dmat3 d = glm::transpose(a) * b;
    const double c = std::clamp((d[0][0] + d[1][1] + d[2][2] - 1.0) / 2.0, -1.0, 1.0);
    return std::acos(c) * 180.0 / M_PI;
}

struct Scene {
    MarkerBitmap bitmap = MarkerTracker::bitmap("tag36h11", 0);
    std::vector<std::uint8_t> rgb;
    PlanarTarget target = markerTarget(bitmap, kMarkerSize, 40, rgb);
    Intrinsics k = Intrinsics::fromFieldOfView(kWidth, kHeight, 60);
};

std::unique_ptr<MarkerTracker> tracker() {
    std::string error;
    auto t = MarkerTracker::create({}, error);
    EXPECT_TRUE(t) << error;
    return t;
}

}  // namespace

TEST(MarkerTracker, EstimatesTheKnownPoseOfSyntheticViews) {
    Scene scene;
    auto t = tracker();
    struct Case {
        glm::dvec3 eye;     // camera position in the marker frame (z < 0 is above the sheet)
        glm::dvec3 lookAt;  // the point it looks at
        int blur;
        double noise;
    };
    const Case cases[] = {
        {{0, 0, -0.40}, {0, 0, 0}, 0, 0},            // straight above
        {{0.0, 0.25, -0.30}, {0, 0, 0}, 0, 0},       // from the bottom edge of the sheet, 40 degrees
        {{-0.3, -0.1, -0.25}, {0.02, 0, 0}, 1, 3},   // from the upper left, off-centre, blurred and noisy
        {{0.35, 0.35, -0.2}, {0, 0, 0}, 0, 6},       // low and oblique, noisy
        {{0.1, 0.1, -0.9}, {0.05, -0.05, 0}, 1, 2},  // far away, the marker small in the picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "eye " << c.eye.x << "," << c.eye.y << "," << c.eye.z);
        glm::dmat3 r;
        glm::dvec3 tr;
        poseLookingAt(c.eye, c.lookAt, r, tr);
        ViewEffects fx;
        fx.blurRadius = c.blur;
        fx.noise = c.noise;
        Frame frame;
        renderPlanarView(scene.target, r, tr, scene.k, kWidth, kHeight, fx, frame);
        auto pose = t->detect(frame, scene.k);
        ASSERT_TRUE(pose);
        EXPECT_EQ(pose->id, 0);
        const double distance = glm::length(tr);
        EXPECT_LT(glm::length(pose->translation - tr), 0.01 * distance + 0.002);
        EXPECT_LT(angleBetween(pose->rotation, r), 2.0);
    }
}

TEST(MarkerTracker, NoMarkerOrAnotherMarkerGivesNoPose) {
    Scene scene;
    auto t = tracker();
    glm::dmat3 r;
    glm::dvec3 tr;
    Frame frame;
    // Looking beside the sheet: only the table is in the picture.
    poseLookingAt({1.5, 0, -0.4}, {1.5, 0.3, 0}, r, tr);
    ViewEffects fx;
    fx.noise = 4;
    renderPlanarView(scene.target, r, tr, scene.k, kWidth, kHeight, fx, frame);
    EXPECT_FALSE(t->detect(frame, scene.k));

    // Marker 1 of the family in view: not the followed one.
    MarkerBitmap other = MarkerTracker::bitmap("tag36h11", 1);
    std::vector<std::uint8_t> rgb;
    PlanarTarget otherTarget = markerTarget(other, kMarkerSize, 40, rgb);
    poseLookingAt({0, 0.1, -0.4}, {0, 0, 0}, r, tr);
    renderPlanarView(otherTarget, r, tr, scene.k, kWidth, kHeight, {}, frame);
    EXPECT_FALSE(t->detect(frame, scene.k));
}

TEST(MarkerTracker, RejectsUnusableOptions) {
    std::string error;
    TrackerOptions o;
    o.family = "tag99h1";
    EXPECT_FALSE(MarkerTracker::create(o, error));
    EXPECT_EQ(error, "Unknown marker family \"tag99h1\" (known: tag36h11, tag25h9, tag16h5).");
    o = {};
    o.markerId = 100000;
    EXPECT_FALSE(MarkerTracker::create(o, error));
    EXPECT_EQ(error, "The marker family \"tag36h11\" has no marker 100000.");
    o = {};
    o.markerSize = 0;
    EXPECT_FALSE(MarkerTracker::create(o, error));
    EXPECT_TRUE(MarkerTracker::bitmap("tag99h1", 0).pixels.empty());
}

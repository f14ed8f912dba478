#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/camera/Feed.h"
#include "platform/camera/FileSource.h"
#include "platform/camera/PlanarView.h"
#include "platform/image/Image.h"
#include "support/TempDir.h"

using namespace Engine::Capture;

namespace {

// Writes a 4x2 PNG whose first pixel's red value is `mark`.
void writeFrame(const std::string& path, std::uint8_t mark) {
    Engine::Image::Pixels px;
    px.width = 4;
    px.height = 2;
    px.rgba.assign(4 * 2 * 4, 255);
    px.rgba[0] = mark;
    ASSERT_EQ(Engine::Image::writePng(path, px), "");
}

// A camera that never delivers until interrupted.
struct StuckSource : Source {
    std::mutex m;
    std::condition_variable cv;
    bool stop = false;
    std::string description() const override { return "stuck"; }
    bool open(std::string&) override { return true; }
    bool read(Frame&, std::string&) override {
        std::unique_lock lock(m);
        cv.wait(lock, [this] { return stop; });
        return false;
    }
    void interrupt() override {
        {
            std::lock_guard lock(m);
            stop = true;
        }
        cv.notify_all();
    }
};

template <class F>
bool eventually(F&& done, double seconds = 5) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

}  // namespace

TEST(FileSource, PlaysNumberedFramesInOrderAndLoops) {
    TestSupport::TempDir dir;
    // Numeric order, not name order; other files are ignored.
    writeFrame(dir.file("frame_10.png"), 30);
    writeFrame(dir.file("frame_2.png"), 20);
    writeFrame(dir.file("frame_1.png"), 10);
    std::ofstream(dir.file("notes.txt")) << "not a frame";
    SourceOptions o;
    o.fps = 1000;
    FileSource source(dir.path(), o);
    std::string error;
    ASSERT_TRUE(source.open(error)) << error;
    std::vector<int> marks;
    Frame f;
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(source.read(f, error)) << error;
        EXPECT_EQ(f.width, 4);
        EXPECT_EQ(f.sequence, static_cast<std::uint64_t>(i + 1));
        marks.push_back(f.rgb[0]);
    }
    EXPECT_EQ(marks, (std::vector<int>{10, 20, 30, 10, 20, 30, 10}));
}

TEST(FileSource, ExplainsWhatItCannotPlay) {
    TestSupport::TempDir dir;
    std::string error;
    FileSource missing(dir.file("nothing"), {});
    EXPECT_FALSE(missing.open(error));
    EXPECT_EQ(error, "The camera source \"" + dir.file("nothing") + "\" does not exist.");
    FileSource empty(dir.path(), {});
    EXPECT_FALSE(empty.open(error));
    EXPECT_EQ(error, "The camera folder \"" + dir.path() + "\" holds no PNG or JPEG frames.");
    std::ofstream(dir.file("broken.png")) << "no image";
    FileSource broken(dir.path(), {});
    ASSERT_TRUE(broken.open(error));
    Frame f;
    EXPECT_FALSE(broken.read(f, error));
    EXPECT_NE(error.find("is not a readable image"), std::string::npos) << error;
}

TEST(Feed, NeverBlocksTheTakerAndKeepsOnlyTheNewestFrame) {
    {
        auto stuck = std::make_unique<StuckSource>();
        Feed feed(std::move(stuck), std::nullopt, nullptr);
        FeedFrame out;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i) EXPECT_FALSE(feed.takeLatest(out));
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
        EXPECT_TRUE(eventually([&] { return feed.state() == FeedState::Running; }));
    }  // destroying the feed interrupts the stuck read

    TestSupport::TempDir dir;
    // Names appended, not prepended: GCC 12 warns (-Wrestrict) on "f" + std::string.
    for (int i = 1; i <= 3; ++i) writeFrame(dir.file(std::to_string(i).insert(0, 1, 'f') + ".png"), static_cast<std::uint8_t>(i));
    SourceOptions o;
    o.fps = 400;
    Feed feed(std::make_unique<FileSource>(dir.path(), o), std::nullopt, nullptr);
    // Not taken for a while: frames are replaced, not queued.
    ASSERT_TRUE(eventually([&] { return feed.framesRead() > 20; }));
    FeedFrame out;
    ASSERT_TRUE(feed.takeLatest(out));
    EXPECT_FALSE(feed.takeLatest(out) && out.frame.sequence < 20);
    EXPECT_GT(feed.framesDropped(), 10u);
    EXPECT_GE(out.frame.sequence, 20u);
    // It keeps looping.
    const std::uint64_t seen = out.frame.sequence;
    ASSERT_TRUE(eventually([&] { return feed.takeLatest(out) && out.frame.sequence > seen + 10; }));
}

TEST(Feed, ReportsASourceThatCannotOpen) {
    TestSupport::TempDir dir;
    Feed feed(std::make_unique<FileSource>(dir.file("absent"), SourceOptions{}), TrackerOptions{}, nullptr);
    ASSERT_TRUE(eventually([&] { return feed.state() == FeedState::Failed; }));
    EXPECT_EQ(feed.message(), "The camera source \"" + dir.file("absent") + "\" does not exist.");
}

TEST(Feed, TracksTheMarkerInEachFrame) {
    TestSupport::TempDir dir;
    MarkerBitmap bitmap = MarkerTracker::bitmap("tag36h11", 0);
    std::vector<std::uint8_t> rgb;
    PlanarTarget target = markerTarget(bitmap, 0.12, 20, rgb);
    const Intrinsics k = Intrinsics::fromFieldOfView(640, 360, 60);
    glm::dmat3 r;
    glm::dvec3 t;
    poseLookingAt({0.05, 0.2, -0.3}, {0, 0, 0}, r, t);
    Frame frame;
    renderPlanarView(target, r, t, k, 640, 360, {}, frame);
    Engine::Image::Pixels px;
    px.width = frame.width;
    px.height = frame.height;
    for (std::size_t i = 0; i < frame.rgb.size(); i += 3) px.rgba.insert(px.rgba.end(), {frame.rgb[i], frame.rgb[i + 1], frame.rgb[i + 2], 255});
    ASSERT_EQ(Engine::Image::writePng(dir.file("view.png"), px), "");

    SourceOptions o;
    o.fps = 100;
    Feed feed(std::make_unique<FileSource>(dir.file("view.png"), o), TrackerOptions{},
              [](int w, int h) { return Intrinsics::fromFieldOfView(w, h, 60); });
    FeedFrame out;
    ASSERT_TRUE(eventually([&] { return feed.takeLatest(out); }));
    EXPECT_TRUE(out.tracked);
    ASSERT_TRUE(out.marker);
    EXPECT_LT(glm::length(out.marker->translation - t), 0.01);
}

// AR tracking on 1280x720 camera frames of the marker (synthetic views at several poses, with
// noise), against the marker detector alone on the same frames, in the same run:
//   - tracking: grey conversion, detection and pose per frame;
//   - the frame loop with tracking on: the AR camera component showing each new tracked frame
//     (frame taken from the feed, uploaded to its texture, camera posed); tracking itself runs on
//     the feed's thread.
// Prints milliseconds per frame and the ratios (goals: tracking at most 1.3x the detector; a
// frame-loop step at most 0.25x the detector, so tracking never costs the frame its budget).
// ARDENTIX_BENCH_FRAMES sets the frames tracked (default 60).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "config/Settings.h"
#include "modes/ARTracker.h"
#include "platform/camera/MarkerTracker.h"
#include "platform/camera/PlanarView.h"
#include "platform/engine/Engine.h"
#include "platform/image/Image.h"
#include "platform/render/Camera.h"
#include "platform/render/Screen.h"
#include "platform/system/Device.h"

namespace {
namespace Cap = Engine::Capture;

long envOr(const char* name, long fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    long n = std::strtol(v, nullptr, 10);
    return n > 0 ? n : fallback;
}

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
}  // namespace

int main() {
    Engine::Log::setConsoleOutput(false);
    const long count = envOr("ARDENTIX_BENCH_FRAMES", 60);
    constexpr int W = 1280, H = 720;
    const Cap::Intrinsics k = Cap::Intrinsics::fromFieldOfView(W, H, 60);
    Cap::MarkerBitmap bitmap = Cap::MarkerTracker::bitmap("tag36h11", 0);
    std::vector<std::uint8_t> rgb;
    Cap::PlanarTarget target = Cap::markerTarget(bitmap, 0.12, 40, rgb);
    std::vector<Cap::Frame> frames(8);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const double a = 0.8 * static_cast<double>(i) / frames.size() - 0.4;
        glm::dmat3 r;
        glm::dvec3 t;
        Cap::poseLookingAt({0.35 * std::sin(a), 0.35 * std::cos(a), -0.3 - 0.02 * i}, {0, 0, 0}, r, t);
        Cap::ViewEffects fx;
        fx.noise = 3;
        fx.seed = static_cast<std::uint32_t>(i + 1);
        Cap::renderPlanarView(target, r, t, k, W, H, fx, frames[i]);
    }
    std::vector<std::vector<std::uint8_t>> grays(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) Cap::toGray(frames[i], grays[i]);

    std::string error;
    auto tracker = Cap::MarkerTracker::create({}, error);
    if (!tracker) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Warm-up, then the detector alone and the whole tracking step on the same frames.
    for (std::size_t i = 0; i < frames.size(); ++i) tracker->countDetections(grays[i].data(), W, H, W);
    long found = 0;
    double t0 = now();
    for (long n = 0; n < count; ++n) {
        const std::size_t i = static_cast<std::size_t>(n) % frames.size();
        found += tracker->countDetections(grays[i].data(), W, H, W) > 0;
    }
    const double detector = (now() - t0) / count;
    long posed = 0;
    t0 = now();
    for (long n = 0; n < count; ++n) posed += tracker->detect(frames[static_cast<std::size_t>(n) % frames.size()], k).has_value();
    const double tracking = (now() - t0) / count;

    // The frame loop: the AR camera component on a feed of these frames, played fast enough that
    // a new tracked frame waits at (almost) every step.
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("ardentix-bench-ar-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Engine::Image::Pixels px;
        px.width = W;
        px.height = H;
        for (std::size_t p = 0; p < frames[i].rgb.size(); p += 3)
            px.rgba.insert(px.rgba.end(), {frames[i].rgb[p], frames[i].rgb[p + 1], frames[i].rgb[p + 2], 255});
        Engine::Image::writePng((dir / ("frame_" + std::to_string(i + 1) + ".png")).string(), px);
    }
    Ardentix::Settings s = Ardentix::Settings::current();
    s.ar.cameraFps = 240;
    Ardentix::Settings::setCurrent(s);
    Engine::Permissions::request({Engine::Permission::Camera}, [](const auto&) {});
    Engine::Permissions::deliverPending();
    Engine::Screen::setSize(W, H);
    double stepTime = 0;
    std::uint64_t shown = 0;
    long steps = 0;
    {
        Engine::World world;
        Engine::SceneObject* holder = world.createObject("MarkerHolder");
        Engine::SceneObject* cameraObject = world.createObject("ARCamera");
        cameraObject->setActive(false);
        cameraObject->addComponent<Engine::Camera>();
        auto* ar = cameraObject->addComponent<ARTracker>();
        ar->holder = holder;
        ARTracker::cameraOverride = dir.string();
        cameraObject->setActive(true);
        const double end = now() + 30;
        while (ar->framesShown() < 3 && now() < end) {
            world.step(0.02);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::uint64_t first = ar->framesShown();
        while (static_cast<long>(ar->framesShown() - first) < count && now() < end) {
            // Only the steps that showed a new frame count: the others do nothing.
            const std::uint64_t before = ar->framesShown();
            const double a = now();
            world.step(0.02);
            const double b = now();
            if (ar->framesShown() != before) {
                stepTime += b - a;
                ++steps;
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        shown = ar->framesShown() - first;
        cameraObject->setActive(false);
    }
    fs::remove_all(dir);
    const double step = steps ? stepTime / steps : 0;

    std::printf("frames 1280x720, %ld tracked (%zu distinct views; marker found in %ld, posed in %ld)\n", count,
                frames.size(), found, posed);
    std::printf("detector alone:             %.2f ms/frame\n", detector * 1e3);
    std::printf("tracking (grey+detect+pose): %.2f ms/frame  ratio %.2fx (goal <= 1.3x)\n", tracking * 1e3, tracking / detector);
    std::printf("frame loop, tracking on:    %.3f ms/frame over %ld frames shown (%llu)  ratio %.3fx of the detector (goal <= 0.25x)\n",
                step * 1e3, steps, static_cast<unsigned long long>(shown), step / detector);
    return 0;
}

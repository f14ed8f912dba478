#pragma once
// Stepping a world frame by frame. Frames advance the virtual clock only, so waiting in game time
// costs no real time; a loop that waits for work done on another thread (a worker's bundle parse,
// a real server's answer) must also let real time pass, and says so with `RealTime`.
#include <chrono>
#include <functional>

namespace Engine {
class World;
}

namespace TestSupport {

inline constexpr double kFrameSeconds = 0.02;

// The real time a stepping loop sleeps: `perFrame` after each frame, from frame `fromFrame` on.
struct RealTime {
    std::chrono::milliseconds perFrame{0};
    int fromFrame = 0;

    static constexpr RealTime none() { return {}; }
    static constexpr RealTime sleep(std::chrono::milliseconds perFrame, int fromFrame = 0) { return {perFrame, fromFrame}; }
};

// Runs `n` frames of `dt` seconds.
void frames(Engine::World& world, int n, double dt = kFrameSeconds, RealTime real = RealTime::none());

// Steps until `done` holds, at most `maxFrames` frames; whether it holds at the end.
bool stepUntil(Engine::World& world, const std::function<bool()>& done, int maxFrames, RealTime real = RealTime::none(),
               double dt = kFrameSeconds);

// The frames `seconds` of game time take at `dt` per frame (at least the whole ones).
int framesIn(double seconds, double dt = kFrameSeconds);

// Steps frames of `dt` until `duration` of real time has passed, sleeping `perFrame` after each.
void stepForReal(Engine::World& world, std::chrono::milliseconds duration, std::chrono::milliseconds perFrame,
                 double dt = kFrameSeconds);

}  // namespace TestSupport

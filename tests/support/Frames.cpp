#include "support/Frames.h"

#include <thread>

#include "platform/engine/World.h"

namespace TestSupport {

namespace {
void frame(Engine::World& world, int index, double dt, RealTime real) {
    world.step(dt);
    if (real.perFrame.count() > 0 && index >= real.fromFrame) std::this_thread::sleep_for(real.perFrame);
}
}  // namespace

void frames(Engine::World& world, int n, double dt, RealTime real) {
    for (int i = 0; i < n; ++i) frame(world, i, dt, real);
}

bool stepUntil(Engine::World& world, const std::function<bool()>& done, int maxFrames, RealTime real, double dt) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        frame(world, i, dt, real);
    }
    return done();
}

int framesIn(double seconds, double dt) { return static_cast<int>(seconds / dt); }

void stepForReal(Engine::World& world, std::chrono::milliseconds duration, std::chrono::milliseconds perFrame, double dt) {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
        world.step(dt);
        std::this_thread::sleep_for(perFrame);
    }
}

}  // namespace TestSupport

#include "AppDriver.h"

#include <atomic>
#include <thread>

#include "Frontend.h"
#include "platform/http/Http.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"

namespace Ardentix::App {

using namespace Engine;

AppDriver::AppDriver(World& world, Frontend& frontend) : world_(world), frontend_(frontend) {}

namespace {
std::atomic<int> interruptSignal{0};
}

void AppDriver::interrupt(int signal) { interruptSignal.store(signal, std::memory_order_relaxed); }
int AppDriver::interruptedBy() { return interruptSignal.load(std::memory_order_relaxed); }

bool AppDriver::quitRequested() const { return quit_ || interruptedBy() != 0 || frontend_.closeRequested(); }

void AppDriver::stepFrame() {
    const float dt = static_cast<float>(frameDelta);
    const auto now = std::chrono::steady_clock::now();
    if (!frontend_.realTime() && paceWhileNetworking && Http::activeTransfers() > 0) {
        const auto due = lastFrame_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                          std::chrono::duration<double>(frameDelta));
        if (now < due) std::this_thread::sleep_until(due);
    }
    lastFrame_ = std::chrono::steady_clock::now();
    frontend_.beforeStep(dt);
    if (frontend_.realTime()) world_.stepRealTime();
    else world_.step(frameDelta);
    frontend_.afterStep(world_.unscaledDeltaTime());
    ++frames_;
}

void AppDriver::stepFrames(int count) {
    for (int i = 0; i < count && !quitRequested(); ++i) stepFrame();
}

void AppDriver::stepSeconds(double seconds) {
    const double end = world_.unscaledTime() + seconds - 1e-9;
    while (world_.unscaledTime() < end && !quitRequested()) stepFrame();
}

bool AppDriver::waitUntil(const std::function<bool()>& condition, double timeoutSeconds) {
    const double end = world_.unscaledTime() + timeoutSeconds;
    while (!condition()) {
        if (world_.unscaledTime() >= end || quitRequested()) return false;
        stepFrame();
    }
    return true;
}

void AppDriver::touchDown(int finger, glm::vec2 p) { Input::injectTouchBegin(finger, p); }
void AppDriver::touchMove(int finger, glm::vec2 p) { Input::injectTouchMove(finger, p); }
void AppDriver::touchUp(int finger, glm::vec2 p) { Input::injectTouchEnd(finger, p); }
void AppDriver::keyBack() { Input::injectKeyPress(KeyCode::Escape); }

std::string AppDriver::screenshot(const std::string& path) { return frontend_.screenshot(path); }

}  // namespace Ardentix::App

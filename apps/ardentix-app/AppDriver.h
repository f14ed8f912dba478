#pragma once
// The C++ face of driving the app (the script commands call it; tests may call it directly):
// step frames on the virtual clock (or the wall clock in a window), wait for conditions, inject
// touches and keys, take screenshots.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include <glm/glm.hpp>

namespace Engine {
class World;
}

namespace Ardentix::App {

class Frontend;

class AppDriver {
public:
    AppDriver(Engine::World& world, Frontend& frontend);

    Engine::World& world() { return world_; }
    Frontend& frontend() { return frontend_; }

    // Virtual frame time of one frame (headless and scripts); default 1/60 s.
    double frameDelta = 1.0 / 60.0;
    // On the virtual clock, frames run as fast as they can, except while HTTP transfers are under
    // way: then a frame takes at least frameDelta of real time, so the virtual time of a wait
    // (and its timeout) keeps pace with the network.
    bool paceWhileNetworking = true;

    // One frame: window events, the world's step, presentation.
    void stepFrame();
    void stepFrames(int count);
    // Frames until this much virtual time has passed.
    void stepSeconds(double seconds);
    // Steps frames until `condition` holds (checked before each frame); false when `timeoutSeconds`
    // of virtual time pass first or the window is closed.
    bool waitUntil(const std::function<bool()>& condition, double timeoutSeconds);

    // Touches in screen pixels (from the bottom-left); each takes effect in the next frame.
    void touchDown(int finger, glm::vec2 position);
    void touchMove(int finger, glm::vec2 position);
    void touchUp(int finger, glm::vec2 position);
    void keyBack();

    std::string screenshot(const std::string& path);

    void requestQuit() { quit_ = true; }
    bool quitRequested() const;
    // From a signal handler (SIGINT, SIGTERM): every driver stops at its next frame, so the run
    // ends the ordinary way and closes what it holds. The signal's number, or 0.
    static void interrupt(int signal);
    static int interruptedBy();
    std::uint64_t framesStepped() const { return frames_; }

private:
    Engine::World& world_;
    Frontend& frontend_;
    bool quit_ = false;
    std::uint64_t frames_ = 0;
    std::chrono::steady_clock::time_point lastFrame_{};
};

}  // namespace Ardentix::App

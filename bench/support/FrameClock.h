#pragma once
// Pacing for benchmarks that run frames back to back on the virtual clock (each frame counts its
// full frame time, 1/60 s). Frames of a tenth of a millisecond then run the virtual clock many
// times faster than the wall clock, and a time-out on the frame clock (a request's, or a routine's
// wait for an answer) expires after a few thousand frames, well under a second of real time, while
// a large download is still arriving. While HTTP transfers are running, beforeFrame() lets the
// virtual clock get at most `slack` ahead of the wall clock and sleeps when it would get further;
// frames without transfers are never held back.
#include <chrono>
#include <thread>

#include "platform/http/Http.h"

namespace BenchSupport {

class FrameClock {
public:
    explicit FrameClock(double slackSeconds = 5.0) : slack_(slackSeconds) {}

    // Called before each frame that will count `frameDelta` of virtual time.
    void beforeFrame(double frameDelta = 1.0 / 60.0) {
        if (Engine::Http::activeTransfers() == 0) {
            pacing_ = false;
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!pacing_) {
            pacing_ = true;
            since_ = now;
            virtual_ = 0;
        }
        const double ahead = virtual_ - std::chrono::duration<double>(now - since_).count();
        if (ahead > slack_) {
            std::this_thread::sleep_for(std::chrono::duration<double>(ahead - slack_));
            slept_ += ahead - slack_;
        }
        virtual_ += frameDelta;
    }

    // Seconds held back so far (reported beside the times they are part of).
    double slept() const { return slept_; }

private:
    double slack_;
    bool pacing_ = false;
    std::chrono::steady_clock::time_point since_{};
    double virtual_ = 0;  // virtual time counted since pacing began
    double slept_ = 0;
};

}  // namespace BenchSupport

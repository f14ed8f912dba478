/*
 * Runs a camera source on a worker thread and hands its newest frame to another thread. The worker
 * fills a private frame, optionally has the marker searched in it, then swaps it with the shared
 * slot under the mutex; takeLatest swaps that slot with the caller's frame. A flag marks the slot
 * as not yet taken, which also shows when a frame is dropped. Stopping sets the stop flag,
 * interrupts the source and joins the worker.
 */
#include "platform/camera/Feed.h"

namespace Engine::Capture {

Feed::Feed(std::unique_ptr<Source> source, std::optional<TrackerOptions> tracker, IntrinsicsFor intrinsics)
    : source_(std::move(source)), trackerOptions_(std::move(tracker)), intrinsics_(std::move(intrinsics)) {
    description_ = source_ ? source_->description() : std::string("none");
    // Started last, because run() uses the other members at once.
    worker_ = std::thread([this] { run(); });
}

Feed::~Feed() { stop(); }

void Feed::stop() {
    // The flag is set before the interrupt, so a read that returns early is taken as a stop and
    // not as a failure.
    stopping_ = true;
    if (source_) source_->interrupt();
    if (worker_.joinable()) worker_.join();
    std::lock_guard lock(mutex_);
    // A failure outlives the stop, so its message still matches the state.
    if (state_ != FeedState::Failed) state_ = FeedState::Stopped;
}

void Feed::fail(std::string message) {
    std::lock_guard lock(mutex_);
    state_ = FeedState::Failed;
    message_ = std::move(message);
}

void Feed::run() {
    if (!source_) return fail("No camera is configured.");
    std::string error;
    if (!source_->open(error)) return fail(error);
    std::unique_ptr<MarkerTracker> tracker;
    if (trackerOptions_) {
        tracker = MarkerTracker::create(*trackerOptions_, error);
        if (!tracker) return fail(error);
    }
    {
        std::lock_guard lock(mutex_);
        if (state_ == FeedState::Opening) state_ = FeedState::Running;
    }
    FeedFrame back;
    while (!stopping_) {
        // A read that ends during a stop, or without an error text, leaves the loop without
        // entering Failed.
        if (!source_->read(back.frame, error)) {
            if (!stopping_ && !error.empty()) fail(error);
            return;
        }
        ++framesRead_;
        back.tracked = false;
        // After a swap, back holds an older frame's results, so these fields are reset.
        back.marker.reset();
        back.trackSeconds = 0;
        back.intrinsics = intrinsics_ ? intrinsics_(back.frame.width, back.frame.height)
                                      : Intrinsics::fromFieldOfView(back.frame.width, back.frame.height, 60);
        if (tracker) {
            const double t0 = steadySeconds();
            back.marker = tracker->detect(back.frame, back.intrinsics);
            back.trackSeconds = steadySeconds() - t0;
            back.tracked = true;
        }
        // Reading and tracking happen before the lock, so takeLatest waits no longer than a swap.
        std::lock_guard lock(mutex_);
        if (fresh_) ++framesDropped_;
        std::swap(back, ready_);
        fresh_ = true;
    }
}

bool Feed::takeLatest(FeedFrame& out) {
    std::lock_guard lock(mutex_);
    if (!fresh_) return false;
    std::swap(out, ready_);
    fresh_ = false;
    return true;
}

FeedState Feed::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::string Feed::message() const {
    std::lock_guard lock(mutex_);
    return message_;
}

}  // namespace Engine::Capture

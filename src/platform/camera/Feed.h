#pragma once
// A running camera: a worker thread opens the source, reads frame after frame and (when a tracker
// is configured) looks for the marker in each; the frame loop takes the newest result without ever
// waiting. Only the latest frame is kept: a frame the loop did not take in time is dropped, so
// nothing queues up. Buffers are swapped, not copied, and keep their capacity.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/camera/MarkerTracker.h"
#include "platform/camera/Source.h"

namespace Engine::Capture {

struct FeedFrame {
    Frame frame;
    bool tracked = false;              // the tracker ran on this frame
    std::optional<MarkerPose> marker;  // the followed marker, when seen
    Intrinsics intrinsics;             // of this frame's size
    double trackSeconds = 0;           // time the tracker took
};

enum class FeedState { Opening, Running, Failed, Stopped };

class Feed {
public:
    // Intrinsics for frames of a size (the tracker's pose needs them).
    using IntrinsicsFor = std::function<Intrinsics(int width, int height)>;

    // Starts the worker at once. Without tracker options frames are delivered untracked.
    Feed(std::unique_ptr<Source> source, std::optional<TrackerOptions> tracker, IntrinsicsFor intrinsics);
    // Stops and joins the worker.
    ~Feed();
    Feed(const Feed&) = delete;
    Feed& operator=(const Feed&) = delete;

    // The newest frame into `out` (swapped with its buffers) when one arrived since the last
    // call; false, immediately, otherwise.
    bool takeLatest(FeedFrame& out);

    FeedState state() const;
    // Why the feed failed, in words for the user; empty otherwise.
    std::string message() const;
    const std::string& description() const { return description_; }
    // Frames read, and those dropped because a newer one replaced them before they were taken.
    std::uint64_t framesRead() const { return framesRead_; }
    std::uint64_t framesDropped() const { return framesDropped_; }

    void stop();

private:
    void run();
    void fail(std::string message);

    std::unique_ptr<Source> source_;
    std::optional<TrackerOptions> trackerOptions_;
    IntrinsicsFor intrinsics_;
    std::string description_;

    mutable std::mutex mutex_;
    FeedFrame ready_;
    bool fresh_ = false;
    FeedState state_ = FeedState::Opening;
    std::string message_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> framesRead_{0}, framesDropped_{0};
    std::thread worker_;
};

}  // namespace Engine::Capture

// The browser build has neither Video4Linux devices nor the marker detector's library: opening a
// device and making a tracker fail with a message the AR panel shows (the geometry helpers are in
// CameraGeometry.cpp, as on the desktop). Recorded frames (FileSource) still play.
#include "platform/camera/MarkerTracker.h"
#include "platform/camera/V4l2Source.h"

namespace Engine::Capture {

struct MarkerTracker::Impl {};

bool MarkerTracker::knownFamily(const std::string&) { return false; }
std::string MarkerTracker::knownFamilies() { return "none in the browser"; }
MarkerBitmap MarkerTracker::bitmap(const std::string&, int) { return {}; }

std::unique_ptr<MarkerTracker> MarkerTracker::create(const TrackerOptions&, std::string& error) {
    error = "marker tracking is not available in the browser version";
    return nullptr;
}

MarkerTracker::MarkerTracker(std::unique_ptr<Impl> impl, TrackerOptions options)
    : impl_(std::move(impl)), options_(std::move(options)) {}
MarkerTracker::~MarkerTracker() = default;
std::optional<MarkerPose> MarkerTracker::detect(const Frame&, const Intrinsics&) { return std::nullopt; }
std::optional<MarkerPose> MarkerTracker::detectGray(const std::uint8_t*, int, int, int, const Intrinsics&) {
    return std::nullopt;
}
int MarkerTracker::countDetections(const std::uint8_t*, int, int, int) { return 0; }

V4l2Source::V4l2Source(std::string device, const SourceOptions& options) : device_(std::move(device)), options_(options) {}
V4l2Source::~V4l2Source() { close(); }
bool V4l2Source::open(std::string& error) {
    error = "the browser version has no access to camera devices (" + device_ + ")";
    return false;
}
bool V4l2Source::read(Frame&, std::string& error) {
    error = "the browser version has no access to camera devices";
    return false;
}
void V4l2Source::close() {
    fd_ = -1;
    streaming_ = false;
    width_ = height_ = stride_ = 0;
    sequence_ = 0;
    buffers_.clear();
}

}  // namespace Engine::Capture

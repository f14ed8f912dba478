// The browser build has neither Video4Linux devices nor the marker detector's library: opening a
// device and making a tracker fail with a message the AR panel shows; the geometry helpers of
// MarkerTracker.h work as on the desktop. Recorded frames (FileSource) still play.
#include <cmath>

#include "platform/camera/MarkerTracker.h"
#include "platform/camera/V4l2Source.h"

namespace Engine::Capture {

Intrinsics Intrinsics::fromFieldOfView(int width, int height, double horizontalDegrees) {
    const double deg = horizontalDegrees > 1 && horizontalDegrees < 179 ? horizontalDegrees : 60.0;
    const double f = 0.5 * width / std::tan(deg * M_PI / 360.0);
    return {f, f, 0.5 * width, 0.5 * height};
}

Intrinsics Intrinsics::scaled(int fromWidth, int fromHeight, int width, int height) const {
    if (fromWidth <= 0 || fromHeight <= 0) return *this;
    const double sx = static_cast<double>(width) / fromWidth, sy = static_cast<double>(height) / fromHeight;
    return {fx * sx, fy * sy, cx * sx, cy * sy};
}

void toGray(const Frame& frame, std::vector<std::uint8_t>& gray) {
    const std::size_t n = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    gray.resize(n);
    const std::uint8_t* p = frame.rgb.data();
    for (std::size_t i = 0; i < n; ++i, p += 3)
        gray[i] = static_cast<std::uint8_t>((77u * p[0] + 150u * p[1] + 29u * p[2]) >> 8);
}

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

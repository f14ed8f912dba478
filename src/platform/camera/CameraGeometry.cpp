// The camera geometry helpers of MarkerTracker.h, shared by the desktop and the browser builds.
#include <cmath>

#include "platform/camera/MarkerTracker.h"

namespace Engine::Capture {

// Uses one focal length for both axes, so pixels are taken as square.
Intrinsics Intrinsics::fromFieldOfView(int width, int height, double horizontalDegrees) {
    // An angle outside 1 to 179 degrees, or NaN, is replaced by 60.
    const double deg = horizontalDegrees > 1 && horizontalDegrees < 179 ? horizontalDegrees : 60.0;
    // Dividing by 360 gives half the angle in radians: 640 pixels at 60 degrees make 320 /
    // tan(30°), about 554.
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
    // The weights add up to 256, so white stays 255 after the shift.
    for (std::size_t i = 0; i < n; ++i, p += 3)
        gray[i] = static_cast<std::uint8_t>((77u * p[0] + 150u * p[1] + 29u * p[2]) >> 8);
}

}  // namespace Engine::Capture

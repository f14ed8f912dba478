#pragma once
// Finds a printed fiducial marker in camera frames and estimates its pose.
//
// Marker frame: origin at the marker's centre, x to the right and y down the printed marker (as
// one reads the sheet), z into the sheet; metres. Camera frame: x right, y down the image, z along
// the view. A pose maps marker points into the camera frame: p_cam = rotation * p_marker + translation.
// The marker size is the edge of its black square.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

#include "platform/camera/Frame.h"

namespace Engine::Capture {

// Pinhole intrinsics in pixels of the frame they belong to.
struct Intrinsics {
    double fx = 0, fy = 0, cx = 0, cy = 0;
    bool valid() const { return fx > 0 && fy > 0; }
    // A camera of this horizontal field of view (degrees) with its centre in the middle.
    static Intrinsics fromFieldOfView(int width, int height, double horizontalDegrees);
    // These intrinsics (measured at fromWidth x fromHeight) for frames of another size.
    Intrinsics scaled(int fromWidth, int fromHeight, int width, int height) const;
};

struct MarkerPose {
    int id = -1;
    std::array<std::array<double, 2>, 4> corners{};  // image pixels, counter-clockwise
    glm::dmat3 rotation{1.0};
    glm::dvec3 translation{0.0};
    double error = 0;          // object-space error of the pose estimate
    float decisionMargin = 0;  // decoding quality
};

struct TrackerOptions {
    std::string family = "tag36h11";
    int markerId = 0;          // the marker to follow; other ids are ignored
    double markerSize = 0.12;  // metres, edge of the black square
    float decimate = 2.0f;     // quad detection on a 1/decimate image (speed against range)
    int threads = 1;
};

// A marker's printable picture: cells x cells, 0 black or 255 white, top row first, including
// the white border around the black square (the black square spans `blackCells` in the middle).
struct MarkerBitmap {
    int cells = 0;
    int blackCells = 0;
    std::vector<std::uint8_t> pixels;
};

class MarkerTracker {
public:
    // The families a tracker and a marker sheet can use.
    static bool knownFamily(const std::string& family);
    static std::string knownFamilies();  // for messages: "tag36h11, tag25h9, tag16h5"
    // The picture of marker `id` of the family; empty when the family or id is unknown.
    static MarkerBitmap bitmap(const std::string& family, int id);

    // A tracker, or null with `error` set (unknown family, id out of range, size not positive).
    static std::unique_ptr<MarkerTracker> create(const TrackerOptions& options, std::string& error);
    ~MarkerTracker();
    MarkerTracker(const MarkerTracker&) = delete;
    MarkerTracker& operator=(const MarkerTracker&) = delete;

    const TrackerOptions& options() const { return options_; }

    // The followed marker in an RGB frame, when seen.
    std::optional<MarkerPose> detect(const Frame& frame, const Intrinsics& intrinsics);
    // The same on 8-bit grey rows.
    std::optional<MarkerPose> detectGray(const std::uint8_t* gray, int width, int height, int stride,
                                         const Intrinsics& intrinsics);
    // Only the detector's quad search and decoding (no grey conversion, no pose): for comparisons.
    int countDetections(const std::uint8_t* gray, int width, int height, int stride);

private:
    struct Impl;
    explicit MarkerTracker(std::unique_ptr<Impl> impl, TrackerOptions options);
    std::unique_ptr<Impl> impl_;
    TrackerOptions options_;
    std::vector<std::uint8_t> gray_;
};

// RGB to 8-bit grey (integer luma weights) into `gray` (resized as needed).
void toGray(const Frame& frame, std::vector<std::uint8_t>& gray);

}  // namespace Engine::Capture

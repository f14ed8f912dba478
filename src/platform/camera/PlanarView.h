#pragma once
// Pictures of a flat printed target (a marker or a whole sheet) as a pinhole camera at a known pose
// would take them, with optional blur and sensor noise: camera frames for tests, benchmarks and the
// demo's recorded camera. Poses use the marker frame of MarkerTracker.h.
#include <cstdint>
#include <vector>

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/camera/Frame.h"
#include "platform/camera/MarkerTracker.h"

namespace Engine::Capture {

// The printed target: RGB8 rows, top row first, `metresWide` across; `origin` is the point of the
// print (in metres from its top-left corner) at the marker frame's origin.
struct PlanarTarget {
    int width = 0, height = 0;
    const std::uint8_t* rgb = nullptr;
    double metresWide = 0.2;
    glm::dvec2 origin{0.1, 0.1};
};

struct ViewEffects {
    std::uint8_t background[3] = {150, 118, 84};  // what lies around the target (a table)
    int supersample = 2;                           // samples per pixel along each axis
    int blurRadius = 0;                            // box blur, pixels
    double noise = 0;                              // standard deviation, grey levels
    std::uint32_t seed = 1;
};

// The pose of a camera at `eye` (marker frame) looking at `target`, the image's up side towards
// the sheet's up normal (out of the paper).
void poseLookingAt(const glm::dvec3& eye, const glm::dvec3& target, glm::dmat3& rotation, glm::dvec3& translation);

// Renders the view into `out` (width x height).
void renderPlanarView(const PlanarTarget& target, const glm::dmat3& rotation, const glm::dvec3& translation,
                      const Intrinsics& intrinsics, int width, int height, const ViewEffects& effects, Frame& out);

// A marker bitmap as a target: `cellPixels` per cell, the black square `markerSize` metres across,
// the origin at its centre. Fills `rgb` and returns the target pointing into it.
PlanarTarget markerTarget(const MarkerBitmap& bitmap, double markerSize, int cellPixels, std::vector<std::uint8_t>& rgb);

}  // namespace Engine::Capture

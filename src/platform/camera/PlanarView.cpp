/*
 * Renders a flat picture lying in the plane z = 0 of the marker frame as a pinhole camera would
 * see it, giving synthetic frames with a known pose. markerTarget() turns a marker bitmap into a
 * picture with its size in metres, poseLookingAt() makes a camera pose, and renderPlanarView()
 * casts rays through the pixels and samples the picture where they meet the plane. Blur and noise
 * are then applied to the finished frame, in that order. Poses follow the tracker's convention,
 * mapping marker points into the camera frame.
 */
#include "platform/camera/PlanarView.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

namespace Engine::Capture {

// Eye and target must differ, or the view direction cannot be normalized. Looking from (0, 0, -1)
// at the origin gives the identity rotation and the translation (0, 0, 1).
void poseLookingAt(const glm::dvec3& eye, const glm::dvec3& target, glm::dmat3& rotation, glm::dvec3& translation) {
    const glm::dvec3 z = glm::normalize(target - eye);
    // Image down is the sheet's inward normal (+z of the marker frame) made perpendicular to the view.
    glm::dvec3 down(0, 0, 1);
    // Within about 2.6 degrees of the sheet's normal the projection below would shrink towards
    // zero, so the marker's own y axis serves as down instead.
    if (std::abs(glm::dot(down, z)) > 0.999) down = glm::dvec3(0, 1, 0);
    const glm::dvec3 y = glm::normalize(down - glm::dot(down, z) * z);
    // y cross z gives x in a right-handed frame, so the rotation has no mirroring.
    const glm::dvec3 x = glm::cross(y, z);
    // Rows x, y, z: camera axes in marker coordinates.
    for (int c = 0; c < 3; ++c) {
        // glm stores columns, so the second index is the row.
        rotation[c][0] = x[c];
        rotation[c][1] = y[c];
        rotation[c][2] = z[c];
    }
    // Chosen so that the eye itself maps to the camera origin.
    translation = -(rotation * eye);
}

namespace {

// Reads the target at a point in metres, blending the four nearest pixels. It keeps a reference to
// the target, which must outlive it.
struct Sampler {
    const PlanarTarget& t;
    double pixelsPerMetre;
    const std::uint8_t* bg;

    void sample(double X, double Y, double out[3]) const {
        // Pixel centres lie at half positions: with the origin at 0.1 m and 1000 pixels per metre,
        // X = 0 gives 99.5, an equal mix of columns 99 and 100.
        const double u = (X + t.origin.x) * pixelsPerMetre - 0.5;
        const double v = (Y + t.origin.y) * pixelsPerMetre - 0.5;
        // floor rather than truncation, so that the blend weights stay between 0 and 1 left of and
        // above the picture too.
        const double fu = std::floor(u), fv = std::floor(v);
        const int x0 = static_cast<int>(fu), y0 = static_cast<int>(fv);
        const double ax = u - fu, ay = v - fv;
        double acc[3] = {0, 0, 0};
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                const double w = (dx ? ax : 1 - ax) * (dy ? ay : 1 - ay);
                const int x = x0 + dx, y = y0 + dy;
                // Neighbours outside the picture take the background colour, so its border fades
                // into the background over one pixel.
                const std::uint8_t* p = (x < 0 || y < 0 || x >= t.width || y >= t.height)
                                            ? bg
                                            : t.rgb + (static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width) +
                                                       static_cast<std::size_t>(x)) * 3;
                for (int c = 0; c < 3; ++c) acc[c] += w * p[c];
            }
        for (int c = 0; c < 3; ++c) out[c] = acc[c];
    }
};

// Averages along rows into scratch, then along columns back into the frame. Two passes give a
// square blur with far fewer reads than a full window for each pixel.
void boxBlur(Frame& f, int radius, std::vector<std::uint8_t>& scratch) {
    if (radius <= 0) return;
    const int w = f.width, h = f.height;
    scratch.resize(f.rgb.size());
    auto pass = [&](const std::uint8_t* src, std::uint8_t* dst, bool horizontal) {
        const int len = horizontal ? w : h, lines = horizontal ? h : w;
        for (int line = 0; line < lines; ++line) {
            for (int i = 0; i < len; ++i) {
                int sum[3] = {0, 0, 0}, n = 0;
                // The window is cut at the image edges and n counts what is left, so borders do
                // not darken: radius 2 at i = 0 averages three pixels.
                for (int k = std::max(0, i - radius); k <= std::min(len - 1, i + radius); ++k, ++n) {
                    const int x = horizontal ? k : line, y = horizontal ? line : k;
                    const std::uint8_t* p = src + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
                    for (int c = 0; c < 3; ++c) sum[c] += p[c];
                }
                const int x = horizontal ? i : line, y = horizontal ? line : i;
                std::uint8_t* q = dst + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
                for (int c = 0; c < 3; ++c) q[c] = static_cast<std::uint8_t>(sum[c] / n);
            }
        }
    };
    pass(f.rgb.data(), scratch.data(), true);
    pass(scratch.data(), f.rgb.data(), false);
}

}  // namespace

void renderPlanarView(const PlanarTarget& target, const glm::dmat3& rotation, const glm::dvec3& translation,
                      const Intrinsics& k, int width, int height, const ViewEffects& effects, Frame& out) {
    out.resize(width, height);
    // The transpose of a rotation is its inverse, so it turns camera directions into marker
    // directions.
    const glm::dmat3 rt = glm::transpose(rotation);
    const glm::dvec3 eye = -(rt * translation);  // camera centre in marker coordinates
    // One scale serves both axes, so target pixels are taken as square.
    const Sampler sampler{target, target.width / target.metresWide, effects.background};
    // Up to 4 x 4 rays a pixel; the clamp also keeps the divisor above zero.
    const int ss = std::clamp(effects.supersample, 1, 4);
    const double inv = 1.0 / (ss * ss);
    for (int v = 0; v < height; ++v) {
        for (int u = 0; u < width; ++u) {
            double acc[3] = {0, 0, 0};
            for (int sy = 0; sy < ss; ++sy)
                for (int sx = 0; sx < ss; ++sx) {
                    // Rays pass through the centres of the sub-cells: with ss = 2 the offsets are
                    // 0.25 and 0.75.
                    const double px = u + (sx + 0.5) / ss, py = v + (sy + 0.5) / ss;
                    const glm::dvec3 ray = rt * glm::dvec3((px - k.cx) / k.fx, (py - k.cy) / k.fy, 1.0);
                    double c[3];
                    // The plane is met where eye.z + s * ray.z = 0. A ray parallel to it, or
                    // meeting it behind the camera (s not positive), shows the background.
                    if (std::abs(ray.z) < 1e-12 || -eye.z / ray.z <= 0) {
                        for (int i = 0; i < 3; ++i) c[i] = effects.background[i];
                    } else {
                        const double s = -eye.z / ray.z;
                        sampler.sample(eye.x + s * ray.x, eye.y + s * ray.y, c);
                    }
                    for (int i = 0; i < 3; ++i) acc[i] += c[i];
                }
            std::uint8_t* q = out.rgb.data() + (static_cast<std::size_t>(v) * static_cast<std::size_t>(width) + static_cast<std::size_t>(u)) * 3;
            // Adding 0.5 before the cast rounds to the nearest value.
            for (int i = 0; i < 3; ++i) q[i] = static_cast<std::uint8_t>(std::clamp(acc[i] * inv + 0.5, 0.0, 255.0));
        }
    }
    std::vector<std::uint8_t> scratch;
    // Blur comes before noise, as blurring afterwards would smooth the noise away.
    boxBlur(out, effects.blurRadius, scratch);
    if (effects.noise > 0) {
        // A xorshift state of 0 would stay 0 forever, so seed 0 is replaced by 1. The same seed
        // repeats the same noise.
        std::uint32_t state = effects.seed ? effects.seed : 1;
        auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return state / 4294967296.0;
        };
        for (std::uint8_t& b : out.rgb) {
            // Sum of four uniforms: close enough to a normal distribution for sensor noise.
            const double g = (next() + next() + next() + next() - 2.0) * std::sqrt(3.0);
            b = static_cast<std::uint8_t>(std::clamp(b + g * effects.noise + 0.5, 0.0, 255.0));
        }
    }
}

// The returned target points into rgb, so the caller must keep that vector alive and unresized
// while using it. The bitmap must not be empty, since its blackCells is a divisor.
PlanarTarget markerTarget(const MarkerBitmap& bitmap, double markerSize, int cellPixels, std::vector<std::uint8_t>& rgb) {
    const int side = bitmap.cells * cellPixels;
    rgb.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 3, 255);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Integer division repeats each cell over cellPixels pixels both ways.
            const std::uint8_t v = bitmap.pixels[static_cast<std::size_t>((y / cellPixels) * bitmap.cells + x / cellPixels)];
            std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(side) + static_cast<std::size_t>(x)) * 3;
            p[0] = p[1] = p[2] = v;
        }
    PlanarTarget t;
    t.width = t.height = side;
    t.rgb = rgb.data();
    // markerSize covers the black square alone: 0.12 m over 8 black cells gives 0.015 m a cell, so
    // a 10-cell picture is 0.15 m wide with its origin at 0.075 m.
    const double cell = markerSize / bitmap.blackCells;
    t.metresWide = cell * bitmap.cells;
    t.origin = {t.metresWide / 2, t.metresWide / 2};
    return t;
}

}  // namespace Engine::Capture

/*
 * Wraps the AprilTag C library: it looks up marker families by name, draws a marker as a bitmap,
 * and finds one chosen marker in an image with its pose. create() checks the options and builds
 * the family and detector, which the tracker then owns until it is destroyed. detect() converts a
 * frame to grey and passes it to detectGray(), which filters the detections, estimates poses and
 * returns the one with the best decision margin. Library objects are released by hand here, each
 * with the call that fits how it was allocated.
 */
#include "platform/camera/MarkerTracker.h"

#include <cmath>
#include <cstdlib>

extern "C" {
#include <apriltag.h>
#include <apriltag_pose.h>
#include <tag16h5.h>
#include <tag25h9.h>
#include <tag36h11.h>
}

namespace Engine::Capture {

namespace {

// Pairs the create and destroy functions of a family, since the library has a separate pair for
// each one.
struct FamilyKind {
    const char* name;
    apriltag_family_t* (*create)();
    void (*destroy)(apriltag_family_t*);
};

constexpr FamilyKind kFamilies[] = {
    {"tag36h11", tag36h11_create, tag36h11_destroy},
    {"tag25h9", tag25h9_create, tag25h9_destroy},
    {"tag16h5", tag16h5_create, tag16h5_destroy},
};

const FamilyKind* findFamily(const std::string& name) {
    for (const FamilyKind& f : kFamilies)
        if (name == f.name) return &f;
    return nullptr;
}

}  // namespace

// Owns the library objects. The null checks let a partly built Impl be destroyed when create()
// gives up early.
struct MarkerTracker::Impl {
    const FamilyKind* kind = nullptr;
    apriltag_family_t* family = nullptr;
    apriltag_detector_t* detector = nullptr;
    ~Impl() {
        // The detector goes first, because destroying it still touches the families added to it.
        if (detector) apriltag_detector_destroy(detector);
        if (family) kind->destroy(family);
    }
};

bool MarkerTracker::knownFamily(const std::string& family) { return findFamily(family) != nullptr; }

std::string MarkerTracker::knownFamilies() {
    std::string out;
    for (const FamilyKind& f : kFamilies) out += (out.empty() ? "" : ", ") + std::string(f.name);
    return out;
}

MarkerBitmap MarkerTracker::bitmap(const std::string& name, int id) {
    MarkerBitmap out;
    const FamilyKind* kind = findFamily(name);
    if (!kind) return out;
    apriltag_family_t* family = kind->create();
    // Checking for a negative id first keeps the cast to unsigned from turning it into a large
    // number.
    if (id >= 0 && static_cast<std::uint32_t>(id) < family->ncodes) {
        image_u8_t* im = apriltag_to_image(family, id);
        out.cells = im->width;
        // Width of the black square in cells, smaller than the whole picture with its white
        // border.
        out.blackCells = family->width_at_border;
        out.pixels.resize(static_cast<std::size_t>(im->width) * static_cast<std::size_t>(im->height));
        // Rows in the library image are stride bytes apart, which can be more than width; the
        // output is packed.
        for (int y = 0; y < im->height; ++y)
            for (int x = 0; x < im->width; ++x)
                out.pixels[static_cast<std::size_t>(y * im->width + x)] = im->buf[y * im->stride + x] ? 255 : 0;
        // The library exports no destroy function for these: both are plain allocations.
        std::free(im->buf);
        std::free(im);
    }
    kind->destroy(family);
    return out;
}

std::unique_ptr<MarkerTracker> MarkerTracker::create(const TrackerOptions& options, std::string& error) {
    const FamilyKind* kind = findFamily(options.family);
    if (!kind) {
        error = "Unknown marker family \"" + options.family + "\" (known: " + knownFamilies() + ").";
        return nullptr;
    }
    // The negated test also rejects NaN.
    if (!(options.markerSize > 0)) {
        error = "The marker size must be more than 0 metres.";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->kind = kind;
    impl->family = kind->create();
    // The id can be checked only once the family exists, as ncodes comes from it. Returning here
    // frees the family through Impl.
    if (options.markerId < 0 || static_cast<std::uint32_t>(options.markerId) >= impl->family->ncodes) {
        error = "The marker family \"" + options.family + "\" has no marker " + std::to_string(options.markerId) + ".";
        return nullptr;
    }
    impl->detector = apriltag_detector_create();
    apriltag_detector_add_family(impl->detector, impl->family);
    // Values below 1, and NaN, mean full resolution.
    impl->detector->quad_decimate = options.decimate >= 1 ? options.decimate : 1.0f;
    impl->detector->quad_sigma = 0.0f;
    impl->detector->nthreads = options.threads > 0 ? options.threads : 1;
    impl->detector->refine_edges = true;
    return std::unique_ptr<MarkerTracker>(new MarkerTracker(std::move(impl), options));
}

MarkerTracker::MarkerTracker(std::unique_ptr<Impl> impl, TrackerOptions options)
    : impl_(std::move(impl)), options_(std::move(options)) {}

MarkerTracker::~MarkerTracker() = default;

std::optional<MarkerPose> MarkerTracker::detect(const Frame& frame, const Intrinsics& intrinsics) {
    if (frame.empty()) return std::nullopt;
    // gray_ is reused from call to call to save allocations, so one tracker must not run detect()
    // on two threads at once.
    toGray(frame, gray_);
    // The grey rows are packed, so the stride equals the width.
    return detectGray(gray_.data(), frame.width, frame.height, frame.width, intrinsics);
}

int MarkerTracker::countDetections(const std::uint8_t* gray, int width, int height, int stride) {
    // The cast is needed because image_u8_t holds a non-const pointer. The result counts
    // detections of any id, without the filters of detectGray().
    image_u8_t im{width, height, stride, const_cast<std::uint8_t*>(gray)};
    zarray_t* detections = apriltag_detector_detect(impl_->detector, &im);
    const int n = zarray_size(detections);
    apriltag_detections_destroy(detections);
    return n;
}

// If the followed marker appears more than once, the detection with the highest decision margin
// wins; on a tie the earlier one stays.
std::optional<MarkerPose> MarkerTracker::detectGray(const std::uint8_t* gray, int width, int height, int stride,
                                                    const Intrinsics& intrinsics) {
    if (!gray || width <= 0 || height <= 0 || !intrinsics.valid()) return std::nullopt;
    image_u8_t im{width, height, stride, const_cast<std::uint8_t*>(gray)};
    zarray_t* detections = apriltag_detector_detect(impl_->detector, &im);
    std::optional<MarkerPose> best;
    for (int i = 0; i < zarray_size(detections); ++i) {
        apriltag_detection_t* det = nullptr;
        zarray_get(detections, i, &det);
        // Accepts at most one corrected bit; more corrections make a false match likelier.
        if (det->id != options_.markerId || det->hamming > 1) continue;
        // Tested before the pose estimate, so weaker duplicates cost no pose computation.
        if (best && det->decision_margin <= best->decisionMargin) continue;
        apriltag_detection_info_t info{det, options_.markerSize, intrinsics.fx, intrinsics.fy, intrinsics.cx,
                                       intrinsics.cy};
        apriltag_pose_t pose{nullptr, nullptr};
        const double err = estimate_tag_pose(&info, &pose);
        if (!pose.R || !pose.t) {
            // Either matrix may be set while the other is null; freeing null does nothing.
            std::free(pose.R);
            std::free(pose.t);
            continue;
        }
        MarkerPose out;
        out.id = det->id;
        for (int c = 0; c < 4; ++c) out.corners[static_cast<std::size_t>(c)] = {det->p[c][0], det->p[c][1]};
        for (int r = 0; r < 3; ++r) {
            // glm indexes the column first and MATD_EL the row first, hence the swapped indices.
            for (int c = 0; c < 3; ++c) out.rotation[c][r] = MATD_EL(pose.R, r, c);
            out.translation[r] = MATD_EL(pose.t, r, 0);
        }
        out.error = err;
        out.decisionMargin = det->decision_margin;
        std::free(pose.R);  // matrices are single allocations (the library exports no destroy)
        std::free(pose.t);
        best = out;
    }
    // Frees the detections that det pointed to; best holds copied values and stays valid.
    apriltag_detections_destroy(detections);
    return best;
}

}  // namespace Engine::Capture

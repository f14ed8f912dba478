#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include <glm/geometric.hpp>

#include "ardentix-content/MarkerSheet.h"
#include "platform/camera/MarkerTracker.h"
#include "platform/camera/PlanarView.h"

using namespace Ardentix::Content;
namespace Cap = Engine::Capture;

// The printed sheet is what the tracker follows: a camera looking at it finds the marker at the
// distance it really has, so family, number and printed size agree with the tracker's settings.
TEST(MarkerSheet, TheTrackerFindsThePrintedMarkerAtItsTrueSize) {
    for (const double size : {0.12, 0.10}) {
        MarkerSheetSpec spec;
        spec.sizeMetres = size;
        const Raster page = drawMarkerSheet(spec, 4);
        ASSERT_EQ(page.width, kSheetWidthMm * 4);
        ASSERT_EQ(page.height, kSheetHeightMm * 4);
        std::vector<std::uint8_t> rgb;
        for (std::size_t i = 0; i < page.pixels.size(); i += 4) rgb.insert(rgb.end(), {page.pixels[i], page.pixels[i + 1], page.pixels[i + 2]});
        Cap::PlanarTarget target;
        target.width = page.width;
        target.height = page.height;
        target.rgb = rgb.data();
        target.metresWide = kSheetWidthMm / 1000.0;
        target.origin = {kSheetWidthMm / 2000.0, kSheetHeightMm / 2000.0};
        glm::dmat3 r;
        glm::dvec3 t;
        Cap::poseLookingAt({0.05, 0.3, -0.35}, {0, 0, 0}, r, t);
        const auto k = Cap::Intrinsics::fromFieldOfView(1280, 720, 60);
        Cap::Frame frame;
        Cap::renderPlanarView(target, r, t, k, 1280, 720, {}, frame);
        std::string error;
        Cap::TrackerOptions options;
        options.markerSize = size;
        auto tracker = Cap::MarkerTracker::create(options, error);
        ASSERT_TRUE(tracker) << error;
        auto pose = tracker->detect(frame, k);
        ASSERT_TRUE(pose) << size;
        EXPECT_LT(glm::length(pose->translation - t), 0.005) << size;
    }
    MarkerSheetSpec unknown;
    unknown.family = "tag99h1";
    EXPECT_EQ(drawMarkerSheet(unknown, 4).width, 0);
    EXPECT_TRUE(markerSheetPdf(unknown).empty());
}

TEST(MarkerSheet, ThePdfIsOneA4PageWithACorrectCrossReference) {
    const std::vector<std::uint8_t> bytes = markerSheetPdf({});
    const std::string pdf(bytes.begin(), bytes.end());
    ASSERT_EQ(pdf.rfind("%PDF-1.4", 0), 0u);
    EXPECT_NE(pdf.find("/MediaBox [0 0 595.28 841.89]"), std::string::npos);
    EXPECT_NE(pdf.find("(The black square must measure 120 mm across.) Tj"), std::string::npos);
    // Every object offset of the table points at that object.
    const std::size_t start = std::stoul(pdf.substr(pdf.rfind("startxref") + 10));
    ASSERT_EQ(pdf.compare(start, 4, "xref"), 0);
    std::smatch m;
    const std::string table = pdf.substr(start);
    std::regex entry(R"((\d{10}) 00000 n )");
    int object = 0;
    for (auto it = std::sregex_iterator(table.begin(), table.end(), entry); it != std::sregex_iterator(); ++it) {
        ++object;
        const std::size_t offset = std::stoul((*it)[1]);
        EXPECT_EQ(pdf.compare(offset, std::to_string(object).size() + 6, std::to_string(object) + " 0 obj"), 0) << object;
    }
    EXPECT_EQ(object, 7);
    // The stream's length is what it holds.
    const std::size_t lengthAt = pdf.find("/Length ");
    const std::size_t length = std::stoul(pdf.substr(lengthAt + 8));
    const std::size_t data = pdf.find("stream\n", lengthAt) + 7;
    EXPECT_EQ(pdf.compare(data + length, 9, "endstream"), 0);
}

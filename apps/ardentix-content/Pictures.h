#pragma once
// The demo content's pictures: the company logo, project screenshots and floor plan sheets.
#include <cstdint>
#include <string>

#include "Building.h"
#include "Raster.h"

namespace Ardentix::Content {

Rgba companyColor();
Raster drawLogo();
Raster drawScreenshot(const std::string& name, int levels, int width, int variant, std::uint64_t seed);

struct Sheet {
    const char* size;
    int width, height;  // millimetres = pixels
};

// One level's plan at 1:`scale` on `sheet`, with a north arrow and a title block.
Raster drawPlan(const BuiltModel& model, int level, const Sheet& sheet, int scale, const std::string& title);

}  // namespace Ardentix::Content

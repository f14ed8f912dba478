#include "Pictures.h"

#include <algorithm>

namespace Ardentix::Content {

Rgba companyColor() { return {0x1E, 0x88, 0xE5, 255}; }

Raster drawLogo() {
    const int s = 256;
    Raster img(s, s, {0, 0, 0, 0});
    const Rgba blue = companyColor();
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const int dx = x - s / 2, dy = y - s / 2;
            if (dx * dx + dy * dy <= 120 * 120) img.set(x, y, blue);
        }
    // A roof and a house front in white.
    const Rgba white{255, 255, 255, 255};
    img.line(58, 110, 128, 50, 8, white);
    img.line(128, 50, 198, 110, 8, white);
    img.fillRect(78, 110, 178, 190, white);
    img.fillRect(113, 140, 143, 190, blue);
    img.text(93, 200, "OB", 4, white);
    return img;
}

Raster drawScreenshot(const std::string& name, int levels, int width, int variant, std::uint64_t seed) {
    const int w = 320, h = 180;
    Raster img(w, h);
    for (int y = 0; y < h; ++y) {
        const Rgba sky = mix({120, 170, 230, 255}, {215, 232, 250, 255}, y * 255 / h);
        img.fillRect(0, y, w, y + 1, y < 120 ? sky : mix({80, 140, 60, 255}, {60, 110, 45, 255}, (y - 120) * 255 / 60));
    }
    const int bw = 40 + width * 8, bh = 32 * levels;
    const int x0 = (w - bw) / 2 + (variant == 0 ? 0 : -40), y1 = 130;
    const Rgba wall = (seed & 1) ? Rgba{180, 80, 60, 255} : Rgba{225, 200, 140, 255};
    img.fillRect(x0, y1 - bh, x0 + bw, y1, wall);
    img.fillRect(x0 - 6, y1 - bh - 8, x0 + bw + 6, y1 - bh, {60, 60, 65, 255});
    for (int l = 0; l < levels; ++l)
        for (int wx = x0 + 10; wx + 18 < x0 + bw; wx += 28)
            img.fillRect(wx, y1 - bh + l * 32 + 8, wx + 18, y1 - bh + l * 32 + 24, {170, 200, 220, 255});
    img.fillRect(x0 + bw / 2 - 8, y1 - 26, x0 + bw / 2 + 8, y1, {110, 75, 45, 255});
    for (int t = 0; t < 3; ++t) {
        const int tx = (t * 97 + static_cast<int>(seed % 50)) % w;
        img.fillRect(tx, 105, tx + 4, 135, {90, 60, 35, 255});
        for (int y = 80; y < 110; ++y)
            for (int x = tx - 14; x < tx + 18; ++x)
                if ((x - tx - 2) * (x - tx - 2) + (y - 95) * (y - 95) < 200) img.set(x, y, {50, 110, 45, 255});
    }
    img.text(8, 8, name, 2, {255, 255, 255, 255});
    return img;
}

Raster drawPlan(const BuiltModel& model, int level, const Sheet& sheet, int scale, const std::string& title) {
    Raster img(sheet.width, sheet.height, {255, 255, 255, 255});
    const float ppm = 1000.f / static_cast<float>(scale);
    const float W = static_cast<float>(model.width), D = static_cast<float>(model.depth);
    const float ox = (static_cast<float>(sheet.width) - W * ppm) / 2, oz = (static_cast<float>(sheet.height) - D * ppm) / 2;
    auto px = [&](float x) { return static_cast<int>(ox + x * ppm); };
    auto py = [&](float z) { return static_cast<int>(oz + (D - z) * ppm); };
    img.strokeRect(8, 8, sheet.width - 8, sheet.height - 8, 2, {40, 40, 40, 255});
    // Metre grid.
    for (int m = 0; m <= model.width; ++m)
        img.line(px(static_cast<float>(m)), py(0) + 6, px(static_cast<float>(m)), py(0) + 9, 1, {150, 150, 150, 255});
    const LevelPlan& plan = model.plans[static_cast<std::size_t>(level)];
    for (const auto& f : plan.furniture) img.strokeRect(px(f[0]), py(f[3]), px(f[2]) + 1, py(f[1]) + 1, 1, {150, 150, 150, 255});
    const int wall = std::max(2, static_cast<int>(0.2f * ppm));
    for (const PlanLine& l : plan.lines) {
        if (l.door) {
            img.line(px(l.x0), py(l.z0), px(l.x1), py(l.z1), 1, {200, 120, 40, 255});
        } else if (l.window) {
            img.line(px(l.x0), py(l.z0), px(l.x1), py(l.z1), wall, {60, 60, 60, 255});
            img.line(px(l.x0), py(l.z0), px(l.x1), py(l.z1), std::max(1, wall / 3), {120, 180, 230, 255});
        } else {
            img.line(px(l.x0), py(l.z0), px(l.x1), py(l.z1), wall, {20, 20, 20, 255});
        }
    }
    // North arrow and title block.
    img.line(sheet.width - 40, 60, sheet.width - 40, 30, 2, {20, 20, 20, 255});
    img.text(sheet.width - 43, 16, "N", 1, {20, 20, 20, 255});
    img.fillRect(sheet.width - 210, sheet.height - 40, sheet.width - 10, sheet.height - 10, {235, 235, 235, 255});
    img.text(sheet.width - 205, sheet.height - 35, title, 1, {20, 20, 20, 255});
    img.text(sheet.width - 205, sheet.height - 22, "SCHAAL 1:" + std::to_string(scale) + " " + sheet.size, 1, {20, 20, 20, 255});
    return img;
}

}  // namespace Ardentix::Content

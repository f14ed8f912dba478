/*
 * Draws the app's logo, icons and splash picture in memory from geometric shapes, and chooses the
 * label and colour of a document's icon. A Shape pairs an inside test with a bounding box; small
 * builders make or combine shapes, and Picture::fill samples them and blends the colour into the
 * RGBA bytes. Row 0 is the top, so y grows downwards. Later fills cover earlier ones, so the order
 * of the calls is part of each drawing.
 */
#include "app/Art.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace Ardentix::App::Art {

namespace {

constexpr float kPi = 3.14159265f;
constexpr Rgba kWhite{255, 255, 255, 255};

std::uint8_t unit(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Scales the colour channels and keeps alpha: 200 at 0.78 becomes 156. The clamp limits are long
// because lround returns long and std::clamp needs one common type.
Rgba shade(Rgba c, float f) {
    auto ch = [f](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v * f), 0L, 255L)); };
    return {ch(c.r), ch(c.g), ch(c.b), c.a};
}

// The house front of the logo and the icon inside a square of side `s` at (x, y).
void house(Picture& p, float x, float y, float s, Rgba ground) {
    // X and Y turn fractions of the square into picture coordinates: with x = 10 and s = 100,
    // X(0.5) is 60.
    auto X = [&](float f) { return x + f * s; };
    auto Y = [&](float f) { return y + f * s; };
    // Chimney, then the roof over it, then the walls with a window and a door in the ground colour.
    p.fill(roundedRect(X(0.62f), Y(0.20f), X(0.72f), Y(0.40f), s * 0.01f), kWhite);
    p.fill(polygon({X(0.50f), Y(0.14f), X(0.86f), Y(0.46f), X(0.80f), Y(0.52f), X(0.50f), Y(0.25f), X(0.20f), Y(0.52f),
                    X(0.14f), Y(0.46f)}),
           kWhite);
    // The gable's tip at 0.30 stays below the roof's underside at 0.25, so a strip of ground
    // separates them in the middle.
    p.fill(polygon({X(0.27f), Y(0.50f), X(0.50f), Y(0.30f), X(0.73f), Y(0.50f), X(0.73f), Y(0.84f), X(0.27f), Y(0.84f)}),
           kWhite);
    // The openings are painted over the walls, not cut out, so `ground` has to match the colour
    // the house stands on.
    p.fill(roundedRect(X(0.55f), Y(0.58f), X(0.66f), Y(0.84f), s * 0.015f), ground);
    p.fill(roundedRect(X(0.34f), Y(0.57f), X(0.48f), Y(0.69f), s * 0.012f), ground);
}

std::string lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold for non-ASCII bytes.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

Rgba fromUnit(float r, float g, float b, float a) { return {unit(r), unit(g), unit(b), unit(a)}; }

// Widening w first makes the whole product std::size_t, so it does not overflow int. The zero
// bytes leave the picture fully transparent.
Picture::Picture(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4, 0) {}

Rgba Picture::at(int x, int y) const {
    // The index is used unchecked: x must be in 0..width-1 and y in 0..height-1.
    const std::uint8_t* px = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    return {px[0], px[1], px[2], px[3]};
}

// Tests 4 x 4 points per pixel, and the share that hits scales the colour's alpha, which smooths
// the edges: 8 hits of 16 with an opaque colour give an alpha of 0.5.
void Picture::fill(const Shape& shape, Rgba colour) {
    constexpr int n = 4;
    // Only pixels in the shape's box, clipped to the picture, are visited, so a box that is too
    // small cuts the shape off. The ends are exclusive: x1 = 10.2 gives 12, making column 11 the
    // last.
    const int xa = std::max(0, static_cast<int>(std::floor(shape.x0)));
    const int ya = std::max(0, static_cast<int>(std::floor(shape.y0)));
    const int xb = std::min(width, static_cast<int>(std::ceil(shape.x1)) + 1);
    const int yb = std::min(height, static_cast<int>(std::ceil(shape.y1)) + 1);
    for (int y = ya; y < yb; ++y)
        for (int x = xa; x < xb; ++x) {
            int hits = 0;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx)
                    if (shape.inside(x + (sx + 0.5f) / n, y + (sy + 0.5f) / n)) ++hits;
            if (!hits) continue;
            // Source over destination, in straight alpha.
            const float sa = colour.a / 255.0f * static_cast<float>(hits) / (n * n);
            std::uint8_t* px = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            const float da = px[3] / 255.0f;
            // Half coverage (sa = 0.5) over an opaque pixel gives oa = 1 and the average of both
            // colours. Over an empty pixel oa is 0.5, and dividing by it restores the full source
            // colour, so edges do not darken.
            const float oa = sa + da * (1.0f - sa);
            auto mix = [&](std::uint8_t s, std::uint8_t d) {
                // oa is 0 when a fully transparent colour meets an empty pixel; the test avoids
                // dividing by zero.
                return oa > 0 ? unit((s / 255.0f * sa + d / 255.0f * da * (1.0f - sa)) / oa) : std::uint8_t{0};
            };
            px[0] = mix(colour.r, px[0]);
            px[1] = mix(colour.g, px[1]);
            px[2] = mix(colour.b, px[2]);
            px[3] = unit(oa);
        }
}

Shape disc(float cx, float cy, float radius) {
    return {[=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; },
            cx - radius, cy - radius, cx + radius, cy + radius};
}

Shape roundedRect(float x0, float y0, float x1, float y1, float radius) {
    return {[=](float x, float y) {
                if (x < x0 || x > x1 || y < y0 || y > y1) return false;
                // dx and dy measure how far the point lies beyond the rectangle shrunk by the
                // radius, and are 0 within it. For a 100 x 100 square with radius 20, the point
                // (5, 5) gives 15 and 15: 450 is more than 400, so the corner is cut. Radius 0
                // leaves a plain rectangle.
                const float dx = std::max({x0 + radius - x, 0.0f, x - (x1 - radius)});
                const float dy = std::max({y0 + radius - y, 0.0f, y - (y1 - radius)});
                return dx * dx + dy * dy <= radius * radius;
            },
            x0, y0, x1, y1};
}

Shape capsule(float ax, float ay, float bx, float by, float radius) {
    return {[=](float x, float y) {
                const float vx = bx - ax, vy = by - ay;
                const float len2 = vx * vx + vy * vy;
                // t picks the nearest point of the segment; clamping it to 0..1 makes the ends
                // round. When both ends coincide, t is 0 and the shape is a disc.
                const float t = len2 > 0 ? std::clamp(((x - ax) * vx + (y - ay) * vy) / len2, 0.0f, 1.0f) : 0.0f;
                const float dx = x - (ax + t * vx), dy = y - (ay + t * vy);
                return dx * dx + dy * dy <= radius * radius;
            },
            std::min(ax, bx) - radius, std::min(ay, by) - radius, std::max(ax, bx) + radius, std::max(ay, by) + radius};
}

Shape polygon(std::vector<float> xy) {
    Shape shape;
    // The box starts inside out so that the first point sets all four sides. Without points it
    // stays that way, and fill visits no pixel.
    shape.x0 = shape.y0 = 1e9f;
    shape.x1 = shape.y1 = -1e9f;
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2) {
        shape.x0 = std::min(shape.x0, xy[i]);
        shape.x1 = std::max(shape.x1, xy[i]);
        shape.y0 = std::min(shape.y0, xy[i + 1]);
        shape.y1 = std::max(shape.y1, xy[i + 1]);
    }
    shape.inside = [pts = std::move(xy)](float x, float y) {
        bool in = false;
        const std::size_t n = pts.size() / 2;
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            const float xi = pts[2 * i], yi = pts[2 * i + 1], xj = pts[2 * j], yj = pts[2 * j + 1];
            // Even-odd rule: each edge crossed to the right of the point flips the answer. The
            // first comparison skips horizontal edges, so yj - yi is never 0 in the division, and
            // counts a corner shared by two edges consistently.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
        }
        return in;
    };
    return shape;
}

Shape arc(float cx, float cy, float inner, float outer, float a0, float a1) {
    return {[=](float x, float y) {
                const float dx = x - cx, dy = y - cy;
                const float d2 = dx * dx + dy * dy;
                if (d2 < inner * inner || d2 > outer * outer) return false;
                // atan2 answers in -pi..pi, so the angle is moved by full turns to start from a0
                // before it is compared with a1. With y downwards, angles grow clockwise: 0.5 pi
                // points down, pi points left.
                float a = std::atan2(dy, dx);
                while (a < a0) a += 2 * kPi;
                while (a > a0 + 2 * kPi) a -= 2 * kPi;
                return a <= a1;
            },
            cx - outer, cy - outer, cx + outer, cy + outer};
}

Shape minus(Shape a, Shape b) {
    // Removing b cannot enlarge a, so a's box still holds. The empty test is replaced on the next
    // line.
    Shape out{nullptr, a.x0, a.y0, a.x1, a.y1};
    out.inside = [ia = std::move(a.inside), ib = std::move(b.inside)](float x, float y) { return ia(x, y) && !ib(x, y); };
    return out;
}

Shape unite(Shape a, Shape b) {
    Shape out{nullptr, std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
    out.inside = [ia = std::move(a.inside), ib = std::move(b.inside)](float x, float y) { return ia(x, y) || ib(x, y); };
    return out;
}

// The logo's badge in a square of side `s` at (x, y).
static void badge(Picture& p, float x, float y, float s, Rgba colour) {
    // A darker rim under the badge gives it an edge on light and dark grounds alike.
    p.fill(roundedRect(x + s * 0.02f, y + s * 0.02f, x + s * 0.98f, y + s * 0.98f, s * 0.22f), shade(colour, 0.78f));
    // The inset grows from 0.02 to 0.04 of the side, so a badge of 100 pixels keeps a rim 2 pixels
    // wide.
    p.fill(roundedRect(x + s * 0.04f, y + s * 0.04f, x + s * 0.96f, y + s * 0.96f, s * 0.20f), colour);
    house(p, x + s * 0.08f, y + s * 0.06f, s * 0.84f, colour);
}

Picture logo(Rgba colour, int size) {
    Picture p(size, size);
    badge(p, 0, 0, static_cast<float>(size), colour);
    return p;
}

Picture icon(Rgba colour, int size) {
    Picture p(size, size);
    const float s = static_cast<float>(size);
    p.fill(roundedRect(0, 0, s, s, s * 0.18f), colour);
    house(p, s * 0.1f, s * 0.08f, s * 0.8f, colour);
    return p;
}

Picture splash(Rgba colour, int width, int height) {
    Picture p(width, height);
    p.fill(roundedRect(0, 0, static_cast<float>(width), static_cast<float>(height), 0), {244, 245, 247, 255});
    // A 1080 x 1920 splash gets a badge of side 360 at (360, 780).
    const float side = static_cast<float>(std::min(width, height)) / 3;
    badge(p, (static_cast<float>(width) - side) / 2, (static_cast<float>(height) - side) / 2, side, colour);
    return p;
}

Picture mailIcon(int size) {
    Picture p(size, size);
    const float s = static_cast<float>(size);
    const float l = s * 0.10f, r = s * 0.90f, t = s * 0.22f, b = s * 0.78f, w = s * 0.055f;
    // The envelope's outline, then its flap as a V from the top corners to the middle.
    p.fill(minus(roundedRect(l, t, r, b, s * 0.07f), roundedRect(l + w * 1.6f, t + w * 1.6f, r - w * 1.6f, b - w * 1.6f, s * 0.03f)),
           kWhite);
    // The flap's strokes start 1.8 w inside the outline's box; their round ends have radius w and
    // so do not stick out of it.
    p.fill(capsule(l + w * 1.8f, t + w * 1.8f, s * 0.5f, s * 0.53f, w), kWhite);
    p.fill(capsule(r - w * 1.8f, t + w * 1.8f, s * 0.5f, s * 0.53f, w), kWhite);
    return p;
}

Picture phoneIcon(int size) {
    Picture p(size, size);
    const float s = static_cast<float>(size);
    // A handset: a grip curving round the lower left from the ear piece (top left) to the mouth
    // piece (bottom right), each a pad laid across the grip's end.
    const float cx = s * 0.68f, cy = s * 0.32f;
    // This sweep runs from just past straight down to just short of left of the centre, which puts
    // the grip at the lower left.
    p.fill(arc(cx, cy, s * 0.33f, s * 0.47f, 0.5f * kPi + 0.15f, kPi - 0.15f), kWhite);
    auto pad = [&](float angle) {
        const float ux = std::cos(angle), uy = std::sin(angle);
        return capsule(cx + ux * s * 0.35f, cy + uy * s * 0.35f, cx + ux * s * 0.46f, cy + uy * s * 0.46f, s * 0.11f);
    };
    p.fill(pad(kPi + 0.2f), kWhite);
    p.fill(pad(0.5f * kPi - 0.2f), kWhite);
    return p;
}

Picture webIcon(int size) {
    Picture p(size, size);
    const float s = static_cast<float>(size), c = s * 0.5f, r = s * 0.40f, w = s * 0.05f;
    auto ring = [&](float rx) {
        // An upright ellipse outline of half-width rx.
        return Shape{[=](float x, float y) {
                         auto e = [&](float a, float b) { return (x - c) * (x - c) / (a * a) + (y - c) * (y - c) / (b * b) <= 1.0f; };
                         // The outline is the band between two ellipses; the lower limit of 0.01
                         // keeps the inner half-width positive, so the ellipse test never divides
                         // by zero.
                         return e(rx + w, r + w) && !e(std::max(rx - w, 0.01f), r - w);
                     },
                     c - rx - w, c - r - w, c + rx + w, c + r + w};
    };
    p.fill(ring(r), kWhite);
    p.fill(ring(r * 0.45f), kWhite);
    p.fill(roundedRect(c - r, c - w * 0.8f, c + r, c + w * 0.8f, 0), kWhite);
    p.fill(roundedRect(c - w * 0.8f, c - r, c + w * 0.8f, c + r, 0), kWhite);
    const float band = r * 0.52f;
    // The outer abs mirrors one bar into two, above and below the middle. At 0.52 r the circle is
    // about 0.85 r wide to each side, so bars of 0.86 r end on its outline.
    p.fill({[=](float x, float y) { return std::abs(std::abs(y - c) - band) <= w * 0.8f && std::abs(x - c) <= r * 0.86f; },
            c - r, c - r, c + r, c + r},
           kWhite);
    return p;
}

Picture placeIcon(int size) {
    Picture p(size, size);
    const float s = static_cast<float>(size);
    // The triangle's upper corners, 0.86 r out and 0.5 r down, lie just within the circle (0.866 r
    // there), so head and point join without a step. The hole is really cut out and stays
    // transparent.
    const float cx = s * 0.5f, cy = s * 0.38f, r = s * 0.28f;
    // A drop with its point down and a hole in its head.
    p.fill(minus(unite(disc(cx, cy, r), polygon({cx - r * 0.86f, cy + r * 0.5f, cx + r * 0.86f, cy + r * 0.5f, cx, s * 0.92f})),
                 disc(cx, cy, r * 0.42f)),
           kWhite);
    return p;
}

Picture chevronIcon(int size) {
    Picture p(size, size);
    const float s = static_cast<float>(size), w = s * 0.08f;
    // Both strokes end at the same point, where their round caps form the tip of a downward
    // chevron.
    p.fill(capsule(s * 0.2f, s * 0.36f, s * 0.5f, s * 0.66f, w), kWhite);
    p.fill(capsule(s * 0.8f, s * 0.36f, s * 0.5f, s * 0.66f, w), kWhite);
    return p;
}

Picture documentIcon(Rgba band, int width, int height) {
    Picture p(width, height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float l = w * 0.12f, r = w * 0.88f, t = h * 0.04f, b = h * 0.96f, fold = w * 0.26f;
    const Shape page = polygon({l, t, r - fold, t, r, t + fold, r, b, l, b});
    const Rgba edge{168, 174, 184, 255};
    p.fill(page, edge);
    // The white sheet is inset by fixed pixels, not by a share of the size, so the grey border
    // stays equally thin on large icons.
    p.fill(polygon({l + 2.5f, t + 2.5f, r - fold - 1.0f, t + 2.5f, r - 2.5f, t + fold + 1.0f, r - 2.5f, b - 2.5f, l + 2.5f, b - 2.5f}),
           {255, 255, 255, 255});
    // The folded corner, and grey lines of text above the band.
    p.fill(polygon({r - fold, t, r, t + fold, r - fold, t + fold}), {214, 218, 224, 255});
    for (int i = 0; i < 3; ++i) {
        const float y = t + fold + h * 0.06f + i * h * 0.085f;
        p.fill(roundedRect(l + w * 0.1f, y, (i == 2 ? l + w * 0.45f : r - w * 0.1f), y + h * 0.035f, h * 0.017f), {200, 205, 212, 255});
    }
    // The band starts left of the page and ends at its right edge: from 4 to 88 at a width of 100.
    // Drawn last, it covers the page below it.
    p.fill(roundedRect(l - w * 0.08f, h * 0.60f, r + w * 0.0f, h * 0.84f, w * 0.04f), band);
    return p;
}

// The first match wins: a floor plan stays PLAN whatever its extension, and a .pdf file is PDF
// even when its type is "image".
DocumentKind documentKind(const std::string& type, const std::string& fileName) {
    const std::string kind = lower(type);
    const auto dot = fileName.rfind('.');
    const auto slash = fileName.find_last_of("/\\");
    // A dot counts only after the last path separator, so "plans.v2/readme" has no extension.
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string ext = hasExt ? lower(fileName.substr(dot + 1)) : std::string();
    if (kind == "floorplan") return {"PLAN", {30, 110, 200, 255}};
    if (ext == "pdf") return {"PDF", {211, 47, 47, 255}};
    if (ext == "jpg" || ext == "jpeg" || ext == "png" || ext == "gif" || ext == "webp" || kind == "image") {
        // "photo.JPEG" is labelled JPG, and an image type without an extension IMG.
        std::string label = ext.empty() ? std::string("IMG") : ext == "jpeg" ? std::string("JPG") : ext;
        std::transform(label.begin(), label.end(), label.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return {label, {46, 140, 80, 255}};
    }
    if (ext == "doc" || ext == "docx" || ext == "odt" || ext == "txt" || ext == "rtf") return {"DOC", {40, 80, 160, 255}};
    if (ext == "xls" || ext == "xlsx" || ext == "ods" || ext == "csv") return {"XLS", {30, 120, 70, 255}};
    if (ext == "dwg" || ext == "dxf" || ext == "ifc") return {ext == "ifc" ? "IFC" : "DWG", {0, 130, 150, 255}};
    // Unknown extensions of one to four characters become the label, as in "model.skp" giving SKP;
    // longer or absent ones give FILE.
    std::string label = ext.size() >= 1 && ext.size() <= 4 ? ext : std::string("FILE");
    std::transform(label.begin(), label.end(), label.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return {label, {110, 118, 130, 255}};
}

}  // namespace Ardentix::App::Art

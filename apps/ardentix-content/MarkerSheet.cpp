#include "MarkerSheet.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Output.h"
#include "platform/camera/MarkerTracker.h"
#include "platform/camera/PlanarView.h"

namespace Ardentix::Content {

namespace {

using Engine::Capture::MarkerBitmap;
using Engine::Capture::MarkerTracker;

// Layout in millimetres from the page's top-left corner.
struct Layout {
    double centreX = kSheetWidthMm / 2.0, centreY = kSheetHeightMm / 2.0;
    double cell = 0;       // one marker cell
    double half = 0;       // half the printed marker with its white border
    double cutHalf = 0;    // half the cut square
    MarkerBitmap bitmap;
    std::vector<std::string> top, bottom;
    std::string title;
};

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string millimetres(double metres) {
    char text[32];
    const double mm = metres * 1000.0;
    if (std::abs(mm - std::round(mm)) < 0.05) std::snprintf(text, sizeof text, "%.0f", mm);
    else std::snprintf(text, sizeof text, "%.1f", mm);
    return text;
}

Layout layout(const MarkerSheetSpec& spec) {
    Layout l;
    l.bitmap = MarkerTracker::bitmap(spec.family, spec.id);
    if (l.bitmap.cells == 0) return l;
    l.cell = spec.sizeMetres * 1000.0 / l.bitmap.blackCells;
    l.half = l.cell * l.bitmap.cells / 2.0;
    l.cutHalf = l.half + 8.0;
    if (2 * l.cutHalf + 20 > kSheetWidthMm || spec.sizeMetres <= 0) {  // does not fit on the page
        l.bitmap = {};
        return l;
    }
    const std::string size = millimetres(spec.sizeMetres);
    l.title = spec.edition + " - AR marker";
    l.top = {"Print on A4 at 100 percent size - do not fit to page.",
             "The black square must measure " + size + " mm across.",
             "Cut along the marks and lay the sheet flat on a table.",
             "Open a project in AR and point the camera at the sheet."};
    l.bottom = {"Marker " + spec.family + " no. " + std::to_string(spec.id) + " - black square " + size + " mm"};
    return l;
}

// Corner marks outside the cut square: two strokes per corner, leaving a small gap.
template <class Stroke>
void cutMarks(const Layout& l, Stroke&& stroke) {
    const double gap = 2.0, length = 7.0;
    for (int sx : {-1, 1})
        for (int sy : {-1, 1}) {
            const double x = l.centreX + sx * l.cutHalf, y = l.centreY + sy * l.cutHalf;
            stroke(x + sx * gap, y, x + sx * (gap + length), y);  // along the edge's line, outwards
            stroke(x, y + sy * gap, x, y + sy * (gap + length));
        }
}

std::string pdfText(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += (static_cast<unsigned char>(c) < 0x80) ? c : '?';
    }
    return out;
}

}  // namespace

Raster drawMarkerSheet(const MarkerSheetSpec& spec, int ppm) {
    const Layout l = layout(spec);
    if (l.bitmap.cells == 0 || ppm <= 0) return {};
    Raster page(kSheetWidthMm * ppm, kSheetHeightMm * ppm, Rgba{255, 255, 255, 255});
    auto px = [ppm](double mm) { return static_cast<int>(std::lround(mm * ppm)); };
    const Rgba black{0, 0, 0, 255}, grey{110, 110, 110, 255};
    const double left = l.centreX - l.half, top = l.centreY - l.half;
    for (int y = 0; y < l.bitmap.cells; ++y)
        for (int x = 0; x < l.bitmap.cells; ++x)
            if (!l.bitmap.pixels[static_cast<std::size_t>(y * l.bitmap.cells + x)])
                page.fillRect(px(left + x * l.cell), px(top + y * l.cell), px(left + (x + 1) * l.cell),
                              px(top + (y + 1) * l.cell), black);
    const int thickness = std::max(1, ppm / 3);
    cutMarks(l, [&](double x0, double y0, double x1, double y1) { page.line(px(x0), px(y0), px(x1), px(y1), thickness, black); });

    const int titleScale = ppm, lineScale = std::max(1, ppm / 2);
    auto centred = [&](const std::string& text, double yMm, int scale, Rgba colour) {
        const int width = static_cast<int>(text.size()) * 6 * scale;
        page.text((page.width - width) / 2, px(yMm), upper(text), scale, colour);
    };
    centred(l.title, 14, titleScale, black);
    double y = 28;
    for (const std::string& line : l.top) {
        centred(line, y, lineScale, grey);
        y += 7;
    }
    y = l.centreY + l.cutHalf + 16;
    for (const std::string& line : l.bottom) {
        centred(line, y, lineScale, grey);
        y += 7;
    }
    return page;
}

std::vector<std::uint8_t> markerSheetPdf(const MarkerSheetSpec& spec) {
    const Layout l = layout(spec);
    if (l.bitmap.cells == 0) return {};
    const double pt = 72.0 / 25.4;
    auto X = [pt](double mm) { return mm * pt; };
    auto Y = [pt](double mm) { return (kSheetHeightMm - mm) * pt; };  // PDF's origin is the bottom left
    std::string content;
    char buf[160];
    content += "0 g\n";
    const double left = l.centreX - l.half, top = l.centreY - l.half;
    for (int y = 0; y < l.bitmap.cells; ++y)
        for (int x = 0; x < l.bitmap.cells; ++x)
            if (!l.bitmap.pixels[static_cast<std::size_t>(y * l.bitmap.cells + x)]) {
                // Cells overlap by a hair so that no white seam shows between them.
                std::snprintf(buf, sizeof buf, "%.3f %.3f %.3f %.3f re\n", X(left + x * l.cell) - 0.01,
                              Y(top + (y + 1) * l.cell) - 0.01, l.cell * pt + 0.02, l.cell * pt + 0.02);
                content += buf;
            }
    content += "f\n0 G 0.6 w\n";
    cutMarks(l, [&](double x0, double y0, double x1, double y1) {
        std::snprintf(buf, sizeof buf, "%.3f %.3f m %.3f %.3f l S\n", X(x0), Y(y0), X(x1), Y(y1));
        content += buf;
    });
    // Centred text: Helvetica's average advance is about half the font size.
    auto text = [&](const std::string& s, const char* font, double size, double yMm, double grey) {
        const double width = 0.52 * size * static_cast<double>(s.size());
        std::snprintf(buf, sizeof buf, "BT %.2f g /%s %.1f Tf %.3f %.3f Td (", grey, font, size,
                      X(kSheetWidthMm / 2.0) - width / 2, Y(yMm) - size);
        content += buf + pdfText(s) + ") Tj ET\n";
    };
    text(l.title, "F2", 20, 14, 0);
    double y = 28;
    for (const std::string& line : l.top) {
        text(line, "F1", 11, y, 0.3);
        y += 7;
    }
    y = l.centreY + l.cutHalf + 16;
    for (const std::string& line : l.bottom) {
        text(line, "F1", 11, y, 0.3);
        y += 7;
    }

    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    auto object = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    std::snprintf(buf, sizeof buf, "%.2f %.2f", X(kSheetWidthMm), kSheetHeightMm * pt);
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object(std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ") + buf +
           "] /Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> /Contents 6 0 R >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    object("<< /Title (" + pdfText(l.title) + ") /Producer (ardentix-content) >>");
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
        std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", o);
        pdf += buf;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R /Info 7 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return {pdf.begin(), pdf.end()};
}

bool writeMarkerSheets(Output& out, const MarkerSheetSpec& spec, std::string* error) {
    struct Edition {
        const char* file;
        const char* name;
    };
    for (const Edition e : {Edition{"orlanthe-markers", "Orlanthe Bouw"}, Edition{"wintorpe-markers", "Wintorpe Wonen"}}) {
        MarkerSheetSpec s = spec;
        s.edition = e.name;
        const Raster page = drawMarkerSheet(s, 10);
        const std::vector<std::uint8_t> pdf = markerSheetPdf(s);
        if (page.width == 0 || pdf.empty()) {
            if (error)
                *error = MarkerTracker::bitmap(spec.family, spec.id).cells == 0
                             ? "no marker " + std::to_string(spec.id) + " in the family \"" + spec.family + "\""
                             : "a marker of " + millimetres(spec.sizeMetres) + " mm does not fit on an A4 sheet";
            return false;
        }
        if (!out.write(std::string("markers/") + e.file + ".png", encodePng(page)) ||
            !out.write(std::string("markers/") + e.file + ".pdf", pdf)) {
            if (error) *error = out.error();
            return false;
        }
    }
    return true;
}

void cameraFrameEye(int index, int frames, double eye[3]) {
    const double phase = 2.0 * M_PI * index / std::max(1, frames);
    const double azimuth = 0.6 * std::sin(phase);  // about 35 degrees to either side
    const double radius = 0.40 + 0.04 * std::cos(phase);
    eye[0] = radius * std::sin(azimuth);
    eye[1] = radius * std::cos(azimuth);
    eye[2] = -(0.36 + 0.03 * std::sin(2 * phase));
}

bool writeCameraFrames(const MarkerSheetSpec& sheet, const CameraFramesSpec& spec, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    constexpr int ppm = 4;
    const Raster page = drawMarkerSheet(sheet, ppm);
    if (page.width == 0) return fail("no marker " + std::to_string(sheet.id) + " in the family \"" + sheet.family + "\"");
    // A wooden table of 0.9 m x 0.6 m with the page in its middle.
    const int tw = 900 * ppm, th = 600 * ppm;
    std::vector<std::uint8_t> table(static_cast<std::size_t>(tw) * th * 3);
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            const int grain = valueNoise(17, x / 6, y, 24, 1 << 13), fine = valueNoise(5, x, y, 4, 1 << 13);
            const Rgba c = mix(Rgba{122, 86, 56, 255}, Rgba{168, 126, 86, 255}, (grain * 3 + fine) / 4);
            std::uint8_t* p = table.data() + (static_cast<std::size_t>(y) * tw + x) * 3;
            p[0] = c.r, p[1] = c.g, p[2] = c.b;
        }
    const int ox = (tw - page.width) / 2, oy = (th - page.height) / 2;
    for (int y = -2; y < page.height + 6; ++y)  // a soft shadow on the right and bottom edges
        for (int x = -2; x < page.width + 6; ++x) {
            const bool inside = x >= 0 && y >= 0 && x < page.width && y < page.height;
            std::uint8_t* p = table.data() + (static_cast<std::size_t>(oy + y) * tw + (ox + x)) * 3;
            if (inside) {
                const std::uint8_t* s = page.pixels.data() + (static_cast<std::size_t>(y) * page.width + x) * 4;
                // Paper is not quite white under room light.
                p[0] = static_cast<std::uint8_t>(s[0] * 236 / 255), p[1] = static_cast<std::uint8_t>(s[1] * 234 / 255),
                p[2] = static_cast<std::uint8_t>(s[2] * 228 / 255);
            } else if (x > 2 && y > 2) {
                for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(p[c] * 3 / 4);
            }
        }
    Engine::Capture::PlanarTarget target;
    target.width = tw;
    target.height = th;
    target.rgb = table.data();
    target.metresWide = 0.9;
    // The marker's centre (the page's centre) is the origin.
    target.origin = {(ox + page.width / 2.0) / (ppm * 1000.0), (oy + page.height / 2.0) / (ppm * 1000.0)};

    std::error_code ec;
    std::filesystem::create_directories(spec.dir, ec);
    if (ec) return fail("cannot create " + spec.dir + ": " + ec.message());
    const auto k = Engine::Capture::Intrinsics::fromFieldOfView(spec.width, spec.height, spec.fieldOfView);
    std::atomic<int> next{0};
    std::atomic<bool> ok{true};
    auto work = [&] {
        Engine::Capture::Frame frame;
        for (int i = next++; i < spec.frames && ok; i = next++) {
            double eye[3];
            cameraFrameEye(i, spec.frames, eye);
            glm::dmat3 r;
            glm::dvec3 t;
            Engine::Capture::poseLookingAt({eye[0], eye[1], eye[2]}, {0, 0.01, 0}, r, t);
            Engine::Capture::ViewEffects fx;
            fx.background[0] = 90, fx.background[1] = 80, fx.background[2] = 72;  // the floor beyond the table
            fx.noise = 1.5;
            fx.seed = static_cast<std::uint32_t>(i + 1);
            Engine::Capture::renderPlanarView(target, r, t, k, spec.width, spec.height, fx, frame);
            Raster image(spec.width, spec.height);
            for (std::size_t p = 0, q = 0; p < frame.rgb.size(); p += 3, q += 4) {
                image.pixels[q] = frame.rgb[p], image.pixels[q + 1] = frame.rgb[p + 1], image.pixels[q + 2] = frame.rgb[p + 2];
                image.pixels[q + 3] = 255;
            }
            char name[32];
            std::snprintf(name, sizeof name, "/frame_%04d.jpg", i + 1);
            const std::vector<std::uint8_t> jpeg = encodeJpeg(image, 92);
            std::ofstream file(spec.dir + name, std::ios::binary);
            file.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
            if (!file) ok = false;
        }
    };
    std::vector<std::thread> pool;
    const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    for (unsigned i = 0; i < n; ++i) pool.emplace_back(work);
    for (auto& t : pool) t.join();
    if (!ok) return fail("cannot write the camera frames into " + spec.dir);
    return true;
}

}  // namespace Ardentix::Content

#pragma once
// The app's own pictures, drawn from shapes: the edition's logo and icon, and the UI's icons (mail,
// phone, web, place, document types, the drawer's chevron). Pure pixel work on the CPU, so the build
// can write the edition's files with it and the app can draw what it needs at start. Shapes are
// anti-aliased by 4 x 4 samples per pixel; rows run top to bottom, RGBA8, not premultiplied.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Ardentix::App::Art {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Linear 0..1 channels, as the settings give colours.
Rgba fromUnit(float r, float g, float b, float a = 1.0f);

// A shape: an inside test (x, y in pixels, y down) and the box it lies in.
struct Shape {
    std::function<bool(float, float)> inside;
    float x0 = -1e9f, y0 = -1e9f, x1 = 1e9f, y1 = 1e9f;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // top row first

    Picture(int w, int h);
    Rgba at(int x, int y) const;
    // Paints `colour` over the pixels the shape covers, blended by coverage.
    void fill(const Shape& shape, Rgba colour);
};

Shape disc(float cx, float cy, float radius);
Shape roundedRect(float x0, float y0, float x1, float y1, float radius);
// A segment with round ends, `radius` thick on either side.
Shape capsule(float ax, float ay, float bx, float by, float radius);
// A closed polygon (even-odd rule) through x, y pairs.
Shape polygon(std::vector<float> xy);
// Part of a ring between the radii, from angle a0 to a1 (radians, clockwise from +x as y runs down).
Shape arc(float cx, float cy, float inner, float outer, float a0, float a1);
// Inside `a` and not inside `b`; inside either.
Shape minus(Shape a, Shape b);
Shape unite(Shape a, Shape b);

// The edition's logo: a rounded badge in its colour with a white house front (roof, chimney,
// window, door), `size` pixels square on a clear ground.
Picture logo(Rgba colour, int size = 256);
// The launcher icon: the same house on a full square of the colour.
Picture icon(Rgba colour, int size = 192);
// A splash picture: the logo centred on a light ground.
Picture splash(Rgba colour, int width = 720, int height = 1280);

// White shapes on clear, tinted by the image that shows them.
Picture mailIcon(int size = 96);       // an envelope
Picture phoneIcon(int size = 96);      // a handset
Picture webIcon(int size = 96);        // a globe
Picture placeIcon(int size = 96);      // a map pin
Picture chevronIcon(int size = 96);    // pointing down
// A page with a folded corner and a band in the type's colour below its middle (the type's name
// is written over the band by the UI). Full colour.
Picture documentIcon(Rgba band, int width = 96, int height = 112);

// The band colour and short label of a document, from its type ("floorplan", "image", …) and the
// extension of its file name: "PLAN" in blue, "PDF" in red, "JPG"/"PNG" in green, text documents in
// dark blue, sheets in green, anything else its extension (at most four letters) in grey.
struct DocumentKind {
    std::string label;
    Rgba band;
};
DocumentKind documentKind(const std::string& type, const std::string& fileName);

}  // namespace Ardentix::App::Art

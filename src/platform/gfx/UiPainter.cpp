#include "platform/gfx/UiPainter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "platform/gfx/GpuResources.h"

#ifdef ARDENTIX_HAVE_UI
#include "platform/engine/World.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/DrawList.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#endif

namespace Engine::Gfx::UiPainter {

#ifndef ARDENTIX_HAVE_UI
void draw(ImDrawList&, ImFont*, GpuResources&, int, int) {}
void installMeasurer(ImFont*) {}
#else

namespace {

using UI::DrawItem;

struct Line {
    std::size_t begin, end;  // bytes of the laid-out text
    float width;
};

// Reused between frames so that steady frames do not allocate.
struct Scratch {
    std::string text;
    std::vector<Line> lines;
};
Scratch& scratch() {
    static Scratch s;
    return s;
}

// Removes the rich-text tags (<b>, <i>, <color=...>, <size=...> and their closings).
void stripRichText(std::string_view in, std::string& out) {
    out.clear();
    static constexpr std::string_view kTags[] = {"b", "i", "color", "size", "material"};
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '<') {
            std::size_t j = i + 1;
            if (j < in.size() && in[j] == '/') ++j;
            bool matched = false;
            for (std::string_view tag : kTags) {
                if (in.substr(j, tag.size()) != tag) continue;
                const std::size_t k = j + tag.size();
                if (k < in.size() && (in[k] == '>' || in[k] == '=')) {
                    const std::size_t close = in.find('>', k);
                    if (close != std::string_view::npos) {
                        i = close;
                        matched = true;
                    }
                }
                break;
            }
            if (matched) continue;
        }
        out += in[i];
    }
}

// Breaks `text` into lines no wider than wrapWidth (<= 0: only at newlines).
void layoutLines(ImFont* font, float size, const std::string& text, float wrapWidth, std::vector<Line>& lines) {
    lines.clear();
    const char* base = text.c_str();
    const char* end = base + text.size();
    const float scale = size / font->FontSize;
    const char* p = base;
    while (true) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* paraEnd = nl ? nl : end;
        const char* s = p;
        do {
            const char* e = paraEnd;
            if (wrapWidth > 0) {
                e = font->CalcWordWrapPositionA(scale, s, paraEnd, wrapWidth);
                if (e == s) e = s + 1;  // at least one character a line
                if (e > paraEnd) e = paraEnd;
            }
            const char* trimmed = e;
            while (trimmed > s && trimmed[-1] == ' ') --trimmed;
            const float w = font->CalcTextSizeA(size, FLT_MAX, 0.0f, s, trimmed).x;
            lines.push_back({static_cast<std::size_t>(s - base), static_cast<std::size_t>(trimmed - base), w});
            s = e;
            while (wrapWidth > 0 && s < paraEnd && *s == ' ') ++s;
        } while (s < paraEnd);
        if (!nl) break;
        p = nl + 1;
    }
}

ImFont*& measureFont() {
    static ImFont* f = nullptr;
    return f;
}

ImU32 toU32(const Color& c) {
    auto q = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return IM_COL32(q(c.r), q(c.g), q(c.b), q(c.a));
}

// A graphic's quad: parameter space (s, t) in 0..1 maps onto its corners and its uv rect.
struct Quad {
    glm::vec2 origin, axisS, axisT;  // ImGui pixels (y down)
    Rect uv;
    ImU32 color;
    ImTextureID texture;
    ImVec2 pos(float s, float t) const {
        const glm::vec2 p = origin + axisS * s + axisT * t;
        return {p.x, p.y};
    }
    ImVec2 tex(float s, float t) const { return {uv.x + uv.width * s, uv.y + uv.height * t}; }
};

void drawParamRect(ImDrawList& list, const Quad& q, float s0, float t0, float s1, float t1, const Rect* uvPart = nullptr) {
    if (s1 <= s0 || t1 <= t0) return;
    auto uvAt = [&](float s, float t) {
        if (!uvPart) return q.tex(s, t);
        return ImVec2(uvPart->x + uvPart->width * s, uvPart->y + uvPart->height * t);
    };
    const float us0 = uvPart ? 0.0f : s0, ut0 = uvPart ? 0.0f : t0, us1 = uvPart ? 1.0f : s1, ut1 = uvPart ? 1.0f : t1;
    list.AddImageQuad(q.texture, q.pos(s0, t0), q.pos(s0, t1), q.pos(s1, t1), q.pos(s1, t0), uvAt(us0, ut0),
                      uvAt(us0, ut1), uvAt(us1, ut1), uvAt(us1, ut0), q.color);
}

// Where the ray from c along d leaves the unit square.
glm::vec2 leaveSquare(glm::vec2 c, glm::vec2 d) {
    float t = FLT_MAX;
    for (int a = 0; a < 2; ++a) {
        if (std::abs(d[a]) < 1e-7f) continue;
        const float edge = d[a] > 0 ? 1.0f : 0.0f;
        const float ta = (edge - c[a]) / d[a];
        if (ta >= 0) t = std::min(t, ta);
    }
    if (t == FLT_MAX) t = 0;
    return glm::clamp(c + d * t, glm::vec2(0.0f), glm::vec2(1.0f));
}

void drawRadial(ImDrawList& list, const Quad& q, glm::vec2 centre, float startDeg, float sweepDeg, bool clockwise) {
    if (sweepDeg <= 0) return;
    // Angles of the fan: both ends and every square corner in between (edges are straight between them).
    float angles[8];
    int n = 0;
    const float from = clockwise ? startDeg - sweepDeg : startDeg;
    const float to = clockwise ? startDeg : startDeg + sweepDeg;
    angles[n++] = from;
    const glm::vec2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const glm::vec2& k : corners) {
        const glm::vec2 d = k - centre;
        if (glm::dot(d, d) < 1e-10f) continue;
        float a = glm::degrees(std::atan2(d.y, d.x));
        while (a <= from) a += 360.0f;
        while (a > from + 360.0f) a -= 360.0f;
        if (a < to) angles[n++] = a;
    }
    angles[n++] = to;
    // At most four corners lie between the ends: an insertion sort (std::sort's inlined one
    // makes GCC warn about bounds it never reaches).
    for (int i = 2; i < n - 1; ++i)
        for (int j = i; j > 1 && angles[j - 1] > angles[j]; --j) std::swap(angles[j - 1], angles[j]);
    list.PushTextureID(q.texture);
    for (int i = 0; i + 1 < n; ++i) {
        const float a0 = glm::radians(angles[i]), a1 = glm::radians(angles[i + 1]);
        if (a1 - a0 < 1e-6f) continue;
        const glm::vec2 p0 = leaveSquare(centre, {std::cos(a0), std::sin(a0)});
        const glm::vec2 p1 = leaveSquare(centre, {std::cos(a1), std::sin(a1)});
        list.PrimReserve(3, 3);
        const auto base = static_cast<ImDrawIdx>(list._VtxCurrentIdx);
        list.PrimWriteIdx(base);
        list.PrimWriteIdx(static_cast<ImDrawIdx>(base + 1));
        list.PrimWriteIdx(static_cast<ImDrawIdx>(base + 2));
        list.PrimWriteVtx(q.pos(centre.x, centre.y), q.tex(centre.x, centre.y), q.color);
        list.PrimWriteVtx(q.pos(p0.x, p0.y), q.tex(p0.x, p0.y), q.color);
        list.PrimWriteVtx(q.pos(p1.x, p1.y), q.tex(p1.x, p1.y), q.color);
    }
    list.PopTextureID();
}

void drawImage(ImDrawList& list, const DrawItem& item, const UI::Image& image, const Quad& q, float pxPerUnit) {
    const auto& sprite = image.sprite();
    float s0 = 0, t0 = 0, s1 = 1, t1 = 1;
    const float w = glm::length(q.axisS), h = glm::length(q.axisT);
    if (image.preserveAspect && sprite && sprite->rect().height > 0 && w > 0 && h > 0 &&
        (image.type == UI::ImageType::Simple || image.type == UI::ImageType::Filled)) {
        const float spriteAspect = sprite->rect().width / sprite->rect().height, rectAspect = w / h;
        if (rectAspect > spriteAspect) {
            const float f = spriteAspect / rectAspect;
            s0 = 0.5f - f * 0.5f;
            s1 = 0.5f + f * 0.5f;
        } else {
            const float f = rectAspect / spriteAspect;
            t0 = 0.5f - f * 0.5f;
            t1 = 0.5f + f * 0.5f;
        }
    }
    Quad fitted = q;
    fitted.origin = q.origin + q.axisS * s0 + q.axisT * t0;
    fitted.axisS = q.axisS * (s1 - s0);
    fitted.axisT = q.axisT * (t1 - t0);
    switch (image.type) {
        case UI::ImageType::Sliced: {
            if (!sprite || w <= 0 || h <= 0) break;
            const glm::vec4 b = sprite->border;  // left, bottom, right, top in sprite pixels
            float l = b.x * pxPerUnit / w, r = b.z * pxPerUnit / w, bo = b.y * pxPerUnit / h, to = b.w * pxPerUnit / h;
            if (l + r > 1) {
                const float k = 1 / (l + r);
                l *= k, r *= k;
            }
            if (bo + to > 1) {
                const float k = 1 / (bo + to);
                bo *= k, to *= k;
            }
            const Rect& uv = q.uv;
            const float tw = sprite->texture() ? static_cast<float>(sprite->texture()->width()) : 1.0f;
            const float th = sprite->texture() ? static_cast<float>(sprite->texture()->height()) : 1.0f;
            const float ul = b.x / tw, ur = b.z / tw, ub = b.y / th, ut = b.w / th;
            const float ps[4] = {0, l, 1 - r, 1}, pt[4] = {0, bo, 1 - to, 1};
            const float us[4] = {uv.x, uv.x + ul, uv.xMax() - ur, uv.xMax()};
            const float ts[4] = {uv.y, uv.y + ub, uv.yMax() - ut, uv.yMax()};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    const Rect part(us[i], ts[j], us[i + 1] - us[i], ts[j + 1] - ts[j]);
                    drawParamRect(list, q, ps[i], pt[j], ps[i + 1], pt[j + 1], &part);
                }
            return;
        }
        case UI::ImageType::Filled: {
            const float f = image.fillAmount();
            const int o = image.fillOrigin;
            const bool cw = image.fillClockwise;
            switch (image.fillMethod) {
                case UI::FillMethod::Horizontal:
                    if (o == 1) drawParamRect(list, fitted, 1 - f, 0, 1, 1);
                    else drawParamRect(list, fitted, 0, 0, f, 1);
                    return;
                case UI::FillMethod::Vertical:
                    if (o == 1) drawParamRect(list, fitted, 0, 1 - f, 1, 1);
                    else drawParamRect(list, fitted, 0, 0, 1, f);
                    return;
                case UI::FillMethod::Radial90: {
                    // Origins: bottom-left, top-left, top-right, bottom-right; the sweep covers the inside.
                    static const glm::vec2 centres[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
                    static const float lows[4] = {0, -90, 180, 90};
                    const int k = ((o % 4) + 4) % 4;
                    drawRadial(list, fitted, centres[k], cw ? lows[k] + 90 : lows[k], 90 * f, cw);
                    return;
                }
                case UI::FillMethod::Radial180: {
                    // Origins: bottom, left, top, right.
                    static const glm::vec2 centres[4] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};
                    static const float lows[4] = {0, -90, 180, 90};
                    const int k = ((o % 4) + 4) % 4;
                    drawRadial(list, fitted, centres[k], cw ? lows[k] + 180 : lows[k], 180 * f, cw);
                    return;
                }
                case UI::FillMethod::Radial360: {
                    // Origins: bottom, right, top, left.
                    static const float starts[4] = {-90, 0, 90, 180};
                    drawRadial(list, fitted, {0.5f, 0.5f}, starts[((o % 4) + 4) % 4], 360 * f, cw);
                    return;
                }
            }
            return;
        }
        case UI::ImageType::Simple:
        case UI::ImageType::Tiled: break;
    }
    (void)item;
    drawParamRect(list, fitted, 0, 0, 1, 1);
}

int caretIndexInDisplay(const UI::InputField& field) {
    const int caret = std::clamp(field.caretPosition(), 0, static_cast<int>(field.text().size()));
    using CT = UI::InputField::ContentType;
    if (field.contentType != CT::Password && field.contentType != CT::Pin) return caret;
    int glyphs = 0;
    for (int i = 0; i < caret; ++i)
        if ((static_cast<unsigned char>(field.text()[static_cast<std::size_t>(i)]) & 0xC0) != 0x80) ++glyphs;
    return glyphs;
}

float bestFitSize(ImFont* font, const UI::Text& text, const std::string& s, float boxW, float boxH, float pxPerUnit,
                  std::vector<Line>& lines) {
    const bool wrap = text.horizontalOverflow == UI::HorizontalWrapMode::Wrap;
    for (int size = text.resizeTextMaxSize; size > text.resizeTextMinSize; --size) {
        const float px = static_cast<float>(size) * pxPerUnit;
        layoutLines(font, px, s, wrap ? boxW : 0.0f, lines);
        float widest = 0;
        for (const Line& l : lines) widest = std::max(widest, l.width);
        const float height = static_cast<float>(lines.size()) * px * kLineHeight * text.lineSpacing;
        if (height <= boxH + 0.5f && widest <= boxW + 0.5f) return px;
    }
    return static_cast<float>(text.resizeTextMinSize) * pxPerUnit;
}

void drawText(ImDrawList& list, ImFont* font, const DrawItem& item, const UI::Text& text, float pxPerUnit, int height) {
    Scratch& sc = scratch();
    if (text.supportRichText) stripRichText(text.text(), sc.text);
    else sc.text.assign(text.text());
    const Rect& r = item.screenRect;
    const float boxW = r.width, boxH = r.height;
    const bool wrap = text.horizontalOverflow == UI::HorizontalWrapMode::Wrap;
    float size = static_cast<float>(text.fontSize) * pxPerUnit;
    if (text.resizeTextForBestFit) size = bestFitSize(font, text, sc.text, boxW, boxH, pxPerUnit, sc.lines);
    layoutLines(font, size, sc.text, wrap ? boxW : 0.0f, sc.lines);
    const float advance = size * kLineHeight * text.lineSpacing;
    std::size_t count = sc.lines.size();
    if (text.verticalOverflow == UI::VerticalWrapMode::Truncate && advance > 0) {
        const auto fits = static_cast<std::size_t>(std::max(0.0f, std::floor((boxH + 0.5f) / advance)));
        count = std::min(count, fits);
    }
    const float blockH = static_cast<float>(count) * advance;
    const int a = static_cast<int>(text.alignment);
    const int column = a % 3, row = a / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
    const float top = static_cast<float>(height) - r.yMax();  // ImGui y of the box's top
    float y = row == 0 ? top : row == 1 ? top + (boxH - blockH) * 0.5f : top + boxH - blockH;
    const ImU32 col = toU32(item.color);
    const bool bold = text.fontStyle == UI::FontStyle::Bold || text.fontStyle == UI::FontStyle::BoldAndItalic;

    const UI::InputField* field = UI::InputField::focusedField();
    const bool caretHere = field && field->textComponent.get() == &text;
    const int caret = caretHere ? caretIndexInDisplay(*field) : -1;
    bool caretDrawn = false;
    const char* base = sc.text.c_str();
    for (std::size_t i = 0; i < count; ++i) {
        const Line& l = sc.lines[i];
        const float x = column == 0 ? r.x : column == 1 ? r.x + (boxW - l.width) * 0.5f : r.xMax() - l.width;
        const ImVec2 at(x, y + (advance - size) * 0.5f);
        list.AddText(font, size, at, col, base + l.begin, base + l.end);
        if (bold) list.AddText(font, size, ImVec2(at.x + std::max(1.0f, size / 24.0f), at.y), col, base + l.begin, base + l.end);
        const bool last = i + 1 == count;
        if (caret >= 0 && !caretDrawn && (static_cast<std::size_t>(caret) <= l.end || last)) {
            const std::size_t upTo = std::clamp(static_cast<std::size_t>(caret), l.begin, l.end);
            const float cx = at.x + font->CalcTextSizeA(size, FLT_MAX, 0.0f, base + l.begin, base + upTo).x;
            list.AddLine(ImVec2(cx, at.y), ImVec2(cx, at.y + size), col, std::max(1.0f, size / 16.0f));
            caretDrawn = true;
        }
        y += advance;
    }
    if (caret >= 0 && !caretDrawn) {
        // An empty field: the caret at the aligned start of the first line.
        const float x = column == 0 ? r.x : column == 1 ? r.x + boxW * 0.5f : r.xMax();
        const float cy = (row == 0 ? top : row == 1 ? top + (boxH - advance) * 0.5f : top + boxH - advance) +
                         (advance - size) * 0.5f;
        list.AddLine(ImVec2(x, cy), ImVec2(x, cy + size), col, std::max(1.0f, size / 16.0f));
    }
}

struct Context {
    ImDrawList* list;
    ImFont* font;
    GpuResources* resources;
    int width, height;
};

void drawItem(const Context& c, const DrawItem& item) {
    auto flip = [&](const glm::vec3& p) { return glm::vec2(p.x, static_cast<float>(c.height) - p.y); };
    const glm::vec2 bl = flip(item.corners[0]), tl = flip(item.corners[1]), br = flip(item.corners[3]);
    const auto& rt = item.graphic->rectTransform();
    const float unitW = rt.rect().width;
    const float pxPerUnit = unitW > 1e-6f ? glm::length(br - bl) / unitW
                                          : (item.canvas ? const_cast<UI::Canvas*>(item.canvas)->rootCanvas()->scaleFactor : 1.0f);
    if (item.clipped) {
        const Rect& k = item.clipRect;
        c.list->PushClipRect(ImVec2(k.x, static_cast<float>(c.height) - k.yMax()),
                             ImVec2(k.xMax(), static_cast<float>(c.height) - k.y), true);
    }
    Quad q{bl, br - bl, tl - bl, Rect(0, 0, 1, 1), toU32(item.color), nullptr};
    const ImTextureID fontTexture = ImGui::GetIO().Fonts->TexID;
    auto whiteQuad = [&] {
        // The font atlas's white pixel.
        const ImVec2 w = ImGui::GetFontTexUvWhitePixel();
        q.texture = fontTexture;
        q.uv = Rect(w.x, w.y, 0, 0);
    };
    if (item.image) {
        const auto& sprite = item.image->sprite();
        const unsigned tex = sprite ? c.resources->texture(sprite->texture()) : 0;
        if (tex) {
            q.texture = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(tex));
            q.uv = sprite->uvRect();
        } else {
            whiteQuad();
        }
        drawImage(*c.list, item, *item.image, q, pxPerUnit);
    } else if (item.rawImage) {
        const unsigned tex = c.resources->texture(item.rawImage->texture);
        if (tex) {
            q.texture = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(tex));
            q.uv = item.rawImage->uvRect;
        } else {
            whiteQuad();
        }
        drawParamRect(*c.list, q, 0, 0, 1, 1);
    } else if (item.text) {
        drawText(*c.list, c.font, item, *item.text, pxPerUnit, c.height);
    }
    if (item.clipped) c.list->PopClipRect();
}

}  // namespace

void draw(ImDrawList& list, ImFont* font, GpuResources& resources, int width, int height) {
    if (!font) return;
    const Context c{&list, font, &resources, width, height};
    const Context* ctx = &c;
    UI::visitDrawList([ctx](const DrawItem& item) { drawItem(*ctx, item); });
}

void installMeasurer(ImFont* font) {
    measureFont() = font;
    if (!font) {
        UI::Text::setMeasurer(nullptr);
        return;
    }
    UI::Text::setMeasurer([](const UI::Text& text, float wrapWidth) {
        ImFont* f = measureFont();
        Scratch& sc = scratch();
        if (text.supportRichText) stripRichText(text.text(), sc.text);
        else sc.text.assign(text.text());
        const float size = static_cast<float>(text.fontSize);
        layoutLines(f, size, sc.text, wrapWidth, sc.lines);
        float widest = 0;
        for (const Line& l : sc.lines) widest = std::max(widest, l.width);
        return glm::vec2(widest, static_cast<float>(sc.lines.size()) * size * kLineHeight * text.lineSpacing);
    });
}

#endif

}  // namespace Engine::Gfx::UiPainter

#include "platform/ui/Graphic.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Utf8.h"

namespace Engine::UI {

namespace {
Text::Measurer& measurer() {
    static Text::Measurer m;
    return m;
}

// Counts code points, not bytes.
std::size_t glyphs(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

glm::vec2 estimate(const Text& t, float wrapWidth) {
    const float em = static_cast<float>(t.fontSize);
    const float advance = em * 0.55f, lineHeight = em * 1.2f * t.lineSpacing;
    float widest = 0;
    int lines = 0;
    std::string_view rest = t.text();
    while (true) {
        const auto nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        float w = static_cast<float>(glyphs(line)) * advance;
        if (wrapWidth > 0 && w > wrapWidth) {
            lines += static_cast<int>(std::ceil(w / wrapWidth));
            w = wrapWidth;
        } else {
            ++lines;
        }
        widest = std::max(widest, w);
        if (nl == std::string_view::npos) break;
        rest = rest.substr(nl + 1);
    }
    if (t.text().empty()) lines = 1;
    return {widest, static_cast<float>(lines) * lineHeight};
}
}  // namespace

void Text::setMeasurer(Measurer m) { measurer() = std::move(m); }

void Text::setText(std::string t) {
    if (Utf8::isValid(t)) {
        text_ = std::move(t);
    } else {
        text_ = Utf8::sanitize(t);
    }
}

glm::vec2 Text::measure(float wrapWidth) const {
    if (measurer()) return measurer()(*this, wrapWidth);
    return estimate(*this, wrapWidth);
}

float Text::preferredWidth() const { return measure(0).x; }

float Text::preferredHeight() const {
    const float w = horizontalOverflow == HorizontalWrapMode::Wrap ? rectTransform().size().x : 0.0f;
    return measure(w).y;
}

}  // namespace Engine::UI

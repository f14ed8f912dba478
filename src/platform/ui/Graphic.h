#pragma once
// Drawable UI elements. The front-end draws them (see DrawList.h); the event system hit-tests the
// ones with raycastTarget set.
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/render/Color.h"
#include "platform/render/Sprite.h"
#include "platform/render/Texture2D.h"
#include "platform/ui/RectTransform.h"

namespace Engine::UI {

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

class Graphic : public Component {
public:
    Graphic() = default;
    Graphic(const Graphic&) = default;

    Color color = Color::white();
    bool raycastTarget = true;

    RectTransform& rectTransform() const { return rectTransformOf(sceneObject()); }
    // Preferred size for layout (0 when the element has no natural size).
    virtual float preferredWidth() const { return 0; }
    virtual float preferredHeight() const { return 0; }

    void awake() override { rectTransformOf(sceneObject()); }
};

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };
enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

class Text : public Graphic {
public:
    Text() { color = Color(0.196f, 0.196f, 0.196f, 1.0f); }
    Text(const Text&) = default;

    const std::string& text() const { return text_; }
    // Shown texts are valid UTF-8: ill-formed bytes become U+FFFD.
    void setText(std::string t);
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1.0f;
    bool supportRichText = true;
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;

    // Size of the text at its font size, wrapped to `wrapWidth` (<= 0: no wrapping).
    glm::vec2 measure(float wrapWidth) const;
    float preferredWidth() const override;
    float preferredHeight() const override;

    // The front-end may install real font metrics; the default estimates 0.55 em a character and
    // 1.2 em a line.
    using Measurer = std::function<glm::vec2(const Text&, float wrapWidth)>;
    static void setMeasurer(Measurer measurer);

private:
    std::string text_;
};

enum class ImageType { Simple, Sliced, Tiled, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

class Image : public Graphic {
public:
    Image() = default;
    Image(const Image&) = default;

    const std::shared_ptr<Sprite>& sprite() const { return sprite_; }
    void setSprite(std::shared_ptr<Sprite> s) { sprite_ = std::move(s); }
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool preserveAspect = false;
    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float v) { fillAmount_ = v < 0 ? 0 : (v > 1 ? 1 : v); }

    float preferredWidth() const override { return sprite_ ? sprite_->rect().width : 0; }
    float preferredHeight() const override { return sprite_ ? sprite_->rect().height : 0; }

private:
    std::shared_ptr<Sprite> sprite_;
    float fillAmount_ = 1.0f;
};

class RawImage : public Graphic {
public:
    RawImage() = default;
    RawImage(const RawImage&) = default;
    std::shared_ptr<Texture2D> texture;
    Rect uvRect{0, 0, 1, 1};
    float preferredWidth() const override { return texture ? static_cast<float>(texture->width()) : 0; }
    float preferredHeight() const override { return texture ? static_cast<float>(texture->height()) : 0; }
};

// Clips the element's descendants to its rect, for drawing and for pointer hits.
class RectMask2D : public Component {
public:
    RectMask2D() = default;
    RectMask2D(const RectMask2D&) = default;
};

// As RectMask2D; showMaskGraphic false hides the element's own graphic.
class Mask : public Component {
public:
    Mask() = default;
    Mask(const Mask&) = default;
    bool showMaskGraphic = true;
};

}  // namespace Engine::UI

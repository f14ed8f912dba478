#include "app/UiKit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "app/Art.h"
#include "platform/render/Texture2D.h"

#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Layout.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"

namespace Ardentix::App::Kit {

using namespace Engine;
using namespace Engine::UI;

SceneObject* node(const std::string& name, SceneObject* parent) { return createUIObject(name, parent); }

RectTransform& place(SceneObject* object, glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 pivot, glm::vec2 position,
                     glm::vec2 size) {
    RectTransform& r = rectTransformOf(*object);
    r.setAnchors(anchorMin, anchorMax);
    r.setPivot(pivot);
    r.setSizeDelta(size);
    r.setAnchoredPosition(position);
    return r;
}

RectTransform& stretch(SceneObject* object, float left, float bottom, float right, float top) {
    RectTransform& r = rectTransformOf(*object);
    r.setAnchors({0, 0}, {1, 1});
    r.setPivot({0.5f, 0.5f});
    r.setOffsetMin({left, bottom});
    r.setOffsetMax({-right, -top});
    return r;
}

RectTransform& topStrip(SceneObject* object, float height, float fromTop, float sideInset) {
    return place(object, {0, 1}, {1, 1}, {0.5f, 1}, {0, -fromTop}, {-2 * sideInset, height});
}

RectTransform& bottomStrip(SceneObject* object, float height, float fromBottom, float sideInset) {
    return place(object, {0, 0}, {1, 0}, {0.5f, 0}, {0, fromBottom}, {-2 * sideInset, height});
}

RectTransform& centred(SceneObject* object, glm::vec2 size, glm::vec2 offset) {
    return place(object, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, offset, size);
}

Image* image(SceneObject* object, const Color& color, bool raycastTarget) {
    Image* i = object->getComponent<Image>();
    if (!i) i = object->addComponent<Image>();
    i->color = color;
    i->raycastTarget = raycastTarget;
    return i;
}

Image* imageNode(const std::string& name, SceneObject* parent, const Color& color, bool raycastTarget) {
    SceneObject* o = node(name, parent);
    stretch(o);
    return image(o, color, raycastTarget);
}

Text* text(SceneObject* object, const std::string& content, int fontSize, TextAnchor alignment, const Color& color) {
    Text* t = object->addComponent<Text>();
    t->setText(content);
    t->fontSize = fontSize;
    t->alignment = alignment;
    t->color = color;
    t->raycastTarget = false;
    return t;
}

Text* textNode(const std::string& name, SceneObject* parent, const std::string& content, int fontSize, TextAnchor alignment,
               const Color& color) {
    SceneObject* o = node(name, parent);
    stretch(o);
    return text(o, content, fontSize, alignment, color);
}

Button* button(const std::string& name, SceneObject* parent, const std::string& label, const Color& face,
               const Color& labelColor, int fontSize) {
    SceneObject* o = node(name, parent);
    Image* background = image(o, face, true);
    Button* b = o->addComponent<Button>();
    b->targetGraphic = background;
    if (!label.empty()) {
        Text* t = textNode("Label", o, label, fontSize, TextAnchor::MiddleCenter, labelColor);
        t->fontStyle = FontStyle::Bold;
    }
    return b;
}

Button* iconButton(const std::string& name, SceneObject* parent, const std::string& label,
                   const std::shared_ptr<Engine::Sprite>& glyph, int fontSize) {
    Button* b = button(name, parent, label, kAccent, kOnAccent, fontSize);
    SceneObject* icon = node("Icon", &b->sceneObject());
    place(icon, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {14, 0}, {30, 30});
    roundImage(icon, glyph, kOnAccent, false);
    if (Text* t = labelOf(b)) stretch(&t->sceneObject(), 48, 0, 10, 0);
    return b;
}

Text* labelOf(Button* button) {
    if (!button) return nullptr;
    SceneObject* label = button->sceneObject().find("Label");
    return label ? label->getComponent<Text>() : nullptr;
}

InputField* inputField(const std::string& name, SceneObject* parent, const std::string& placeholder,
                       InputField::ContentType type, int fontSize) {
    SceneObject* o = node(name, parent);
    Image* background = image(o, kCard, true);
    InputField* field = o->addComponent<InputField>();
    field->targetGraphic = background;
    field->contentType = type;
    imageNode("Underline", o, kMuted);
    place(o->find("Underline"), {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 2});
    Text* hint = textNode("Placeholder", o, placeholder, fontSize, TextAnchor::MiddleLeft, kMuted);
    hint->fontStyle = FontStyle::Italic;
    stretch(&hint->sceneObject(), 14, 4, 14, 4);
    Text* shown = textNode("Text", o, "", fontSize, TextAnchor::MiddleLeft, kText);
    stretch(&shown->sceneObject(), 14, 4, 14, 4);
    field->textComponent = shown;
    field->placeholder = hint;
    return field;
}

Toggle* toggle(const std::string& name, SceneObject* parent, const std::string& label, bool isOn) {
    SceneObject* o = node(name, parent);
    image(o, kClear, true);  // the whole row takes the click
    Toggle* t = o->addComponent<Toggle>();
    SceneObject* box = node("Box", o);
    place(box, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {0, 0}, {40, 40});
    Image* boxImage = image(box, kCard, false);
    imageNode("Border", box, kMuted);
    stretch(box->find("Border"), 0, 0, 0, 0);
    Image* inner = imageNode("Inner", box, kCard);
    stretch(&inner->sceneObject(), 2, 2, 2, 2);
    Image* mark = imageNode("Checkmark", box, kAccent);
    stretch(&mark->sceneObject(), 8, 8, 8, 8);
    t->targetGraphic = boxImage;
    t->graphic = mark;
    Text* l = textNode("Label", o, label, 24, TextAnchor::MiddleLeft, kText);
    stretch(&l->sceneObject(), 56, 0, 0, 0);
    t->setIsOnWithoutNotify(isOn);
    return t;
}

Slider* slider(const std::string& name, SceneObject* parent) {
    SceneObject* o = node(name, parent);
    Slider* s = o->addComponent<Slider>();
    Image* track = imageNode("Background", o, Color(0.8f, 0.82f, 0.85f, 1.0f), true);
    place(&track->sceneObject(), {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 12});
    SceneObject* fillArea = node("Fill Area", o);
    place(fillArea, {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 12});
    Image* fill = imageNode("Fill", fillArea, kAccent);
    SceneObject* handleArea = node("Handle Slide Area", o);
    stretch(handleArea, 14, 0, 14, 0);
    SceneObject* handle = node("Handle", handleArea);
    place(handle, {0, 0}, {0, 1}, {0.5f, 0.5f}, {0, 0}, {40, 0});
    Image* knob = roundImage(handle, discSprite(), kAccent, true);
    s->fillRect = &rectTransformOf(fill->sceneObject());
    s->handleRect = &rectTransformOf(*handle);
    s->targetGraphic = knob;
    return s;
}

ScrollRect* scrollList(const std::string& name, SceneObject* parent, float spacing, float padding) {
    SceneObject* view = node(name, parent);
    image(view, kClear, true);  // drags anywhere in the view scroll it
    view->addComponent<RectMask2D>();
    ScrollRect* scroll = view->addComponent<ScrollRect>();
    scroll->horizontal = false;
    scroll->vertical = true;
    scroll->movementType = ScrollRect::MovementType::Elastic;
    SceneObject* content = node("Content", view);
    RectTransform& contentRect = place(content, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0});
    auto* list = content->addComponent<VerticalLayoutGroup>();
    list->spacing = spacing;
    list->padding = {padding, padding, padding, padding};
    list->childControlWidth = true;
    list->childForceExpandWidth = true;
    list->childControlHeight = false;
    list->childForceExpandHeight = false;
    auto* fitter = content->addComponent<ContentSizeFitter>();
    fitter->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    scroll->content = &contentRect;
    scroll->viewport = &rectTransformOf(*view);
    return scroll;
}

namespace {
// A white shape with an anti-aliased edge: coverage of each pixel by the ring between `inner`
// and `outer` (fractions of the radius), left open over the angles above `openFrom` (radians).
std::shared_ptr<Engine::Sprite> drawRound(const char* name, float inner, float openFrom) {
    constexpr int size = 128;
    auto texture = std::make_shared<Engine::Texture2D>(size, size, Engine::TextureFormat::RGBA32, true);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
    const float r = size / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = x + 0.5f - r, dy = y + 0.5f - r;
            const float d = std::sqrt(dx * dx + dy * dy) / r;
            float a = std::clamp((1.0f - d) * r, 0.0f, 1.0f);
            if (inner > 0) a = std::min(a, std::clamp((d - inner) * r, 0.0f, 1.0f));
            if (openFrom < 6.3f) {
                // The arc fades out towards its open end, as a spinner's tail does.
                float angle = std::atan2(dy, dx);
                if (angle < 0) angle += 6.2831853f;
                a *= angle > openFrom ? 0.0f : 0.25f + 0.75f * angle / openFrom;
            }
            std::uint8_t* px = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            px[0] = px[1] = px[2] = 255;
            px[3] = static_cast<std::uint8_t>(std::lround(a * 255.0f));
        }
    texture->setPixels32(rgba);
    texture->setName(name);
    texture->apply(true);
    return Engine::Sprite::create(texture);
}
}  // namespace

std::shared_ptr<Engine::Sprite> discSprite() {
    static const std::shared_ptr<Engine::Sprite> sprite = drawRound("disc", 0.0f, 7.0f);
    return sprite;
}

std::shared_ptr<Engine::Sprite> ringSprite() {
    static const std::shared_ptr<Engine::Sprite> sprite = drawRound("ring", 0.68f, 7.0f);
    return sprite;
}

std::shared_ptr<Engine::Sprite> spinnerSprite() {
    static const std::shared_ptr<Engine::Sprite> sprite = drawRound("spinner", 0.68f, 4.712389f);
    return sprite;
}

std::shared_ptr<Engine::Sprite> pictureSprite(const Art::Picture& picture, const std::string& name) {
    auto texture = std::make_shared<Engine::Texture2D>(picture.width, picture.height, Engine::TextureFormat::RGBA32, true);
    std::vector<std::uint8_t> rows(picture.rgba.size());
    const std::size_t stride = static_cast<std::size_t>(picture.width) * 4;
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(&picture.rgba[static_cast<std::size_t>(y) * stride], stride,
                    &rows[static_cast<std::size_t>(picture.height - 1 - y) * stride]);
    texture->setPixels32(rows);
    texture->setName(name);
    texture->apply(true);
    return Engine::Sprite::create(texture);
}

std::shared_ptr<Engine::Sprite> mailSprite() {
    static const auto sprite = pictureSprite(Art::mailIcon(), "icon_mail");
    return sprite;
}
std::shared_ptr<Engine::Sprite> phoneSprite() {
    static const auto sprite = pictureSprite(Art::phoneIcon(), "icon_phone");
    return sprite;
}
std::shared_ptr<Engine::Sprite> webSprite() {
    static const auto sprite = pictureSprite(Art::webIcon(), "icon_web");
    return sprite;
}
std::shared_ptr<Engine::Sprite> placeSprite() {
    static const auto sprite = pictureSprite(Art::placeIcon(), "icon_place");
    return sprite;
}
std::shared_ptr<Engine::Sprite> chevronSprite() {
    static const auto sprite = pictureSprite(Art::chevronIcon(), "icon_chevron");
    return sprite;
}
std::shared_ptr<Engine::Sprite> documentSprite(const Art::Rgba& band) {
    static std::map<std::uint32_t, std::shared_ptr<Engine::Sprite>> sprites;
    const std::uint32_t key = (std::uint32_t{band.r} << 24) | (std::uint32_t{band.g} << 16) | (std::uint32_t{band.b} << 8) | band.a;
    auto& sprite = sprites[key];
    if (!sprite) sprite = pictureSprite(Art::documentIcon(band), "icon_document");
    return sprite;
}

Engine::UI::Image* roundImage(Engine::SceneObject* object, const std::shared_ptr<Engine::Sprite>& sprite,
                              const Engine::Color& color, bool raycastTarget) {
    Engine::UI::Image* i = image(object, color, raycastTarget);
    i->setSprite(sprite);
    i->preserveAspect = true;
    return i;
}

}  // namespace Ardentix::App::Kit

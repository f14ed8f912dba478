#pragma once
// Small builders for the main scene's UI: placed rectangles, texts, buttons, text inputs, toggles,
// sliders and scroll lists, in the app's look (light panels, dark text, accents in the company
// colour). Every builder names its object as given and returns the component it made.
#include <memory>
#include <string>

#include <glm/vec2.hpp>

#include "platform/render/Color.h"
#include "platform/render/Sprite.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"

namespace Engine {
class SceneObject;
namespace UI {
class RectTransform;
class ScrollRect;
class VerticalLayoutGroup;
}  // namespace UI
}  // namespace Engine

namespace Ardentix::App::Art {
struct Picture;
struct Rgba;
}  // namespace Ardentix::App::Art

namespace Ardentix::App::Kit {

// The palette. The accent is what the company colour replaces once it is known.
inline const Engine::Color kAccent{0.18f, 0.24f, 0.31f, 1.0f};
inline const Engine::Color kPanel{0.96f, 0.96f, 0.97f, 1.0f};
inline const Engine::Color kCard{1.0f, 1.0f, 1.0f, 1.0f};
inline const Engine::Color kText{0.13f, 0.14f, 0.16f, 1.0f};
inline const Engine::Color kMuted{0.45f, 0.47f, 0.50f, 1.0f};
inline const Engine::Color kOnAccent{1.0f, 1.0f, 1.0f, 1.0f};
inline const Engine::Color kDim{0.0f, 0.0f, 0.0f, 0.55f};
inline const Engine::Color kClear{1.0f, 1.0f, 1.0f, 0.0f};
inline const Engine::Color kDanger{0.78f, 0.16f, 0.16f, 1.0f};

Engine::SceneObject* node(const std::string& name, Engine::SceneObject* parent);

// Anchors, pivot, anchored position and size in one call.
Engine::UI::RectTransform& place(Engine::SceneObject* object, glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 pivot,
                                 glm::vec2 position, glm::vec2 size);
// Stretched over the parent with insets from the left, bottom, right and top edges.
Engine::UI::RectTransform& stretch(Engine::SceneObject* object, float left = 0, float bottom = 0, float right = 0,
                                   float top = 0);
// A strip along the top edge of the parent, `height` high, inset from the top by `fromTop`.
Engine::UI::RectTransform& topStrip(Engine::SceneObject* object, float height, float fromTop = 0, float sideInset = 0);
// A strip along the bottom edge.
Engine::UI::RectTransform& bottomStrip(Engine::SceneObject* object, float height, float fromBottom = 0, float sideInset = 0);
// Centred on the parent's centre, moved by `offset`.
Engine::UI::RectTransform& centred(Engine::SceneObject* object, glm::vec2 size, glm::vec2 offset = {0, 0});

Engine::UI::Image* image(Engine::SceneObject* object, const Engine::Color& color, bool raycastTarget = true);
// A full-size child with an image.
Engine::UI::Image* imageNode(const std::string& name, Engine::SceneObject* parent, const Engine::Color& color,
                             bool raycastTarget = false);

// A text filling its object; texts never catch the pointer.
Engine::UI::Text* text(Engine::SceneObject* object, const std::string& content, int fontSize = 24,
                       Engine::UI::TextAnchor alignment = Engine::UI::TextAnchor::MiddleLeft,
                       const Engine::Color& color = kText);
Engine::UI::Text* textNode(const std::string& name, Engine::SceneObject* parent, const std::string& content,
                           int fontSize = 24, Engine::UI::TextAnchor alignment = Engine::UI::TextAnchor::MiddleLeft,
                           const Engine::Color& color = kText);

// A button with a coloured face and a centred "Label" child.
Engine::UI::Button* button(const std::string& name, Engine::SceneObject* parent, const std::string& label,
                           const Engine::Color& face = kAccent, const Engine::Color& labelColor = kOnAccent,
                           int fontSize = 24);
// A button in the accent colour with a white "Icon" at its left and its "Label" beside it.
Engine::UI::Button* iconButton(const std::string& name, Engine::SceneObject* parent, const std::string& label,
                               const std::shared_ptr<Engine::Sprite>& glyph, int fontSize = 20);
// The label text of a button made by button().
Engine::UI::Text* labelOf(Engine::UI::Button* button);

// A single-line text input on a white field with "Placeholder" and "Text" children.
Engine::UI::InputField* inputField(const std::string& name, Engine::SceneObject* parent, const std::string& placeholder,
                                   Engine::UI::InputField::ContentType type = Engine::UI::InputField::ContentType::Standard,
                                   int fontSize = 24);

// A row with a check box ("Box/Checkmark") and a "Label".
Engine::UI::Toggle* toggle(const std::string& name, Engine::SceneObject* parent, const std::string& label, bool isOn);

// A horizontal slider with "Background", "Fill Area/Fill" and "Handle Slide Area/Handle".
Engine::UI::Slider* slider(const std::string& name, Engine::SceneObject* parent);

// A vertical scroll view over a "Content" list (a vertical layout that grows with its children).
// Returns the scroll rect; its content is the list holder.
Engine::UI::ScrollRect* scrollList(const std::string& name, Engine::SceneObject* parent, float spacing = 12,
                                   float padding = 12);

// Round shapes drawn once at start into white textures (tinted by the image colour): a filled
// disc, and a ring open over a quarter turn (a spinner that reads as one when it turns).
std::shared_ptr<Engine::Sprite> discSprite();
std::shared_ptr<Engine::Sprite> spinnerSprite();
// The closed ring.
std::shared_ptr<Engine::Sprite> ringSprite();
// A sprite of a picture drawn by Art (rows turned to the texture's bottom-first order).
std::shared_ptr<Engine::Sprite> pictureSprite(const Art::Picture& picture, const std::string& name);
// The UI's icons, drawn once: white on clear (tinted by their image) except the document pages.
std::shared_ptr<Engine::Sprite> mailSprite();
std::shared_ptr<Engine::Sprite> phoneSprite();
std::shared_ptr<Engine::Sprite> webSprite();
std::shared_ptr<Engine::Sprite> placeSprite();
std::shared_ptr<Engine::Sprite> chevronSprite();
// A document page with a band of the given colour (one sprite per colour).
std::shared_ptr<Engine::Sprite> documentSprite(const Art::Rgba& band);
// An image showing the sprite, tinted.
Engine::UI::Image* roundImage(Engine::SceneObject* object, const std::shared_ptr<Engine::Sprite>& sprite,
                              const Engine::Color& color, bool raycastTarget);

}  // namespace Ardentix::App::Kit

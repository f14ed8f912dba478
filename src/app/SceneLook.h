#pragma once
// Pieces of the main scene's look shared by its parts, over the builders of UiKit.h.
#include <string>

#include "app/UiKit.h"

namespace Engine {
class SceneObject;
namespace UI {
class RectTransform;
class ScrollRect;
class UITransition;
}  // namespace UI
}  // namespace Engine

namespace Ardentix::App::Parts {

struct Built;

// A bold title along the top of a panel's body.
Engine::UI::Text* heading(const std::string& name, Engine::SceneObject* parent, const std::string& content, float fromTop,
                          int size = 34);
// A 600 × 76 button of a vertical list.
Engine::UI::Button* listButton(const std::string& name, Engine::SceneObject* parent, const std::string& label,
                               const Engine::Color& face = Kit::kAccent, const Engine::Color& labelColor = Kit::kOnAccent);
// A root canvas covering the screen, drawn above the canvases of lower `order`.
Engine::SceneObject* rootCanvas(const std::string& name, int order);
// A centred column that fits both orientations: 640 wide at most (insets on narrow screens).
Engine::SceneObject* column(const std::string& name, Engine::SceneObject* parent, float top, float bottom);
// Fades the object in and out through a CanvasGroup.
Engine::UI::UITransition* fadeTransition(Engine::SceneObject* object, float duration);

// A scrolling list with pull to refresh: a spinner at the top of the content while refreshing, and
// a radial indicator on the panel that fills as the list is pulled down.
struct PullList {
    Engine::UI::ScrollRect* list;
    Engine::UI::RectTransform* holder;
    Engine::SceneObject* spinner;
    Engine::UI::Image* pullImage;
};
PullList pullToRefreshList(Built& b, Engine::SceneObject* panel, const std::string& name, float spacing, float padding);

}  // namespace Ardentix::App::Parts

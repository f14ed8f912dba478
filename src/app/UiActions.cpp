#include "app/UiActions.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"

namespace Ardentix::App::UiActions {

using namespace Engine;
using namespace Engine::UI;

namespace {
// The first active object, depth first, whose path ends with the given segments.
SceneObject* findBySuffix(SceneObject& o, std::string_view suffix) {
    if (!o.isAlive() || !o.activeInHierarchy()) return nullptr;
    const std::string path = o.path();
    if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0 &&
        path[path.size() - suffix.size() - 1] == '/')
        return &o;
    for (std::size_t i = 0; i < o.childCount(); ++i)
        if (SceneObject* found = findBySuffix(*o.child(i), suffix)) return found;
    return nullptr;
}
}  // namespace

SceneObject* find(std::string_view nameOrPath) {
    if (SceneObject* o = Engine::find(nameOrPath)) return o;
    if (nameOrPath.find('/') == std::string_view::npos) return nullptr;
    World* world = World::current();
    if (!world) return nullptr;
    for (Scene* scene : world->scenes())
        for (SceneObject* root : scene->rootObjects())
            if (SceneObject* found = findBySuffix(*root, nameOrPath)) return found;
    return nullptr;
}

namespace {
// 'name', built by appending (GCC 12 gives a false -Wrestrict on "literal" + std::string).
std::string quotedName(std::string_view name) {
    std::string out = "'";
    out.append(name);
    out += '\'';
    return out;
}
}  // namespace

std::string click(std::string_view nameOrPath) {
    SceneObject* o = find(nameOrPath);
    if (!o) return std::string("no active object ") + quotedName(nameOrPath);
    if (Button* button = o->getComponent<Button>()) {
        if (!button->press()) return quotedName(nameOrPath) + " is not interactable";
        return {};
    }
    if (Toggle* toggle = o->getComponent<Toggle>()) {
        if (!toggle->isInteractable()) return quotedName(nameOrPath) + " is not interactable";
        toggle->setIsOn(!toggle->isOn());
        return {};
    }
    return quotedName(nameOrPath) + " has no button or toggle";
}

std::string type(std::string_view nameOrPath, std::string_view text) {
    SceneObject* o = find(nameOrPath);
    if (!o) return std::string("no active object ") + quotedName(nameOrPath);
    InputField* field = o->getComponent<InputField>();
    if (!field) return quotedName(nameOrPath) + " has no text input";
    if (!field->isInteractable()) return quotedName(nameOrPath) + " is not interactable";
    field->focus();
    field->setText({});
    field->insertText(text);
    field->deactivate();
    return {};
}

std::optional<glm::vec2> screenCentre(std::string_view nameOrPath) {
    SceneObject* o = find(nameOrPath);
    RectTransform* rect = o ? o->getComponent<RectTransform>() : nullptr;
    if (!rect) return std::nullopt;
    const Rect r = rect->screenRect();
    return glm::vec2(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
}

SceneObject* topAt(glm::vec2 screen) { return raycastTop(screen); }

namespace {
void collectTexts(const SceneObject& o, std::vector<std::string>& out) {
    if (!o.isAlive() || !o.activeInHierarchy()) return;
    if (const Text* t = o.getComponent<Text>(); t && t->enabled() && !t->text().empty() &&
                                                CanvasGroup::effectiveAlpha(o) > 0.0f)
        out.push_back(t->text());
    for (std::size_t i = 0; i < o.childCount(); ++i) collectTexts(*o.child(i), out);
}
}  // namespace

std::vector<std::string> visibleTexts() {
    std::vector<std::string> out;
    for (Canvas* canvas : Canvas::screenCanvases()) collectTexts(canvas->sceneObject(), out);
    return out;
}

}  // namespace Ardentix::App::UiActions

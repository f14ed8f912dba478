#include "UiScript.h"

#include <vector>

#include <fmt/format.h>

#include "AppDriver.h"
#include "ScriptDriver.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/DrawList.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"

namespace Ardentix::App {

using namespace Engine;
using namespace Engine::UI;

namespace {

std::vector<std::string_view> splitPath(std::string_view path, bool& fromRoot) {
    fromRoot = !path.empty() && path.front() == '/';
    if (fromRoot) path.remove_prefix(1);
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const auto slash = path.find('/');
        parts.push_back(path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return parts;
}

bool matches(const SceneObject& object, const std::vector<std::string_view>& parts, bool fromRoot) {
    const SceneObject* o = &object;
    for (std::size_t i = parts.size(); i-- > 0;) {
        if (!o || o->name() != parts[i]) return false;
        o = o->parent();
    }
    return !fromRoot || o == nullptr;
}

// Every match below `o` in hierarchy order; stops at the first active one unless `all`.
void search(SceneObject* o, const std::vector<std::string_view>& parts, bool fromRoot, bool all, ObjectLookup& found,
            std::vector<SceneObject*>& active) {
    if (!o->isAlive()) return;
    if (matches(*o, parts, fromRoot)) {
        if (o->activeInHierarchy()) {
            active.push_back(o);
            if (!found.object) found.object = o;
            if (!all) return;
        } else if (!found.inactive) {
            found.inactive = o;
        }
    }
    for (std::size_t i = 0; i < o->childCount() && (all || !found.object); ++i)
        search(o->child(i), parts, fromRoot, all, found, active);
}

ObjectLookup lookUp(std::string_view nameOrPath, bool all, std::vector<SceneObject*>& active) {
    ObjectLookup found;
    bool fromRoot = false;
    const auto parts = splitPath(nameOrPath, fromRoot);
    World* world = World::current();
    if (parts.empty() || !world) return found;
    for (Scene* scene : world->scenes())
        for (SceneObject* root : scene->rootObjects()) {
            search(root, parts, fromRoot, all, found, active);
            if (found.object && !all) return found;
        }
    return found;
}

std::string describePoint(glm::vec2 p) {
    return fmt::format("({}, {})", static_cast<int>(p.x), static_cast<int>(p.y));
}

// The object that exists and is active, or the reason it cannot be used.
SceneObject* activeObject(std::string_view name, std::string& error) {
    const ObjectLookup found = lookUpObject(name);
    if (found.object) return found.object;
    error = found.inactive ? fmt::format("'{}' is inactive ({})", name, found.inactive->path())
                           : fmt::format("no object '{}'", name);
    return nullptr;
}

// Centre of the object's rect on the screen, or the reason there is none.
bool screenCentre(SceneObject& object, glm::vec2& centre, std::string& error) {
    RectTransform* rect = object.getComponent<RectTransform>();
    if (!rect || !rect->canvas()) {
        error = fmt::format("'{}' is not a UI element", object.path());
        return false;
    }
    const Rect r = rect->screenRect();
    centre = {r.x + r.width * 0.5f, r.y + r.height * 0.5f};
    if (r.width <= 0 || r.height <= 0 || centre.x < 0 || centre.y < 0 || centre.x >= Input::screenWidth() ||
        centre.y >= Input::screenHeight()) {
        error = fmt::format("'{}' is off screen (centre {})", object.path(), describePoint(centre));
        return false;
    }
    return true;
}

int freeFinger() {
    for (int finger = 0;; ++finger)
        if (!Input::isFingerDown(finger)) return finger;
}

}  // namespace

ObjectLookup lookUpObject(std::string_view nameOrPath) {
    std::vector<SceneObject*> active;
    return lookUp(nameOrPath, false, active);
}

std::vector<SceneObject*> lookUpObjects(std::string_view nameOrPath) {
    std::vector<SceneObject*> active;
    lookUp(nameOrPath, true, active);
    return active;
}

bool textOf(SceneObject& object, std::string& out) {
    if (InputField* field = object.getComponent<InputField>()) {
        out = field->displayText();
        return true;
    }
    if (Text* text = object.getComponent<Text>()) {
        out = text->text();
        return true;
    }
    if (Text* text = object.getComponentInChildren<Text>()) {
        out = text->text();
        return true;
    }
    return false;
}

namespace {

// Why a pointer at the centre of `object` would not click it, or empty; `centre` and `handler`
// are set when it would.
std::string clickTarget(SceneObject& object, glm::vec2& centre, SceneObject*& handler) {
    // Rects as this frame's layout will place them (an element shown since the last UI phase).
    updateLayout();
    handler = eventHandler<IPointerClickHandler>(&object);
    if (!handler) return fmt::format("'{}' is not clickable", object.path());
    if (Selectable* s = handler->getComponent<Selectable>(); s && !s->isInteractable())
        return fmt::format("'{}' is not interactable", handler->path());
    std::string error;
    if (!screenCentre(object, centre, error)) return error;
    SceneObject* top = raycastTop(centre);
    if (eventHandler<IPointerClickHandler>(top) != handler)
        return fmt::format("'{}' is covered at {} by {}", object.path(), describePoint(centre),
                           top ? fmt::format("'{}'", top->path()) : std::string("nothing that takes pointer events"));
    return {};
}

std::string pressAndRelease(AppDriver& driver, glm::vec2 centre, SceneObject& handler) {
    const int finger = freeFinger();
    driver.touchDown(finger, centre);
    driver.stepFrame();
    const EventSystem* events = EventSystem::current();
    const PointerEventData* pointer = events ? events->pointer(finger) : nullptr;
    const bool pressed = pointer && pointer->pointerPress.get() == &handler;
    driver.touchUp(finger, centre);
    driver.stepFrame();
    if (!pressed) return fmt::format("the press at {} did not reach '{}'", describePoint(centre), handler.path());
    return {};
}

}  // namespace

std::string clickObject(AppDriver& driver, std::string_view name) {
    if (!EventSystem::current()) return "no event system";
    const std::vector<SceneObject*> candidates = lookUpObjects(name);
    if (candidates.empty()) {
        std::string error;
        activeObject(name, error);
        return error;
    }
    // Of several active matches (a list's tiles), the first that a pointer can reach.
    glm::vec2 centre{0.0f};
    SceneObject* handler = nullptr;
    std::string firstError;
    bool found = false;
    for (SceneObject* candidate : candidates) {
        std::string error = clickTarget(*candidate, centre, handler);
        if (error.empty()) {
            found = true;
            break;
        }
        if (firstError.empty()) firstError = std::move(error);
    }
    if (!found) return firstError;

    return pressAndRelease(driver, centre, *handler);
}

std::string clickObject(AppDriver& driver, SceneObject& object) {
    if (!EventSystem::current()) return "no event system";
    if (!object.isAlive() || !object.activeInHierarchy()) return fmt::format("'{}' is inactive", object.path());
    glm::vec2 centre{0.0f};
    SceneObject* handler = nullptr;
    if (std::string error = clickTarget(object, centre, handler); !error.empty()) return error;
    return pressAndRelease(driver, centre, *handler);
}

std::string typeInto(AppDriver& driver, std::string_view name, std::string_view text) {
    std::string error;
    SceneObject* object = activeObject(name, error);
    if (!object) return error;
    InputField* field = object->getComponent<InputField>();
    if (!field) return fmt::format("'{}' is not an input field", object->path());
    if (!field->isInteractable()) return fmt::format("'{}' is not interactable", object->path());
    field->focus();
    field->setCaretPosition(static_cast<int>(field->text().size()));
    field->insertText(text);
    driver.stepFrame();
    return {};
}

void registerUiScript(ScriptDriver& scripts) {
    scripts.registerCommand(
        "click", [](AppDriver& d, const ScriptCommand& c) { return clickObject(d, c.args[0]); }, 1, 1);
    scripts.registerCommand(
        "type", [](AppDriver& d, const ScriptCommand& c) { return typeInto(d, c.args[0], c.args[1]); }, 2, 2);

    auto state = [](const std::vector<std::string>& a) {
        const ObjectLookup found = lookUpObject(a[0]);
        return found.object     ? fmt::format("'{}' is active", found.object->path())
               : found.inactive ? fmt::format("'{}' is inactive", found.inactive->path())
                                : fmt::format("no object '{}'", a[0]);
    };
    scripts.registerCondition(
        "active", [](const std::vector<std::string>& a) { return lookUpObject(a[0]).object != nullptr; }, 1, 1, state);
    scripts.registerCondition(
        "inactive", [](const std::vector<std::string>& a) { return lookUpObject(a[0]).object == nullptr; }, 1, 1, state);

    scripts.registerCondition(
        "text",
        [](const std::vector<std::string>& a) {
            SceneObject* o = lookUpObject(a[0]).object;
            std::string shown;
            if (!o || !textOf(*o, shown)) return false;
            return a[1] == "equals" ? shown == a[2] : shown.find(a[2]) != std::string::npos;
        },
        3, 3,
        [](const std::vector<std::string>& a) {
            SceneObject* o = lookUpObject(a[0]).object;
            std::string shown;
            if (!o) return fmt::format("no active object '{}'", a[0]);
            if (!textOf(*o, shown)) return fmt::format("'{}' shows no text", o->path());
            return fmt::format("'{}' shows \"{}\"", o->path(), shown);
        },
        [](const std::vector<std::string>& a) -> std::string {
            return a[1] == "equals" || a[1] == "contains" ? std::string()
                                                          : fmt::format("text needs 'equals' or 'contains', got '{}'", a[1]);
        });
}

}  // namespace Ardentix::App

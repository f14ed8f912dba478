#include "app/SceneParts.h"

#include "app/SceneLook.h"
#include "app/UiKit.h"
#include "ui/Decorations.h"
#include "library/LibraryManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Layout.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Selectable.h"

namespace Ardentix::App::Parts {

using namespace Engine;
using namespace Engine::UI;
using namespace Kit;

namespace {

constexpr float kLibraryWidth = 360.0f;
constexpr float kLibraryHeader = 64.0f;
constexpr float kEntryHeight = 64.0f;

// A list entry of fixed height (the list's layout gives it the width).
RectTransform& entry(SceneObject* object) { return place(object, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, kEntryHeight}); }

// The entry of one library: its name on a card; a click opens its item panel.
SceneObject* libraryNameTemplate(SceneObject* templates) {
    Button* b = button("LibraryNameTemplate", templates, "", kCard, kText, 24);
    entry(&b->sceneObject());
    Text* label = textNode("Label", &b->sceneObject(), "", 24, TextAnchor::MiddleLeft, kText);
    stretch(&label->sceneObject(), 20, 0, 48, 0);
    SceneObject* chevron = node("Chevron", &b->sceneObject());
    place(chevron, {1, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {-34, 0}, {28, 28});
    chevron->transform().setLocalEulerAngles({0, 0, 90});  // pointing right
    roundImage(chevron, chevronSprite(), kMuted, false);
    b->sceneObject().addComponent<LibraryElement>();
    return &b->sceneObject();
}

// The item panel of one library: a scroll view "Viewport" over the item entries.
SceneObject* libraryTemplate(SceneObject* templates) {
    SceneObject* panel = node("LibraryTemplate", templates);
    stretch(panel);
    ScrollRect* list = scrollList("Viewport", panel, 8, 12);
    stretch(&list->sceneObject());
    return panel;
}

// The entry of one item: its name, a status dot (red: not loaded, green: loaded) and a busy
// indicator shown while its bundle loads. A click loads the item's bundle.
SceneObject* libraryItemTemplate(SceneObject* templates) {
    SceneObject* e = node("LibraryItemTemplate", templates);
    entry(e);
    e->addComponent<Button>()->targetGraphic = image(e, kCard, true);
    Text* name = textNode("Text", e, "", 24, TextAnchor::MiddleLeft, kText);
    stretch(&name->sceneObject(), 20, 0, 92, 0);
    SceneObject* status = node("Status", e);
    place(status, {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-20, 0}, {22, 22});
    roundImage(status, discSprite(), Color(1, 0, 0, 1), false);
    // A small spinner while the item's bundle downloads.
    SceneObject* busy = node("Throbber", e);
    place(busy, {1, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {-68, 0}, {32, 32});
    roundImage(busy, spinnerSprite(), kAccent, false);
    busy->addComponent<ThrobberRotate>()->speed = 6.0f;
    busy->setActive(false);
    e->addComponent<LibraryItemElement>();
    return e;
}

}  // namespace

void buildLibraryPanel(Built& b, SceneObject* parent) {
    LibraryManager* manager = LibraryManager::instance();
    SceneObject* panel = node("LibraryPanel", parent);
    place(panel, {1, 0}, {1, 1}, {1, 0.5f}, {0, 0}, {kLibraryWidth, 0});
    image(panel, kPanel, true);

    // The header: the back icon (shown inside a library) and "Bibliotheek" or the library's name.
    SceneObject* header = node("LibraryHeader", panel);
    topStrip(header, kLibraryHeader);
    image(header, kAccent, false);
    b.tinted.emplace_back(header->getComponent<Image>());
    Text* title = textNode("LibraryHeaderText", header, "Bibliotheek", 26, TextAnchor::MiddleLeft, kOnAccent);
    stretch(&title->sceneObject(), 64, 0, 16, 0);
    Button* back = button("Icon", header, "", kClear, kOnAccent, 30);
    place(&back->sceneObject(), {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {8, 0}, {48, 48});
    SceneObject* backArrow = node("Arrow", &back->sceneObject());
    centred(backArrow, {30, 30});
    backArrow->transform().setLocalEulerAngles({0, 0, -90});  // pointing left
    roundImage(backArrow, chevronSprite(), kOnAccent, false);
    back->sceneObject().setActive(false);
    back->onClick.add([] {
        if (LibraryManager* m = LibraryManager::instance()) m->showLibraryList();
    });

    SceneObject* body = node("LibraryBody", panel);
    stretch(body, 0, 0, 0, kLibraryHeader);
    ScrollRect* names = scrollList("LibraryList", body, 8, 12);
    stretch(&names->sceneObject());
    SceneObject* items = node("LibraryItems", body);
    stretch(items);

    SceneObject* templates = b.scene.templates.get();
    if (!manager || !templates) return;
    manager->libraryListHolder = &names->sceneObject();
    manager->libraryContentHolder = &names->content->sceneObject();
    manager->libraryItemContentHolder = items;
    manager->libraryNameTemplate = libraryNameTemplate(templates);
    manager->libraryTemplate = libraryTemplate(templates);
    manager->libraryItemTemplate = libraryItemTemplate(templates);
    // Until the layout configurator takes them over, the header of this panel serves.
    Ref<Text> headerText(title);
    Ref<SceneObject> icon(&back->sceneObject());
    manager->configurator.libraryHeaderText = [headerText] { return headerText.get(); };
    manager->configurator.toggleBackButton = [icon](std::optional<bool> active) {
        if (SceneObject* i = icon.get()) i->setActive(active ? *active : !i->activeSelf());
    };
}

}  // namespace Ardentix::App::Parts

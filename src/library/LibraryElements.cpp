// The entries of the library panel's lists: a library (opens its items) and a library item
// (downloads its bundle into the registry, once for every entry of the same item).
#include <string>

#include "bundles/Bundle.h"
#include "library/Library.h"
#include "library/LibraryItem.h"
#include "library/LibraryManager.h"
#include "library/LibraryParts.h"
#include "lumeo/LumeoAuthentication.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"

namespace Ardentix {

using LibraryParts::liveChild;
using LibraryParts::templateOf;

// --- LibraryElement ---

void LibraryElement::setLibrary(std::shared_ptr<Library> value) {
    library = std::move(value);
    // A null library leaves the old text and click handler in place; the handler then passes null
    // to clickedLibrary, which returns.
    if (!library) return;
    if (auto* text = sceneObject().getComponentInChildren<Engine::UI::Text>(true)) text->setText(library->name);
    if (auto* button = sceneObject().getComponentInChildren<Engine::UI::Button>(true)) {
        // Cleared first, so setting a second library does not leave two handlers on the button.
        button->onClick.removeAll();
        button->onClick.add(this, [this] { clickedLibrary(library); });
    }
}

void LibraryElement::clickedLibrary(const std::shared_ptr<Library>& value) {
    LibraryManager* manager = LibraryManager::instance();
    if (!manager || !value) return;
    manager->selectedLibrary = value;
    if (manager->configurator.toggleBackButton) manager->configurator.toggleBackButton(std::nullopt);
    // Item panels are found by object name: the library with id 12 needs a live child named
    // "library_12" in the content holder.
    Engine::SceneObject* panel = liveChild(manager->libraryItemContentHolder.get(), "library_" + value->id);
    if (!panel) {
        Engine::Log::warning("library_" + value->id + " could not be found!");
        return;
    }
    if (manager->configurator.libraryHeaderText)
        if (Engine::UI::Text* header = manager->configurator.libraryHeaderText()) header->setText(value->name);
    // Hidden only after the panel was found, so a missing panel leaves the library list on screen.
    if (manager->libraryListHolder) manager->libraryListHolder->setActive(false);
    panel->setActive(true);
}

// --- LibraryItemElement ---

void LibraryItemElement::setLibraryItem(std::shared_ptr<LibraryItem> item) {
    libraryItem = std::move(item);
    if (!libraryItem) return;
    if (Engine::SceneObject* t = liveChild(&sceneObject(), "Text"))
        if (auto* text = t->getComponent<Engine::UI::Text>()) text->setText(libraryItem->name);
    if (auto* button = sceneObject().getComponent<Engine::UI::Button>()) {
        // Entries can be given another item; without this, one click would call requestDownload
        // once for each earlier call.
        button->onClick.removeAll();
        button->onClick.add(this, [this] { requestDownload(); });
    }
}

// Colours the status green when the registry holds the item's bundle and red in other cases. Green
// also locks the button, but red does not unlock it; that is left to finishDownload.
void LibraryItemElement::setLibraryItemStatus() {
    Engine::SceneObject* status = liveChild(&sceneObject(), "Status");
    if (!status) {
        Engine::Log::warning("The item entry " + sceneObject().name() + " has no \"Status\" child");
        return;
    }
    auto* image = status->getComponent<Engine::UI::Image>();
    LibraryManager* manager = LibraryManager::instance();
    if (image && libraryItem && manager && manager->bundleExists(LibraryManager::registryKey(*libraryItem))) {
        image->color = Engine::Color(0.0f, 1.0f, 0.0f, 1.0f);
        if (auto* button = sceneObject().getComponent<Engine::UI::Button>()) button->interactable = false;
    } else if (image) {
        image->color = Engine::Color(1.0f, 0.0f, 0.0f, 1.0f);
    }
}

void LibraryItemElement::toggleChild(std::string_view childName, std::optional<bool> active) {
    Engine::SceneObject* child = liveChild(&sceneObject(), childName);
    if (!child) {
        Engine::Log::error("Cant find status transform to toggle!");
        return;
    }
    // Without a value the child's own active flag is flipped, whatever the state of its parents.
    child->setActive(active ? *active : !child->activeSelf());
}

// Looked up by this entry's object name on first use and then kept, so the name must be final
// before the first call. The entries are held as references that can become null, which is why the
// loops test each one. Without a manager the list holds just this entry.
const std::vector<Engine::Ref<LibraryItemElement>>& LibraryItemElement::equalEntries() {
    if (!equalLibraryItems) {
        equalLibraryItems.emplace();
        if (LibraryManager* manager = LibraryManager::instance())
            for (LibraryItemElement* e : manager->findEqualLibraryItems(sceneObject().name())) equalLibraryItems->emplace_back(e);
        else
            equalLibraryItems->emplace_back(this);
    }
    return *equalLibraryItems;
}

// Works on all equal entries, so an item listed twice shows its throbber in both places and cannot
// be clicked in either.
void LibraryItemElement::prepareDownload() {
    for (const auto& ref : equalEntries()) {
        LibraryItemElement* e = ref.get();
        if (!e) continue;
        e->toggleChild("Status", false);
        e->toggleChild("Throbber", true);
        if (auto* button = e->sceneObject().getComponent<Engine::UI::Button>()) button->interactable = false;
    }
}

void LibraryItemElement::finishDownload(const BundleState* state) {
    // A null state counts as a failure. Only a failure gives the buttons back; after a success
    // they stay locked, because the item is then in the registry.
    const bool failed = !state || !state->success() || !state->loaded();
    for (const auto& ref : equalEntries()) {
        LibraryItemElement* e = ref.get();
        if (!e) continue;
        e->requested_ = false;
        e->toggleChild("Status", true);
        e->toggleChild("Throbber", false);
        if (failed)
            if (auto* button = e->sceneObject().getComponent<Engine::UI::Button>()) button->interactable = true;
    }
}

// Runs when the queued bundle has finished. A success puts the template into the registry and
// links the equal entries to it; other outcomes unload the bundle and end in
// finishDownload(nullptr), so the entries can be clicked again.
void LibraryItemElement::onAssetbundleLoaded(const BundleState* state) {
    if (!state) return;
    LibraryManager* manager = LibraryManager::instance();
    if (state->success() && manager && libraryItem) {
        Engine::SceneObject* clone = templateOf(*state);
        const auto id = Lumeo::parseInt32(libraryItem->id);
        // Both are needed: the registry takes an object and a numeric id, so an id text that is no
        // int32 ends in the failure path.
        if (clone && id) {
            const std::string name =
                state->bundle() ? state->bundle()->information().name : LibraryManager::registryKey(*libraryItem);
            // The name may have been registered while this bundle was loading; the first template
            // is kept and the new clone destroyed.
            if (!manager->bundleExists(name)) {
                LibraryParts::setTemplateItem(clone, libraryItem);
                manager->addLibraryItem(name, *id, clone);
            } else {
                Engine::destroy(clone);
            }
            manager->referenceLibraryItem(equalEntries());
            finishDownload(state);
            // Comes after the clone, the name and finishDownload, which all read the state.
            if (state->bundle()) state->bundle()->unLoad();
            // Leaves out a clone that was destroyed above as a duplicate.
            if (clone->isAlive()) manager->setObjectData(clone);
            return;
        }
        // Reached when the id did not parse; the clone has no owner yet and would stay in the
        // scene.
        if (clone) Engine::destroy(clone);
    }
    if (state->bundle()) state->bundle()->unLoad();
    finishDownload(nullptr);
    Engine::Log::error("Error loading library item Asset Bundle: " +
                       (state->success() ? std::string("the bundle holds no scene object") : state->message()));
}

void LibraryItemElement::requestDownload() {
    LibraryManager* manager = LibraryManager::instance();
    if (!manager || !libraryItem || requested_) return;
    // Already registered, so only the colour and the button are brought up to date and nothing is
    // queued.
    if (manager->bundleExists(LibraryManager::registryKey(*libraryItem))) {
        setLibraryItemStatus();
        return;
    }
    // Marked on every equal entry, so a click on a twin returns at the first test while the
    // download runs; finishDownload clears the marks.
    for (const auto& ref : equalEntries())
        if (LibraryItemElement* e = ref.get()) e->requested_ = true;
    prepareDownload();
    BundleInformation info = manager->itemBundleInformation(*libraryItem);
    // The queue can call back after this entry is destroyed; the reference is then null and the
    // result is ignored.
    Engine::Ref<LibraryItemElement> self(this);
    info.onAssetbundleLoaded.add([self](const BundleState& state) {
        if (self) self->onAssetbundleLoaded(&state);
    });
    manager->libraryItemQueue.queueBundle(std::move(info));
}

}  // namespace Ardentix

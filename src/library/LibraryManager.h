#pragma once
// The library catalogue of the layout configurator: downloads the libraries of the selected
// project, renders them (library-name entries and one item panel per library), and keeps the
// loaded-item registry: for every item bundle that has been loaded, the hidden template object and
// the copies placed from it.
//
// Registry keys. An item's bundle is registered under one key, registryKey(item) (the item id as
// decimal text), whoever loads it (an item entry, the layout configurator); the status colour,
// drag-and-drop and duplication look it up by that key. Placed copies are named key + "_" + n, n
// counting up from 1 per entry and never reused; the key of a copy is the text before its last "_".
//
// Item bundles go through LibraryItemQueueManager, one at a time, first in first out. A request
// carries its item id (BundleInformation::parameters[kItemIdParameter]), so a completion is
// registered under the id of its own request.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bundles/Bundle.h"
#include "platform/engine/Scene.h"
#include "foundation/SingletonComponent.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

namespace Engine {
class SceneObject;
namespace UI {
class Text;
}
}  // namespace Engine

namespace Ardentix {

class Library;
class LibraryItem;
class LibraryItemElement;

// One registry entry: a loaded item bundle and the copies made from it.
class loadedLibraryItem {
public:
    std::string bundleName;
    std::int32_t bundleId = 0;
    // Hidden clone of the bundle scene's first root object: the template of all copies.
    Engine::Ref<Engine::SceneObject> originalObject;
    // Copies made so far; only grows.
    std::int32_t initCount = 0;
    std::vector<Engine::Ref<Engine::SceneObject>> placedCopies;

    // Clones the template under `parent` keeping its world placement, named bundleName + "_" + n
    // (n = initCount after the increment), active. Null when the template is gone.
    Engine::SceneObject* addCopy(Engine::SceneObject* parent);
    // Destroys the named copy and forgets it (logged when there is none).
    void removeCopy(const std::string& objectName);
    // Index of the first live copy with that name, or -1.
    int findCopyIndex(const std::string& name) const;
    Engine::SceneObject* findCopy(const std::string& name) const;
};

// Loads item bundles strictly one after another.
class LibraryItemQueueManager {
public:
    std::deque<BundleInformation> bundleQueue;
    bool isDownloading = false;
    // The completion handlers of the request being loaded.
    Engine::Event<const BundleState&> originatedCallback;
    // Whether the queue may go on with the next request (the layout configurator's
    // allowedToLoadBundle); unset: always.
    std::function<bool()> allowedToLoadBundle;

    // Appends the request; starts it when the queue is idle.
    void queueBundle(BundleInformation info);
    // Starts the oldest request.
    void startQueueDownload();
    // Completion of the request being loaded: its own handlers, then the next request while
    // loading is allowed, else idle. Requests left behind start with the next queueBundle.
    void onBundleLoaded(const BundleState& state);
    // Forgets every request; the completion of one still loading only unloads its bundle.
    void clear();

private:
    std::uint64_t generation_ = 0;
    // The url and version of the request being loaded: a bundle made for an earlier request keeps
    // that request's completion handler, which then stands for the request being loaded.
    std::string currentUrl_, currentVersion_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class LibraryManager : public Util::SingletonComponent<LibraryManager> {
public:
    // BundleInformation::parameters key of an item request's item id.
    static constexpr const char* kItemIdParameter = "library_item_id";

    // What the catalogue reads from the layout configurator; set by the configurator.
    struct ConfiguratorAccess {
        // The header text of the library panel ("Bibliotheek" or the open library's name); may be null.
        std::function<Engine::UI::Text*()> libraryHeaderText;
        // Shows, hides (with a value) or toggles (without) the back icon of the library panel.
        std::function<void(std::optional<bool>)> toggleBackButton;
        // Lets the item queue go on to the next request; unset: true.
        std::function<bool()> allowedToLoadBundle;
    };
    ConfiguratorAccess configurator;

    // --- catalogue ---
    // None until a download delivered a "data" member; replaced by every download.
    std::optional<std::vector<std::shared_ptr<Library>>> libraryList;
    Engine::Ref<Engine::SceneObject> libraryListHolder;
    Engine::Ref<Engine::SceneObject> libraryContentHolder;
    Engine::Ref<Engine::SceneObject> libraryNameTemplate;
    Engine::Ref<Engine::SceneObject> libraryItemContentHolder;
    Engine::Ref<Engine::SceneObject> libraryTemplate;
    Engine::Ref<Engine::SceneObject> libraryItemTemplate;
    std::shared_ptr<Library> selectedLibrary;

    // --- loaded-item registry ---
    LibraryItemQueueManager libraryItemQueue;
    std::vector<std::shared_ptr<loadedLibraryItem>> initializedLibraryItems;
    // Ids of items whose bundle the layout configurator requested and that are not registered yet.
    std::vector<std::int32_t> itemIdsToLoad;

    LibraryManager();

    // Sets libraryList to none and starts the list download of the selected project; `callback`
    // runs once when the download ends, whatever its outcome. An answer for a project that is no
    // longer selected, or overtaken by a later download, does not replace the list.
    void getLibraryList(std::function<void()> callback);
    // A non-empty list with at least one library with a non-empty item list.
    bool hasValidLibrary() const;
    // The first item, libraries in list order and items in itemList order, whose id is libraryItemId.
    std::shared_ptr<LibraryItem> getLibraryItem(std::int32_t libraryItemId) const;
    // Rebuilds every library-name entry and item panel, then shows the list of libraries.
    void renderLibrariesList();
    void showLibraryList();
    // Every item entry in existence, active or not, whose object name equals `name`.
    std::vector<LibraryItemElement*> findEqualLibraryItems(std::string_view name) const;
    void referenceLibraryItem(const std::vector<Engine::Ref<LibraryItemElement>>& entries);

    // --- registry ---
    static std::string registryKey(const LibraryItem& item);
    // Appends an entry with that name, id and template; returns the template.
    Engine::SceneObject* addLibraryItem(const std::string& bundleName, std::int32_t bundleId, Engine::SceneObject* object);
    // A new copy from the first entry with that name / id, or null (logged).
    Engine::SceneObject* addLibraryItem(const std::string& bundleName, Engine::SceneObject* parent);
    Engine::SceneObject* addLibraryItem(std::int32_t bundleId, Engine::SceneObject* parent);
    bool bundleExists(const std::string& bundleName) const;
    bool bundleExists(std::int32_t bundleId) const;
    // Text before the last "_"; none (logged) without one.
    static std::optional<std::string> getBundleName(std::string_view objectName);
    std::shared_ptr<loadedLibraryItem> getBundle(const std::string& bundleName) const;
    std::shared_ptr<loadedLibraryItem> getBundle(const Engine::SceneObject* object) const;
    // The placed copy with exactly that name.
    Engine::SceneObject* getLibraryItem(const std::string& objectName) const;
    // Another copy of the object's entry under the object's parent.
    Engine::SceneObject* duplicateLibraryItem(Engine::SceneObject* object);
    void removeLibraryItem(const std::string& objectName);
    // Empties the registry: templates and placed copies are destroyed, pending ids and queued
    // requests are forgotten.
    void clearRegistry();

    // The bundle request of an item: item download URL, "Authorization" only, no caching, named
    // registryKey(item), carrying the item id.
    BundleInformation itemBundleInformation(const LibraryItem& item) const;
    // The layout configurator's request for an item's bundle: skipped (false) when it is
    // registered or already pending; otherwise its id is added to itemIdsToLoad and the request
    // queued with onAssetbundleLoaded as completion.
    bool queueLibraryItem(const LibraryItem& item);
    // Completion of the layout configurator's item requests: registers the bundle under its name
    // and the id of its own request, then unloads the bundle.
    void onAssetbundleLoaded(const BundleState* state);
    // Prepares a newly registered template (bounds-centred horizontally, box colliders).
    void setObjectData(Engine::SceneObject* object);
    // Called with each template once it is prepared (the app adds what higher modules need, such
    // as the bounding box of the object controls).
    std::function<void(Engine::SceneObject*)> templatePrepared;
    Engine::Routine coSetObjectData(Engine::Ref<Engine::SceneObject> object);

    // Everything of the session: list, selection, registry, queue, rendered entries (sign-out).
    // Closing a project (Manager::ResetAllLists) clears the registry only.
    void clearAll();

    void onAwake() override;
    void onDestroy() override;

private:
    Engine::Routine downloadLibraryList(std::function<void()> callback, std::uint64_t request);
    std::uint64_t listRequest_ = 0;
    std::uint64_t resetListener_ = 0;
};

// The component of a library-name entry.
class LibraryElement : public Engine::Component {
public:
    LibraryElement() = default;
    LibraryElement(const LibraryElement&) = default;

    std::shared_ptr<Library> library;

    // Stores the library, shows its name and opens its item panel on click.
    void setLibrary(std::shared_ptr<Library> library);
    void clickedLibrary(const std::shared_ptr<Library>& library);
};

// The component of an item entry: children "Text" (the item name), "Status" (green when the
// item's bundle is registered, red otherwise) and "Throbber" (busy). Clicking an entry whose
// bundle is not registered loads it through the item queue.
class LibraryItemElement : public Engine::Component {
public:
    LibraryItemElement() = default;
    LibraryItemElement(const LibraryItemElement&) = default;

    std::shared_ptr<LibraryItem> libraryItem;
    // The item entries with this entry's object name, found once and kept.
    std::optional<std::vector<Engine::Ref<LibraryItemElement>>> equalLibraryItems;

    void setLibraryItem(std::shared_ptr<LibraryItem> item);
    void setLibraryItemStatus();
    void prepareDownload();
    void finishDownload(const BundleState* state);
    void onAssetbundleLoaded(const BundleState* state);
    void toggleChild(std::string_view childName, std::optional<bool> active = std::nullopt);
    // The entry's click: queues the item's bundle unless it is registered or being loaded.
    void requestDownload();

    const std::vector<Engine::Ref<LibraryItemElement>>& equalEntries();

private:
    bool requested_ = false;
};

}  // namespace Ardentix

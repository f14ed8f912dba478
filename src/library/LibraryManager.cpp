/*
 * Keeps the selected project's library list, shows it as panels, and holds a registry of hidden
 * item templates from which visible copies are made. The list path runs from getLibraryList
 * through a routine that fills libraryList, which renderLibrariesList then reads. The bundle path
 * runs from queueLibraryItem through the download queue to onAssetbundleLoaded, which clones a
 * template, registers it and unloads the bundle. Copies are named after their registry entry plus
 * a running number, and lookups by object name depend on that form. Request counters let answers
 * that arrive after a reset be told apart from current ones.
 */
#include "library/LibraryManager.h"

#include <algorithm>
#include <exception>

#include "config/Config.h"
#include "config/WWWExtension.h"
#include "library/Library.h"
#include "library/LibraryData.h"
#include "library/LibraryItem.h"
#include "library/LibraryParts.h"
#include "library/TempInstance.h"
#include "lumeo/Interfaces.h"
#include "lumeo/LumeoAuthentication.h"
#include "lumeo/Manager.h"
#include "lumeo/ModelChangesManager.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/json/JsonFull.h"
#include "platform/physics/Collider.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "session/PortalRequest.h"
#include "session/Project.h"
#include "session/SaaS.h"
#include "session/User.h"

namespace Ardentix {

namespace {

// Marks registry templates and their copies as set up: the model start-up gives their renderers
// the cached materials but requests nothing for them (they live outside any model scene).
class RegistryItemMarker : public Engine::Component, public Lumeo::Interfaces::ILibraryItemInstance {
public:
    RegistryItemMarker() = default;
    RegistryItemMarker(const RegistryItemMarker&) = default;
    bool isLoaded() const override { return true; }
    void setLoaded(bool) override {}
};

// Walks from the last child to the first, so the indices still to visit stay valid even if
// destroying a child shortens the list.
void destroyChildren(Engine::SceneObject* holder) {
    if (!holder) return;
    for (std::size_t i = holder->childCount(); i-- > 0;) Engine::destroy(holder->child(i));
}

// Converts one element of the list answer into a Library. The item list is created even when the
// record has no items, so a library that was read has an empty list rather than none. Unreadable
// data surfaces as a LibraryDataError, which the caller extends with the element's position.
std::shared_ptr<Library> buildLibrary(const Engine::Json::Value& element, const std::shared_ptr<Project>& project) {
    const Data::LibraryData::Libraries record = Data::LibraryData::readLibraries(element);
    auto library = std::make_shared<Library>();
    library->id = std::to_string(record.id);
    library->name = record.name;
    library->description = record.description;
    library->project = project;
    library->itemList.emplace();
    const std::int32_t projectId = project ? project->id : 0;
    Lumeo::ModelChangesManager* changes = Lumeo::ModelChangesManager::Instance();
    if (record.items) {
        // The first listed version is the one the item uses; without versions it is "1.0.0". The
        // full version list goes to the ModelChangesManager, if there is one, under the item's
        // numeric id.
        for (const auto& item : *record.items) {
            const std::string version =
                item.versions && !item.versions->empty() ? item.versions->front().version : std::string("1.0.0");
            if (changes) changes->libraryVersions.push_back({item.id, item.versions.value_or(std::vector<Data::LibraryData::Version>{})});
            auto li = std::make_shared<LibraryItem>(std::to_string(item.id), library->id, item.name, item.friendly_name,
                                                    item.external_id, item.short_description, item.description, item.key,
                                                    projectId, version);
            // Both lists share the same record, so a change made through one is seen through the
            // other.
            library->itemList->push_back(li);
            library->libraryItems.push_back(li);
        }
    }
    return library;
}

// Reads back the id that itemBundleInformation put into the request parameters. That is how a
// completion knows which item it belongs to; no bundle, no parameter or a text that is not a
// number gives none.
std::optional<std::int32_t> itemIdOf(const BundleState& state) {
    const Bundle* bundle = state.bundle();
    if (!bundle) return std::nullopt;
    const auto& p = bundle->information().parameters;
    auto it = p.find(LibraryManager::kItemIdParameter);
    if (it == p.end()) return std::nullopt;
    return Lumeo::parseInt32(it->second);
}

// The bundle's scene is found by its loaded path; roots that are already destroyed but still
// listed are passed over.
Engine::SceneObject* firstRoot(const BundleState& state) {
    Engine::Scene* scene = Engine::World::current() ? Engine::World::current()->findScene(state.loadedScenePath()) : nullptr;
    if (!scene) return nullptr;
    for (Engine::SceneObject* root : scene->rootObjects())
        if (root->isAlive()) return root;
    return nullptr;
}

}  // namespace

namespace LibraryParts {

// A live child by name (destroyed children may still be listed until the end of the frame).
Engine::SceneObject* liveChild(const Engine::SceneObject* parent, std::string_view name) {
    if (!parent) return nullptr;
    for (std::size_t i = 0; i < parent->childCount(); ++i) {
        Engine::SceneObject* c = parent->child(i);
        if (c->isAlive() && c->name() == name) return c;
    }
    return nullptr;
}

// The hidden registry template of a loaded bundle: a clone of the scene's first root, kept in the
// app's scene when the bundle is unloaded.
Engine::SceneObject* templateOf(const BundleState& state) {
    Engine::SceneObject* root = firstRoot(state);
    if (!root) return nullptr;
    // The root is switched off before cloning, so the clone starts hidden as well. It stays that
    // way as the template; addCopy activates the copies only.
    root->setActive(false);
    Engine::World* world = Engine::World::current();
    Engine::SceneObject* clone = world->instantiate(*root);
    // A clone left in the bundle's scene would go away with it on unload, so it is moved to the
    // active scene first.
    if (clone && clone->scene() != world->activeScene()) world->moveObjectToScene(clone, world->activeScene());
    if (clone && !clone->getComponent<RegistryItemMarker>()) clone->addComponent<RegistryItemMarker>();
    // The item's materials are resolved for each copy with the bundle's model identity, which is
    // read now: the bundle is unloaded once the template is registered.
    if (clone && root->scene()) {
        Lumeo::LumeoAuthentication::TryReadFromLocalMeta(root->scene());
        // Copies are cloned from the template together with this component, so each one carries
        // the origin scene name that addCopy checks before loading materials.
        auto* materials = clone->getComponent<TempInstance>();
        if (!materials) materials = clone->addComponent<TempInstance>();
        materials->originSceneName = root->scene()->name();
    }
    return clone;
}

// Gives the template's TempInstance its catalogue record, so copies made later start with it. An
// item that is no longer in the library list is null here, and the component is then left as
// templateOf made it.
void setTemplateItem(Engine::SceneObject* templateObject, const std::shared_ptr<LibraryItem>& item) {
    if (!templateObject || !item) return;
    if (auto* materials = templateObject->getComponent<TempInstance>()) materials->setupInstance(item, item, {}, false);
}

}  // namespace LibraryParts

using LibraryParts::liveChild;
using LibraryParts::templateOf;

// --- loadedLibraryItem ---

Engine::SceneObject* loadedLibraryItem::addCopy(Engine::SceneObject* parent) {
    // The template is held by a Ref and can be gone while the entry still exists, for example when
    // its scene was unloaded; no copy is made then.
    Engine::SceneObject* original = originalObject.get();
    if (!original) {
        Engine::Log::error("The template of " + bundleName + " no longer exists");
        return nullptr;
    }
    Engine::SceneObject* copy = Engine::instantiate(*original, parent, true);
    if (!copy) return nullptr;
    // The counter only goes up, so a name is not reused within this entry. With bundle name "12",
    // copies are "12_1" and "12_2"; after "12_2" is removed the next one is still "12_3".
    ++initCount;
    copy->setName(bundleName + "_" + std::to_string(initCount));
    copy->setActive(true);
    placedCopies.emplace_back(copy);
    // Materials are resolved only for copies that know their origin scene. The call comes after
    // the renaming and activation, so it works on the finished object.
    if (auto* materials = copy->getComponent<TempInstance>(); materials && !materials->originSceneName.empty())
        materials->LoadMaterial({}, false, nullptr);
    return copy;
}

// Copies destroyed elsewhere leave a null reference in the list and are skipped; -1 means no live
// copy has this name.
int loadedLibraryItem::findCopyIndex(const std::string& name) const {
    for (std::size_t i = 0; i < placedCopies.size(); ++i) {
        const Engine::SceneObject* c = placedCopies[i].get();
        if (c && c->name() == name) return static_cast<int>(i);
    }
    return -1;
}

Engine::SceneObject* loadedLibraryItem::findCopy(const std::string& name) const {
    const int i = findCopyIndex(name);
    return i < 0 ? nullptr : placedCopies[static_cast<std::size_t>(i)].get();
}

void loadedLibraryItem::removeCopy(const std::string& objectName) {
    const int i = findCopyIndex(objectName);
    if (i < 0) {
        Engine::Log::info("Copy " + objectName + " cannot be found in " + bundleName);
        return;
    }
    // The object is destroyed before its list slot is erased, because the slot is the reference it
    // is reached through.
    Engine::destroy(placedCopies[static_cast<std::size_t>(i)].get());
    placedCopies.erase(placedCopies.begin() + i);
}

// --- LibraryItemQueueManager ---

void LibraryItemQueueManager::queueBundle(BundleInformation info) {
    bundleQueue.push_back(std::move(info));
    if (!isDownloading) startQueueDownload();
}

void LibraryItemQueueManager::startQueueDownload() {
    if (bundleQueue.empty()) {
        isDownloading = false;
        return;
    }
    isDownloading = true;
    BundleInformation info = std::move(bundleQueue.front());
    bundleQueue.pop_front();
    // The caller's handlers are set aside and replaced by the queue's own handler, so the queue
    // hears of the completion first and can advance after they have run. One slot is enough
    // because only one current request is awaited.
    originatedCallback = std::move(info.onAssetbundleLoaded);
    info.onAssetbundleLoaded = {};
    const std::uint64_t generation = generation_;
    currentUrl_ = info.url;
    currentVersion_ = info.version;
    // The handler is stored with the bundle and can outlive this queue, so it tests alive_ before
    // touching any member. The generation is captured by value to show whether clear() ran since
    // the request was made.
    info.onAssetbundleLoaded.add([this, generation, alive = std::weak_ptr<int>(alive_)](const BundleState& state) {
        if (alive.expired()) return;
        // The registry reuses a bundle for the same url and version with its first handler: a
        // completion of the bundle being waited for belongs to the current request.
        const Bundle* bundle = state.bundle();
        const bool awaited = isDownloading && bundle && bundle->information().url == currentUrl_ &&
                             bundle->information().version == currentVersion_;
        // Example: a request made in generation 4 completes after clear() raised the counter to 5.
        // If the queue is by now waiting for the same url and version, the completion is passed on
        // as the current one; otherwise the bundle is unloaded and the queue state stays
        // untouched.
        if (generation != generation_ && !awaited) {
            // Requested before a clear: nothing of it is kept.
            if (state.bundle()) state.bundle()->unLoad();
            return;
        }
        onBundleLoaded(state);
    });
    Bundle::create(info);
}

void LibraryItemQueueManager::onBundleLoaded(const BundleState& state) {
    // The handlers are moved into a local before they run, so a handler that calls clear() or
    // starts new work cannot change the list being invoked. isDownloading is still true meanwhile,
    // so bundles queued by a handler wait their turn.
    Engine::Event<const BundleState&> handlers = std::move(originatedCallback);
    originatedCallback = {};
    const std::uint64_t generation = generation_;
    handlers.invoke(state);
    // After a clear the queue state belongs to whatever was started since, and advancing here
    // would start a second download beside it.
    if (generation != generation_) return;  // cleared by a handler
    const bool allowed = !allowedToLoadBundle || allowedToLoadBundle();
    // When loading is not allowed, the remaining requests stay in the queue and isDownloading
    // drops to false; the next queueBundle call starts again from the front.
    if (!bundleQueue.empty() && allowed)
        startQueueDownload();
    else
        isDownloading = false;
}

// Forgets waiting requests without stopping the running download. Raising the generation is what
// makes that download's completion recognisable as outdated when it arrives.
void LibraryItemQueueManager::clear() {
    ++generation_;
    bundleQueue.clear();
    originatedCallback = {};
    isDownloading = false;
}

// --- LibraryManager: catalogue ---

LibraryManager::LibraryManager() {
    // The hook is looked up on each call, so the configurator may set or replace it after
    // construction. Without a hook loading is allowed.
    libraryItemQueue.allowedToLoadBundle = [this] {
        return !configurator.allowedToLoadBundle || configurator.allowedToLoadBundle();
    };
}

void LibraryManager::onAwake() {
    // Closing a project: the registry of its item bundles goes; the library list stays with the
    // selected project (a new selection replaces it).
    resetListener_ = Lumeo::Manager::onLibraryItemsCleared.add(this, [this] { clearRegistry(); });
}

void LibraryManager::onDestroy() {
    // The listener captures this, so it has to be removed before the component goes away.
    Lumeo::Manager::onLibraryItemsCleared.remove(resetListener_);
    SingletonComponent<LibraryManager>::onDestroy();
}

void LibraryManager::getLibraryList(std::function<void()> callback) {
    // The old list is dropped at once, so readers see no libraries until the answer is in. Raising
    // listRequest_ makes an earlier download still under way lose its right to store a result.
    libraryList.reset();
    startRoutine(downloadLibraryList(std::move(callback), ++listRequest_));
}

// Downloads and parses the list for the project selected at the start. The callback runs once on
// every path that reaches the end, including a failed, unreadable or superseded request, so the
// callee has to look at libraryList to see what came of it.
Engine::Routine LibraryManager::downloadLibraryList(std::function<void()> callback, std::uint64_t request) {
    std::shared_ptr<User> user = SaaS::user;
    std::shared_ptr<Project> project = user ? user->selectedProject : nullptr;
    if (!user || !user->authentication || !project) {
        Engine::Log::warning("The libraries cannot be downloaded without a signed-in user and a selected project.");
        // Waiting a frame here too keeps the callback from running inside the call that started
        // the routine.
        co_await Engine::nextFrame();
        if (callback) callback();
        co_return;
    }
    HeaderDictionary headers;
    WWWExtension::setAuthorizationHeader(headers, *user->authentication);
    const std::string url =
        replaceAll(Config::library_list(), "{project}", std::to_string(project->id)) + "?platform=" + Config::getPlatform();
    auto req = Session::PortalRequest::get(url, headers);
    co_await req.send();

    // The user may have chosen another project, signed out or asked again during the download; in
    // each case the answer is ignored. Example: request 1 returns after request 2 was started, so
    // 1 differs from listRequest_ and its data is not stored.
    const bool current = request == listRequest_ && SaaS::user && SaaS::user->selectedProject == project;
    if (req.succeeded() && current) {
        try {
            const auto doc = Engine::Json::parse(req.text());
            if (!doc.ok()) throw Data::LibraryData::LibraryDataError("the library list is not JSON: " + doc.error());
            if (!doc.value().is_object()) throw Data::LibraryData::LibraryDataError("the library list is not a JSON object");
            if (const Engine::Json::Value* data = Engine::Json::member(doc.value(), "data")) {
                // The list is created before the type of "data" is checked, so a wrong type leaves
                // an empty list, while an answer without "data" leaves none at all.
                libraryList.emplace();
                if (!data->is_array())
                    throw Data::LibraryData::LibraryDataError(std::string("data: expected an array, got ") +
                                                              Engine::Json::typeName(*data));
                std::size_t index = 0;
                for (const Engine::Json::Value& element : *data) {
                    try {
                        libraryList->push_back(buildLibrary(element, project));
                    } catch (const Data::LibraryData::LibraryDataError& e) {
                        // Reading stops at the first bad library, and those before it stay in the
                        // list. If the third of five is unreadable, two are kept and the message
                        // names library 2, since the index counts from zero.
                        throw Data::LibraryData::LibraryDataError(std::string(e.what()) + " (library " +
                                                                  std::to_string(index) + " of the list)");
                    }
                    ++index;
                }
            }
        } catch (const std::exception& e) {
            Engine::Log::info(std::string(e.what()) + ", while reading the libraries of project " + std::to_string(project->id));
        }
    }
    co_await Engine::nextFrame();
    if (callback) callback();
}

// True when at least one library has at least one item; a list made up only of empty libraries
// does not count.
bool LibraryManager::hasValidLibrary() const {
    if (!libraryList || libraryList->empty()) return false;
    return std::any_of(libraryList->begin(), libraryList->end(),
                       [](const auto& l) { return l && l->itemList && !l->itemList->empty(); });
}

std::shared_ptr<LibraryItem> LibraryManager::getLibraryItem(std::int32_t libraryItemId) const {
    if (!libraryList) {
        Engine::Log::info("No libraries exist to search!");
        return nullptr;
    }
    for (const auto& library : *libraryList) {
        if (!library) continue;
        if (!library->itemList) {
            Engine::Log::info("No library items exist to search!");
            continue;
        }
        // Record ids are texts, so each is parsed before comparing; one that is not a number
        // matches nothing. The first match in list order wins.
        for (const auto& item : *library->itemList)
            if (item && Lumeo::parseInt32(item->id) == libraryItemId) return item;
    }
    return nullptr;
}

// Rebuilds both holders from scratch: one name entry per library, and one panel holding its items.
// Missing templates or holders only skip their own part, so a partly configured scene still shows
// the rest.
void LibraryManager::renderLibrariesList() {
    destroyChildren(libraryContentHolder.get());
    destroyChildren(libraryItemContentHolder.get());
    if (libraryList) {
        for (const auto& library : *libraryList) {
            if (!library) continue;
            if (libraryNameTemplate && libraryContentHolder) {
                Engine::SceneObject* entry = Engine::instantiate(*libraryNameTemplate, libraryContentHolder.get());
                entry->setName("LibraryName_" + library->id);
                entry->setActive(true);
                if (auto* element = entry->getComponent<LibraryElement>()) element->setLibrary(library);
            }
            if (!library->itemList || !libraryTemplate || !libraryItemContentHolder) continue;
            Engine::SceneObject* panel = Engine::instantiate(*libraryTemplate, libraryItemContentHolder.get());
            // showLibraryList finds the panel again by this name, so both places must build it the
            // same way.
            panel->setName("library_" + library->id);
            panel->setActive(true);
            // Items go into the first child of the panel's "Viewport"; a template without that
            // structure gives a panel with no entries.
            Engine::SceneObject* viewport = liveChild(panel, "Viewport");
            Engine::SceneObject* content = viewport && viewport->childCount() > 0 ? viewport->child(0) : nullptr;
            if (content && libraryItemTemplate) {
                for (const auto& item : *library->itemList) {
                    if (!item) continue;
                    Engine::SceneObject* entry = Engine::instantiate(*libraryItemTemplate, content);
                    entry->setName("LibraryItem_" + item->id);
                    entry->setActive(true);
                    if (auto* element = entry->getComponent<LibraryItemElement>()) {
                        // The record is set before the status is refreshed, because the status is
                        // that of the entry's item.
                        element->setLibraryItem(item);
                        element->setLibraryItemStatus();
                    }
                }
            }
            // Each panel is filled while active and then hidden, so the view opens on the list of
            // library names.
            panel->setActive(false);
        }
    }
    showLibraryList();
}

void LibraryManager::showLibraryList() {
    // The lookup goes through liveChild because panels destroyed by a re-render in this same frame
    // may still be listed under the same name.
    if (selectedLibrary && libraryItemContentHolder)
        if (Engine::SceneObject* panel = liveChild(libraryItemContentHolder.get(), "library_" + selectedLibrary->id))
            panel->setActive(false);
    if (configurator.libraryHeaderText)
        if (Engine::UI::Text* header = configurator.libraryHeaderText()) header->setText("Bibliotheek");
    if (configurator.toggleBackButton) configurator.toggleBackButton(false);
    if (libraryListHolder) libraryListHolder->setActive(true);
}

// Several entries can stand for one item and share its object name; inactive ones are included,
// since item panels are hidden until opened.
std::vector<LibraryItemElement*> LibraryManager::findEqualLibraryItems(std::string_view name) const {
    std::vector<LibraryItemElement*> out;
    if (!Engine::World::current()) return out;
    for (LibraryItemElement* e : Engine::World::current()->findObjectsOfType<LibraryItemElement>(true))
        if (e->isAlive() && e->sceneObject().isAlive() && e->sceneObject().name() == name) out.push_back(e);
    return out;
}

void LibraryManager::referenceLibraryItem(const std::vector<Engine::Ref<LibraryItemElement>>& entries) {
    for (const auto& e : entries)
        if (LibraryItemElement* element = e.get()) element->setLibraryItemStatus();
}

// --- LibraryManager: registry ---

std::string LibraryManager::registryKey(const LibraryItem& item) { return item.id; }

// Registers a template without looking for an existing entry. The caller checks bundleExists
// first, because lookups return the first match and a second entry of the same name would not be
// reached.
Engine::SceneObject* LibraryManager::addLibraryItem(const std::string& bundleName, std::int32_t bundleId,
                                                    Engine::SceneObject* object) {
    auto entry = std::make_shared<loadedLibraryItem>();
    entry->bundleName = bundleName;
    entry->bundleId = bundleId;
    entry->originalObject = object;
    initializedLibraryItems.push_back(std::move(entry));
    return object;
}

Engine::SceneObject* LibraryManager::addLibraryItem(const std::string& bundleName, Engine::SceneObject* parent) {
    if (auto entry = getBundle(bundleName)) return entry->addCopy(parent);
    Engine::Log::error("The object you are trying to instantiated doesnt exist");
    return nullptr;
}

Engine::SceneObject* LibraryManager::addLibraryItem(std::int32_t bundleId, Engine::SceneObject* parent) {
    for (const auto& entry : initializedLibraryItems)
        if (entry->bundleId == bundleId) return entry->addCopy(parent);
    Engine::Log::error("The object you are trying to instantiated doesnt exist");
    return nullptr;
}

bool LibraryManager::bundleExists(const std::string& bundleName) const { return getBundle(bundleName) != nullptr; }

bool LibraryManager::bundleExists(std::int32_t bundleId) const {
    return std::any_of(initializedLibraryItems.begin(), initializedLibraryItems.end(),
                       [&](const auto& e) { return e->bundleId == bundleId; });
}

// Cuts at the last underscore, so a bundle name may contain underscores itself: "12_3" gives "12"
// and "a_b_3" gives "a_b". A name without an underscore gives none.
std::optional<std::string> LibraryManager::getBundleName(std::string_view objectName) {
    const auto at = objectName.rfind('_');
    if (at == std::string_view::npos) {
        Engine::Log::info("The object name " + std::string(objectName) + " carries no bundle name");
        return std::nullopt;
    }
    return std::string(objectName.substr(0, at));
}

std::shared_ptr<loadedLibraryItem> LibraryManager::getBundle(const std::string& bundleName) const {
    for (const auto& entry : initializedLibraryItems)
        if (entry->bundleName == bundleName) return entry;
    return nullptr;
}

// Finds the entry through the object's name, so a copy that was renamed after addCopy may no
// longer be traced to its bundle.
std::shared_ptr<loadedLibraryItem> LibraryManager::getBundle(const Engine::SceneObject* object) const {
    if (!object) return nullptr;
    const auto name = getBundleName(object->name());
    return name ? getBundle(*name) : nullptr;
}

Engine::SceneObject* LibraryManager::getLibraryItem(const std::string& objectName) const {
    const auto name = getBundleName(objectName);
    auto entry = name ? getBundle(*name) : nullptr;
    if (!entry) {
        Engine::Log::info("Given bundle cant be found!");
        return nullptr;
    }
    return entry->findCopy(objectName);
}

Engine::SceneObject* LibraryManager::duplicateLibraryItem(Engine::SceneObject* object) {
    auto entry = getBundle(object);
    if (!entry) {
        Engine::Log::info("Given bundle cannot be found!");
        return nullptr;
    }
    // The object cannot be null here, because getBundle finds no entry for null. The new copy is
    // made from the template, not from the object, and shares only its parent.
    return entry->addCopy(object->parent());
}

void LibraryManager::removeLibraryItem(const std::string& objectName) {
    const auto name = getBundleName(objectName);
    if (!name) {
        Engine::Log::info("No bundle name found, nothing happend to the item!");
        return;
    }
    auto entry = getBundle(*name);
    if (!entry) {
        Engine::Log::info("Couldn't find given bundle!");
        return;
    }
    entry->removeCopy(objectName);
}

// Empties the registry and the download queue together. Clearing itemIdsToLoad lets the same items
// be queued again, and clearing the queue keeps running downloads from adding templates to the
// emptied registry.
void LibraryManager::clearRegistry() {
    for (const auto& entry : initializedLibraryItems) {
        for (const auto& copy : entry->placedCopies)
            if (Engine::SceneObject* c = copy.get()) Engine::destroy(c);
        if (Engine::SceneObject* original = entry->originalObject.get()) Engine::destroy(original);
    }
    initializedLibraryItems.clear();
    itemIdsToLoad.clear();
    libraryItemQueue.clear();
}

// Builds the download request: the url template is filled with project, library and item ids, and
// the authorization header is added only for a signed-in user.
BundleInformation LibraryManager::itemBundleInformation(const LibraryItem& item) const {
    BundleInformation info;
    std::string url = replaceAll(Config::library_item_download(), "{projectid}", std::to_string(item.project));
    url = replaceAll(std::move(url), "{libraryid}", item.libraryId);
    info.url = replaceAll(std::move(url), "{libraryitemid}", item.id);
    info.name = registryKey(item);
    info.allowCaching = false;
    info.processOnCreated = true;
    if (SaaS::user && SaaS::user->authentication)
        info.headers["Authorization"] = "Bearer " + SaaS::user->authentication->access_token;
    // onAssetbundleLoaded rejects a completion without this parameter, as it could not tell which
    // item it belongs to.
    info.parameters[kItemIdParameter] = item.id;
    return info;
}

// Returns true only when a new download was queued. An id that is not a number, an item already
// registered under its id or key, and one still waiting or loading all give false.
bool LibraryManager::queueLibraryItem(const LibraryItem& item) {
    const auto id = Lumeo::parseInt32(item.id);
    if (!id || bundleExists(*id) || bundleExists(registryKey(item))) return false;
    if (std::find(itemIdsToLoad.begin(), itemIdsToLoad.end(), *id) != itemIdsToLoad.end()) return false;
    // The id is noted before queueing, because an idle queue starts the download inside
    // queueBundle and the completion removes the id again.
    itemIdsToLoad.push_back(*id);
    BundleInformation info = itemBundleInformation(item);
    Engine::Ref<LibraryManager> self(this);
    info.onAssetbundleLoaded.add([self](const BundleState& state) {
        if (self) self->onAssetbundleLoaded(&state);
    });
    libraryItemQueue.queueBundle(std::move(info));
    return true;
}

void LibraryManager::onAssetbundleLoaded(const BundleState* state) {
    if (!state) return;
    const std::optional<std::int32_t> id = itemIdOf(*state);
    // The id is released before success is checked, so an item whose download failed can be queued
    // again.
    if (id) std::erase(itemIdsToLoad, *id);
    if (!state->success() || !id) {
        if (state->bundle()) state->bundle()->unLoad();
        Engine::Log::error("Error loading library item Asset Bundle: " +
                           (state->success() ? std::string("the request carries no item id") : state->message()));
        return;
    }
    // The clone has to exist before any unload below, as its source is the bundle's own scene.
    Engine::SceneObject* clone = templateOf(*state);
    if (!clone) {
        if (state->bundle()) state->bundle()->unLoad();
        Engine::Log::error("Error loading library item Asset Bundle: the bundle holds no scene object");
        return;
    }
    // The name is copied out while the bundle is still loaded, and it matches registryKey because
    // the request was built with it.
    const std::string name = state->bundle() ? state->bundle()->information().name : std::to_string(*id);
    if (!bundleExists(name)) {
        LibraryParts::setTemplateItem(clone, getLibraryItem(*id));
        addLibraryItem(name, *id, clone);
    } else {
        // The item was registered by another completion in the meantime; that template stays and
        // this clone is discarded.
        Engine::destroy(clone);
    }
    if (state->bundle()) state->bundle()->unLoad();
    // A discarded clone is no longer alive at this point, so only a newly registered template is
    // prepared.
    if (clone->isAlive()) setObjectData(clone);
}

void LibraryManager::setObjectData(Engine::SceneObject* object) {
    if (object) startRoutine(coSetObjectData(object));
}

// Prepares a template once: centres its parts, gives its meshes box colliders and then reports it
// through templatePrepared. The Ref parameter covers a template destroyed before the routine runs,
// in which case nothing is done.
Engine::Routine LibraryManager::coSetObjectData(Engine::Ref<Engine::SceneObject> object) {
    if (Engine::SceneObject* o = object.get()) {
        // Inactive parts are included because the template itself is hidden.
        const auto renderers = o->getComponentsInChildren<Engine::Renderer>(true);
        bool any = false;
        Engine::Bounds box;
        for (Engine::Renderer* r : renderers) {
            const Engine::Bounds b = r->bounds();
            // The first bounds start the box instead of an empty box at the world origin, which
            // would pull the centre towards (0, 0, 0).
            if (!any) box = b, any = true;
            else box.encapsulate(b);
        }
        if (any) {
            // Centre the item horizontally on its origin, keeping heights and the parts' relative
            // placement: every part moves by the same offset.
            const glm::vec3 origin = o->transform().position();
            const glm::vec3 shift(origin.x - box.center.x, 0.0f, origin.z - box.center.z);
            // Only direct children are moved, as deeper parts follow their parents. Example: with
            // the origin at x 2 and the box centre at x 5 the shift is -3, so a child at x 6 ends
            // at x 3 and the centre lies on the origin; y does not change.
            for (std::size_t i = 0; i < o->childCount(); ++i) {
                Engine::Transform& t = o->child(i)->transform();
                t.setPosition(t.position() + shift);
            }
        }
        for (Engine::MeshRenderer* r : o->getComponentsInChildren<Engine::MeshRenderer>(true)) {
            Engine::SceneObject& part = r->sceneObject();
            if (part.getComponent<Engine::BoxCollider>()) continue;
            auto* collider = part.addComponent<Engine::BoxCollider>();
            // Bounds with no extent at all would give a collider of size zero, so such a part
            // keeps the collider's default box.
            if (const Engine::Bounds local = r->localBounds(); local.size() != glm::vec3(0.0f)) {
                collider->setCenter(local.center);
                collider->setSize(local.size());
            }
        }
        // Called last, so the handler sees the parts in their final place and with colliders.
        if (templatePrepared) templatePrepared(o);
    }
    co_await Engine::nextFrame();
}

void LibraryManager::clearAll() {
    clearRegistry();
    // A list download still running fails its check against this counter, so it cannot refill the
    // list after the reset; its callback still runs.
    ++listRequest_;
    libraryList.reset();
    selectedLibrary.reset();
    destroyChildren(libraryContentHolder.get());
    destroyChildren(libraryItemContentHolder.get());
}

}  // namespace Ardentix

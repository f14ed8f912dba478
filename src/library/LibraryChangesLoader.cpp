/*
 * Restores saved placements through a chain of callbacks. LoadLibraryItems groups the records, its
 * routine starts the first instance of each group, and LibraryItem then reports back: the placed
 * callback moves the copy through OnItemPlaced, and the materials callback runs
 * DownloadOtherLibraries for the rest of the group. Callbacks carry indexes into instanceIdPairs,
 * and generation_ tells them whether ClearSaves has run in the meantime. The started flags and the
 * used list keep an instance or a group from being started twice.
 */
#include "library/LibraryChangesLoader.h"

#include <algorithm>

#include "library/LibraryItemInstance.h"
#include "library/TempInstance.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/json/JsonFull.h"

namespace Ardentix {

void LibraryChangesLoader::awake() { instance_ = this; }

void LibraryChangesLoader::onDestroy() {
    // Another loader may have taken over the static reference in its own awake, so only the
    // current holder clears it.
    if (instance_.get() == this) instance_.reset();
}

void LibraryChangesLoader::StopDownloads() {
    if (LibraryChangesLoader* loader = instance_.get()) loader->stopAllRoutines();
}

// The result points into instanceIdPairs, so it must be used before the vector grows or is
// cleared.
LibraryDownloadClass* LibraryChangesLoader::group(const std::string& key) {
    for (auto& g : instanceIdPairs)
        if (g.key == key) return &g;
    return nullptr;
}

void LibraryChangesLoader::LoadLibraryItems(const std::optional<std::vector<Lumeo::Family_Instances>>& instances,
                                            const Lumeo::ModelChanges& modelChanges) {
    family_instances = instances;
    // A shared copy, because later groups look up their materials long after the caller's object
    // may be gone.
    changes = std::make_shared<const Lumeo::ModelChanges>(modelChanges);
    instanceIdPairs.clear();
    used.clear();
    if (!instances || instances->empty()) return;
    for (const auto& f : *instances) {
        if (!f.libraryItem || !f.libraryItem->is_object()) {
            Engine::Log::warning("A placed library item of the saved changes has no item record; it is skipped");
            continue;
        }
        LibrarySaveKeys key;
        key.family_Instances = f;
        key.item = LibraryItem::FromJson(*f.libraryItem);
        // Records with the item ids 7, 9, 7 give two groups: 7 with two instances and 9 with one.
        if (LibraryDownloadClass* existing = group(key.item->id)) {
            existing->librarySaveKeys.push_back(std::move(key));
        } else {
            LibraryDownloadClass g;
            g.key = key.item->id;
            g.librarySaveKeys.push_back(std::move(key));
            instanceIdPairs.push_back(std::move(g));
        }
    }
    if (!instanceIdPairs.empty()) startRoutine(IELoadLibraryItems());
}

Engine::Routine LibraryChangesLoader::IELoadLibraryItems() {
    Engine::Ref<LibraryChangesLoader> self(this);
    for (std::size_t g = 0; g < instanceIdPairs.size(); ++g) {
        IndividualLoad(g, 0, true, [self](Engine::SceneObject* reference) {
            if (self) self->DownloadOtherLibraries(reference);
        });
        // The wait does not depend on the download, so the third group starts after about 10
        // seconds even if the first is still loading.
        co_await Engine::waitSeconds(kGroupSpacing);
    }
}

void LibraryChangesLoader::IndividualLoad(std::size_t groupIndex, std::size_t id, bool, LibraryItem::ObjectCallback action) {
    if (groupIndex >= instanceIdPairs.size() || id >= instanceIdPairs[groupIndex].librarySaveKeys.size()) return;
    LibrarySaveKeys& key = instanceIdPairs[groupIndex].librarySaveKeys[id];
    if (key.started || !key.item) return;
    // Set before placing starts, because a stored reference makes placeLibraryItem call back
    // before it returns, and the hand-over after a failure reads this flag.
    key.started = true;
    const std::shared_ptr<LibraryItem> item = key.item;

    std::vector<Lumeo::MaterialChanges> itemChanges;
    if (changes && changes->materials)
        for (const auto& c : *changes->materials)
            if (c.gameObjectid == item->instanceId) itemChanges.push_back(c);

    Engine::Ref<LibraryChangesLoader> self(this);
    // Captured by value: a callback from before a ClearSaves sees another number and does not
    // index the emptied or refilled lists.
    const std::uint64_t generation = generation_;
    auto placed = [self, generation, groupIndex, id, action](Engine::SceneObject* copy) {
        LibraryChangesLoader* loader = self.get();
        if (!loader || generation != loader->generation_) return;
        if (!copy) {
            loader->OnItemPlaced(nullptr);
            // The group's other instances do not depend on this one: the next one not started
            // yet takes over the download (and, when it was the first, the placing of the rest).
            auto& keys = loader->instanceIdPairs[groupIndex].librarySaveKeys;
            // With instances 0, 1 and 2, a failure of 0 starts 1 with the same action, and a
            // failure of 1 then starts 2.
            for (std::size_t next = id + 1; next < keys.size(); ++next) {
                if (keys[next].started) continue;
                loader->IndividualLoad(groupIndex, next, false, action);
                break;
            }
            return;
        }
        loader->OnItemPlaced(copy, &loader->instanceIdPairs[groupIndex].librarySaveKeys[id]);
    };
    // The flags say dontLoad, but neither force nor createNew, so the copy is set up with the
    // saved record itself and not with a fresh one.
    item->placeLibraryItem(placed, item->project, nullptr, action, true, std::move(itemChanges), false, false, false);
}

glm::vec3 LibraryChangesLoader::correctedPosition(const glm::vec3& saved, const LibraryItem& item) {
    if (!item.oldPivotOffset) return saved;
    // Content hangs at minus the pivot, so an unrotated copy stays where it was seen. Saved x 10
    // with old pivot 1 and new pivot 3 gives 10 - (1 - 3) = 12; the content was at 10 - 1 = 9 and
    // is now at 12 - 3 = 9.
    return saved - (*item.oldPivotOffset - item.pivot);
}

void LibraryChangesLoader::OnItemPlaced(Engine::SceneObject* library, const LibrarySaveKeys* saveKey) {
    if (!library) {
        Engine::Log::warning("Loaded Library was null");
        return;
    }
    LibraryItemInstance* instance = library->getComponent<LibraryItemInstance>();
    if (!instance || !family_instances) return;
    instance->instantiatedFromChangeVersion = true;
    const std::shared_ptr<LibraryItem>& item = instance->referencedLibraryItem;
    if (!item) return;

    // The first match wins; the instance id is compared only when no saveKey was given.
    LibrarySaveKeys* key = nullptr;
    for (auto& g : instanceIdPairs)
        for (auto& k : g.librarySaveKeys)
            if (!key && (saveKey ? &k == saveKey : (k.item && k.item->instanceId == item->instanceId))) key = &k;
    if (!key) return;
    const Lumeo::Family_Instances& f = key->family_Instances;

    Engine::Transform& t = library->transform();
    const glm::vec3 saved = f.Changes.positionNew ? f.Changes.positionNew->vec() : t.position();
    const glm::vec3 position = correctedPosition(saved, *item);
    const glm::quat rotation = f.Changes.rotationNew ? Engine::Math::euler(f.Changes.rotationNew->vec()) : t.rotation();
    instance->originalRotation = rotation;
    t.setPositionAndRotation(position, rotation);

    // These records take the corrected position, not the saved one, so they agree with where the
    // copy now stands.
    instance->originalPosition = position;
    item->prevPosition = position;
    item->prevRotation = rotation;
    if (TempInstance* temp = instance->tempInstance.get(); temp && temp->unique) temp->unique->defaultPosition = position;
    instance->previouslyPlaced = true;
    // Listeners run before mainLibraryObject is set, so they must use the object they are given.
    libraryItemsLoaded.invoke(library);
    key->mainLibraryObject = library;
}

void LibraryChangesLoader::DownloadOtherLibraries(Engine::SceneObject* library) {
    if (!library) return;
    TempInstance* temp = library->getComponent<TempInstance>();
    if (!temp || !temp->referencedLibraryItem) return;
    const std::string id = temp->referencedLibraryItem->id;
    if (std::find(used.begin(), used.end(), id) != used.end()) return;
    used.push_back(id);
    for (std::size_t g = 0; g < instanceIdPairs.size(); ++g) {
        if (instanceIdPairs[g].key != id) continue;
        // Starts at 1 because the routine has already started instance 0; IndividualLoad passes
        // over one that took over a failed download. No action is given, so these copies do not
        // start the group again.
        for (std::size_t i = 1; i < instanceIdPairs[g].librarySaveKeys.size(); ++i) IndividualLoad(g, i, false, nullptr);
        return;
    }
}

void LibraryChangesLoader::ClearSaves() {
    StopDownloads();
    stopAllRoutines();
    // Stopping routines does not reach placements whose callbacks are held by a LibraryItem; the
    // new number makes those return without effect.
    ++generation_;
    instanceIdPairs.clear();
    used.clear();
    family_instances.reset();
    changes.reset();
    // A new event drops the listeners too, so they have to subscribe again after a clear.
    libraryItemsLoaded = LibraryItemsLoaded();
}

}  // namespace Ardentix

#pragma once
// What the floors, the configurator and drag-and-drop use of the library catalogue and its
// loaded-item registry, in one place.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Engine {
class SceneObject;
}

namespace Ardentix::Registry {

// The identity of a library item needed to request its bundle.
struct ItemInfo {
    std::int32_t id = 0;
    std::string libraryId;
    std::int32_t project = 0;
    std::string name;
    std::string version;
};

// LibraryManager.getLibraryList(callback).
void requestLibraries(std::function<void()> callback);
bool hasValidLibrary();
void renderLibrariesList();
// The catalogue's item with this id.
std::optional<ItemInfo> libraryItem(std::int32_t id);
bool bundleExists(std::int32_t bundleId);
bool bundleExists(const std::string& bundleName);
// Queues the item's bundle for the configurator unless its id is already pending.
void queueItemBundle(const ItemInfo& item);
bool itemQueueBusy();
// A new placed copy of the registry entry with this id / name under `parent`, or null.
Engine::SceneObject* addCopy(std::int32_t bundleId, Engine::SceneObject* parent);
Engine::SceneObject* addCopy(const std::string& bundleName, Engine::SceneObject* parent);
// Another copy of the copy's registry entry under the copy's parent, or null.
Engine::SceneObject* duplicateCopy(Engine::SceneObject* copy);
// Destroys the named placed copy and forgets it.
void removeCopy(const std::string& objectName);
// The live placed copy with exactly this object name, or null.
Engine::SceneObject* placedCopy(const std::string& objectName);
// The item id of the registry entry a placed copy belongs to.
std::optional<std::int32_t> bundleIdOfCopy(Engine::SceneObject* copy);
// What the user calls a placed copy: its item's catalogue name and the copy's object name
// ("Sofa_Lounge (57_1)"), or the object name alone when the item is not in the catalogue.
std::string displayName(const Engine::SceneObject& copy);
// Empties the loaded-item registry.
void clearRegistry();
// The registry key of the item of a library item entry (its LibraryItemElement), or empty.
std::string entryItemName(const Engine::SceneObject& entry);
// Every registry entry with its copies (for the state dump): bundle id, bundle name, copies.
void forEachEntry(const std::function<void(std::int32_t, const std::string&, int copies)>& visit);

}  // namespace Ardentix::Registry

// TEMPORARY compile stand-in until the catalogue lands; replaced before commit.
#include "library/RegistryAccess.h"
namespace Ardentix::Registry {
void requestLibraries(std::function<void()> callback) { if (callback) callback(); }
bool hasValidLibrary() { return false; }
void renderLibrariesList() {}
std::optional<ItemInfo> libraryItem(std::int32_t) { return std::nullopt; }
bool bundleExists(std::int32_t) { return false; }
bool bundleExists(const std::string&) { return false; }
void queueItemBundle(const ItemInfo&) {}
bool itemQueueBusy() { return false; }
Engine::SceneObject* addCopy(std::int32_t, Engine::SceneObject*) { return nullptr; }
Engine::SceneObject* addCopy(const std::string&, Engine::SceneObject*) { return nullptr; }
Engine::SceneObject* duplicateCopy(Engine::SceneObject*) { return nullptr; }
void removeCopy(const std::string&) {}
Engine::SceneObject* placedCopy(const std::string&) { return nullptr; }
std::optional<std::int32_t> bundleIdOfCopy(Engine::SceneObject*) { return std::nullopt; }
void clearRegistry() {}
std::string entryItemName(const Engine::SceneObject&) { return {}; }
void forEachEntry(const std::function<void(std::int32_t, const std::string&, int)>&) {}
}

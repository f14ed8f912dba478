#include "library/RegistryAccess.h"

#include "platform/engine/Scene.h"

#include "library/Library.h"
#include "library/LibraryItem.h"
#include "library/LibraryManager.h"
#include "platform/engine/SceneObject.h"

namespace Ardentix::Registry {

namespace {

LibraryManager* manager() { return LibraryManager::instance(); }


}  // namespace

void requestLibraries(std::function<void()> callback) {
    if (LibraryManager* m = manager()) m->getLibraryList(std::move(callback));
    else if (callback) callback();
}

bool hasValidLibrary() {
    LibraryManager* m = manager();
    return m && m->hasValidLibrary();
}

void renderLibrariesList() {
    if (LibraryManager* m = manager()) m->renderLibrariesList();
}

std::optional<ItemInfo> libraryItem(std::int32_t id) {
    LibraryManager* m = manager();
    if (!m) return std::nullopt;
    std::shared_ptr<LibraryItem> item = m->getLibraryItem(id);
    if (!item) return std::nullopt;
    return ItemInfo{id, item->libraryId, item->project, item->name, item->version};
}

bool bundleExists(std::int32_t bundleId) {
    LibraryManager* m = manager();
    return m && m->bundleExists(bundleId);
}

bool bundleExists(const std::string& bundleName) {
    LibraryManager* m = manager();
    return m && m->bundleExists(bundleName);
}

void queueItemBundle(const ItemInfo& info) {
    LibraryManager* m = manager();
    if (!m) return;
    if (std::shared_ptr<LibraryItem> item = m->getLibraryItem(info.id)) m->queueLibraryItem(*item);
}

bool itemQueueBusy() {
    LibraryManager* m = manager();
    return m && m->libraryItemQueue.isDownloading;
}

Engine::SceneObject* addCopy(std::int32_t bundleId, Engine::SceneObject* parent) {
    LibraryManager* m = manager();
    return m ? m->addLibraryItem(bundleId, parent) : nullptr;
}

Engine::SceneObject* addCopy(const std::string& bundleName, Engine::SceneObject* parent) {
    LibraryManager* m = manager();
    return m ? m->addLibraryItem(bundleName, parent) : nullptr;
}

Engine::SceneObject* duplicateCopy(Engine::SceneObject* copy) {
    LibraryManager* m = manager();
    return m && copy ? m->duplicateLibraryItem(copy) : nullptr;
}

void removeCopy(const std::string& objectName) {
    if (LibraryManager* m = manager()) m->removeLibraryItem(objectName);
}

Engine::SceneObject* placedCopy(const std::string& objectName) {
    LibraryManager* m = manager();
    if (!m) return nullptr;
    // Names whose entry is gone are skipped quietly (a copy deleted earlier in this opening).
    auto bundle = LibraryManager::getBundleName(objectName);
    if (!bundle || !m->bundleExists(*bundle)) return nullptr;
    return m->getLibraryItem(objectName);
}

std::optional<std::int32_t> bundleIdOfCopy(Engine::SceneObject* copy) {
    LibraryManager* m = manager();
    if (!m || !copy) return std::nullopt;
    std::shared_ptr<loadedLibraryItem> entry = m->getBundle(copy);
    if (!entry) return std::nullopt;
    return entry->bundleId;
}

std::string displayName(const Engine::SceneObject& copy) {
    LibraryManager* m = manager();
    std::shared_ptr<loadedLibraryItem> entry = m ? m->getBundle(&copy) : nullptr;
    std::shared_ptr<LibraryItem> item = entry ? m->getLibraryItem(entry->bundleId) : nullptr;
    if (!item || item->name.empty()) return copy.name();
    return item->name + " (" + copy.name() + ")";
}

void clearRegistry() {
    if (LibraryManager* m = manager()) m->clearRegistry();
}

std::string entryItemName(const Engine::SceneObject& entry) {
    auto* element = entry.getComponent<LibraryItemElement>();
    if (!element || !element->libraryItem) return {};
    return LibraryManager::registryKey(*element->libraryItem);
}

void forEachEntry(const std::function<void(std::int32_t, const std::string&, int)>& visit) {
    LibraryManager* m = manager();
    if (!m) return;
    for (const auto& entry : m->initializedLibraryItems)
        if (entry) visit(entry->bundleId, entry->bundleName, static_cast<int>(entry->placedCopies.size()));
}

}  // namespace Ardentix::Registry

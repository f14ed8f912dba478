#include "lumeo/Manager.h"

#include <algorithm>
#include <unordered_map>

#include "bundles/Bundle.h"
#include "lumeo/LibraryItemReference.h"
#include "lumeo/LoadedItems.h"
#include "lumeo/MaterialManager.h"
#include "lumeo/ModelChangesManager.h"

namespace Ardentix::Lumeo {

std::map<std::string, std::string> ModelIdentifiers::header() const { return {{"Authorization", "Bearer " + token}}; }

void Manager::ResetAllLists() {
    ++resets;
    modelIdentifier.clear();
    allLumeoes.clear();

    combinedObjects.clear();
    currentVersion.clear();
    project_ = nullptr;

    if (ModelChangesManager* changes = ModelChangesManager::Instance()) {
        changes->ClearSaves();
        changes->libraryVersions.clear();
    }

    MaterialManager::Clear();

    UnloadBundles();

    LibraryItemReference::ClearStorage();
    onLibraryItemsCleared.invoke();

    if (LoadedItems* items = LoadedItems::Instance()) items->ClearItems();
}

void Manager::UnloadBundles() {
    const auto bundles = loadedBundles;  // an unload may append
    std::vector<Bundle*> idle;  // neither loaded nor busy before this reset
    for (const auto& bundle : bundles) {
        const BundleState* state = bundle ? bundle->bundleState() : nullptr;
        if (!state || (!state->loaded() && !state->buzzy())) idle.push_back(bundle.get());
        if (bundle) bundle->unLoad();
    }
    std::erase_if(loadedBundles, [&](const std::shared_ptr<Bundle>& b) {
        return !b || std::find(idle.begin(), idle.end(), b.get()) != idle.end();
    });
}

void Manager::set(const std::string& token, Model::Lumeo* lumeo, Project* project, BundleState* bundleState,
                  Engine::Scene* scene) {
    modelIdentifier.push_back({token, lumeo, project, bundleState, scene});
    if (lumeo) allLumeoes.emplace_back(lumeo);
}

Model::Lumeo* Manager::GetLumeoObject(const std::string& token) {
    for (const auto& m : modelIdentifier)
        if (m.token == token) return m.lumeo.get();
    return nullptr;
}

BundleState* Manager::GetBundleState(const Model::Lumeo* lumeo) {
    if (!lumeo) return nullptr;
    for (const auto& m : modelIdentifier)
        if (m.lumeo.get() == lumeo) return m.bundleState;
    return nullptr;
}

bool Manager::HasDesignOptions(const std::string& token) {
    Model::Lumeo* lumeo = GetLumeoObject(token);
    return lumeo && !lumeo->GetDesignOptionSets().empty();
}

Model::Lumeo* Manager::GetDefaultLumeo() {
    for (const auto& l : allLumeoes)
        if (Model::Lumeo* lumeo = l.get()) return lumeo;
    return nullptr;
}

std::vector<Model::Lumeo*> Manager::GetLumeoObjects() {
    std::vector<Model::Lumeo*> out;
    for (const auto& l : allLumeoes)
        if (Model::Lumeo* lumeo = l.get()) out.push_back(lumeo);
    return out;
}

std::vector<Model::CategoryObject> Manager::getCategoryObjects() {
    std::vector<Model::CategoryObject> merged;
    std::unordered_map<std::string, std::size_t> index;
    for (Model::Lumeo* lumeo : GetLumeoObjects()) {
        const auto category = lumeo->GetCategoryObtainer();
        if (!category) continue;
        for (const auto& entry : category->objects) {
            auto [it, added] = index.emplace(entry.key, merged.size());
            if (added)
                merged.push_back(entry);
            else
                merged[it->second].items.insert(merged[it->second].items.end(), entry.items.begin(), entry.items.end());
        }
    }
    return merged;
}

std::vector<Model::ObjectRef> Manager::getCategoryObjectsWithKey(const std::string& key) {
    std::vector<Model::ObjectRef> out;
    for (Model::Lumeo* lumeo : GetLumeoObjects()) {
        const auto category = lumeo->GetCategoryObtainer();
        if (!category) continue;
        const auto items = category->get(key);
        out.insert(out.end(), items.begin(), items.end());
    }
    return out;
}

}  // namespace Ardentix::Lumeo

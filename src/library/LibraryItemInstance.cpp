/*
 * Turns an instantiated scene object into a working copy of a library item: it links the object to
 * its record, settles its numeric id and name, binds material changes, adds colliders and requests
 * saved changes. setupInstance runs these steps in one pass and ends by calling LoadChanges, whose
 * answer arrives later through a routine of the ModelChangesManager. The id must be known before
 * the name, and the name before the material changes, because each step uses the result of the one
 * before.
 */
#include "library/LibraryItemInstance.h"

#include <algorithm>
#include <cctype>

#include "library/LibraryItem.h"
#include "library/TempInstance.h"
#include "lumeo/LumeoAuthentication.h"
#include "lumeo/MaterialChangesLoader.h"
#include "lumeo/ModelChangesManager.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/render/Renderer.h"

namespace Ardentix {

void LibraryItemInstance::setupInstance(std::shared_ptr<LibraryItem> libraryItem, bool dontLoadChanges, bool,
                                        std::shared_ptr<LibraryItem> unique, std::vector<Lumeo::MaterialChanges> materialChanges,
                                        bool forceInstanceId, bool changeName) {
    Engine::SceneObject& object = sceneObject();
    referencedLibraryItem = libraryItem;
    object.setActive(true);
    TempInstance* temp = object.getComponent<TempInstance>();
    tempInstance = temp;
    // An existing TempInstance is pointed at the new records only when it already has an item and
    // the caller passes a unique record; otherwise its links stay as they are.
    if (temp && unique && temp->referencedLibraryItem) {
        temp->referencedLibraryItem = libraryItem;
        temp->unique = unique;
    }

    const std::string& saved = libraryItem ? libraryItem->instanceId : std::string();
    const bool none = std::all_of(saved.begin(), saved.end(), [](unsigned char c) { return std::isspace(c) != 0; });
    // A saved id of "4711" gives 4711, while an empty or blank text, or forceInstanceId, takes the
    // engine's id. A null item counts as blank, so the warning branch below can rely on
    // libraryItem being set.
    if (none || forceInstanceId) {
        instanceId = object.instanceId();
    } else if (auto parsed = Lumeo::parseInt32(saved)) {
        instanceId = *parsed;
    } else {
        instanceId = object.instanceId();
        Engine::Log::warning("The instance id \"" + saved + "\" of library item " + libraryItem->id +
                             " is not a number; the copy takes the id " + std::to_string(instanceId));
    }
    if (changeName) object.setName(std::to_string(instanceId));

    // The changes are bound by object name, so this has to stay after the renaming above.
    for (auto& change : materialChanges) change.gameObjectid = object.name();
    if (temp) temp->LoadMaterial(materialChanges, false, nullptr);

    for (Engine::MeshFilter* filter : object.getComponentsInChildren<Engine::MeshFilter>(true)) {
        Engine::SceneObject& part = filter->sceneObject();
        if (part.getComponent<Engine::Collider>()) continue;
        part.addComponent<Engine::MeshCollider>()->setSharedMesh(filter->sharedMesh());
    }
    isNew = true;

    if (!dontLoadChanges && libraryItem) LoadChanges(&object, object.scene(), libraryItem->version);
}

void LibraryItemInstance::LoadChanges(Engine::SceneObject* object, Engine::Scene*, const std::string& version) {
    if (!object) return;
    if (auto* loader = Lumeo::MaterialChangesLoader::Instance()) loader->objectToInfluence = object;
    const Lumeo::LumeoAuthentication* key = Lumeo::LumeoAuthentication::Get(object->scene());
    if (!key) return;
    Lumeo::ModelChangesManager* manager = Lumeo::ModelChangesManager::Instance();
    if (!manager) return;
    // The Ref turns null when the manager is destroyed during the download, and the late answer is
    // then dropped.
    Engine::Ref<Lumeo::ModelChangesManager> self(manager);
    manager->startRoutine(Lumeo::ModelChangesManager::DownloadModelChanges(
        true, key->Key, version, originatedScene,
        [self](bool status, std::shared_ptr<const Lumeo::ModelChanges> changes, Engine::Scene* s, Engine::SceneObject* instance) {
            if (self) self->OnLoadComplete(status, std::move(changes), s, instance);
        },
        object));
}

}  // namespace Ardentix

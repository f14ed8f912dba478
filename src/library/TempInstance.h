#pragma once
// The materials of a library item object (its reference object and every copy): first the item's
// own material references are resolved, shown in a magenta placeholder while they are not cached;
// then the item's saved material changes are downloaded from the model service and applied per
// mesh. When the materials are in place the object is listed in LoadedItems.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumeo/Interfaces.h"
#include "lumeo/ModelChanges.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

namespace Engine {
class Material;
class Scene;
class SceneObject;
}  // namespace Engine

namespace Ardentix {
namespace Lumeo {
class LumeoAuthentication;
}

class LibraryItem;
class LibraryItemInstance;

class TempInstance : public Engine::Component, public Lumeo::Interfaces::ILibraryItemInstance {
public:
    using ChangesReceived = std::function<void(bool ok, std::optional<std::vector<Lumeo::MaterialChanges>> changes)>;

    TempInstance() = default;
    // A copy shares the item records; the material changes stay with the original.
    TempInstance(const TempInstance& other);

    std::shared_ptr<LibraryItem> referencedLibraryItem;
    std::shared_ptr<LibraryItem> unique;
    std::vector<Lumeo::MaterialChanges> materialChanges;
    Engine::Ref<LibraryItemInstance> itemInstance;
    Engine::Ref<Engine::Scene> scene;
    bool loaded = false;
    bool save = false;
    bool saveAsNew = false;
    std::function<void()> OnCompleteLoad;
    // Set on the layout configurator's item templates (and so on their copies): the name of the
    // item bundle's scene, whose model identity outlives the scene (the bundle is unloaded once the
    // template is made). Such objects are not listed in LoadedItems: they belong to a floor layout,
    // not to the model.
    std::string originSceneName;

    // ILibraryItemInstance: the model start-up loads a copy's materials once.
    bool isLoaded() const override { return loaded; }
    void setLoaded(bool value) override { loaded = value; }

    // Stores the three values; with loadMaterials also LoadMaterial(materialChanges, false, none).
    void setupInstance(std::shared_ptr<LibraryItem> libraryItem, std::shared_ptr<LibraryItem> unique,
                       std::vector<Lumeo::MaterialChanges> materialChanges, bool loadMaterials);
    // Starts the material application: with changes, own references then the change materials;
    // without, own references then the library changes download.
    void LoadMaterial(std::vector<Lumeo::MaterialChanges> materialChange, bool saveAsNew, std::function<void()> OnCompleteLoad);
    // GET the library changes of the item's model (the scene's model key, "Accept" as the service
    // expects); onChangesReceived(false, none) on failure, (true, none) for "data": [], else
    // (true, data.materials).
    Engine::Routine DownloadLibraryChanges(std::string auth, std::string version, ChangesReceived onChangesReceived);
    // The object's own material references: the cached material, or a new placeholder per object.
    void DefaultMaterialApplication();
    // "Orlanthe/Sliced/ColorSliced", "_Color" (255, 0, 254, 255), named `name`.
    static std::shared_ptr<Engine::Material> defaultMaterial(const std::string& name);
    void DefaultMaterialAppliedWithoutChanges(Engine::Scene* scene, bool state, Engine::SceneObject* influence);
    void DefaultMaterialAppliedBeforeChanges(Engine::Scene* scene, bool state, Engine::SceneObject* influence);
    void OnMaterialDownloadedPerModel(bool ok, std::optional<std::vector<Lumeo::MaterialChanges>> changes);
    void OnMaterialGotten(Engine::Scene* scene, bool state, Engine::SceneObject* influence);
    // Per mesh renderer below the object: the first change whose mainMeshId is the renderer
    // object's name, when its material is cached. Lists the object in LoadedItems afterwards.
    void AssignMaterials(const std::vector<Lumeo::MaterialChanges>& changes);
    // Lists this component's object in LoadedItems (the argument is not used).
    void AddItem(Engine::SceneObject* object);

    // Puts the materials AssignMaterials applied back on their meshes (after something else, the
    // reference's materials, went over them).
    void reapplyChanges();

    // The material changes applied last by AssignMaterials, as (mainMeshId, Id) of this object.
    const std::vector<Lumeo::MaterialChanges>& appliedChanges() const { return applied_; }

private:
    std::vector<std::string> ownMaterialNames() const;
    // The model identity of the object's scene, else of originSceneName.
    const Lumeo::LumeoAuthentication* identity(const Engine::Scene* s) const;
    // AddCustomMaterials through the loaded scene, or with the identity's key when it is gone.
    void requestMaterials(const std::vector<std::string>& names, Engine::Scene* s,
                          void (TempInstance::*completion)(Engine::Scene*, bool, Engine::SceneObject*));
    // The changes download, on this component while it is active (a dragged copy is not).
    void startChangesDownload(const std::string& key);
    std::vector<Lumeo::MaterialChanges> applied_;
};

}  // namespace Ardentix

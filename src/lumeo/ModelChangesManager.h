#pragma once
// Downloads the saved changes of a model once its materials are loaded and hands each kind to its
// loader, in this order: library items, design options, materials, then object positions,
// rotations and visibility. One changes request per clear.
//
// The loaders sit on the manager's own object. The library items loader belongs to a higher
// module: any component there implementing ILibraryChangesLoader is used; without one, library
// items are skipped.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Simpleton.h"
#include "lumeo/Interfaces.h"
#include "lumeo/ModelChanges.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

namespace Engine {
class Scene;
class SceneObject;
}  // namespace Engine

namespace Ardentix::Lumeo {

class MaterialChangesLoader;
class DesignOptionsChangesLoader;
class ProjectChangesLoader;

namespace Interfaces {
// Places the library items of saved changes (the library module's loader).
class ILibraryChangesLoader {
public:
    virtual ~ILibraryChangesLoader() = default;
    virtual void LoadLibraryItems(const std::optional<std::vector<Family_Instances>>& family_instances,
                                  const ModelChanges& changes) = 0;
    virtual void ClearSaves() = 0;
};
}  // namespace Interfaces

// The versions of one library item, appended by the library catalogue.
struct LibraryVersions {
    struct Version {
        std::int32_t id = 0;
        std::int32_t project_id = 0;
        std::string description;
        std::string version;
        bool has_data = false;
        std::string created_by;  // JSON text
        std::string created_at;
        std::string updated_at;
    };
    std::int32_t LibraryItems = 0;  // the item id
    std::vector<Version> Versions;
};

// (status, changes or null, scene, library item copy or null)
using OnChangesReceived =
    std::function<void(bool status, std::shared_ptr<const ModelChanges> changes, Engine::Scene* scene, Engine::SceneObject* instance)>;

class ModelChangesManager : public Util::Simpleton<ModelChangesManager>, public Interfaces::IModelChangesLoader {
public:
    Engine::Ref<MaterialChangesLoader> materialChangesLoader;
    Engine::Ref<DesignOptionsChangesLoader> designOptionsChangesLoader;
    Engine::Ref<ProjectChangesLoader> projectChangesLoader;
    // The component implementing ILibraryChangesLoader, when there is one.
    Engine::Ref<Engine::Component> libraryChangesLoader;

    bool downloadingLibraries = false;
    // The model's saved changes have been asked for and not yet applied (or refused).
    bool changesPending = false;
    std::string version;
    bool isLibraryItem = false;
    std::vector<LibraryVersions> libraryVersions;
    std::string clone_hash;
    Engine::Ref<Engine::Scene> mainScene;

    // Stores the selected project's version, kind and clone hash in the single instance.
    static void SetValues(const std::string& ver, bool isLibraryItem, const std::string& clone_hash);

    // Requests the scene's saved changes (once per clear) and applies them when they arrive.
    void LoadChanges(Engine::Scene* scene) override;

    // One changes request: GET .../project|library/0/model/0/{version}/changes with the model key,
    // "Accept" and, when the manager has one, "clone-hash". The result goes to onChangesReceived;
    // "data": [] and failures report false with no changes.
    static Engine::Routine DownloadModelChanges(bool isLibraryItem, std::string auth, std::string version,
                                                Engine::Ref<Engine::Scene> scene, OnChangesReceived onChangesReceived,
                                                Engine::Ref<Engine::SceneObject> libraryItemInstance);
    // The request DownloadModelChanges sends.
    static std::string ChangesUrl(bool isLibraryItem, const std::string& version);

    // Applies a result of this model (results for library item copies are not applied here).
    void OnLoadComplete(bool status, std::shared_ptr<const ModelChanges> changes, Engine::Scene* scene,
                        Engine::SceneObject* Instance);
    // Clears every loader and the texture queue and drops a changes request still on the way; the
    // next LoadChanges requests again.
    void ClearSaves();

    // The library loader found on this object, or null.
    Interfaces::ILibraryChangesLoader* libraryLoader() const;

private:
    void findLoaders();
};

}  // namespace Ardentix::Lumeo

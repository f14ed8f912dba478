#pragma once
// Materials of the model service: fetches the material definitions of a model, keeps one material
// per material name for the whole app, puts the materials on the model's objects, makes a fallback
// material (the model's own colour under the "Orlanthe/Color" shader) for every name the service did
// not describe, and starts the texture queue.
//
// Material names reach the service percent-encoded (LumeoCommunication); long requests are split
// into several below 7000 characters, always between two "names[]=" entries.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lumeo/Callbacks.h"
#include "platform/engine/Event.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"
#include "platform/json/Json.h"

namespace Engine {
class Material;
class Scene;
class SceneObject;
}  // namespace Engine

namespace Ardentix::Lumeo::Model {
class Lumeo;
struct MaterialRef;
}  // namespace Ardentix::Lumeo::Model

namespace Ardentix::Lumeo {

class MaterialProperty;

class MaterialManager {
public:
    // Every material made so far, for all models, by name (the first material made under a name
    // keeps it).
    static inline std::map<std::string, std::shared_ptr<Engine::Material>> processedMaterials;
    // Every definition made so far; each texture arrival is offered to all of them.
    static inline std::vector<std::shared_ptr<MaterialProperty>> materialProperties;
    // Raised once per project: when the first model has processed its material definitions.
    static inline Engine::Event<Engine::Scene*> bundleFinished;
    // bundleFinished has been raised since the last Clear.
    static inline bool loadedProject = false;

    // Requests longer than this are split.
    static constexpr std::size_t kMaxUrlLength = 7000;

    // Loads all materials of a model component. Needs "modelId", "modelVersion" (or
    // "projectversion") and "key" in the scene's local metadata.
    static void ObtainMaterials(Model::Lumeo* behav, Engine::Scene* scene, MaterialsObtainedCallback callback,
                                Engine::SceneObject* influence);
    // The same with an explicit model key; the ids are carried along but enter no request.
    static void ObtainMaterials(Model::Lumeo* behav, Engine::Scene* scene, const std::string& auth, int projectId,
                                int projectVersion, MaterialsObtainedCallback callback, Engine::SceneObject* influence);
    // Makes sure the named materials exist (cached, not applied).
    static void AddCustomMaterials(const std::vector<std::string>& materialNames, Engine::Scene* scene,
                                   MaterialsObtainedCallback callback, Engine::SceneObject* object);
    // The same with the model key given: for objects whose model scene is no longer loaded (the
    // layout configurator's library items). `scene` may be null; it is only handed back.
    static void AddCustomMaterials(const std::vector<std::string>& materialNames, const std::string& auth,
                                   Engine::Scene* scene, MaterialsObtainedCallback callback, Engine::SceneObject* object);
    static bool TryGetCachedMaterial(const std::string& materialName, std::shared_ptr<Engine::Material>& material);
    // Forgets every material and definition, clears the texture queue, and lets bundleFinished
    // be raised again. Answers to material requests sent before the clear are dropped.
    static void Clear();

    // The request URLs for a material information URL: cut at the first "&" at or after index
    // 7000 while the URL is longer than 7000; every further part starts with the infoV2 URL and "?".
    static std::vector<std::string> SplitMaterialInfoUrl(std::string url);

    // Builds the definitions and materials of a "data" array and the fallbacks of the names still
    // wanted; with autoApplyToObjects puts them on the model's objects. Raises bundleFinished once
    // per project and starts the texture queue.
    static void ProcessJsonMetadataMessage(Model::Lumeo* behav, Engine::Scene* scene, const Engine::Json::Value& materials,
                                           const std::string& auth, bool autoApplyToObjects,
                                           std::vector<std::string> materialNames, MaterialsObtainedCallback callback,
                                           Engine::SceneObject* influence);
    // The material of one record (and its definition), or null for a record without "properties".
    static std::shared_ptr<Engine::Material> GenerateMaterialBasedOnProperties(const Engine::Json::Value& materialInformation);
    // Puts `mat` on the renderers of the model's first reference of that name. A missing material
    // first takes the colour of the first renderer it goes on.
    static void ApplyMaterialToObjects(Model::Lumeo* behav, const std::shared_ptr<Engine::Material>& mat,
                                       bool isMissingMaterial);
    // The same for one known reference.
    static void ApplyMaterialToReference(const Model::MaterialRef& reference, const std::shared_ptr<Engine::Material>& mat,
                                         bool isMissingMaterial);
    // Puts every cached material of the model on its objects; the names not cached are appended
    // to `missing`. Returns the number of references served from the cache.
    static std::size_t ApplyCachedMaterials(Model::Lumeo* behav, std::vector<std::string>* missing = nullptr);
    // "Orlanthe/Color", magenta (255, 0, 254, 255), named after the missing material.
    static std::shared_ptr<Engine::Material> MakeFallbackMaterial(const std::string& name);
    static void StartTextureDownloading(const std::string& auth, Engine::Scene* scene, MaterialsObtainedCallback callback,
                                        Engine::SceneObject* influence);

    // Connects the model start-up and MaterialBehaviour to this manager (done at start-up; safe to repeat).
    static void install();

    static Engine::Routine RetrieveMaterialPropertiesFromBehaviour(Engine::Ref<Model::Lumeo> behav, Engine::Ref<Engine::Scene> scene,
                                                                   std::string auth, MaterialsObtainedCallback callback,
                                                                   Engine::Ref<Engine::SceneObject> influence);
    static Engine::Routine RetrieveCustomMaterialProperties(std::vector<std::string> names, Engine::Ref<Model::Lumeo> behav,
                                                            Engine::Ref<Engine::Scene> scene, std::string auth,
                                                            MaterialsObtainedCallback callback,
                                                            Engine::Ref<Engine::SceneObject> influence);
};

}  // namespace Ardentix::Lumeo

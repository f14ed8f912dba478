#include "lumeo/MaterialManager.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "foundation/Notice.h"
#include "lumeo/LumeoAuthentication.h"
#include "lumeo/LumeoCommunication.h"
#include "lumeo/LumeoManager.h"
#include "lumeo/LumeoTextureDownloader.h"
#include "lumeo/MaterialBehaviour.h"
#include "lumeo/MaterialProperty.h"
#include "lumeo/Model.h"
#include "lumeo/RoutineHosts.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Utf8.h"
#include "platform/http/FailureText.h"
#include "platform/http/Http.h"
#include "platform/json/JsonFull.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/render/Shader.h"

namespace Ardentix::Lumeo {

using Engine::Json::Value;

namespace {

const char* const kMissingMetaWarning =
    "Failed to find one or more metadata components, required: projectid, projectversion and key!";

// Runs at static initialisation, after the hooks it fills (they are defined earlier in this unit).
const bool installedAtStart = [] {
    MaterialManager::install();
    return true;
}();

bool has(const std::map<std::string, std::string>& meta, const char* key) { return meta.count(key) != 0; }

// Increases on every Clear: an answer to a request sent before the clear belongs to a closed
// project and is dropped (it would refill the stores and raise bundleFinished for a scene that is gone).
std::uint64_t clearGeneration = 0;

void report(const MaterialsObtainedCallback& callback, Engine::Scene* scene, bool success, Engine::SceneObject* influence) {
    if (callback) callback(scene, success, influence);
}

Engine::Http::Request materialInfoRequest(const std::string& url, const std::string& auth) {
    auto request = Engine::Http::Request::get(url);
    request.setTimeout(LumeoCommunication::requestTimeOut);
    request.setHeader("Authorization", "Bearer " + auth);
    request.setHeader("Accept", "Application/json");
    return request;
}

// The "data" array of a response body; null when the body is no JSON object with such an array.
const Value* dataArray(const Engine::Json::Document& doc) {
    if (!doc.ok() || !doc.value().is_object()) return nullptr;
    const Value* data = Engine::Json::member(doc.value(), "data");
    return data && data->is_array() ? data : nullptr;
}

void logRequestFailure(const Engine::Http::Request& request) {
    Engine::Log::error("Failed to retrieve material information from webservice! Code: " +
                       std::to_string(request.responseCode()) + ", response: " + Engine::Utf8::excerpt(request.text()));
    Notice::post("The materials of this model could not be loaded: " + Engine::Http::failureText(request) +
                 ". It is shown in its own colours.");
}

// Sends each URL in turn and gathers the records of every page that answered; a failed page is
// logged and reported, and the rest are still requested.
Engine::Routine fetchRecords(std::vector<std::string> urls, std::string auth, std::shared_ptr<Value> records,
                             std::shared_ptr<bool> anyFailed) {
    for (const auto& url : urls) {
        auto request = materialInfoRequest(url, auth);
        co_await request.send();
        if (request.result() != Engine::Http::Result::Success) {
            logRequestFailure(request);
            *anyFailed = true;
            continue;
        }
        const auto doc = Engine::Json::parse(request.text());
        const Value* data = dataArray(doc);
        if (!data) {
            if (!doc.ok() || !doc.value().is_object()) {
                logRequestFailure(request);
                *anyFailed = true;
            } else {
                Engine::Log::warning("Material information response holds no \"data\" array; no materials were read from it.");
            }
            continue;
        }
        for (const auto& record : *data) records->push_back(record);
    }
}

}  // namespace

void MaterialManager::install() {
    (void)installedAtStart;
    LumeoManager::materialLoader = [](Model::Lumeo* behav, Engine::Scene* scene, MaterialsObtainedCallback callback,
                                      Engine::SceneObject* influence) {
        ObtainMaterials(behav, scene, std::move(callback), influence);
    };
    MaterialBehaviour::cachedMaterialLookup = &MaterialManager::TryGetCachedMaterial;
}

bool MaterialManager::TryGetCachedMaterial(const std::string& materialName, std::shared_ptr<Engine::Material>& material) {
    auto it = processedMaterials.find(materialName);
    if (it == processedMaterials.end()) return false;
    material = it->second;
    return true;
}

void MaterialManager::Clear() {
    ++clearGeneration;
    materialProperties.clear();
    processedMaterials.clear();
    LumeoTextureDownloader::ClearAndStopDownload();
    loadedProject = false;
}

std::vector<std::string> MaterialManager::SplitMaterialInfoUrl(std::string url) {
    std::vector<std::string> urls;
    const std::string prefix = LumeoCommunication::DownloadMaterialInformation() + "?";
    while (url.size() > kMaxUrlLength) {
        const auto cut = url.find('&', kMaxUrlLength);
        if (cut == std::string::npos) break;
        urls.push_back(url.substr(0, cut));
        url = prefix + url.substr(cut + 1);
    }
    urls.push_back(std::move(url));
    return urls;
}

// --- loading all materials of a model ---

void MaterialManager::ObtainMaterials(Model::Lumeo* behav, Engine::Scene* scene, MaterialsObtainedCallback callback,
                                      Engine::SceneObject* influence) {
    const auto meta = LumeoLocalMetaReader::GetMetaFromLoadedScenes(scene, true);
    const char* versionKey = nullptr;
    if (has(meta, "modelId") && has(meta, "modelVersion") && has(meta, "key"))
        versionKey = "modelVersion";
    else if (has(meta, "modelId") && has(meta, "projectversion") && has(meta, "key"))
        versionKey = "projectversion";
    if (!versionKey) {
        Engine::Log::warning(kMissingMetaWarning);
        report(callback, scene, false, influence);
        return;
    }
    if (!parseInt32(meta.at("modelId")) || !parseInt32(meta.at(versionKey))) return;
    ObtainMaterials(behav, scene, meta.at("key"), 0, 0, std::move(callback), influence);
}

void MaterialManager::ObtainMaterials(Model::Lumeo* behav, Engine::Scene* scene, const std::string& auth, int, int,
                                      MaterialsObtainedCallback callback, Engine::SceneObject* influence) {
    MaterialObtainer* host = MaterialObtainer::Instance();
    if (!host) return;
    auto delayed = [](Engine::Ref<Model::Lumeo> b, Engine::Ref<Engine::Scene> s, std::string key, MaterialsObtainedCallback cb,
                      Engine::Ref<Engine::SceneObject> infl) -> Engine::Routine {
        co_await Engine::nextFrame();
        co_await RetrieveMaterialPropertiesFromBehaviour(b, s, std::move(key), std::move(cb), infl);
    };
    host->startRoutine(delayed(behav, scene, auth, std::move(callback), influence));
}

Engine::Routine MaterialManager::RetrieveMaterialPropertiesFromBehaviour(Engine::Ref<Model::Lumeo> behav,
                                                                         Engine::Ref<Engine::Scene> scene, std::string auth,
                                                                         MaterialsObtainedCallback callback,
                                                                         Engine::Ref<Engine::SceneObject> influence) {
    if (!behav) co_return;
    const std::uint64_t generation = clearGeneration;
    std::vector<std::string> collected;
    ApplyCachedMaterials(behav.get(), &collected);
    if (collected.empty()) {
        report(callback, scene.get(), true, influence.get());
        co_return;
    }

    auto records = std::make_shared<Value>(Value::array());
    auto failed = std::make_shared<bool>(false);
    const auto urls = SplitMaterialInfoUrl(LumeoCommunication::GetDownloadMaterialInfoURL(collected));
    for (const auto& url : urls) {
        *failed = false;
        std::vector<std::string> page(1, url);
        co_await fetchRecords(std::move(page), auth, records, failed);
        if (generation != clearGeneration) co_return;
        if (*failed) report(callback, scene.get(), false, influence.get());
    }
    if (!behav) co_return;  // the model went away while the requests ran
    ProcessJsonMetadataMessage(behav.get(), scene.get(), *records, auth, true, std::move(collected), callback, influence.get());
}

// --- processing definitions ---

std::shared_ptr<Engine::Material> MaterialManager::GenerateMaterialBasedOnProperties(const Value& materialInformation) {
    if (!materialInformation.is_object()) return nullptr;
    const std::string name = Engine::Json::readString(materialInformation, "name");
    const Value* properties = Engine::Json::member(materialInformation, "properties");
    if (!properties) return nullptr;
    auto definition = std::make_shared<MaterialProperty>(*properties);
    auto material = definition->GenerateNonTexturedMaterialInstance(name);
    materialProperties.push_back(definition);
    processedMaterials.emplace(name, material);
    return material;
}

void MaterialManager::ProcessJsonMetadataMessage(Model::Lumeo* behav, Engine::Scene* scene, const Value& materials,
                                                 const std::string& auth, bool autoApplyToObjects,
                                                 std::vector<std::string> materialNames, MaterialsObtainedCallback callback,
                                                 Engine::SceneObject* influence) {
    // The model's first reference of each name, found once for the whole result.
    std::unordered_map<std::string_view, const Model::MaterialRef*> references;
    if (autoApplyToObjects && behav)
        for (const auto& reference : behav->GetMaterialRefs()) references.emplace(reference.key, &reference);
    auto apply = [&](const std::shared_ptr<Engine::Material>& material, bool missing) {
        auto it = references.find(material->name());
        if (it == references.end())
            Engine::Log::warning("Material with name: " + material->name() + ", was not found in the ref object!");
        else
            ApplyMaterialToReference(*it->second, material, missing);
    };
    if (materials.is_array()) {
        for (const auto& record : materials) {
            auto generated = GenerateMaterialBasedOnProperties(record);
            if (!generated) continue;
            const std::string& name = generated->name();
            auto wanted = std::find(materialNames.begin(), materialNames.end(), name);
            if (wanted != materialNames.end()) materialNames.erase(wanted);
            // The cache keeps the first material made under a name; that is the one renderers share.
            if (autoApplyToObjects && behav) apply(processedMaterials.at(name), false);
        }
    }
    for (const auto& name : materialNames) {
        auto [it, added] = processedMaterials.emplace(name, nullptr);
        if (added) it->second = MakeFallbackMaterial(name);
        if (autoApplyToObjects && behav) apply(it->second, added);
    }
    // Materials asked for without a model scene (library items of the layout configurator) do not
    // finish a project's model.
    if (!loadedProject && scene) {
        loadedProject = true;
        bundleFinished.invoke(scene);
    }
    StartTextureDownloading(auth, scene, std::move(callback), influence);
}

std::shared_ptr<Engine::Material> MaterialManager::MakeFallbackMaterial(const std::string& name) {
    auto material = Engine::Material::create(Engine::Shader::find("Orlanthe/Color"), name);
    material->setColor("_Color", Engine::Color32(255, 0, 254, 255).toColor());
    return material;
}

void MaterialManager::ApplyMaterialToObjects(Model::Lumeo* behav, const std::shared_ptr<Engine::Material>& mat,
                                             bool isMissingMaterial) {
    if (!behav || !mat) return;
    for (const auto& reference : behav->GetMaterialRefs()) {
        if (reference.key == mat->name()) {
            ApplyMaterialToReference(reference, mat, isMissingMaterial);
            return;
        }
    }
    Engine::Log::warning("Material with name: " + mat->name() + ", was not found in the ref object!");
}

void MaterialManager::ApplyMaterialToReference(const Model::MaterialRef& reference, const std::shared_ptr<Engine::Material>& mat,
                                               bool isMissingMaterial) {
    bool takeColour = isMissingMaterial;
    // One material for every object of the reference: its shadow rule is worked out once.
    const bool transparent = MaterialBehaviour::IsTransparent(mat.get());
    for (const auto& ref : reference.objects) {
        Engine::SceneObject* object = ref.get();
        if (!object) continue;
        // The behaviour knows its renderer; objects without one get it here.
        auto* behaviour = object->getComponent<MaterialBehaviour>();
        Engine::MeshRenderer* renderer = behaviour ? behaviour->meshRenderer.get() : nullptr;
        if (!renderer) renderer = object->getComponent<Engine::MeshRenderer>();
        if (!renderer) continue;
        if (takeColour) {
            takeColour = false;
            if (const auto& current = renderer->sharedMaterial(); current && current != mat)
                mat->setColor("_Color", current->getColor("_Color"));
        }
        if (!behaviour) behaviour = object->addComponent<MaterialBehaviour>();
        behaviour->SetMaterial(mat, transparent);
    }
}

std::size_t MaterialManager::ApplyCachedMaterials(Model::Lumeo* behav, std::vector<std::string>* missing) {
    if (!behav) return 0;
    std::size_t applied = 0;
    for (const auto& reference : behav->GetMaterialRefs()) {
        auto it = processedMaterials.find(reference.key);
        if (it != processedMaterials.end()) {
            ApplyMaterialToReference(reference, it->second, false);
            ++applied;
        } else if (missing) {
            missing->push_back(reference.key);
        }
    }
    return applied;
}

void MaterialManager::StartTextureDownloading(const std::string& auth, Engine::Scene* scene, MaterialsObtainedCallback callback,
                                              Engine::SceneObject* influence) {
    LumeoTextureDownloader::OnTexturesDownloaded.removeAll();
    LumeoTextureDownloader::OnTexturesDownloadFinished.removeAll();
    LumeoTextureDownloader::OnTextureProgress.removeAll();
    LumeoTextureDownloader::OnTexturesDownloaded.add([](const std::vector<std::shared_ptr<LumeoTexture>>&) {
        const auto definitions = materialProperties;  // a texture handler may add definitions
        for (const auto& definition : definitions) definition->AddTexturesToMaterial();
    });
    LumeoTextureDownloader::OnTexturesDownloadFinished.add(
        [](Engine::Scene* s, const MaterialsObtainedCallback& cb, Engine::SceneObject* infl) { report(cb, s, true, infl); });
    LumeoTextureDownloader::OnTextureProgress.add([](float) {});
    LumeoTextureDownloader::StartDownload(LumeoCommunication::ChunkSize, auth, scene, std::move(callback),
                                          Engine::AsyncOperation::Priority::Low, 10, influence);
}

// --- materials by name ---

void MaterialManager::AddCustomMaterials(const std::vector<std::string>& materialNames, Engine::Scene* scene,
                                         MaterialsObtainedCallback callback, Engine::SceneObject* object) {
    Model::Lumeo* behav = nullptr;
    if (scene) {
        for (Engine::SceneObject* root : scene->rootObjects()) {
            if ((behav = root->getComponentInChildren<Model::Lumeo>(false))) break;
        }
    }
    if (!behav) {
        Engine::Log::warning("Failed to get LumeoBehaviour ref.");
        return;
    }
    const auto meta = LumeoLocalMetaReader::GetMetaFromLoadedScenes(scene, true);
    if (!(has(meta, "modelId") && has(meta, "modelVersion") && has(meta, "key"))) {
        Engine::Log::warning(std::string(kMissingMetaWarning) + (object ? object->name() : std::string()));
        report(callback, scene, false, object);
        return;
    }
    if (!parseInt32(meta.at("modelId")) || !parseInt32(meta.at("modelVersion"))) return;
    if (MaterialObtainer* host = MaterialObtainer::Instance())
        host->startRoutine(RetrieveCustomMaterialProperties(materialNames, behav, scene, meta.at("key"), std::move(callback), object));
}

void MaterialManager::AddCustomMaterials(const std::vector<std::string>& materialNames, const std::string& auth,
                                         Engine::Scene* scene, MaterialsObtainedCallback callback, Engine::SceneObject* object) {
    if (auth.empty()) {
        Engine::Log::warning(std::string(kMissingMetaWarning) + (object ? object->name() : std::string()));
        report(callback, scene, false, object);
        return;
    }
    if (MaterialObtainer* host = MaterialObtainer::Instance())
        host->startRoutine(RetrieveCustomMaterialProperties(materialNames, {}, scene, auth, std::move(callback), object));
}

Engine::Routine MaterialManager::RetrieveCustomMaterialProperties(std::vector<std::string> names, Engine::Ref<Model::Lumeo> behav,
                                                                  Engine::Ref<Engine::Scene> scene, std::string auth,
                                                                  MaterialsObtainedCallback callback,
                                                                  Engine::Ref<Engine::SceneObject> influence) {
    const std::uint64_t generation = clearGeneration;
    std::vector<std::string> wanted;
    for (auto& name : names)
        if (!processedMaterials.count(name)) wanted.push_back(std::move(name));
    if (wanted.empty()) {
        report(callback, scene.get(), true, influence.get());
        co_return;
    }
    auto records = std::make_shared<Value>(Value::array());
    auto failed = std::make_shared<bool>(false);
    co_await fetchRecords(SplitMaterialInfoUrl(LumeoCommunication::GetDownloadMaterialInfoURL(wanted)), auth, records, failed);
    if (generation != clearGeneration) co_return;
    if (*failed) {
        report(callback, scene.get(), false, influence.get());
    } else {
        ProcessJsonMetadataMessage(behav.get(), scene.get(), *records, auth, false, std::move(wanted), callback, influence.get());
    }
    co_await Engine::nextFrame();
}

}  // namespace Ardentix::Lumeo

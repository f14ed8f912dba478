#include "library/TempInstance.h"

#include "foundation/Notice.h"
#include "library/LibraryItem.h"
#include "library/LibraryItemInstance.h"
#include "lumeo/LoadedItems.h"
#include "lumeo/LumeoAuthentication.h"
#include "lumeo/LumeoCommunication.h"
#include "lumeo/MaterialBehaviour.h"
#include "lumeo/MaterialChangesLoader.h"
#include "lumeo/MaterialManager.h"
#include "lumeo/Model.h"
#include "lumeo/RoutineHosts.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/http/FailureText.h"
#include "platform/http/Http.h"
#include "platform/json/JsonFull.h"
#include "platform/render/Color.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/render/Shader.h"

namespace Ardentix {

TempInstance::TempInstance(const TempInstance& other)
    : Engine::Component(other),
      Lumeo::Interfaces::ILibraryItemInstance(other),
      referencedLibraryItem(other.referencedLibraryItem),
      unique(other.unique),
      itemInstance(other.itemInstance),
      scene(other.scene),
      loaded(other.loaded),
      save(other.save),
      saveAsNew(other.saveAsNew),
      OnCompleteLoad(other.OnCompleteLoad),
      originSceneName(other.originSceneName) {}

void TempInstance::setupInstance(std::shared_ptr<LibraryItem> libraryItem, std::shared_ptr<LibraryItem> uniqueItem,
                                 std::vector<Lumeo::MaterialChanges> changes, bool loadMaterials) {
    referencedLibraryItem = std::move(libraryItem);
    unique = std::move(uniqueItem);
    materialChanges = std::move(changes);
    if (loadMaterials) LoadMaterial(materialChanges, false, nullptr);
}

std::vector<std::string> TempInstance::ownMaterialNames() const {
    std::vector<std::string> names;
    if (auto* lumeo = sceneObject().getComponent<Lumeo::Model::Lumeo>())
        for (const auto& ref : lumeo->GetMaterialRefs()) names.push_back(ref.key);
    return names;
}

const Lumeo::LumeoAuthentication* TempInstance::identity(const Engine::Scene* s) const {
    const Lumeo::LumeoAuthentication* key = Lumeo::LumeoAuthentication::Get(s);
    if ((!key || !key->HasKey()) && !originSceneName.empty()) key = Lumeo::LumeoAuthentication::Get(originSceneName);
    return key && key->HasKey() ? key : nullptr;
}

void TempInstance::requestMaterials(const std::vector<std::string>& names, Engine::Scene* s,
                                    void (TempInstance::*completion)(Engine::Scene*, bool, Engine::SceneObject*)) {
    Engine::Ref<TempInstance> self(this);
    auto done = [self, completion](Engine::Scene* sc, bool state, Engine::SceneObject* influence) {
        if (self) (self.get()->*completion)(sc, state, influence);
    };
    if (originSceneName.empty()) {
        Lumeo::MaterialManager::AddCustomMaterials(names, s, std::move(done), &sceneObject());
        return;
    }
    const Lumeo::LumeoAuthentication* key = identity(nullptr);
    Lumeo::MaterialManager::AddCustomMaterials(names, key ? key->Key : std::string(), nullptr, std::move(done), &sceneObject());
}

void TempInstance::startChangesDownload(const std::string& key) {
    Engine::Ref<TempInstance> self(this);
    Engine::Routine routine = DownloadLibraryChanges(key, unique ? unique->version : std::string(),
                                                     [self](bool ok, std::optional<std::vector<Lumeo::MaterialChanges>> changes) {
                                                         if (self) self->OnMaterialDownloadedPerModel(ok, std::move(changes));
                                                     });
    if (isActiveAndEnabled() && originSceneName.empty()) startRoutine(std::move(routine));
    else if (auto* host = Lumeo::MaterialObtainer::Instance()) host->startRoutine(std::move(routine));
}

void TempInstance::LoadMaterial(std::vector<Lumeo::MaterialChanges> materialChange, bool asNew, std::function<void()> onComplete) {
    itemInstance = sceneObject().getComponent<LibraryItemInstance>();
    if (itemInstance && itemInstance->originatedScene) scene = itemInstance->originatedScene.get();
    else if (originSceneName.empty()) scene = sceneObject().scene();
    OnCompleteLoad = std::move(onComplete);
    saveAsNew = asNew;

    if (!materialChange.empty()) {
        save = true;
        materialChanges = std::move(materialChange);
        requestMaterials(ownMaterialNames(), scene.get(), &TempInstance::DefaultMaterialAppliedWithoutChanges);
        return;
    }
    save = false;
    auto* lumeo = sceneObject().getComponent<Lumeo::Model::Lumeo>();
    if (!lumeo || lumeo->GetMaterialRefs().empty()) {
        const Lumeo::LumeoAuthentication* key = identity(scene.get());
        if (!key) {
            Engine::Log::warning("Could not find auth for this item");
            return;
        }
        startChangesDownload(key->Key);
        return;
    }
    requestMaterials(ownMaterialNames(), scene.get(), &TempInstance::DefaultMaterialAppliedBeforeChanges);
}

Engine::Routine TempInstance::DownloadLibraryChanges(std::string auth, std::string version, ChangesReceived onChangesReceived) {
    auto request = Engine::Http::Request::get(Lumeo::LumeoCommunication::GetLibraryChanges(0, version.empty() ? "1.0.0" : version, 0));
    request.setHeader("Authorization", "Bearer " + auth);
    request.setHeader("Accept", "Application/json");
    Engine::Ref<TempInstance> self(this);  // the routine may run on another host
    co_await request.send();
    if (!self) co_return;
    // The item is then shown without its saved materials: the user is told why.
    auto tell = [&](const std::string& reason) {
        Engine::Log::warning("The saved changes of library item " + sceneObject().name() + " could not be downloaded: " + reason + ".");
        Ardentix::Notice::post("The saved changes of a library item could not be loaded: " + reason + ".");
    };
    if (request.result() != Engine::Http::Result::Success) {
        tell(Engine::Http::failureText(request));
        if (onChangesReceived) onChangesReceived(false, std::nullopt);
        co_return;
    }
    const auto doc = Engine::Json::parse(request.text());
    const Engine::Json::Value* data =
        doc.ok() && doc.value().is_object() ? Engine::Json::member(doc.value(), "data", Engine::Json::Case::Ignore) : nullptr;
    if (data && data->is_array() && data->empty()) {
        if (onChangesReceived) onChangesReceived(true, std::nullopt);
    } else if (data && data->is_object()) {
        auto changes = Lumeo::ModelChanges::FromJson(*data);
        if (onChangesReceived) onChangesReceived(true, std::move(changes.materials));
    } else {
        tell(Engine::Http::unreadableAnswerText());
        if (onChangesReceived) onChangesReceived(false, std::nullopt);
        co_return;
    }
    if (self && OnCompleteLoad) OnCompleteLoad();
}

std::shared_ptr<Engine::Material> TempInstance::defaultMaterial(const std::string& name) {
    auto material = Engine::Material::create(Engine::Shader::find("Orlanthe/Sliced/ColorSliced"), name);
    material->setColor("_Color", Engine::Color32(255, 0, 254, 255).toColor());
    return material;
}

void TempInstance::DefaultMaterialApplication() {
    auto* lumeo = sceneObject().getComponent<Lumeo::Model::Lumeo>();
    if (!lumeo) return;
    for (const auto& ref : lumeo->GetMaterialRefs()) {
        std::shared_ptr<Engine::Material> cached;
        const bool found = Lumeo::MaterialManager::TryGetCachedMaterial(ref.key, cached);
        for (const auto& objectRef : ref.objects) {
            Engine::SceneObject* object = objectRef.get();
            if (!object) continue;
            if (auto* behaviour = object->getComponent<MaterialBehaviour>())
                behaviour->SetMaterial(found ? cached : defaultMaterial(ref.key));
        }
    }
}

void TempInstance::DefaultMaterialAppliedWithoutChanges(Engine::Scene* s, bool, Engine::SceneObject*) {
    if (!isAlive()) return;
    DefaultMaterialApplication();
    std::vector<std::string> ids;
    for (const auto& change : materialChanges) ids.push_back(change.Id);
    requestMaterials(ids, s, &TempInstance::OnMaterialGotten);
}

void TempInstance::DefaultMaterialAppliedBeforeChanges(Engine::Scene* s, bool, Engine::SceneObject*) {
    if (!isAlive()) return;
    DefaultMaterialApplication();
    const Lumeo::LumeoAuthentication* key = identity(s);
    if (!key) {
        Engine::Log::error("Could not find auth for this item");
        return;
    }
    save = false;
    startChangesDownload(key->Key);
}

void TempInstance::OnMaterialDownloadedPerModel(bool, std::optional<std::vector<Lumeo::MaterialChanges>> changes) {
    if (!isAlive()) return;
    if (changes && !changes->empty()) {
        materialChanges = std::move(*changes);
        std::vector<std::string> ids;
        for (const auto& change : materialChanges) ids.push_back(change.Id);
        requestMaterials(ids, scene.get(), &TempInstance::OnMaterialGotten);
        return;
    }
    AddItem(&sceneObject());
}

void TempInstance::OnMaterialGotten(Engine::Scene*, bool, Engine::SceneObject*) {
    if (!isAlive()) return;
    AssignMaterials(materialChanges);
}

void TempInstance::AssignMaterials(const std::vector<Lumeo::MaterialChanges>& changes) {
    if (!isAlive()) return;
    applied_.clear();
    if (!changes.empty()) {
        for (Engine::MeshRenderer* renderer : sceneObject().getComponentsInChildren<Engine::MeshRenderer>(true)) {
            Engine::SceneObject& mesh = renderer->sceneObject();
            const Lumeo::MaterialChanges* change = nullptr;
            for (const auto& c : changes)
                if (c.mainMeshId == mesh.name()) {
                    change = &c;
                    break;
                }
            std::shared_ptr<Engine::Material> material;
            if (!change || !Lumeo::MaterialManager::TryGetCachedMaterial(change->Id, material)) continue;
            auto* behaviour = mesh.getComponent<MaterialBehaviour>();
            if (!behaviour) {
                Engine::Log::error("materialBehaviour is null on " + sceneObject().name());
                continue;
            }
            behaviour->SetMaterial(material);
            applied_.push_back({change->Id, sceneObject().name(), change->mainMeshId});
            if (auto* loader = Lumeo::MaterialChangesLoader::Instance())
                loader->materialsLoaded.invoke(Lumeo::MaterialChanges{change->Id, sceneObject().name(), change->mainMeshId});
        }
    }
    AddItem(&sceneObject());
}

void TempInstance::reapplyChanges() {
    if (!isAlive() || applied_.empty()) return;
    for (Engine::MeshRenderer* renderer : sceneObject().getComponentsInChildren<Engine::MeshRenderer>(true)) {
        Engine::SceneObject& mesh = renderer->sceneObject();
        for (const auto& c : applied_) {
            if (c.mainMeshId != mesh.name()) continue;
            std::shared_ptr<Engine::Material> material;
            if (Lumeo::MaterialManager::TryGetCachedMaterial(c.Id, material))
                if (auto* behaviour = mesh.getComponent<MaterialBehaviour>()) behaviour->SetMaterial(material);
            break;
        }
    }
}

void TempInstance::AddItem(Engine::SceneObject*) {
    if (!originSceneName.empty()) return;  // a layout's copy, not part of the model
    if (auto* items = Lumeo::LoadedItems::Instance()) items->AddItem(&sceneObject());
}

}  // namespace Ardentix

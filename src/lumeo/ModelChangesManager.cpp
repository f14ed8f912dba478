#include "lumeo/ModelChangesManager.h"

#include <algorithm>
#include <cctype>

#include "foundation/Notice.h"
#include "lumeo/ChangesLoaders.h"
#include "lumeo/LumeoAuthentication.h"
#include "lumeo/LumeoCommunication.h"
#include "lumeo/LumeoTextureDownloader.h"
#include "lumeo/MaterialChangesLoader.h"
#include "lumeo/Model.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/http/FailureText.h"
#include "platform/http/Http.h"
#include "platform/json/JsonFull.h"

namespace Ardentix::Lumeo {

namespace {

bool blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

void ModelChangesManager::SetValues(const std::string& ver, bool isLibraryItem, const std::string& clone_hash) {
    ModelChangesManager* m = Instance();
    if (!m) return;
    m->version = ver;
    m->isLibraryItem = isLibraryItem;
    m->clone_hash = clone_hash;
}

void ModelChangesManager::findLoaders() {
    Engine::SceneObject& self = sceneObject();
    materialChangesLoader = self.getComponent<MaterialChangesLoader>();
    designOptionsChangesLoader = self.getComponent<DesignOptionsChangesLoader>();
    projectChangesLoader = self.getComponent<ProjectChangesLoader>();
    libraryChangesLoader.reset();
    for (const auto& c : self.components()) {
        if (c->isAlive() && dynamic_cast<Interfaces::ILibraryChangesLoader*>(c.get())) {
            libraryChangesLoader = c.get();
            break;
        }
    }
}

Interfaces::ILibraryChangesLoader* ModelChangesManager::libraryLoader() const {
    return dynamic_cast<Interfaces::ILibraryChangesLoader*>(libraryChangesLoader.get());
}

void ModelChangesManager::LoadChanges(Engine::Scene* scene) {
    findLoaders();
    if (auto* m = materialChangesLoader.get()) m->allowApply = true;
    const LumeoAuthentication* identity = scene ? LumeoAuthentication::Get(scene) : nullptr;
    if (!identity || downloadingLibraries || identity->Key.empty()) return;
    downloadingLibraries = true;
    changesPending = true;
    Engine::Ref<ModelChangesManager> self(this);
    startRoutine(DownloadModelChanges(
        isLibraryItem, identity->Key, version, scene,
        [self](bool status, std::shared_ptr<const ModelChanges> changes, Engine::Scene* s, Engine::SceneObject* instance) {
            if (!self) return;
            self->OnLoadComplete(status, std::move(changes), s, instance);
            self->changesPending = false;
        },
        nullptr));
    mainScene = scene;
}

std::string ModelChangesManager::ChangesUrl(bool isLibraryItem, const std::string& version) {
    const std::string v = version.empty() ? std::string("1.0.0") : version;
    return isLibraryItem ? LumeoCommunication::GetLibraryChanges(0, v, 0) : LumeoCommunication::GetModelChanges(0, v, 0);
}

Engine::Routine ModelChangesManager::DownloadModelChanges(bool isLibraryItem, std::string auth, std::string version,
                                                          Engine::Ref<Engine::Scene> scene, OnChangesReceived onChangesReceived,
                                                          Engine::Ref<Engine::SceneObject> libraryItemInstance) {
    auto request = Engine::Http::Request::get(ChangesUrl(isLibraryItem, version));
    request.setTimeout(LumeoCommunication::requestTimeOut);
    request.setHeader("Authorization", "Bearer " + auth);
    request.setHeader("Accept", "Application/json");
    if (ModelChangesManager* m = Instance(); m && !blank(m->clone_hash)) request.setHeader("clone-hash", m->clone_hash);
    co_await request.send();

    auto fail = [&] {
        if (onChangesReceived) onChangesReceived(false, nullptr, scene.get(), libraryItemInstance.get());
    };
    // A request that failed or an answer that is unreadable is told; "data": [] (no saved changes) is not.
    auto tell = [&](const std::string& reason) {
        Engine::Log::warning("The saved changes could not be downloaded: " + reason + ".");
        Notice::post(libraryItemInstance ? "The saved changes of a library item could not be loaded: " + reason + "."
                                         : "The saved changes of this model could not be loaded: " + reason +
                                               ". It is shown as published.");
    };
    if (request.result() != Engine::Http::Result::Success) {
        tell(Engine::Http::failureText(request));
        fail();
        co_return;
    }
    const auto doc = Engine::Json::parse(request.text());
    const Engine::Json::Value* data =
        doc.ok() && doc.value().is_object() ? Engine::Json::member(doc.value(), "data", Engine::Json::Case::Ignore) : nullptr;
    // "data": [] means no saved changes; anything but an object carries none either.
    if (!data || !data->is_object()) {
        if (!data || !data->is_array()) tell(Engine::Http::unreadableAnswerText());
        fail();
        co_return;
    }
    auto changes = std::make_shared<const ModelChanges>(ModelChanges::FromJson(*data));
    if (onChangesReceived) onChangesReceived(true, std::move(changes), scene.get(), libraryItemInstance.get());
}

void ModelChangesManager::OnLoadComplete(bool status, std::shared_ptr<const ModelChanges> changes, Engine::Scene* scene,
                                         Engine::SceneObject* Instance) {
    if (!status || !changes || Instance) return;
    findLoaders();
    if (auto* library = libraryLoader()) library->LoadLibraryItems(changes->family_instances, *changes);

    Model::Lumeo* lumeo = nullptr;
    if (scene) {
        for (Engine::SceneObject* root : scene->rootObjects()) {
            if (!root->isAlive() || lower(root->name()) == kMetaObjectName) continue;
            lumeo = root->getComponent<Model::Lumeo>();
            break;
        }
    }
    if (auto* m = materialChangesLoader.get()) m->allowApply = true;
    if (auto* d = designOptionsChangesLoader.get()) d->LoadDesignOptions(changes->design_options, lumeo);
    if (auto* m = materialChangesLoader.get()) m->LoadMaterials(changes->materials, scene);
    if (auto* p = projectChangesLoader.get()) p->LoadProjectChanges(changes->model_changes);
}

void ModelChangesManager::ClearSaves() {
    // A changes request still on the way belongs to the cleared model: its answer is not applied.
    stopAllRoutines();
    downloadingLibraries = false;
    changesPending = false;
    findLoaders();
    if (auto* library = libraryLoader()) library->ClearSaves();
    if (auto* m = materialChangesLoader.get()) m->ClearSaves();
    if (auto* d = designOptionsChangesLoader.get()) d->ClearSaves();
    if (auto* p = projectChangesLoader.get()) p->ClearSaves();
    LumeoTextureDownloader::ClearAndStopDownload();
}

}  // namespace Ardentix::Lumeo

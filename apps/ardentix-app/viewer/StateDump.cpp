#include "viewer/StateDump.h"

// Session headers first: they fix which User the session controller holds.
#include "session/Company.h"
#include "session/Project.h"
#include "session/SaaS.h"
#include "session/User.h"

#include <functional>

#include "bundles/Bundle.h"
#include "bundles/BundleCache.h"
#include "foundation/ErrorManager.h"
#include "lumeo/LumeoTextureDownloader.h"
#include "lumeo/MaterialManager.h"
#include "platform/engine/World.h"
#include "platform/files/Files.h"
#include "platform/json/JsonFull.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/render/Shader.h"
#include "platform/ui/Graphic.h"
#include "ui/PanelManager.h"
#include "viewer/AppScript.h"

namespace Ardentix::App {

using Engine::Json::Value;
using namespace Engine;

namespace {

Value vec3(const glm::vec3& v) { return Value::array({v.x, v.y, v.z}); }

void walk(SceneObject* o, const std::function<void(SceneObject&)>& f) {
    if (!o->isAlive()) return;
    f(*o);
    for (std::size_t i = 0; i < o->childCount(); ++i) walk(o->child(i), f);
}

Value panel() {
    Util::PanelManager* p = Util::PanelManager::instance();
    if (!p) return nullptr;
    SceneObject* current = p->currentPanel();
    return Value{{"index", p->currentPanelIndex}, {"name", current ? current->name() : std::string()}};
}

Value session() {
    const std::shared_ptr<User>& user = SaaS::user;
    Value out{{"signedIn", user && user->authenticated()}};
    if (user && user->company) {
        out["company"] = user->company->name;
        out["projects"] = user->company->projects.size();
        out["allProjectsReceived"] = user->company->allProjectsReceived;
    } else {
        out["company"] = nullptr;
    }
    return out;
}

Value selectedProject() {
    const std::shared_ptr<User>& user = SaaS::user;
    if (!user || !user->selectedProject) return nullptr;
    const Project& p = *user->selectedProject;
    return Value{{"id", p.id}, {"name", p.name}, {"version", p.chosenVersion()}};
}

Value texts() {
    Value out = Value::array();
    for (UI::Text* t : findObjectsOfType<UI::Text>())
        if (!t->text().empty()) out.push_back(Value{{"path", t->sceneObject().path()}, {"text", t->text()}});
    return out;
}

Value bundles() {
    Value out = Value::array();
    for (const auto& bundle : Bundle::processedBundles()) {
        const BundleInformation& info = bundle->information();
        Value b{{"name", info.name}, {"url", info.url}, {"version", info.version}};
        if (const BundleState* s = bundle->bundleState()) {
            b["loading"] = s->loading();
            b["unloading"] = s->unloading();
            b["loaded"] = s->loaded();
            b["success"] = s->success();
            b["cached"] = s->cached();
            b["message"] = s->message();
            b["progress"] = s->processingPercentage();
            b["scene"] = s->loadedScenePath();
        } else {
            b["unusable"] = true;
        }
        out.push_back(std::move(b));
    }
    return out;
}

Value scenes() {
    Value out = Value::array();
    for (Scene* scene : World::current()->scenes()) {
        std::size_t objects = 0, renderers = 0;
        std::vector<Renderer*> found;
        for (SceneObject* root : scene->rootObjects())
            walk(root, [&](SceneObject& o) {
                ++objects;
                found.clear();
                o.getComponents<Renderer>(found);
                renderers += found.size();
            });
        out.push_back(Value{{"name", scene->name()},
                            {"path", scene->path()},
                            {"roots", scene->rootCount()},
                            {"objects", objects},
                            {"renderers", renderers}});
    }
    return out;
}

bool fromService(const std::shared_ptr<Material>& m) {
    if (!m) return false;
    auto it = Lumeo::MaterialManager::processedMaterials.find(m->name());
    return it != Lumeo::MaterialManager::processedMaterials.end() && it->second == m;
}

Value materials(int maxRenderers) {
    std::size_t renderers = 0, slots = 0, service = 0, textured = 0;
    Value list = Value::array();
    for (Renderer* r : findObjectsOfType<Renderer>()) {
        ++renderers;
        Value mats = Value::array();
        for (const auto& m : r->sharedMaterials()) {
            ++slots;
            const bool serviced = fromService(m);
            Value textures = Value::array();
            if (m)
                for (const auto& slot : m->textures())
                    if (slot.texture) textures.push_back(slot.name);
            service += serviced;
            textured += !textures.empty();
            if (static_cast<int>(list.size()) < maxRenderers)
                mats.push_back(m ? Value{{"name", m->name()},
                                         {"shader", m->shader() ? m->shader()->name() : std::string()},
                                         {"fromService", serviced},
                                         {"textures", std::move(textures)}}
                                 : Value(nullptr));
        }
        if (static_cast<int>(list.size()) < maxRenderers)
            list.push_back(Value{{"path", r->sceneObject().path()}, {"materials", std::move(mats)}});
    }
    return Value{{"renderers", renderers}, {"slots", slots}, {"fromService", service}, {"textured", textured},
                 {"list", std::move(list)}};
}

Value cameras() {
    Value out = Value::array();
    for (Camera* c : Camera::allCameras()) {
        const Transform& t = c->sceneObject().transform();
        out.push_back(Value{{"path", c->sceneObject().path()},
                            {"position", vec3(t.position())},
                            {"euler", vec3(t.eulerAngles())},
                            {"fieldOfView", c->fieldOfView},
                            {"orthographic", c->orthographic},
                            {"orthographicSize", c->orthographicSize},
                            {"depth", c->depth}});
    }
    return out;
}

Value textures() {
    using State = Lumeo::LumeoTexture::DownloadState;
    int counts[5] = {};
    for (const auto& t : Lumeo::LumeoTextureDownloader::registeredTextures)
        if (t) ++counts[static_cast<int>(t->State)];
    return Value{{"downloading", Lumeo::LumeoTextureDownloader::DownloadStarted()},
                 {"waiting", counts[static_cast<int>(State::Waiting)]},
                 {"queued", counts[static_cast<int>(State::Queued)]},
                 {"inProgress", counts[static_cast<int>(State::Downloading)]},
                 {"finished", counts[static_cast<int>(State::Finished)]},
                 {"failed", counts[static_cast<int>(State::Error)]},
                 {"downloadedBytes", Lumeo::LumeoTextureDownloader::totalDownloadedTextureBytes},
                 {"totalBytes", Lumeo::LumeoTextureDownloader::TotalTextureBytes}};
}

Value errorBox() {
    ErrorManager* e = ErrorManager::instance();
    if (!e) return nullptr;
    const bool visible = e->errorContainer && e->errorContainer->activeInHierarchy();
    return Value{{"visible", visible}, {"text", e->text()}};
}

Value cache() {
    Value out = Value::array();
    for (const BundleCache& c : Bundle::getAllCachedBundles())
        out.push_back(Value{{"hashCode", c.hashCode},
                            {"name", c.name},
                            {"url", c.url},
                            {"version", c.version},
                            {"bytes", Files::size(BundleCache::getCacheFile(c.hashCode))}});
    return out;
}

}  // namespace

std::string dumpState(const DumpOptions& options) {
    World* world = World::current();
    if (!world) return "{}";
    Value out{{"frame", world->frameCount()}, {"time", world->time()}};
    out["panel"] = panel();
    out["session"] = session();
    out["selectedProject"] = selectedProject();
    out["texts"] = texts();
    out["bundles"] = bundles();
    out["scenes"] = scenes();
    out["materials"] = materials(options.maxRenderers);
    out["cameras"] = cameras();
    out["textures"] = textures();
    out["modelReady"] = modelReady();
    out["errorBox"] = errorBox();
    out["cache"] = cache();
    return out.dump(2);
}

std::string writeStateDump(const std::string& path, const DumpOptions& options) {
    const Files::Status status = Files::writeText(path, dumpState(options) + "\n", true, Files::Access::Shared);
    return status.ok() ? std::string() : status.error;
}

}  // namespace Ardentix::App

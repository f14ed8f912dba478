/*
 * Gathers the app's state into one JSON document for scripts and tests. Small section functions
 * each read their manager or search the current world and return a value, and dumpState() puts
 * these under fixed keys; writeStateDump() saves the text. The sections run one after another
 * within a single call and keep nothing between calls. A missing manager usually gives null or a
 * shorter object instead of an error, so readers should check for a key or null before going
 * deeper.
 */
#include "viewer/StateDump.h"

#include "session/Company.h"
#include "session/Project.h"
#include "session/SaaS.h"
#include "session/User.h"

#include <functional>

#include "bundles/Bundle.h"
#include "bundles/BundleCache.h"
#include "foundation/ErrorManager.h"
#include "foundation/Notice.h"
#include "library/LibraryItem.h"
#include "library/LibraryItemInstance.h"
#include "library/LibraryManager.h"
#include "library/TempInstance.h"
#include "lumeo/LibraryItemReference.h"
#include "lumeo/LoadedItems.h"
#include "lumeo/Manager.h"
#include "lumeo/LumeoTextureDownloader.h"
#include "lumeo/MaterialManager.h"
#include "modes/ARTracker.h"
#include "modes/AppMode.h"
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
#include "viewer/ConfiguratorState.h"

namespace Ardentix::App {

using Engine::Json::Value;
using namespace Engine;

namespace {

Value vec3(const glm::vec3& v) { return Value::array({v.x, v.y, v.z}); }

// Visits a parent before its children. An object that is no longer alive is skipped together with
// everything below it.
void walk(SceneObject* o, const std::function<void(SceneObject&)>& f) {
    if (!o->isAlive()) return;
    f(*o);
    for (std::size_t i = 0; i < o->childCount(); ++i) walk(o->child(i), f);
}

// Null means there is no panel manager. With a manager but no current panel, the index is still
// reported and the name is empty.
Value panel() {
    Util::PanelManager* p = Util::PanelManager::instance();
    if (!p) return nullptr;
    SceneObject* current = p->currentPanel();
    return Value{{"index", p->currentPanelIndex}, {"name", current ? current->name() : std::string()}};
}

Value session() {
    const std::shared_ptr<User>& user = SaaS::user;
    // Signed in needs both a user object and its authentication; a user that exists but is not
    // authenticated gives false.
    Value out{{"signedIn", user && user->authenticated()}};
    if (user && user->company) {
        out["company"] = user->company->name;
        // A count of the projects held at this moment, to be read together with
        // allProjectsReceived. Without a company both keys are absent and company is null.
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
    // Empty labels are left out. The path tells apart labels that show the same text.
    for (UI::Text* t : findObjectsOfType<UI::Text>())
        if (!t->text().empty()) out.push_back(Value{{"path", t->sceneObject().path()}, {"text", t->text()}});
    return out;
}

Value bundles() {
    Value out = Value::array();
    for (const auto& bundle : Bundle::processedBundles()) {
        const BundleInformation& info = bundle->information();
        Value b{{"name", info.name}, {"url", info.url}, {"version", info.version}};
        // A bundle with no state gets only its name, URL and version plus unusable, which is
        // written just in that case; the state keys are then absent, not false.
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
        // One vector serves all objects to avoid repeated allocation, and is cleared before each
        // so that earlier finds are not counted again.
        std::vector<Renderer*> found;
        for (SceneObject* root : scene->rootObjects())
            walk(root, [&](SceneObject& o) {
                ++objects;
                found.clear();
                o.getComponents<Renderer>(found);
                renderers += found.size();
            });
        // A single root with two children, one of them carrying a renderer, gives roots 1, objects
        // 3 and renderers 1.
        out.push_back(Value{{"name", scene->name()},
                            {"path", scene->path()},
                            {"roots", scene->rootCount()},
                            {"objects", objects},
                            {"renderers", renderers}});
    }
    return out;
}

// The name only finds the candidate; the pointers must match too. A material that merely shares
// its name with a processed one, for example a separate "Oak" from a bundle, gives false.
bool fromService(const std::shared_ptr<Material>& m) {
    if (!m) return false;
    auto it = Lumeo::MaterialManager::processedMaterials.find(m->name());
    return it != Lumeo::MaterialManager::processedMaterials.end() && it->second == m;
}

// The totals cover every renderer found, while the list stops at maxRenderers. With five renderers
// and a limit of 2, renderers is 5 and list has two entries; a limit of 0 leaves just the totals.
Value materials(int maxRenderers) {
    std::size_t renderers = 0, slots = 0, service = 0, textured = 0;
    Value list = Value::array();
    for (Renderer* r : findObjectsOfType<Renderer>()) {
        ++renderers;
        Value mats = Value::array();
        for (const auto& m : r->sharedMaterials()) {
            // Empty slots are counted as well and appear as null in the list, so positions in
            // materials match the renderer's slots.
            ++slots;
            const bool serviced = fromService(m);
            Value textures = Value::array();
            if (m)
                for (const auto& slot : m->textures())
                    if (slot.texture) textures.push_back(slot.name);
            service += serviced;
            // Counts slots that have at least one texture, not textures: a slot with three adds 1.
            // A material shared by two renderers is counted for both. This must stay above the
            // push below, which moves textures away.
            textured += !textures.empty();
            // The same test is repeated after the loop. The list does not grow in between, so a
            // renderer is either listed with all its materials or not at all.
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
    // Indexed by the enum's numeric value, so each DownloadState value must lie within 0 to 4. A
    // new state beyond that needs a larger array, as well as a key of its own below.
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
    // The text is reported even while the box is hidden, so a non-empty text alone does not prove
    // that an error is on screen; check visible.
    const bool visible = e->errorContainer && e->errorContainer->activeInHierarchy();
    return Value{{"visible", visible}, {"text", e->text()}};
}

Value notice() {
    Notice* n = Notice::instance();
    if (!n) return nullptr;
    // As with the error box, text and visibility are separate: the text may be there while the
    // notice is not shown.
    return Value{{"visible", n->shown()}, {"text", n->text()}};
}

Value cache() {
    Value out = Value::array();
    // The size is taken from the cache file at the time of the dump, while the other values come
    // from the cache record.
    for (const BundleCache& c : Bundle::getAllCachedBundles())
        out.push_back(Value{{"hashCode", c.hashCode},
                            {"name", c.name},
                            {"url", c.url},
                            {"version", c.version},
                            {"bytes", Files::size(BundleCache::getCacheFile(c.hashCode))}});
    return out;
}

// The AR camera: what it reads from, the last frame, the marker and its pose, the placed model.
Value ar() {
    ARTracker* tracker = nullptr;
    // If several trackers are found, the last one is reported.
    for (ARTracker* t : findObjectsOfType<ARTracker>()) tracker = t;
    const AppMode* mode = AppMode::instance();
    Value out{{"mode", mode && mode->loadARViewer}, {"active", tracker != nullptr}};
    // Without a tracker the object holds just mode and active. Readers must test active before
    // looking for camera or marker keys.
    if (!tracker) return out;
    out["cameraSource"] = tracker->cameraSource();
    out["cameraState"] = tracker->cameraState();
    out["frameSize"] = Value::array({tracker->frameWidth(), tracker->frameHeight()});
    out["framesShown"] = tracker->framesShown();
    out["status"] = tracker->statusText();
    const ARTrackingState& tracking = tracker->tracking();
    out["markerSeen"] = tracking.markerSeen();
    out["poseHeld"] = tracking.holding();
    // Whether a pose exists is asked separately from whether the marker is seen, so neither should
    // be inferred from the other; markerPose is null when there is none.
    if (tracking.hasPose()) {
        const Capture::MarkerPose& p = tracking.pose();
        // The marker in the camera's frame (x right, y down, z forward; metres) and the AR camera
        // in the marker holder's frame (y up from the sheet).
        glm::vec3 position;
        glm::quat rotation;
        // Fills position and rotation, which are passed by reference and have no meaningful value
        // before this call.
        ARTracker::cameraPoseInHolder(p, position, rotation);
        // The distance is the length of the translation: (0.3, 0, 0.4) gives 0.5 metres.
        out["markerPose"] = Value{{"translation", Value::array({p.translation.x, p.translation.y, p.translation.z})},
                                  {"distance", glm::length(p.translation)},
                                  {"error", p.error},
                                  {"cameraInHolder", vec3(position)},
                                  {"cameraEulerInHolder", vec3(Math::eulerAngles(rotation))}};
    } else {
        out["markerPose"] = nullptr;
    }
    const MarkerPlacement* placement = tracker->placement();
    // Both steps can come up empty: there may be no placement, or a placement whose model is gone.
    // Either way modelPlaced and modelVisible are false and the model key is absent.
    SceneObject* model = placement ? placement->model.get() : nullptr;
    out["modelPlaced"] = model != nullptr;
    out["modelVisible"] = model && tracker->modelVisible();
    if (model) {
        out["model"] = Value{{"name", model->name()},
                             {"scale", placement->scale},
                             {"position", vec3(model->transform().position())}};
    }
    // Seconds to milliseconds: 0.012 becomes 12.
    out["averageTrackMilliseconds"] = tracker->averageTrackSeconds() * 1000.0;
    return out;
}

// The library items placed in the open model: one entry per visible copy.
Value libraryItems() {
    Value out = Value::array();
    // May be null, in which case listed is false for each copy.
    Lumeo::LoadedItems* loaded = Lumeo::LoadedItems::Instance();
    for (LibraryItemInstance* instance : findObjectsOfType<LibraryItemInstance>()) {
        SceneObject& o = instance->sceneObject();
        // Can be empty; the item's id, name and pivot are then written as empty strings, while the
        // copy's own data is still reported.
        const auto& item = instance->referencedLibraryItem;
        Value mats = Value::array();
        for (MeshRenderer* r : o.getComponentsInChildren<MeshRenderer>(true)) {
            const auto& m = r->sharedMaterial();
            mats.push_back(Value{{"mesh", r->sceneObject().name()},
                                 {"material", m ? m->name() : std::string()},
                                 {"shader", m && m->shader() ? m->shader()->name() : std::string()}});
        }
        // Stays an empty array when the copy has no temporary instance, which looks the same as an
        // instance without applied changes.
        Value applied = Value::array();
        if (TempInstance* temp = instance->tempInstance.get())
            for (const auto& c : temp->appliedChanges()) applied.push_back(Value{{"mesh", c.mainMeshId}, {"material", c.Id}});
        out.push_back(Value{{"itemId", item ? item->id : std::string()},
                            {"item", item ? item->name : std::string()},
                            {"instanceId", instance->instanceId},
                            {"copy", o.name()},
                            {"scene", o.scene() ? o.scene()->name() : std::string()},
                            {"position", vec3(o.transform().position())},
                            {"euler", vec3(o.transform().eulerAngles())},
                            {"pivot", item ? item->pivotString : std::string()},
                            {"listed", loaded && loaded->contains(&o)},
                            {"changesApplied", std::move(applied)},
                            {"materials", std::move(mats)}});
    }
    return out;
}

// The registry of loaded item bundles (layout configurator), the references of placed items and
// the item bundles the model registry holds.
Value libraryRegistry() {
    Value entries = Value::array();
    Value pending = Value::array();
    // Remains null without a library manager, while entries and pending are then empty arrays; the
    // queue key is therefore what shows that the manager is absent.
    Value queue = nullptr;
    if (LibraryManager* manager = LibraryManager::instance()) {
        for (const auto& e : manager->initializedLibraryItems) {
            Value copies = Value::array();
            // Copies that no longer exist are skipped, so this list can be shorter than
            // placedCopies.
            for (const auto& c : e->placedCopies)
                if (c) copies.push_back(c->name());
            entries.push_back(Value{{"bundleName", e->bundleName},
                                    {"bundleId", e->bundleId},
                                    {"template", e->originalObject ? e->originalObject->name() : std::string()},
                                    {"initCount", e->initCount},
                                    {"copies", std::move(copies)}});
        }
        for (std::int32_t id : manager->itemIdsToLoad) pending.push_back(id);
        queue = Value{{"downloading", manager->libraryItemQueue.isDownloading},
                      {"queued", manager->libraryItemQueue.bundleQueue.size()}};
    }
    Value references = Value::array();
    for (const auto& [id, record] : Lumeo::LibraryItemReference::storage())
        if (record.refObject) references.push_back(Value{{"itemId", id}, {"object", record.refObject->name()}});
    // Inside this function the name hides the bundles() section function above.
    Value bundles = Value::array();
    for (const auto& b : Lumeo::Manager::loadedBundles) {
        // An empty entry in the list still produces an item, with an empty URL and false flags, so
        // the array length matches the number of loadedBundles. A bundle without a state keeps its
        // URL but also reads as not loaded and not busy.
        const BundleState* s = b ? b->bundleState() : nullptr;
        bundles.push_back(Value{{"url", b ? b->information().url : std::string()},
                                {"loaded", s && s->loaded()},
                                {"busy", s && s->buzzy()},
                                {"scene", s ? s->loadedScenePath() : std::string()}});
    }
    return Value{{"entries", std::move(entries)},
                 {"pending", std::move(pending)},
                 {"queue", std::move(queue)},
                 {"references", std::move(references)},
                 {"modelRegistryBundles", std::move(bundles)}};
}

}  // namespace

// Must run with a current world: the sections search it, and scenes() uses it without a check of
// its own, so the early return with an empty object protects them. The keys are what scripts and
// tests read, so renaming one changes the format for them.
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
    out["notice"] = notice();
    out["cache"] = cache();
    out["ar"] = ar();
    out["configurator"] = configuratorState();
    out["libraryItems"] = libraryItems();
    out["libraryRegistry"] = libraryRegistry();
    return Engine::Json::writePretty(out);
}

// An empty result means success; otherwise it is the reason the file could not be written. The
// dump is built in full before writing, and a line break is added at its end.
std::string writeStateDump(const std::string& path, const DumpOptions& options) {
    const Files::Status status = Files::writeText(path, dumpState(options) + "\n", true);
    return status.ok() ? std::string() : status.error;
}

}  // namespace Ardentix::App

/*
 * Takes a library item from its saved record to visible copies in the scene. placeLibraryItem
 * either copies a stored reference object at once or goes through getBundle, assignBundle, the
 * metadata request and UseMetadata, which sets the pivot, stores the reference and makes the first
 * copy. Materials are reported separately, before or after the metadata, so reportedObject_ and
 * materialsReported_ join the two paths in OnTexturesDownloaded. Asynchronous steps keep the
 * record alive with shared_from_this, so it must be owned by a shared_ptr. They also compare
 * Manager::resets to drop results from before a reset.
 */
#include "library/LibraryItem.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "bundles/Bundle.h"
#include "config/Config.h"
#include "library/LibraryItemInstance.h"
#include "library/TempInstance.h"
#include "lumeo/LibraryItemReference.h"
#include "lumeo/LumeoAuthentication.h"
#include "lumeo/LumeoManager.h"
#include "lumeo/Manager.h"
#include "lumeo/MaterialBehaviour.h"
#include "lumeo/MetaDataManager.h"
#include "lumeo/MetaObjectName.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/json/JsonFull.h"
#include "platform/render/Renderer.h"
#include "session/SaaS.h"
#include "session/User.h"

namespace Ardentix {

using Engine::Json::Case;
using Engine::Json::Value;

namespace {

std::string lower(std::string s) {
    // tolower is undefined for negative values, which a plain char can hold, so each one goes
    // through unsigned char.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Also true for empty text, which is how CalculateOffset recognises an item without a saved pivot.
bool blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// The first root object of the scene that is not the metadata object.
Engine::SceneObject* mainRoot(const Engine::Scene* scene) {
    if (!scene) return nullptr;
    // The name is lowered before the comparison, so the constant has to be lower case to match.
    for (Engine::SceneObject* root : scene->rootObjects())
        if (root->isAlive() && lower(root->name()) != Lumeo::kMetaObjectName) return root;
    return nullptr;
}

// The scene a finished bundle load made; null when it failed.
Engine::Scene* loadedScene(const BundleState& state) {
    Engine::World* world = Engine::World::current();
    return state.success() && world ? world->findScene(state.loadedScenePath()) : nullptr;
}

// Records the item's download status and reports it to the item's listener; with `reportFirst`
// the listener still sees the previous status on the item.
void recordStatus(LibraryItem& item, LibraryItem::LibraryItemStatus status, bool reportFirst = false) {
    // With reportFirst, an item going from Failed to Downloading still reads Failed inside the
    // listener, while the argument already says Downloading.
    if (!reportFirst) item.downloadStatus = status;
    if (item.setDownloadStatus) item.setDownloadStatus(item, status);
    item.downloadStatus = status;
}

// Ignores case, so a record with "ExternalId" is read like one with "externalId". Null counts as
// missing.
const Value* member(const Value& o, std::string_view name) {
    const Value* v = Engine::Json::member(o, name, Case::Ignore);
    return v && !v->is_null() ? v : nullptr;
}

// Numbers and booleans become their JSON text, so an id stored as 42 or as "42" gives the same
// string. Objects and arrays give empty text.
std::string text(const Value& o, std::string_view name) {
    const Value* v = member(o, name);
    if (!v) return {};
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number() || v->is_boolean()) return Engine::Json::write(*v);
    return {};
}

float number(const Value& o, std::string_view name) {
    const Value* v = member(o, name);
    return v && v->is_number() ? v->get<float>() : 0.0f;
}

bool flag(const Value& o, std::string_view name, bool fallback = false) {
    const Value* v = member(o, name);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

// A missing or wrong-typed member gives nullopt, but a missing axis reads as 0: {"x": 2} gives (2,
// 0, 0).
std::optional<glm::vec3> coordinates(const Value& o, std::string_view name) {
    const Value* v = member(o, name);
    if (!v || !v->is_object()) return std::nullopt;
    return glm::vec3(number(*v, "x"), number(*v, "y"), number(*v, "z"));
}

// Floats get six decimals, so 1.5 becomes "1.500000", and a raw JSON string is returned without
// quotes. CalculateOffset compares this text with the saved pivot.
std::string metaText(const Lumeo::MetaValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* i = std::get_if<std::int32_t>(&value)) return std::to_string(*i);
    if (const auto* f = std::get_if<float>(&value)) return std::to_string(*f);
    if (const auto* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
    if (const auto* raw = std::get_if<std::shared_ptr<const Value>>(&value))
        return *raw ? ((*raw)->is_string() ? (*raw)->get<std::string>() : Engine::Json::write(**raw)) : std::string();
    return {};
}

}  // namespace

LibraryItem::LibraryItem() = default;

LibraryItem::LibraryItem(std::string id_, std::string libraryId_, std::string name_, std::string friendlyName_,
                         std::optional<std::int32_t> externalId_, std::string shortDescription_, std::string description_,
                         std::string hash_, std::int32_t project_, std::string version_)
    : name(std::move(name_)),
      friendlyName(std::move(friendlyName_)),
      id(std::move(id_)),
      hash(std::move(hash_)),
      libraryId(std::move(libraryId_)),
      externalId(externalId_),
      shortDescription(std::move(shortDescription_)),
      description(std::move(description_)),
      project(project_),
      version(std::move(version_)) {}

// The event is static and outlives the record, so the listener has to be taken off here.
LibraryItem::~LibraryItem() { unsubscribeMaterials(); }

// Reads leniently: members of an unexpected type fall back to defaults instead of failing the
// record. The result is never null; a value that is no object gives a default item, so callers
// should check the type first, as LoadLibraryItems does.
std::shared_ptr<LibraryItem> LibraryItem::FromJson(const Value& o) {
    auto item = std::make_shared<LibraryItem>();
    if (!o.is_object()) return item;
    item->name = text(o, "name");
    item->friendlyName = text(o, "friendlyName");
    item->id = text(o, "id");
    item->hash = text(o, "hash");
    item->libraryId = text(o, "libraryId");
    if (const Value* e = member(o, "externalId"); e && e->is_number_integer()) item->externalId = e->get<std::int32_t>();
    item->shortDescription = text(o, "shortDescription");
    item->description = text(o, "description");
    // The project may be stored as a number or as text: 17 and "17" both give 17. Text that does
    // not parse leaves the default.
    if (const Value* p = member(o, "project"); p && p->is_number_integer()) item->project = p->get<std::int32_t>();
    else if (auto parsed = Lumeo::parseInt32(text(o, "project"))) item->project = *parsed;
    item->version = text(o, "version");
    // The cast only ever gets 0 to 3: a stored 9 becomes 3 and a stored -1 becomes 0.
    if (const Value* s = member(o, "downloadStatus"); s && s->is_number_integer())
        item->downloadStatus = static_cast<LibraryItemStatus>(std::clamp(s->get<int>(), 0, 3));
    // The only flag that is true when missing, so older or shorter records can still be duplicated
    // and swapped.
    item->canDuplicateAndSwap = flag(o, "canDuplicateAndSwap", true);
    item->instanceId = text(o, "instanceId");
    item->forceInstanceId = flag(o, "forceInstanceId");
    item->isPartOfScene = flag(o, "isPartOfScene");
    item->relativeHeight = number(o, "relativeHeight");
    item->offset = number(o, "offset");
    item->degreeRotation = number(o, "degreeRotation");
    item->defaultPosition = coordinates(o, "defaultPosition");
    item->restrictedCategory = text(o, "restrictedCategory");
    item->pivot = coordinates(o, "pivot").value_or(glm::vec3(0.0f));
    item->pivotString = text(o, "pivotString");
    item->updatedMetaDownloaded_ = flag(o, "UpdatedMetaDownloaded");
    item->isFake = flag(o, "isFake");
    item->isDuplicate = flag(o, "isDuplicate");
    item->oldPivotOffset = coordinates(o, "oldPivotOffset");
    item->prevPosition = coordinates(o, "prevPosition").value_or(glm::vec3(0.0f));
    item->loadedSceneName = text(o, "loadedSceneName");
    item->ignoreProcessMetadata = flag(o, "ignoreProcessMetadata");
    return item;
}

// Reads three numbers separated by single spaces, independent of the locale: " 1 -2.5 0 " gives
// (1, -2.5, 0). A failure gives nullopt, never a partly filled vector.
std::optional<glm::vec3> LibraryItem::parsePivot(std::string_view t) {
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    float v[3];
    for (int i = 0; i < 3; ++i) {
        const auto space = t.find(' ');
        const std::string_view part = t.substr(0, space);
        // Two spaces in a row leave an empty part, so "1  0 0" is refused, as is empty text.
        if (part.empty()) return std::nullopt;
        const char* first = part.data();
        if (*first == '+') ++first;  // invariant numbers may carry a plus sign
        const auto [end, ec] = std::from_chars(first, part.data() + part.size(), v[i]);
        // The whole part must be used up: "1.5m" and "1,5" stop early and are refused.
        if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
        if (space == std::string_view::npos) {
            // The text ended after one or two numbers.
            if (i < 2) return std::nullopt;
            t = {};
        } else {
            t.remove_prefix(space + 1);
        }
    }
    return glm::vec3(v[0], v[1], v[2]);
}

// Makes a separate record for one copy, with the descriptive data, pivot and scene names of this
// one. Members not listed here keep their defaults, among them instanceId, oldPivotOffset, the
// download status and the callbacks. A new field that copies need has to be added here.
std::shared_ptr<LibraryItem> LibraryItem::makeUnique(bool partOfScene) const {
    auto unique = std::make_shared<LibraryItem>(id, libraryId, name, friendlyName, externalId, shortDescription, description,
                                                hash, project, version);
    unique->relativeHeight = relativeHeight;
    unique->offset = offset;
    unique->degreeRotation = degreeRotation;
    unique->pivotString = pivotString;
    unique->pivot = pivot;
    unique->updatedMetaDownloaded_ = updatedMetaDownloaded_;
    unique->loadedSceneName = loadedSceneName;
    unique->loadedScenePath_ = loadedScenePath_;
    unique->prevPosition = prevPosition;
    unique->isPartOfScene = partOfScene;
    return unique;
}

// --- placement ---

void LibraryItem::placeLibraryItem(ObjectCallback OnItemPlaced, std::int32_t projectId, StatusCallback setStatus,
                                   ObjectCallback onTexturesDownloaded, bool dontLoad,
                                   std::vector<Lumeo::MaterialChanges> changes, bool force, bool createNew,
                                   bool manuallyPlaced) {
    // The arguments are kept in members because the bundle, metadata and materials arrive in later
    // callbacks. A second call overwrites them, so a record carries one placement at a time.
    OnItemPlaced_ = std::move(OnItemPlaced);
    createNewLibraryItem_ = createNew;
    materialChanges_ = std::move(changes);
    onTexturesDownloadedForItem = std::move(onTexturesDownloaded);
    dontLoadChanges_ = dontLoad;
    forceInstanceId = force;
    isManuallyPlaced_ = manuallyPlaced;
    // A null callback keeps the listener that was set before.
    if (setStatus) setDownloadStatus = std::move(setStatus);

    // A stored reference for this id skips the download, and OnItemPlaced is then called before
    // this method returns.
    if (auto [found, reference] = Lumeo::LibraryItemReference::TryGet(id); found) {
        createInstance(reference);
        return;
    }
    // The record stays alive while its bundle loads; a reset in between leaves nothing of it.
    getBundle(
        [self = shared_from_this(), generation = Lumeo::Manager::resets](const BundleState& state) {
            // A changed count means a reset happened during the load. The result is dropped, but a
            // bundle that arrived with it still has to be unloaded.
            if (generation == Lumeo::Manager::resets) {
                self->assignBundle(state);
            } else if (state.bundle()) {
                state.bundle()->unLoad();
            }
        },
        projectId);
}

// Builds the download request for this item and hands the bundle to the registry as well as to the
// caller. OnBundleLoaded may be empty; then nothing is told of the result through it.
std::shared_ptr<Bundle> LibraryItem::getBundle(std::function<void(const BundleState&)> OnBundleLoaded, std::int32_t projectid) {
    recordStatus(*this, LibraryItemStatus::Downloading, /*reportFirst=*/true);
    // The three placeholders are filled one after another:
    // "{projectid}/{libraryid}/{libraryitemid}" with project 3, library 8 and item 42 becomes
    // "3/8/42".
    std::string url = replaceAll(Config::library_item_download(), "{projectid}", std::to_string(projectid));
    url = replaceAll(std::move(url), "{libraryid}", libraryId);
    url = replaceAll(std::move(url), "{libraryitemid}", id);
    BundleInformation info;
    info.url = std::move(url);
    info.name = id;
    // Has to be added before info is moved into the bundle.
    if (OnBundleLoaded) info.onAssetbundleLoaded.add(std::move(OnBundleLoaded));
    info.allowCaching = false;
    info.processOnCreated = true;
    // Without a signed-in user the token is empty and the header is sent with no token after
    // "Bearer".
    const std::string token = SaaS::user && SaaS::user->authentication ? SaaS::user->authentication->access_token : std::string();
    info.headers = {{"Authorization", "Bearer " + token}};
    auto bundle = std::make_shared<Bundle>(std::move(info));
    // Listed (and owned) by the model registry from the start, so a reset reaches it whatever
    // state it is in.
    Lumeo::Manager::loadedBundles.push_back(bundle);
    return bundle;
}

// First step after the download: finds the root, hides it and asks for its metadata. The placing
// itself goes on in OnLibraryItemMetaReceived.
void LibraryItem::assignBundle(const BundleState& state) {
    Engine::Scene* scene = loadedScene(state);
    Engine::SceneObject* root = mainRoot(scene);
    if (!root) {
        Engine::Log::warning("Something went wrong with downloading the assetbundle of the libraryItem");
        // A load can succeed and still hold no usable root; that bundle is loaded and has to be
        // let go here.
        if (state.success() && state.bundle()) state.bundle()->unLoad();
        recordStatus(*this, LibraryItemStatus::Failed);
        // The caller is told of the failure with null; LibraryChangesLoader uses this to start the
        // group's next instance.
        if (OnItemPlaced_) OnItemPlaced_(nullptr);
        return;
    }
    loadedScenePath_ = state.loadedScenePath();
    loadedSceneName = root->name();
    // Hidden because this root becomes the reference; only the copies made from it are shown.
    root->setActive(false);
    // Listen for the bundle scene's materials now: they may be reported before the metadata.
    reportedObject_ = root;
    subscribeMaterials();
    Lumeo::MetaDataManager::RetrieveElementSpecificMetaData(
        scene, {"LibraryItem"}, [self = shared_from_this(), generation = Lumeo::Manager::resets](bool ok, Engine::Scene* s) {
            // The scene belongs to the time before a reset, so a late reply must not touch it.
            if (generation == Lumeo::Manager::resets) self->OnLibraryItemMetaReceived(ok, s);
        });
}

// What counts is the retrieved object, not ok: without metadata the offset is zero and the item is
// still placed.
void LibraryItem::OnLibraryItemMetaReceived(bool ok, Engine::Scene* scene) {
    auto meta = Lumeo::MetaDataManager::GetRetrievedObject(scene, "LibraryItem");
    const glm::vec3 pivotOffset = CalculateOffset(meta.get());
    updatedMetaDownloaded_ = true;
    // The pivot is recorded either way. With ignoreProcessMetadata set, no reference and no copy
    // are made here and only the callback follows.
    if (!ignoreProcessMetadata) UseMetadata(scene, pivotOffset);
    if (metadataCallback) metadataCallback();
}

// Returns the pivot from the metadata and settles it against the one saved with the item. A
// difference is kept in oldPivotOffset, which LibraryChangesLoader::correctedPosition uses to
// shift the saved position.
glm::vec3 LibraryItem::CalculateOffset(const Lumeo::MetaServerObject* meta) {
    std::optional<std::string> p;
    if (meta)
        if (auto property = meta->GetProperty("Pivot")) p = metaText(property->value);
    glm::vec3 parsed(0.0f);
    if (p) {
        if (auto v = parsePivot(*p)) {
            parsed = *v;
        } else {
            Engine::Log::warning("The pivot \"" + *p + "\" of library item " + id +
                                 " is not three numbers; the item is placed without a pivot offset");
            // From here on an unreadable pivot acts like an explicit zero, both in the comparison
            // and in what is stored.
            p = "0 0 0";
        }
    }
    // No pivot was saved, so there is nothing to correct: the new one is taken over and
    // oldPivotOffset is left alone.
    if (blank(pivotString)) {
        if (!p) return glm::vec3(0.0f);
        pivotString = *p;
        pivot = parsed;
        return parsed;
    }
    // Saved "0 0 0" and new "1 0 0" give oldPivotOffset (0, 0, 0) and pivot (1, 0, 0), so a saved
    // x of 5 becomes 5 - (0 - 1) = 6. The comparison is by text: "1 0 0" and "1.0 0 0" count as
    // different, but both parse to the same vector and the shift is zero.
    if (p && *p != pivotString) {
        if (auto old = parsePivot(pivotString))
            oldPivotOffset = *old;
        else
            Engine::Log::warning("The saved pivot \"" + pivotString + "\" of library item " + id +
                                 " is not three numbers; its position is not corrected");
    }
    pivot = parsed;
    pivotString = p.value_or(std::string());
    return parsed;
}

void LibraryItem::CalculateSliceability(const Lumeo::MetaServerObject* meta) {
    if (meta) (void)meta->GetProperty("Nonsliceable");
}

// Turns the hidden bundle root into the item's reference object and makes the first copy from it.
// The order matters: the pivot and the TempInstance must be on the root before it is cloned.
void LibraryItem::UseMetadata(Engine::Scene* scene, const glm::vec3& pivotOffset) {
    Engine::SceneObject* root = mainRoot(scene);
    if (!root) {
        Engine::Log::warning("Something went wrong with downloading the assetbundle of the libraryItem");
        if (OnItemPlaced_) OnItemPlaced_(nullptr);
        return;
    }
    // Does nothing while the listener from assignBundle is still on. If an early report has
    // removed it, the call to OnTexturesDownloaded at the end takes this new one off again.
    subscribeMaterials();

    // Collected before the Pivot object exists, which would otherwise be in its own list, and
    // because setParent changes the root's children while they are walked.
    std::vector<Engine::SceneObject*> children;
    for (std::size_t i = 0; i < root->childCount(); ++i)
        if (root->child(i)->isAlive()) children.push_back(root->child(i));
    Engine::SceneObject* pivotObject = Engine::createObject("Pivot", root);
    // Hanging the content at minus the offset puts the pivot point on the root's origin: pivot (1,
    // 0, 0) places this object at (-1, 0, 0).
    pivotObject->transform().setPosition(-pivotOffset);
    for (Engine::SceneObject* child : children) child->setParent(pivotObject, false);

    auto self = shared_from_this();
    // LibraryChangesLoader::DownloadOtherLibraries later reads the item id from this component on
    // the reference.
    TempInstance* temp = root->getComponent<TempInstance>();
    if (!temp) temp = root->addComponent<TempInstance>();
    temp->setupInstance(self, self, materialChanges_, false);

    Engine::SceneObject* reference = Lumeo::LibraryItemReference::Create(id, root);
    createInstance(reference);
    reference->setActive(false);
    // The materials came before the reference was stored, so that report is replayed now. It has
    // to follow createInstance, or the first copy would not be in the list that receives the
    // materials.
    if (materialsReported_ && reference == reportedObject_.get()) {
        materialsReported_ = false;
        OnTexturesDownloaded(scene, true, reference);
    }
}

void LibraryItem::createInstance(Engine::SceneObject* reference) {
    if (!reference) return;
    recordStatus(*this, LibraryItemStatus::Downloaded);
    // Cloned while hidden, so the copy wakes up in the reference's scene.
    const bool wasActive = reference->activeSelf();
    reference->setActive(false);
    Engine::SceneObject* clone = Engine::instantiate(*reference);
    // Puts the reference back as it was, since it may be copied again for later placements.
    reference->setActive(wasActive);
    if (!clone) return;
    LibraryItemInstance* instance = makeLibraryItemInstance(clone, reference, true, false);
    // OnTexturesDownloaded walks this list, so a copy missing from it would not get the
    // reference's materials.
    if (instance) instantiatedLibraryItems.emplace_back(instance);
    // Called last, when the copy is active and set up; LibraryChangesLoader moves it from here.
    if (OnItemPlaced_) OnItemPlaced_(clone);
}

// Makes newObject a working copy of this item, reusing a LibraryItemInstance cloned along with it.
// Without an originatedObject the copy stays in its present scene and originatedScene is null.
LibraryItemInstance* LibraryItem::makeLibraryItemInstance(Engine::SceneObject* newObject, Engine::SceneObject* originatedObject,
                                                          bool changeName, bool partOfScene) {
    if (!newObject) return nullptr;
    LibraryItemInstance* instance = newObject->getComponent<LibraryItemInstance>();
    if (!instance) instance = newObject->addComponent<LibraryItemInstance>();
    Engine::Scene* scene = originatedObject ? originatedObject->scene() : nullptr;
    instance->originatedScene = scene;
    // Moved before it is activated, so it becomes active in the scene it belongs to.
    if (scene && newObject->scene() != scene) Engine::World::current()->moveObjectToScene(newObject, scene);
    newObject->setActive(true);
    auto unique = makeUnique(partOfScene);
    // With createNew the copy works on a fresh record; otherwise it shares this one, and changes
    // made through one copy are seen by the others. The fresh record is handed over as the unique
    // one in both cases.
    instance->setupInstance(createNewLibraryItem_ ? unique : shared_from_this(), dontLoadChanges_, false, unique,
                            materialChanges_, forceInstanceId, changeName);
    return instance;
}

// Stores the loaded root as the item's reference without placing a copy and without reading
// metadata, so the pivot is not touched here.
void LibraryItem::makeBundleAvailable(const BundleState& state) {
    Engine::Scene* scene = loadedScene(state);
    Engine::SceneObject* root = mainRoot(scene);
    if (!root) {
        Engine::Log::error("Something went wrong with downloading the assetbundle of the libraryItem");
        recordStatus(*this, LibraryItemStatus::Failed);
        return;
    }
    reportedObject_ = root;
    subscribeMaterials();
    loadedScenePath_ = state.loadedScenePath();
    Engine::SceneObject* reference = Lumeo::LibraryItemReference::Create(id, root);
    // Listeners get the reference before it is hidden.
    if (ObjectAvailable) ObjectAvailable(reference);
    reference->setActive(false);
}

void LibraryItem::subscribeMaterials() {
    // Zero means no listener, so repeated calls add only one.
    if (materialsListener_) return;
    // A strong pointer in the static event would keep the record alive for as long as it listens,
    // and its destructor could not take the listener off.
    std::weak_ptr<LibraryItem> weak = weak_from_this();
    materialsListener_ = Lumeo::LumeoManager::OnAutoMaterialsObtained.add(
        [weak](Engine::Scene* scene, bool success, Engine::SceneObject* object) {
            if (auto self = weak.lock()) self->OnTexturesDownloaded(scene, success, object);
        });
}

void LibraryItem::unsubscribeMaterials() {
    if (materialsListener_) Lumeo::LumeoManager::OnAutoMaterialsObtained.remove(materialsListener_);
    materialsListener_ = 0;
}

void LibraryItem::OnTexturesDownloaded(Engine::Scene* scene, bool success, Engine::SceneObject* object) {
    // Only the report for this item's own bundle object counts.
    if (!object || object != reportedObject_.get()) return;
    // One report per bundle object is enough; without this the listener would stay on the event
    // until the record dies.
    unsubscribeMaterials();
    auto [found, reference] = Lumeo::LibraryItemReference::TryGet(id);
    if (!found || reference != object) {
        materialsReported_ = true;  // before the reference exists: UseMetadata finishes this
        return;
    }
    const auto referenceRenderers = reference->getComponentsInChildren<Engine::Renderer>(true);
    for (const auto& ref : instantiatedLibraryItems) {
        LibraryItemInstance* instance = ref.get();
        if (!instance) continue;
        const auto copyRenderers = instance->sceneObject().getComponentsInChildren<Engine::Renderer>(true);
        // Renderers are paired by index, which needs equal counts. With 5 against 4 this copy
        // keeps its present materials and the loop goes on with the next.
        if (copyRenderers.size() != referenceRenderers.size()) {
            Engine::Log::error("For some reason the duplicated renderers differ from the original renderers");
            continue;
        }
        for (std::size_t i = 0; i < copyRenderers.size(); ++i)
            if (auto* behaviour = copyRenderers[i]->sceneObject().getComponent<MaterialBehaviour>())
                behaviour->SetMaterial(referenceRenderers[i]->sharedMaterial());
        // The copy's own saved materials stay on top of the reference's.
        if (TempInstance* temp = instance->tempInstance.get()) temp->reapplyChanges();
    }
    // Comes last, so copies started from here, as by DownloadOtherLibraries, are cloned from a
    // reference that already has its materials.
    if (onTexturesDownloadedForItem) onTexturesDownloadedForItem(reference);
}

}  // namespace Ardentix

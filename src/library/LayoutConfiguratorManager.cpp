/*
 * Carries a layout from the saved JSON into the scene and back. Opening clears the last session,
 * reads the file into layoutConfig, and lets load() and instantiateLoadedItems() turn a floor's
 * entries into copies, with whatever could not be placed going to unplaced_. save() rebuilds the
 * document from the copies in the scene and merges in the entries that were not placed, so
 * layoutConfig, unplaced_ and the floors' flags must all belong to the same opening. The panel and
 * camera methods work on shared rectangles: a slide or toggle changes the frames, then the camera
 * is fitted to them again.
 */
#include "library/LayoutConfiguratorManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include <glm/gtc/quaternion.hpp>

#include "config/Config.h"
#include "config/WWWExtension.h"
#include "library/DragAndDropManager.h"
#include "library/Floor.h"
#include "library/FloorManager.h"
#include "library/LibraryHooks.h"
#include "library/RegistryAccess.h"
#include "lumeo/Manager.h"
#include "platform/engine/Engine.h"
#include "platform/files/Files.h"
#include "platform/input/Input.h"
#include "platform/json/JsonFull.h"
#include "platform/render/Camera.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Transition.h"
#include "session/Company.h"
#include "session/DocumentManager.h"
#include "session/PermissionManager.h"
#include "session/PortalRequest.h"
#include "session/Project.h"
#include "session/SaaS.h"
#include "session/SessionHooks.h"
#include "session/User.h"

namespace Ardentix {

using Engine::Json::Value;

namespace {

void hideProcessingScreen() {
    if (SaaS* saas = SaaS::instance()) saas->hideProcessingScreen();
}

// Without a selected project the id is "0", so the folder path and the portal address built from
// it still have a value in that place.
std::string selectedProjectId() {
    return SaaS::user && SaaS::user->selectedProject ? std::to_string(SaaS::user->selectedProject->id) : "0";
}

std::optional<std::int32_t> selectedProjectNumber() {
    if (!SaaS::user || !SaaS::user->selectedProject) return std::nullopt;
    return SaaS::user->selectedProject->id;
}

// A whole decimal integer in 32 bits, nothing else.
std::optional<std::int32_t> parseItemId(const std::string& text) {
    // from_chars takes no leading space or plus sign, reports overflow through ec and stops at the
    // first foreign character. So "12" and "-3" pass, "12a" fails because ptr is not at the end,
    // and "3000000000" fails as out of range.
    std::int32_t id = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, id);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return id;
}

std::optional<float> number(const Value& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    const float v = it->get<float>();
    // Tested after narrowing to float, so a JSON number such as 1e300, which a float cannot hold,
    // is refused as well.
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

struct Placement {
    glm::vec3 position;
    glm::quat rotation;
};

// "position" {x,y,z} and "rotation" {x,y,z,w}, all numbers, the rotation not of zero length.
std::optional<Placement> readPlacement(const Value& element) {
    if (!element.is_object()) return std::nullopt;
    auto p = element.find("position");
    auto r = element.find("rotation");
    if (p == element.end() || r == element.end() || !p->is_object() || !r->is_object()) return std::nullopt;
    auto px = number(*p, "x"), py = number(*p, "y"), pz = number(*p, "z");
    auto rx = number(*r, "x"), ry = number(*r, "y"), rz = number(*r, "z"), rw = number(*r, "w");
    if (!px || !py || !pz || !rx || !ry || !rz || !rw) return std::nullopt;
    // The quaternion constructor takes w first, while the JSON and the reads above go x, y, z, w.
    glm::quat q(*rw, *rx, *ry, *rz);
    const float length = glm::length(q);
    if (!(length > 1e-6f)) return std::nullopt;
    // Dividing by the length makes it a unit rotation: a saved (0, 0, 0, 2) becomes (0, 0, 0, 1).
    // The length test above keeps this from dividing by almost nothing.
    return Placement{{*px, *py, *pz}, q / length};
}

// The counterpart of readPlacement(): the key names and their nesting must match there, or a
// layout saved here would be skipped as malformed at the next opening.
Value placementJson(const Engine::Transform& t) {
    const glm::vec3 p = t.position();
    const glm::quat q = t.rotation();
    Value element = Value::object();
    element["position"] = Value{{"x", p.x}, {"y", p.y}, {"z", p.z}};
    element["rotation"] = Value{{"x", q.x}, {"y", q.y}, {"z", q.z}, {"w", q.w}};
    return element;
}

// The "libraryItems" object of floor `floorId` in `document`, created when missing.
Value& floorItemsOf(Value& document, std::int32_t floorId) {
    // The result is a reference into the document, so it is usable only while the document lives.
    // A missing or wrongly typed "libraryItems" is replaced by an empty object, so callers can
    // index it without checks.
    Value& floorIds = document["floorIds"];
    const std::string key = std::to_string(floorId);
    if (!floorIds.contains(key)) floorIds[key] = Value{{"libraryItems", Value::object()}};
    Value& floor = floorIds[key];
    if (!floor.contains("libraryItems") || !floor["libraryItems"].is_object()) floor["libraryItems"] = Value::object();
    return floor["libraryItems"];
}

// Appends the well-formed placements of `source` (item id -> array) to `target`.
void appendPlacements(Value& target, const Value& source) {
    if (!source.is_object()) return;
    for (auto it = source.begin(); it != source.end(); ++it) {
        if (!parseItemId(it.key()) || !it.value().is_array()) continue;
        for (const Value& element : it.value()) {
            if (!readPlacement(element)) continue;
            // The list is made only once a valid placement turns up, so an item with nothing but
            // malformed entries leaves no empty array behind. Elements are copied whole and added
            // after those already there: two placed copies plus one carried over give three.
            Value& list = target[it.key()];
            if (!list.is_array()) list = Value::array();
            list.push_back(element);
        }
    }
}

// Two decimals: what fits a field and still places a copy to the centimetre.
std::string fieldNumber(float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
    // Small negative values round to a signed zero: -0.004 prints as "-0.00" and is shown as
    // "0.00".
    if (std::string(buffer) == "-0.00") return "0.00";
    return buffer;
}

}  // namespace

void LayoutConfiguratorManager::onAwake() {
    // Closing the project empties the loaded-item registry: an open configurator writes its
    // layout first, while the copies still exist.
    resetListener_ = Lumeo::Manager::onLibraryItemsCleared.add(this, [this] { leave(); });
}

// Can be reached both when the loaded items are cleared and when the configurator is disabled. The
// first call saves and lowers open_, so the second returns at once and does not write again after
// the copies are gone.
void LayoutConfiguratorManager::leave() {
    if (!open_) return;
    LibraryHooks::deselect();
    save();
    open_ = false;
}

void LayoutConfiguratorManager::onDestroy() {
    // The listener captures this, so it has to be removed before the object goes away. An id of 0
    // means nothing is registered.
    if (resetListener_) Lumeo::Manager::onLibraryItemsCleared.remove(resetListener_);
    resetListener_ = 0;
    SingletonComponent<LayoutConfiguratorManager>::onDestroy();
}

// --- offering the configurator ---

void LayoutConfiguratorManager::initBaseValues() {
    if (companyName && SaaS::user && SaaS::user->company) companyName->setText(SaaS::user->company->name);
    // Toggling only while the 3D viewer is on means this can leave it but not enter it.
    if (LibraryHooks::inViewer3D() && LibraryHooks::toggle3D) LibraryHooks::toggle3D();
    // The panel's height limit as a share of the screen; slideIn() takes the smaller of this and
    // maxPanelSizePixels. With the defaults, a screen 1000 high gives 500 and the panel stops at
    // 411, while one 600 high gives 300 and stops there.
    maxPanelSize = static_cast<float>(maxPanelSizePercentage * (Engine::Input::screenHeight() / 100));
    rect = propertieTransform;
    libRect = libraryTransform;
    resetCamera();
    if (rect) rect->setSizeDelta({0.0f, 0.0f});
    // Fixed here rather than looked up at each save: configurationPath() builds on it, so the file
    // stays in this project's folder even if the selection changes before leave() writes.
    projectDirectory = Engine::DataFolder::path() + "/" + selectedProjectId();
}

void LayoutConfiguratorManager::getLayoutConfiguratorRequirements() {
    initBaseValues();
    // togglePanel() runs after either answer and checks all requirements afresh, so the two
    // downloads may finish in any order.
    Registry::requestLibraries([this] { togglePanel(); });
    if (FloorManager* floors = FloorManager::instance()) floors->getFloorList([this] { togglePanel(); });
}

bool LayoutConfiguratorManager::checkRequirements() const {
    DocumentManager* documents = DocumentManager::instance();
    const bool hasPlanDocument = documents && !documents->getDocumentsOfType("floorplan").empty();
    return hasPlanDocument && Registry::hasValidLibrary() && PermissionManager::hasPermission("lc.project.view");
}

void LayoutConfiguratorManager::togglePanel() {
    if (!LayoutConfiguratorPanel) return;
    const bool offered = checkRequirements();
    // Remembers which project the decision was made for. If it was offered for project 7 and
    // project 9 is then selected, update() sees the difference and hides the entry until
    // togglePanel() decides again.
    offeredFor_ = offered ? selectedProjectNumber() : std::nullopt;
    LayoutConfiguratorPanel->setActive(offered);
    if (offered && Engine::UI::UITransition::hasTransitions(*LayoutConfiguratorPanel))
        Engine::UI::UITransition::transitionIn(*LayoutConfiguratorPanel);
}

void LayoutConfiguratorManager::update() {
    // The entry of the previous project must not be tapped while the new one's check runs.
    Engine::SceneObject* entry = LayoutConfiguratorPanel.get();
    if (entry && entry->activeSelf() && selectedProjectNumber() != offeredFor_) entry->setActive(false);
    // The 3D view stays beside the panel when the screen's size changes.
    if (open_) fitViewport();
}

// --- opening ---

Engine::Routine LayoutConfiguratorManager::coLoadLayoutConfigurator() {
    ready = false;
    lastSaveSucceeded.reset();
    co_await Engine::nextFrame();
    // The old session is wiped before the file is read and a floor is loaded. Run later, it would
    // throw away the copies and flags of the new opening.
    clearAll();
    open_ = true;
    // Has to come before the floor is loaded: load() places nothing while layoutConfig is null.
    loadConfig();
    if (FloorManager* floors = FloorManager::instance()) floors->loadFloor();
    while (Registry::itemQueueBusy()) co_await Engine::nextFrame();
    Registry::renderLibrariesList();
    hideProcessingScreen();
    ready = true;
}

// Throws away the arrangement in memory without saving it, so anything worth keeping must have
// been written before. Deselecting comes first, while the selected copy and the registry entries
// still exist.
void LayoutConfiguratorManager::clearAll() {
    LibraryHooks::deselect();
    FloorManager* floors = FloorManager::instance();
    if (floors && floors->floorList)
        for (const auto& floor : *floors->floorList) {
            // Both flags go down together with the item names. If loadedConfiguration stayed set,
            // load() would take its early path at the next opening and the floor would come up
            // without its saved copies.
            floor->loadedConfiguration = false;
            floor->placedConfiguration = false;
            floor->libraryItems.clear();
        }
    if (floors) floors->selectedFloor.reset();
    Registry::clearRegistry();
    clearInstantiatedObject();
    // Leftovers of the previous opening must not be appended by the next save().
    unplaced_.clear();
}

void LayoutConfiguratorManager::clearInstantiatedObject() {
    DragAndDropManager* dnd = DragAndDropManager::instance();
    if (!dnd || !dnd->dropParentTransform) return;
    Engine::SceneObject* parent = dnd->dropParentTransform.get();
    // Starts at 1, so the first child of the drop parent is kept.
    for (std::size_t i = 1; i < parent->childCount(); ++i) Engine::destroy(parent->child(i));
}

void LayoutConfiguratorManager::loadConfig() {
    // Reset first, so each early return below leaves null. A file that does not exist is the
    // normal case of a new layout and passes silently; one that cannot be read or is not an object
    // is logged.
    layoutConfig.reset();
    FloorManager* floors = FloorManager::instance();
    const std::string path = configurationPath();
    if (!floors || !floors->floorList || !Engine::Files::isFile(path)) return;
    Engine::Files::Text text = Engine::Files::readText(path);
    if (!text.ok()) {
        Engine::Log::warning("Could not read " + path + ": " + text.error);
        return;
    }
    Engine::Json::Document document = Engine::Json::parse(text.data);
    if (!document.isObject()) {
        Engine::Log::warning("The saved layout " + path + " is not a JSON object; the floors start empty.");
        return;
    }
    layoutConfig = std::make_shared<Value>(std::move(document.value()));
}

// Checks each level, so a damaged file gives null instead of an exception. Floor 12 is looked up
// as "floorIds", then "12", then "libraryItems". The pointer leads into layoutConfig and must not
// be kept once that is replaced.
const Value* LayoutConfiguratorManager::savedFloorItems(std::int32_t floorId) const {
    if (!layoutConfig || !layoutConfig->is_object()) return nullptr;
    auto ids = layoutConfig->find("floorIds");
    if (ids == layoutConfig->end() || !ids->is_object()) return nullptr;
    auto floor = ids->find(std::to_string(floorId));
    if (floor == ids->end() || !floor->is_object()) return nullptr;
    auto items = floor->find("libraryItems");
    if (items == floor->end() || !items->is_object()) return nullptr;
    return &*items;
}

// Takes the floor as a shared pointer by value, which keeps it alive across the frames this
// routine waits.
Engine::Routine LayoutConfiguratorManager::load(std::shared_ptr<Floor> floor) {
    loadingFloorConfiguration = true;
    FloorManager* floors = FloorManager::instance();
    // A floor shown before in this opening already has its copies, so they are only enabled again;
    // the same path serves when there is no saved layout.
    if (!layoutConfig || floor->loadedConfiguration) {
        if (floors) floors->startRoutine(floors->enableFloorLibraryItems());
        else loadingFloorConfiguration = false;
        co_return;
    }
    // Set before the wait below, so a second call for the same floor in the meantime takes the
    // early path and does not place each copy twice.
    floor->loadedConfiguration = true;
    if (const Value* items = savedFloorItems(floor->id)) {
        for (auto it = items->begin(); it != items->end(); ++it) {
            const auto id = parseItemId(it.key());
            if (!id) continue;
            auto item = Registry::libraryItem(*id);
            // Nothing is queued for an item the library does not know or whose bundle is already
            // there. Their placements are not lost: instantiateLoadedItems() goes through the
            // saved entries again and deals with both.
            if (!item || Registry::bundleExists(*id)) continue;
            Registry::queueItemBundle(*item);
        }
    }
    while (Registry::itemQueueBusy()) co_await Engine::nextFrame();
    // Runs only after the queue is idle, because the copies are made from the bundles it loads.
    instantiateLoadedItems(floor);
}

// Goes through the saved entries once and sends each well-formed placement either into the scene
// or into unplaced_, so that save() can account for all of them. Malformed ones are logged and
// dropped.
void LayoutConfiguratorManager::instantiateLoadedItems(const std::shared_ptr<Floor>& floor) {
    if (!layoutConfig) {
        Engine::Log::info("No config found! Cannot load previous configuration!");
        return;
    }
    auto unplaced = std::make_shared<Value>(Value::object());
    DragAndDropManager* dnd = DragAndDropManager::instance();
    Engine::SceneObject* parent = dnd ? dnd->dropParentTransform.get() : nullptr;
    if (const Value* items = savedFloorItems(floor->id)) {
        for (auto it = items->begin(); it != items->end(); ++it) {
            const auto id = parseItemId(it.key());
            if (!id) continue;
            if (!it.value().is_array()) {
                Engine::Log::warning("The saved layout of floor " + std::to_string(floor->id) + " lists item " +
                                     it.key() + " without an array of placements; skipped.");
                continue;
            }
            const bool known = Registry::libraryItem(*id).has_value();
            for (const Value& element : it.value()) {
                auto placement = readPlacement(element);
                if (!placement) {
                    Engine::Log::warning("Skipped a malformed placement of item " + it.key() + " on floor " +
                                         std::to_string(floor->id) + " in the saved layout.");
                    continue;
                }
                // An unknown item and a failed copy are treated alike. If item 5 has three saved
                // placements, one malformed, and the library no longer lists it, two are kept as
                // unplaced and one is skipped.
                Engine::SceneObject* copy = known ? Registry::addCopy(*id, parent) : nullptr;
                if (!copy) {
                    (*unplaced)[it.key()].push_back(element);
                    continue;
                }
                if (LibraryHooks::onCopyCreated) LibraryHooks::onCopyCreated(copy, floor.get());
                else floor->addObjectToFloor(copy->name());
                // Comes after the hook or the floor has dealt with the new copy, so the saved pose
                // has the last word over any pose set there.
                copy->transform().setPositionAndRotation(placement->position, placement->rotation);
            }
        }
    }
    // Differs from loadedConfiguration, which goes up before the bundles load. A save() during
    // that wait still finds this flag down and takes the floor's placements from layoutConfig, not
    // from a scene that is still empty.
    floor->placedConfiguration = true;
    // Replaces or removes the floor's earlier entry, so unplaced_ reflects only this run.
    if (!unplaced->empty()) unplaced_[floor->id] = unplaced;
    else unplaced_.erase(floor->id);
    if (FloorManager* floors = FloorManager::instance()) floors->startRoutine(floors->enableFloorLibraryItems());
    else loadingFloorConfiguration = false;
}

// --- saving ---

std::shared_ptr<Value> LayoutConfiguratorManager::createFloorJson(const Floor& floor, const std::vector<std::string>& names,
                                                                  std::shared_ptr<Value> document) {
    // save() passes the returned document back in for the next floor, so the first call creates it
    // and later ones add to it.
    if (!document) document = std::make_shared<Value>(Value{{"floorIds", Value::object()}});
    Value& items = floorItemsOf(*document, floor.id);
    for (const std::string& name : names) {
        Engine::SceneObject* copy = Registry::placedCopy(name);
        // Names without a copy in the scene, or whose copy has no bundle id, add nothing. The
        // others are grouped by that id: two copies of item 5 become one key "5" with two
        // placements.
        if (!copy) continue;
        const auto bundleId = Registry::bundleIdOfCopy(copy);
        if (!bundleId) continue;
        Value& list = items[std::to_string(*bundleId)];
        if (!list.is_array()) list = Value::array();
        list.push_back(placementJson(copy->transform()));
    }
    return document;
}

// Builds the whole document before touching the file, so a failure on the way leaves the previous
// file as it was. It must run while the copies still exist, since their poses are read from the
// scene.
bool LayoutConfiguratorManager::save() {
    FloorManager* floors = FloorManager::instance();
    if (!floors || !floors->floorList) {
        Engine::Log::info("Failed to create or write json!");
        return false;
    }
    LibraryHooks::deselect();
    std::shared_ptr<Value> document;
    for (const auto& floor : *floors->floorList) {
        // Inside the loop, so an empty floor list does not create a folder.
        if (auto status = Engine::Files::createFolder(projectDirectory); !status) {
            Engine::Log::error("Could not create " + projectDirectory + ": " + status.error);
            return false;
        }
        document = createFloorJson(*floor, floor->libraryItems, document);
        // What this opening did not place stays as it was saved.
        Value& items = floorItemsOf(*document, floor->id);
        // Only one of the two sources may be added. If four placements were saved and three were
        // placed, the scene gives three and unplaced_ the fourth; adding the whole saved list as
        // well would give seven. A floor not yet placed has to take its saved list instead.
        if (!floor->placedConfiguration) {
            if (const Value* saved = savedFloorItems(floor->id)) appendPlacements(items, *saved);
        } else if (auto kept = unplaced_.find(floor->id); kept != unplaced_.end()) {
            appendPlacements(items, *kept->second);
        }
    }
    // Floors written above are left alone. Others are copied whole from the saved document,
    // provided the key is an integer and the value an object.
    if (document && layoutConfig) {
        // Floors the portal no longer lists keep their saved layout too.
        if (auto ids = layoutConfig->find("floorIds"); ids != layoutConfig->end() && ids->is_object())
            for (auto it = ids->begin(); it != ids->end(); ++it)
                if (!(*document)["floorIds"].contains(it.key()) && parseItemId(it.key()) && it.value().is_object())
                    (*document)["floorIds"][it.key()] = it.value();
    }
    // With no floors in the list no document was made. Stopping here keeps an existing file from
    // being replaced by an empty layout.
    if (!document) {
        Engine::Log::info("Failed to create or write json!");
        return false;
    }
    if (auto status = Engine::Files::writeText(configurationPath(), Engine::Json::write(*document), true); !status) {
        Engine::Log::error("Failed to create or write json! " + status.error);
        return false;
    }
    Engine::Log::info("Saved new configuration!");
    return true;
}

bool LayoutConfiguratorManager::saveAnswerSucceeded(bool transferOk, const std::string& body) {
    if (!transferOk) return false;
    Engine::Json::Document answer = Engine::Json::parse(body);
    if (!answer.isObject()) return false;
    const Value* status = Engine::Json::member(answer.value(), "status");
    // The type is tested before the value is read, so a status given as the text "200" or as 200.0
    // counts as a failure, as does a missing one.
    return status && status->is_number_integer() && status->get<std::int64_t>() == 200;
}

void LayoutConfiguratorManager::saveAll() {
    // Locked before the routine starts, so a second press cannot begin another upload meanwhile.
    // Both ways out of coSaveAll() unlock it.
    if (saveBtn) saveBtn->interactable = false;
    startRoutine(coSaveAll());
}

Engine::Routine LayoutConfiguratorManager::coSaveAll() {
    const bool written = save();
    // The file is read back and its text is sent, so the portal receives exactly what is on disk.
    Engine::Files::Text text = written ? Engine::Files::readText(configurationPath()) : Engine::Files::Text{};
    if (!written || !text.ok()) {
        if (saveBtn) saveBtn->interactable = true;
        // Without a floor list there was nothing to save, so no failure screen appears and
        // lastSaveSucceeded keeps its value.
        if (FloorManager* floors = FloorManager::instance(); floors && floors->floorList) {
            // The file could not be written: say so instead of staying silent.
            lastSaveSucceeded = false;
            if (saveStatusText) saveStatusText->setText(saveFailedText);
            enableSaveScreen();
        }
        co_return;
    }
    HeaderDictionary headers;
    Authentication authentication =
        SaaS::user && SaaS::user->authentication ? *SaaS::user->authentication : Authentication(std::string());
    WWWExtension::setAuthorizationHeader(headers, authentication);
    Engine::Http::Form form;
    form.add("configuration_json", text.data);
    auto request = Session::PortalRequest::post(
        replaceAll(Config::saveFloorsConfiguration(), "{project}", selectedProjectId()), form, headers);
    co_await request.send();
    const bool ok = saveAnswerSucceeded(request.succeeded(), request.text());
    // The transfer can work and the save still fail, so the log tells the two apart: a refused
    // save shows the start of the answer, cut to 200 characters, and a failed transfer shows its
    // own error.
    if (!ok)
        Engine::Log::warning("The floors configuration was not saved on the portal: " +
                             (request.succeeded() ? std::string("the portal answered ") + request.text().substr(0, 200)
                                                  : request.error()));
    lastSaveSucceeded = ok;
    if (saveStatusText) saveStatusText->setText(ok ? savedText : saveFailedText);
    if (saveBtn) saveBtn->interactable = true;
    enableSaveScreen();
}

void LayoutConfiguratorManager::enableSaveScreen() {
    if (saveStatusScreen) saveStatusScreen->setActive(true);
}

void LayoutConfiguratorManager::disableSaveScreen() {
    if (saveStatusScreen) saveStatusScreen->setActive(false);
}

// --- properties panel ---

void LayoutConfiguratorManager::render(const std::string& name, float rotationYValue, const glm::vec3& position, bool,
                                       float openDuraction) {
    if (elementName) elementName->setText(name);
    if (rotationY) rotationY->setText(fieldNumber(rotationYValue));
    if (positionX) positionX->setText(fieldNumber(position.x));
    if (positionY) positionY->setText(fieldNumber(position.y));
    if (positionZ) positionZ->setText(fieldNumber(position.z));
    // The fields are refreshed on each call, but the slide starts only when the panel is hidden,
    // so updating a visible panel does not restart it.
    if (!shown) show(openDuraction);
}

void LayoutConfiguratorManager::show(float duration) {
    if (propertieTransform && !propertieTransform->sceneObject().activeSelf())
        propertieTransform->sceneObject().setActive(true);
    if (shown) return;
    // Changes when the slide starts, not when it ends. A hide() halfway through therefore takes
    // effect, and slideOut() begins from the height reached so far.
    shown = true;
    // Two slides at once would pull the same rectangles in opposite directions. Stopping is also
    // what ends slideIn(), which otherwise runs on while the panel exists.
    if (runningSlide) stopRoutine(runningSlide);
    runningSlide = startRoutine(slideIn(duration));
}

void LayoutConfiguratorManager::hide(float duration) {
    if (!shown) return;
    shown = false;
    if (runningSlide) stopRoutine(runningSlide);
    runningSlide = startRoutine(slideOut(duration));
}

Engine::Routine LayoutConfiguratorManager::slideIn(float duration) {
    const float target = std::min(maxPanelSize, static_cast<float>(maxPanelSizePixels));
    while (rect) {
        const glm::vec2 size = rect->sizeDelta();
        // The step follows the frame time. With a target of 300 and a duration of 0.5 s, a frame
        // of 0.02 s adds 12, so the slide takes about 25 frames. A duration of zero makes the step
        // the full target.
        const float step = duration > 0.0f ? Engine::Time::deltaTime() / duration * target : target;
        if (size.y < target && size.y + step <= target) {
            rect->setSizeDelta({size.x, size.y + step});
            // The library gives up as much height as the panel gains, which keeps the two from
            // overlapping.
            if (libRect) libRect->setOffsetMax(libRect->offsetMax() - glm::vec2(0.0f, step));
        } else {
            // Lands exactly on the target when the next step would pass it: at 296 with a step of
            // 12 and a target of 300 it sets 300. Later frames come here too and hold both
            // rectangles in place, clearing rounding left over from the steps.
            rect->setSizeDelta({0.0f, target});
            if (libRect) libRect->setOffsetMax({0.0f, -target});
        }
        co_await Engine::nextFrame();
    }
}

Engine::Routine LayoutConfiguratorManager::slideOut(float duration) {
    if (!rect) co_return;
    // The speed is based on the height at the start, so closing a half-open panel still takes the
    // full duration: from 120 over 0.5 s, a frame of 0.02 s removes 4.8.
    const float start = rect->sizeDelta().y;
    while (rect && rect->sizeDelta().y > 0.0f) {
        const glm::vec2 size = rect->sizeDelta();
        // A zero duration jumps to the end.
        const float step = duration > 0.0f ? std::min(Engine::Time::deltaTime() / duration * start, size.y) : size.y;
        rect->setSizeDelta({size.x, size.y - step});
        if (libRect) libRect->setOffsetMax(libRect->offsetMax() + glm::vec2(0.0f, step));
        if (rect->sizeDelta().y <= 0.0f) break;
        co_await Engine::nextFrame();
    }
    if (rect) rect->setSizeDelta({rect->sizeDelta().x, 0.0f});
    // The routine is over, so the handle is cleared and a later show() does not try to stop it.
    runningSlide = {};
}

void LayoutConfiguratorManager::toggleBackButton(std::optional<bool> active) {
    if (!libraryHeaderText) return;
    Engine::SceneObject* parent = libraryHeaderText->sceneObject().parent();
    Engine::SceneObject* icon = parent ? parent->find("Icon") : nullptr;
    if (!icon) return;
    // A given value sets the icon; without one its present state is flipped.
    icon->setActive(active ? *active : !icon->activeSelf());
}

void LayoutConfiguratorManager::toggleRightPanel() {
    if (!panelArrow || !panelHolder) return;
    Engine::SceneObject* arrow = panelArrow->sceneObject().find("Arrow");
    auto* label = arrow ? arrow->getComponent<Engine::UI::Text>() : nullptr;
    if (!label) return;
    float w = 0.0f;
    std::string next = ">";
    // The arrow's text is the only record of the panel's state. ">" means the panel is in place
    // and now moves aside by its own width; any other text brings it back to 0.
    if (label->text() == ">") {
        w = panelRight ? panelRight->rect().width : 0.0f;
        next = "<";
    }
    // Has to be read before the offsets change, because followFrame() compares it with the frame
    // afterwards.
    const Engine::Rect before = planFrame ? planFrame->screenRect() : Engine::Rect{};
    // The view's area ends where the panel group now starts.
    const float shift = w - panelHolder->offsetMin().x;
    panelHolder->setOffsetMin({w, panelHolder->offsetMin().y});
    panelHolder->setOffsetMax({w, panelHolder->offsetMax().y});
    if (viewFrame) viewFrame->setOffsetMax(viewFrame->offsetMax() + glm::vec2(shift, 0.0f));
    label->setText(next);
    followFrame(before);
}

void LayoutConfiguratorManager::followFrame(const Engine::Rect& before) {
    if (!camera) return;
    fitViewport();
    Engine::Camera& view = *camera;
    FloorManager* floors = FloorManager::instance();
    const std::shared_ptr<Floor> floor = floors ? floors->selectedFloor : nullptr;
    // In 3D the new viewport is enough. The steps below move and scale the plan view only, and
    // need a floor with a plan to measure.
    if (!view.orthographic || !planFrame || !floor || !floor->plan) return;
    const Engine::Rect after = planFrame->screenRect();
    if (after == before) return;
    const float width = floor->plan->planeScalings.x * 10.0f, depth = floor->plan->planeScalings.z * 10.0f;
    // World units per pixel at which the whole plan fits the frame; the larger of the two ratios
    // decides, since both sides must fit.
    auto fit = [&](const Engine::Rect& f) { return std::max(depth / f.height, width / f.width); };
    if (before.width < 1.0f || before.height < 1.0f || after.width < 1.0f || after.height < 1.0f) {
        // A frame under one pixel gives no usable ratio or centre, so the plan is framed from
        // scratch and the user's zoom is not carried over.
        framePlan(*floor->plan);
        return;
    }
    Engine::Transform& t = view.transform();
    // Taken before the zoom changes: the world point under the centre of the old frame, which
    // should end up under the centre of the new one.
    const glm::vec3 shown = view.screenToWorldPoint({before.center().x, before.center().y, 1.0f});
    // Scales the current size instead of setting it, which keeps the user's zoom. A plan 20 wide
    // and 10 deep in a frame growing from 800x500 to 1000x500 goes from 0.025 to 0.02 units per
    // pixel, so the size shrinks to 0.8 of what it was.
    view.orthographicSize *= fit(after) / fit(before);
    const glm::vec3 at = view.screenToWorldPoint({after.center().x, after.center().y, 1.0f});
    const glm::vec3 p = t.position();
    // Measured after the zoom, the gap between the two points is how far the camera must travel:
    // if x should show 3 but shows 4.5, it moves by -1.5. Its height stays.
    t.setPosition({p.x + shown.x - at.x, p.y, p.z + shown.z - at.z});
}

void LayoutConfiguratorManager::resetCamera() {
    if (!camera) return;
    Engine::Transform& t = camera->transform();
    t.setPosition({0.0f, t.position().y, 0.0f});
}

Engine::Rect LayoutConfiguratorManager::viewArea() const {
    const Engine::Rect screen{0.0f, 0.0f, static_cast<float>(Engine::Input::screenWidth()),
                              static_cast<float>(Engine::Input::screenHeight())};
    const Engine::Rect area = viewFrame ? viewFrame->screenRect().intersection(screen) : Engine::Rect{};
    // An unset, off-screen or collapsed frame gives the whole screen, so the result is not an
    // empty viewport.
    return area.width >= 1.0f && area.height >= 1.0f ? area : screen;
}

void LayoutConfiguratorManager::fitViewport() {
    if (!camera) return;
    Engine::Rect viewport{0.0f, 0.0f, 1.0f, 1.0f};
    const float w = static_cast<float>(Engine::Input::screenWidth()), h = static_cast<float>(Engine::Input::screenHeight());
    // The viewport is given in fractions of the screen: an area 1500 wide on a screen of 2000
    // gives 0.75. The plan view keeps the full screen because framePlan() reaches its frame by
    // moving the camera.
    if (!camera->orthographic && w >= 1.0f && h >= 1.0f) {
        const Engine::Rect area = viewArea();
        viewport = {area.x / w, area.y / h, area.width / w, area.height / h};
    }
    // update() comes through here each frame while the configurator is open, so the camera is
    // written only when something changed.
    if (camera->rect != viewport) camera->rect = viewport;
}

void LayoutConfiguratorManager::framePlan(const Plan& plan) {
    if (!camera) return;
    fitViewport();
    Engine::Camera& view = *camera;
    if (!view.orthographic) {
        if (LibraryHooks::frame3D) LibraryHooks::frame3D();
        return;
    }
    Engine::Transform& t = view.transform();
    glm::vec3 p = t.position();
    const Engine::Rect screen = view.pixelRect();
    const Engine::Rect frame = planFrame ? planFrame->screenRect() : Engine::Rect{};
    // Without a usable frame the plan's own camera size and offset are used, which also avoids
    // dividing by zero below.
    if (!planFrame || frame.width < 1.0f || frame.height < 1.0f || screen.height < 1.0f) {
        view.orthographicSize = plan.orthographicSize;
        p.x = plan.cameraOffsetX();
        t.setPosition(p);
        return;
    }
    // The plane is 10 units across at scale 1: fit both of its sides into the frame.
    const float width = plan.planeScalings.x * 10.0f, depth = plan.planeScalings.z * 10.0f;
    const float perPixel = std::max(depth / frame.height, width / frame.width);
    // The orthographic size is half the visible height. A plan 20 wide and 10 deep in a frame of
    // 1000x800 needs 0.02 units per pixel; on a viewport 1000 high that makes 0.02 * 1000 * 0.5 =
    // 10.
    view.orthographicSize = perPixel * screen.height * 0.5f;
    const glm::vec3 centre =
        LayoutConfiguratorPlacementArea ? LayoutConfiguratorPlacementArea->transform().position() : glm::vec3(0.0f);
    // The camera is put over the plan's centre first, so both points below are measured with the
    // final zoom and from a known position.
    t.setPosition({centre.x, p.y, centre.z});
    // Then shift it so that the plan's centre shows at the frame's centre instead of the screen's.
    const glm::vec3 atScreen = view.screenToWorldPoint({screen.x + screen.width * 0.5f, screen.y + screen.height * 0.5f, 1.0f});
    const glm::vec3 atFrame = view.screenToWorldPoint({frame.x + frame.width * 0.5f, frame.y + frame.height * 0.5f, 1.0f});
    // Moves the camera opposite to the frame's displacement: if the frame's centre shows a world x
    // 4 lower than the viewport's centre, the camera goes up by 4 and the plan's centre lands in
    // the frame.
    t.setPosition({centre.x + atScreen.x - atFrame.x, p.y, centre.z + atScreen.z - atFrame.z});
}

// Only navigates and restores the screen state; the layout is not written here but in leave().
void LayoutConfiguratorManager::returnToOptions() {
    if (SessionHooks::navigateToPanel) SessionHooks::navigateToPanel(2);
    if (SessionHooks::unlockScreenRotation) SessionHooks::unlockScreenRotation();
    hideProcessingScreen();
}

void LayoutConfiguratorEvents::onDisable() {
    // The manager may already be gone when this component is disabled. If it exists but has been
    // left before, leave() does nothing.
    if (LayoutConfiguratorManager* lc = LayoutConfiguratorManager::instance()) lc->leave();
}

}  // namespace Ardentix

/*
 * Reads the layout configurator's managers on request and turns them into a JSON snapshot, two
 * yes/no answers and a line of text. No state is kept here: the singletons are asked again on each
 * call, so an answer holds just for that moment. The snapshot includes the readiness answer, and
 * the text names conditions that readiness tests, so that a wait that runs out can be explained. A
 * scene without the managers is a normal case and gives null, false or a message.
 */
#include "viewer/ConfiguratorState.h"

#include "session/SaaS.h"

#include "library/FloorManager.h"
#include "library/LayoutConfiguratorManager.h"
#include "library/RegistryAccess.h"
#include "objects/ObjectControls.h"
#include "platform/engine/SceneObject.h"
#include "platform/json/JsonFull.h"
#include "platform/render/Camera.h"
#include "platform/ui/Graphic.h"

namespace Ardentix::App {

using Engine::Json::Value;

namespace {

// A missing SaaS instance or a missing overlay counts as not shown, so neither holds readiness
// back.
bool busyShown() {
    SaaS* saas = SaaS::instance();
    return saas && saas->processingScreen && saas->processingScreen->activeInHierarchy();
}

// A floor keeps its items as names, and the placed copy is looked up by that name. A name without
// a copy still gets an entry, holding just the name and exists set to false, so readers must test
// exists before using the other keys.
Value copyState(const std::string& name) {
    Value out{{"name", name}};
    Engine::SceneObject* copy = Registry::placedCopy(name);
    if (!copy) {
        out["exists"] = false;
        return out;
    }
    const glm::vec3 p = copy->transform().position();
    out["exists"] = true;
    // 0 stands for a copy the registry has no bundle id for.
    out["item"] = Registry::bundleIdOfCopy(copy).value_or(0);
    out["position"] = Value::array({p.x, p.y, p.z});
    out["heading"] = copy->transform().eulerAngles().y;
    out["active"] = copy->activeInHierarchy();
    return out;
}

}  // namespace

Value configuratorState() {
    LayoutConfiguratorManager* lc = LayoutConfiguratorManager::instance();
    FloorManager* floors = FloorManager::instance();
    // Null means there is no configurator in this scene; a closed one gives an object with open
    // set to false.
    if (!lc || !floors) return nullptr;
    Value out = Value::object();
    out["offered"] = lc->LayoutConfiguratorPanel && lc->LayoutConfiguratorPanel->activeSelf();
    out["open"] = lc->isOpen();
    out["ready"] = configuratorReady();
    ObjectControlsManager* controls = ObjectControlsManager::instance();
    out["view"] = controls && controls->Viewer3D ? "3d" : "plan";
    out["selection"] = controls && controls->selectedControl ? Value(controls->selectedControl->sceneObject().name()) : Value();
    out["selectedFloor"] = floors->selectedFloor ? Value(floors->selectedFloor->id) : Value();
    Value list = Value::array();
    if (floors->floorList)
        for (const auto& floor : *floors->floorList) {
            Value f{{"id", floor->id}, {"name", floor->name}, {"height", floor->height}};
            // Only x and z come from the plan; the middle scale is written as a fixed 1.
            f["plan"] = floor->plan ? Value{{"orthographicSize", floor->plan->orthographicSize},
                                            {"planeScalings", Value::array({floor->plan->planeScalings.x, 1.0f,
                                                                            floor->plan->planeScalings.z})}}
                                    : Value();
            Value copies = Value::array();
            for (const std::string& name : floor->libraryItems) copies.push_back(copyState(name));
            f["copies"] = copies;
            list.push_back(f);
        }
    // Without a floor list this is an empty Value, not an empty array, so "no list yet" differs
    // from "a list with no floors".
    out["floors"] = floors->floorList ? list : Value();
    if (lc->camera)
        out["camera"] = Value{{"orthographic", lc->camera->orthographic},
                              {"orthographicSize", lc->camera->orthographicSize}};
    // The optional has three outcomes: unset gives an empty Value, true gives "saved" and false
    // gives "failed".
    out["saveResult"] = lc->lastSaveSucceeded ? Value(*lc->lastSaveSucceeded ? "saved" : "failed") : Value();
    out["saveMessage"] = lc->saveStatusText ? Value(lc->saveStatusText->text()) : Value();
    return out;
}

bool configuratorReady() {
    LayoutConfiguratorManager* lc = LayoutConfiguratorManager::instance();
    FloorManager* floors = FloorManager::instance();
    ObjectControlsManager* controls = ObjectControlsManager::instance();
    if (!lc || !floors || !lc->isOpen() || !lc->ready) return false;
    // An open configurator with no floor selected is not ready, even when nothing is loading.
    if (lc->loadingFloorConfiguration || floors->loadingFloorplan || !floors->selectedFloor) return false;
    // The controls manager is optional: without one there is no view animation to wait for.
    if (controls && controls->Viewer3DAnimating) return false;
    return !busyShown() && !Registry::itemQueueBusy();
}

bool configuratorSaved() {
    LayoutConfiguratorManager* lc = LayoutConfiguratorManager::instance();
    // Tests that a result exists, not that it is a success: a failed save also ends the wait.
    // saveResult in the snapshot tells the two apart.
    return lc && lc->lastSaveSucceeded.has_value();
}

// Starts with open or not open and appends a phrase for each condition that holds. With the plan
// loading under the overlay it reads "configurator open, loading the plan, busy overlay shown".
std::string configuratorNow() {
    LayoutConfiguratorManager* lc = LayoutConfiguratorManager::instance();
    FloorManager* floors = FloorManager::instance();
    if (!lc || !floors) return "no layout configurator in the scene";
    std::string now = lc->isOpen() ? "configurator open" : "configurator not open";
    if (lc->isOpen() && !lc->ready) now += ", opening";
    if (lc->loadingFloorConfiguration) now += ", loading the floor's layout";
    if (floors->loadingFloorplan) now += ", loading the plan";
    if (Registry::itemQueueBusy()) now += ", loading item bundles";
    if (busyShown()) now += ", busy overlay shown";
    if (lc->lastSaveSucceeded) now += *lc->lastSaveSucceeded ? ", last save succeeded" : ", last save failed";
    return now;
}

}  // namespace Ardentix::App

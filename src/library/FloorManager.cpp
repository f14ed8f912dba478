#include "library/FloorManager.h"

#include "config/Config.h"
#include "config/WWWExtension.h"
#include "library/LayoutConfiguratorManager.h"
#include "library/LibraryHooks.h"
#include "library/RegistryAccess.h"
#include "platform/engine/Engine.h"
#include "platform/files/Files.h"
#include "platform/json/JsonFull.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture2D.h"
#include "platform/ui/Selectable.h"
#include "session/DocumentManager.h"
#include "session/PortalRequest.h"
#include "session/Project.h"
#include "session/SaaS.h"
#include "session/User.h"

namespace Ardentix {

namespace {

HeaderDictionary signedInHeaders() {
    HeaderDictionary headers;
    Authentication authentication =
        SaaS::user && SaaS::user->authentication ? *SaaS::user->authentication : Authentication(std::string());
    WWWExtension::setAuthorizationHeader(headers, authentication);
    return headers;
}

std::string selectedProjectId() {
    return SaaS::user && SaaS::user->selectedProject ? std::to_string(SaaS::user->selectedProject->id) : "0";
}

std::string projectDirectory() {
    LayoutConfiguratorManager* lc = LayoutConfiguratorManager::instance();
    if (lc && !lc->projectDirectory.empty()) return lc->projectDirectory;
    return Engine::DataFolder::path() + "/" + selectedProjectId();
}

std::string floorFolder(std::int32_t floorId) { return projectDirectory() + "/floors/" + std::to_string(floorId); }

void hideProcessingScreen() {
    if (SaaS* saas = SaaS::instance()) saas->hideProcessingScreen();
}

}  // namespace

std::string FloorManager::planCachePath(std::int32_t floorId) { return floorFolder(floorId) + "/plan.png"; }

void FloorManager::start() {
    if (floorDropdown) floorDropdown->onValueChanged.add([this](int index) { DropdownValueChanged(index); });
}

void FloorManager::getFloorList(std::function<void()> callback) {
    if (listDownload_) stopRoutine(listDownload_);
    floorList.reset();
    listDownload_ = startRoutine(downloadFloors(std::move(callback)));
}

Engine::Routine FloorManager::downloadFloors(std::function<void()> callback) {
    auto request = Session::PortalRequest::get(replaceAll(Config::floor_list(), "{project}", selectedProjectId()),
                                               signedInHeaders());
    co_await request.send();
    if (request.succeeded()) {
        Engine::Json::Document answer = Engine::Json::parse(request.text());
        try {
            if (!answer.isObject()) throw std::runtime_error("the floor list answer is not a JSON object: " + answer.error());
            if (const Engine::Json::Value* data = Engine::Json::member(answer.value(), "data")) {
                FloorList partial;
                try {
                    floorList = readFloorList(*data, &partial);
                } catch (...) {
                    floorList = std::move(partial);
                    throw;
                }
                if (dropdownFill_) stopRoutine(dropdownFill_);
                if (floorDropdown) floorDropdown->clearOptions();
                dropdownFill_ = startRoutine(fillDropdown());
            }
        } catch (const std::exception& e) {
            Engine::Log::info(std::string(e.what()) + ", in the floor list download");
        }
    }
    co_await Engine::nextFrame();
    listDownload_ = {};
    if (callback) callback();
}

Engine::Routine FloorManager::fillDropdown() {
    if (!floorDropdown || !floorList) {
        Engine::Log::info("Couldnt init floor dropdown!");
        co_return;
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < floorList->size(); ++i) {
        names.push_back((*floorList)[i]->name);
        co_await Engine::nextFrame();
        if (!floorDropdown || !floorList) co_return;
    }
    floorDropdown->addOptions(names);
    dropdownFill_ = {};
}

void FloorManager::loadFloor() {
    LayoutConfiguratorManager* lc = LayoutConfiguratorManager::instance();
    if (!floorList || floorList->empty()) {
        if (lc) lc->returnToOptions();
        Engine::Log::info("No instance of floorlist found or floorlist doesnt contain any valid floors!");
        return;
    }
    selectedFloor = floorList->front();
    if (lc) lc->startRoutine(lc->load(selectedFloor));
    loadFloorplan();
    if (floorDropdown && !floorDropdown->options.empty()) floorDropdown->setValue(0);
}

void FloorManager::DropdownValueChanged(int index) {
    if (SaaS* saas = SaaS::instance()) saas->showProcessingScreen();
    if (floorChange_) stopRoutine(floorChange_);
    floorChange_ = startRoutine(changeFloor(index));
}

Engine::Routine FloorManager::changeFloor(int index) {
    co_await Engine::waitSeconds(0.1);
    LayoutConfiguratorManager* lc = LayoutConfiguratorManager::instance();
    if (!floorList || index < 0 || static_cast<std::size_t>(index) >= floorList->size()) {
        hideProcessingScreen();
        floorChange_ = {};
        co_return;
    }
    if (lc) lc->resetCamera();
    LibraryHooks::deselect();
    selectedFloor = (*floorList)[static_cast<std::size_t>(index)];
    loadFloorplan();
    if (lc) lc->startRoutine(lc->load(selectedFloor));
    while (true) {
        lc = LayoutConfiguratorManager::instance();
        if (!(lc && lc->loadingFloorConfiguration) && !loadingFloorplan) break;
        co_await Engine::nextFrame();
    }
    hideProcessingScreen();
    floorChange_ = {};
}

void FloorManager::loadFloorplan() {
    loadingFloorplan = true;
    std::shared_ptr<Floor> floor = selectedFloor;
    if (!floor) {
        applyFloorplanTexture();
        return;
    }
    if (floor->plan) {
        applyFloorplanTexture();
        return;
    }
    std::shared_ptr<Document> document;
    if (DocumentManager* documents = DocumentManager::instance())
        for (const auto& d : documents->documents)
            if (floor->content_id && d->id == *floor->content_id) {
                document = d;
                break;
            }
    if (!document || document->fileName.empty()) {
        Engine::Log::info("No document found!");
        applyFloorplanTexture();
        return;
    }
    auto done = [this] { applyFloorplanTexture(); };
    if (isFloorplanCached(floor->id, "plan.png")) startRoutine(getCachedFloorplan(floor, "plan.png", done));
    else startRoutine(downloadFloorplan(floor, document->fileName, done));
}

bool FloorManager::isFloorplanCached(std::int32_t floorId, const std::string& fileName) const {
    const std::string folder = floorFolder(floorId);
    if (Engine::Files::isFile(folder + "/" + fileName)) return true;
    if (auto status = Engine::Files::createFolder(folder); !status)
        Engine::Log::warning("Could not create the plan folder " + folder + ": " + status.error);
    return false;
}

bool FloorManager::cacheFloorPlan(const Floor& floor, std::span<const std::uint8_t> bytes) const {
    if (auto status = Engine::Files::writeAll(planCachePath(floor.id), bytes, true); !status) {
        Engine::Log::warning("Could not keep the plan of floor " + std::to_string(floor.id) + ": " + status.error);
        return false;
    }
    return true;
}

std::shared_ptr<Plan> FloorManager::makePlan(const Floor& floor, std::span<const std::uint8_t> bytes, std::string* why) {
    if (!floor.hasPlanValues()) {
        if (why) *why = "the plan width, height, scale or unit of floor " + std::to_string(floor.id) + " is missing";
        return nullptr;
    }
    auto texture = std::make_shared<Engine::Texture2D>(2, 2);
    if (auto decoded = texture->loadImage(bytes); !decoded) {
        if (why) *why = "the plan drawing does not decode (" + decoded.error + ")";
        return nullptr;
    }
    texture->setName("plan_" + std::to_string(floor.id));
    texture->apply();
    return std::make_shared<Plan>(floor, std::move(texture));
}

Engine::Routine FloorManager::downloadFloorplan(std::shared_ptr<Floor> floor, std::string filename,
                                                std::function<void()> callback) {
    std::string url = replaceAll(Config::content_item_download(), "{id}", selectedProjectId());
    url = replaceAll(url, "{filename}", Session::segmentEscape(filename));
    auto request = Session::PortalRequest::get(std::move(url), signedInHeaders());
    co_await request.send();
    if (request.succeeded()) {
        std::string why;
        if (auto plan = makePlan(*floor, request.bytes(), &why)) {
            floor->plan = std::move(plan);
            cacheFloorPlan(*floor, request.bytes());
        } else {
            Engine::Log::error("Error loading the texture: " + why);
        }
    } else {
        Engine::Log::error("Error loading the texture: " + request.error() + ": " + request.text());
    }
    if (callback) callback();
}

Engine::Routine FloorManager::getCachedFloorplan(std::shared_ptr<Floor> floor, std::string fileName,
                                                 std::function<void()> callback) {
    const std::string path = floorFolder(floor->id) + "/" + fileName;
    Engine::Files::Bytes file = Engine::Files::readAll(path);
    std::string why = file.error;
    std::shared_ptr<Plan> plan = file.ok() ? makePlan(*floor, file.data, &why) : nullptr;
    co_await Engine::nextFrame();
    if (plan) {
        floor->plan = std::move(plan);
    } else if (floor->hasPlanValues()) {
        // An unreadable cache file is dropped and the plan fetched again.
        Engine::Log::warning("Error loading the texture: " + why + "; the cached plan is downloaded again");
        Engine::Files::removeFile(path);
        std::string documentName;
        if (DocumentManager* documents = DocumentManager::instance())
            for (const auto& d : documents->documents)
                if (floor->content_id && d->id == *floor->content_id) {
                    documentName = d->fileName;
                    break;
                }
        if (!documentName.empty()) {
            co_await downloadFloorplan(floor, documentName, nullptr);
        }
    } else {
        Engine::Log::error("Error loading the texture: " + why);
    }
    if (callback) callback();
}

void FloorManager::applyFloorplanTexture() {
    std::shared_ptr<Floor> floor = selectedFloor;
    if (floor && floor->plan && floor->plan->texture) {
        startRoutine(applyPlan(floor));
        return;
    }
    loadingFloorplan = false;
    if (LayoutConfiguratorManager* lc = LayoutConfiguratorManager::instance()) lc->returnToOptions();
}

Engine::Routine FloorManager::applyPlan(std::shared_ptr<Floor> floor) {
    LayoutConfiguratorManager* lc = LayoutConfiguratorManager::instance();
    const Plan& plan = *floor->plan;
    if (lc && lc->LayoutConfiguratorPlacementArea)
        lc->LayoutConfiguratorPlacementArea->transform().setLocalScale(plan.planeScalings);
    if (lc) lc->framePlan(plan);
    co_await Engine::nextFrame();
    lc = LayoutConfiguratorManager::instance();
    if (lc && lc->LayoutConfiguratorPlacementArea)
        if (auto* renderer = lc->LayoutConfiguratorPlacementArea->getComponent<Engine::MeshRenderer>())
            if (auto material = renderer->sharedMaterial()) material->setMainTexture(floor->plan->texture);
    loadingFloorplan = false;
}

Engine::Routine FloorManager::enableFloorLibraryItems() {
    while (Registry::itemQueueBusy()) co_await Engine::nextFrame();
    if (selectedFloor && floorList) {
        for (const auto& floor : *floorList)
            for (const std::string& name : floor->libraryItems)
                if (Engine::SceneObject* copy = Registry::placedCopy(name)) copy->setActive(false);
        for (const std::string& name : selectedFloor->libraryItems)
            if (Engine::SceneObject* copy = Registry::placedCopy(name)) copy->setActive(true);
    }
    if (LayoutConfiguratorManager* lc = LayoutConfiguratorManager::instance()) lc->loadingFloorConfiguration = false;
}

}  // namespace Ardentix

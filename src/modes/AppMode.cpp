#include "modes/AppMode.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include <fmt/format.h>

#include "session/Project.h"
#include "session/ProjectManager.h"
#include "session/SaaS.h"
#include "session/User.h"

#include "bundles/Bundle.h"
#include "config/Config.h"
#include "config/Settings.h"
#include "foundation/ErrorManager.h"
#include "lumeo/LoadedItems.h"
#include "lumeo/Manager.h"
#include "lumeo/MaterialManager.h"
#include "modes/ARTracker.h"
#include "modes/CameraManager.h"
#include "modes/ModeHooks.h"
#include "modes/ScreenRotation.h"
#include "modes/VRHeightController.h"
#include "objects/BoundingBox.h"
#include "platform/engine/Layers.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/render/Camera.h"
#include "platform/system/Device.h"
#include "platform/system/UrlOpener.h"

using namespace Ardentix;

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool isMetaRoot(const Engine::SceneObject& root) {
    static const std::string needle = lower(AppMode::metaRootName);
    return lower(root.name()).find(needle) != std::string::npos;
}

void enableCamera(int index) {
    if (CameraManager* cameras = CameraManager::instance()) cameras->enableCamera(index);
}

void showProcessingScreen() {
    if (SaaS* saas = SaaS::instance()) saas->showProcessingScreen();
}

std::string vec(const glm::vec3& v) { return fmt::format("({:.2f}, {:.2f}, {:.2f})", v.x, v.y, v.z); }

}  // namespace

void AppMode::start() {
    demoProject = std::make_shared<Ardentix::Project>(Ardentix::Project::demoId, "Demo project", "The default project",
                                                      std::vector<std::string>{}, std::string("1"), std::nullopt);
    if (!listening_) {
        Engine::Ref<AppMode> self(this);
        bundleFinishedListener_ = Ardentix::Lumeo::MaterialManager::bundleFinished.add([self](Engine::Scene* scene) {
            if (AppMode* mode = self.get()) mode->OnBundleFinished(scene);
        });
        listening_ = true;
    }
}

void AppMode::onDisable() {
    // A click lock cut short by disabling must not leave every later request refused.
    canLoad = true;
}

void AppMode::onDestroy() {
    if (listening_) Ardentix::Lumeo::MaterialManager::bundleFinished.remove(bundleFinishedListener_);
    listening_ = false;
    SingletonComponent::onDestroy();
}

// --- mode requests ---

void AppMode::load3D(bool demo) { request(Mode::Viewer3D, demo); }
void AppMode::loadVR(bool demo) { request(Mode::VR, demo); }
void AppMode::loadLC(bool demo) { request(Mode::LayoutConfigurator, demo); }
void AppMode::loadAR(bool demo) { request(Mode::AR, demo); }

void AppMode::request(Mode mode, bool demo) {
    isDemoModel = demo;
    if (!canLoad) return;
    load3DViewer = mode == Mode::Viewer3D;
    loadVRViewer = mode == Mode::VR;
    loadLCViewer = mode == Mode::LayoutConfigurator;
    loadARViewer = mode == Mode::AR;
    clickLock_ = startRoutine(clickLock());
    takeDownloadCancel();  // a cancel belongs to the request before this one

    if (mode != Mode::LayoutConfigurator) {
        showProcessingScreen();
        loadBundle();
        return;
    }
    if (!ModeHooks::loadLayoutConfigurator) {
        Engine::Log::error("The layout configurator is not available in this build.", &sceneObject());
        return;
    }
    showProcessingScreen();
    enableCamera(CameraManager::layoutConfiguratorCameraRig);
    startRoutine(ModeHooks::loadLayoutConfigurator());
}

void AppMode::loadBundle() {
    const auto& user = SaaS::user;
    if (isDemoModel && user) user->selectedProject = demoProject;
    if (!user || !user->selectedProject) {
        // Nothing to open: leave the processing screen as if the load had failed.
        Engine::Log::error("No project selected to open.", &sceneObject());
        hideProcessingScreen();
        return;
    }
    user->selectedProject->load();
}

Engine::Routine AppMode::clickLock() {
    canLoad = false;
    co_await Engine::waitSeconds(appLoadClickLockTime);
    canLoad = true;
}

// --- loading outcome ---

void AppMode::onAssetbundleLoaded(const Ardentix::BundleState& state) {
    if (state.success()) return;  // the mode is finished in OnBundleFinished
    hideProcessingScreen();
    // A cancelled download has gone back already.
    if (!takeDownloadCancel()) navigateBack();
}

bool AppMode::takeDownloadCancel() { return ModeHooks::takeDownloadCancel && ModeHooks::takeDownloadCancel(); }

Engine::SceneObject* AppMode::chooseModelRoot(const Engine::Scene& scene) {
    Engine::SceneObject* choice = nullptr;
    std::size_t largest = 0;
    for (Engine::SceneObject* root : scene.rootObjects()) {
        if (!root || !root->isAlive()) continue;
        if (root->childCount() < largest || isMetaRoot(*root)) continue;
        choice = root;
        largest = root->childCount();
        if (auto* items = Ardentix::Lumeo::LoadedItems::Instance()) items->AddItem(root);
    }
    return choice;
}

void AppMode::OnBundleFinished(Engine::Scene* scene) {
    if (!scene || !scene->isAlive() || !scene->isLoaded()) return;
    if (Ardentix::ErrorManager* errors = Ardentix::ErrorManager::instance()) errors->hide();
    if (takeDownloadCancel()) {
        // The user cancelled while the model was on its way: close it rather than show it.
        Engine::Log::info("Bundle download cancelled: the model is closed.");
        unload();
        hideProcessingScreen();
        if (ModeHooks::setAllowedToCancel) ModeHooks::setAllowedToCancel(true);
        return;
    }

    // A scene holding nothing but its metadata has no model either.
    Engine::SceneObject* modelRoot = scene->rootCount() ? chooseModelRoot(*scene) : nullptr;
    if (!modelRoot) {
        if (ScreenRotation* rotation = ScreenRotation::instance()) rotation->unlockOrientation();
        navigateBack();
    } else {
        BoundingBox* box = modelRoot->getComponent<BoundingBox>();
        if (!box) box = modelRoot->addComponent<BoundingBox>();
        box->updateBoundingBox();
        if (load3DViewer) place3D(*box);
        else if (loadVRViewer) placeVR(*box);
        else if (loadARViewer) placeAR(*modelRoot, *box);
        else if (loadLCViewer) Engine::Log::info("Bundle downloaded and ready to use!");
    }
    hideProcessingScreen();
    if (ModeHooks::setAllowedToCancel) ModeHooks::setAllowedToCancel(true);
}

void AppMode::place3D(const BoundingBox& box) {
    enableCamera(CameraManager::viewerCameraRig);
    const glm::vec3 cameraPosition = box.max() + glm::vec3(5.0f);
    if (ProjectManager* projects = ProjectManager::instance()) {
        projects->originalCameraPosition = cameraPosition;
        if (Engine::Camera* camera = projects->mainCamera.get()) camera->transform().setLocalPosition(cameraPosition);
        projects->setRotatePoint(box.center());
    }
    if (ScreenRotation* rotation = ScreenRotation::instance()) rotation->unlockOrientation();
    Engine::Log::info("clicked 3d");
}

void AppMode::placeVR(BoundingBox& box) {
    const glm::vec3 centre = box.center(), mn = box.min(), mx = box.max();
    Engine::Log::info(fmt::format("{} {:.2f} {:.2f}", vec(centre), mn.y, mx.z));
    ProjectManager* projects = ProjectManager::instance();
    Engine::SceneObject* player = projects ? projects->vrPlayer.get() : nullptr;
    if (player) player->transform().setPosition({centre.x, mn.y + 1.7f, mn.z - 10.0f});
    if (projects && projects->vrCamera) projects->vrCamera->transform().setLocalRotation(glm::quat(1, 0, 0, 0));
    box.updateBoundingBox();
    if (player) player->transform().lookAt(box.center());
    enableCamera(CameraManager::vrCameraRig);
    if (ScreenRotation* rotation = ScreenRotation::instance())
        rotation->lockToOrientation(Engine::ScreenOrientation::LandscapeLeft);
    if (VRHeightController* height = vrHeightController.get()) height->setMinMaxHeighValues(box);
}

void AppMode::placeAR(Engine::SceneObject& modelRoot, const BoundingBox& box) {
    Engine::SceneObject* holder = nullptr;
    if (Ardentix::Config::activeCompany)
        for (const auto& ref : Ardentix::Config::activeCompany->customMarkers)
            if ((holder = ref.get())) break;
    if (!holder) {
        Engine::Log::error("This edition has no AR marker holder: the model cannot be shown in AR.", &sceneObject());
        navigateBack();
        return;
    }
    const float scale = static_cast<float>(Ardentix::Settings::current().ar.modelScale);
    MarkerPlacement::place(*holder, modelRoot, box.min(), box.max(), scale);
    if (CameraManager* cameras = CameraManager::instance()) cameras->enableARCamera();
    if (ScreenRotation* rotation = ScreenRotation::instance()) rotation->unlockOrientation();
    Engine::Log::info("clicked ar");
}

// --- closing ---

void AppMode::unload() {
    if (SaaS::user && SaaS::user->selectedProject) SaaS::user->selectedProject->unLoad();
    Ardentix::Lumeo::MaterialManager::Clear();

    const int keep = Engine::Layers::nameToLayer(boundingBoxReferenceLayer);
    if (Ardentix::Config::activeCompany) {
        for (const auto& holderRef : Ardentix::Config::activeCompany->customMarkers) {
            Engine::SceneObject* holder = holderRef.get();
            if (!holder) continue;
            for (std::size_t i = 0; i < holder->childCount(); ++i) {
                Engine::SceneObject* child = holder->child(i);
                if (child->isAlive() && (keep < 0 || child->layer() != keep)) Engine::destroy(child);
            }
            if (BoundingBox* box = holder->getComponent<BoundingBox>()) box->updateBoundingBox();
        }
    }
    if (CameraManager* cameras = CameraManager::instance()) cameras->disableARCamera();
    if (ScreenRotation* rotation = ScreenRotation::instance())
        rotation->unlockAndSetOrientation(Engine::ScreenOrientation::Portrait);
    else
        Engine::Screen::setOrientation(Engine::ScreenOrientation::Portrait);
    Ardentix::Lumeo::Manager::ResetAllLists();
}

void AppMode::ResetProjects() {
    if (!Ardentix::Config::activeCompany) return;
    for (const auto& holderRef : Ardentix::Config::activeCompany->customMarkers) {
        Engine::SceneObject* holder = holderRef.get();
        if (!holder) continue;
        for (std::size_t i = 0; i < holder->childCount(); ++i)
            if (holder->child(i)->isAlive()) Engine::destroy(holder->child(i));
    }
}

// --- AR ---

void AppMode::requestARPermissions(std::function<void(bool granted)> done) {
    Engine::Permissions::request({Engine::Permission::ExternalStorageWrite, Engine::Permission::Camera},
                                 [done = std::move(done)](const std::vector<Engine::Permissions::Outcome>& outcomes) {
                                     const bool all = outcomes.size() == 2 &&
                                                      std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) {
                                                          return o.answer == Engine::PermissionAnswer::Granted;
                                                      });
                                     if (all) Engine::Log::info("We have all the permissions!");
                                     else Engine::Log::error("Some permission(s) are not granted...");
                                     if (done) done(all);
                                 });
}

void AppMode::goToMarker() {
    const bool wintorpe = Ardentix::Config::activeCompany &&
                          Ardentix::Config::activeCompany->appName.find("Wintorpe") != std::string::npos;
    std::string link;
    if (SaaS* saas = SaaS::instance()) {
        link = wintorpe ? saas->downloadMarkerURLWintorpe : saas->downloadMarkerURLOrlanthe;
    } else {
        const Ardentix::Settings& settings = Ardentix::Settings::current();
        link = wintorpe ? settings.markerSheetUrlWintorpe : settings.markerSheetUrl;
    }
    if (link.empty()) {
        Engine::Log::warning("No marker sheet link is set for this edition.", &sceneObject());
        return;
    }
    Engine::System::openUrl(link);
}

// --- helpers ---

void AppMode::hideProcessingScreen() {
    if (SaaS* saas = SaaS::instance()) saas->hideProcessingScreen();
}

void AppMode::navigateBack() {
    if (ModeHooks::navigateHistoryBackwards) ModeHooks::navigateHistoryBackwards(true);
}

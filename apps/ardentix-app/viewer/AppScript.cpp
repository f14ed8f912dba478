#include "viewer/AppScript.h"

#include "session/Company.h"
#include "session/SaaS.h"

#include <charconv>

#include "AppDriver.h"
#include "app/MainScene.h"
#include "app/SceneActions.h"
#include "session/User.h"
#include "viewer/Startup.h"
#include "ScriptDriver.h"
#include "UiScript.h"
#include "bundles/Bundle.h"
#include "foundation/ErrorManager.h"
#include "library/LibraryItemInstance.h"
#include "lumeo/LoadedItems.h"
#include "lumeo/LumeoAuthentication.h"
#include "lumeo/LumeoTextureDownloader.h"
#include "lumeo/MaterialManager.h"
#include "lumeo/MaterialProperty.h"
#include "lumeo/ModelChangesManager.h"
#include "modes/ARTracker.h"
#include "modes/AppMode.h"
#include "platform/engine/Scene.h"
#include "platform/engine/World.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Graphic.h"
#include "ui/PanelManager.h"
#include "viewer/ConfiguratorState.h"
#include "viewer/StateDump.h"

namespace Ardentix::App {

using namespace Engine;

namespace {

// The scene of the last bundleFinished; empty once it is unloaded.
Ref<Scene> finishedScene;
bool watching = false;

std::string quote(const std::string& s) { return "\"" + s + "\""; }

bool parseIndex(const std::string& word, int& out) {
    auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && ptr == word.data() + word.size();
}

std::string panelNow() {
    Util::PanelManager* p = Util::PanelManager::instance();
    if (!p) return "no panel manager";
    SceneObject* current = p->currentPanel();
    std::string now = "panel " + std::to_string(p->currentPanelIndex) +
                      (current ? " (" + current->name() + ")" : std::string()) +
                      (p->isTransitioning ? ", transition running" : "");
    if (SaaS* saas = SaaS::instance(); saas && saas->errorText && saas->errorText->sceneObject().activeInHierarchy())
        now += ", error text " + quote(saas->errorMessage());
    if (ErrorManager* errors = ErrorManager::instance();
        errors && errors->errorContainer && errors->errorContainer->activeInHierarchy())
        now += ", error box " + quote(errors->text());
    return now;
}

std::size_t catalogueSize() {
    const std::shared_ptr<User>& user = SaaS::user;
    return user && user->company ? user->company->projects.size() : 0;
}

bool panelIs(const std::string& want) {
    Util::PanelManager* p = Util::PanelManager::instance();
    if (!p) return false;
    int index = 0;
    if (parseIndex(want, index)) return p->currentPanelIndex == index;
    SceneObject* current = p->currentPanel();
    return current && current->name() == want;
}

bool processingScreenShown() {
    SaaS* saas = SaaS::instance();
    return saas && saas->processingScreen && saas->processingScreen->activeInHierarchy();
}

// Nothing is being signed in or restored, and no panel is on its way.
bool sessionSettled() {
    SaaS* saas = SaaS::instance();
    Util::PanelManager* p = Util::PanelManager::instance();
    return saas && p && !saas->waitingForSession() && !processingScreenShown() && !p->isTransitioning;
}

// What the bundles are doing, for failure messages.
std::string bundlesNow() {
    std::string out;
    for (const auto& bundle : Bundle::processedBundles()) {
        const BundleState* s = bundle->bundleState();
        if (!s) continue;
        std::string what = "bundle " + quote(bundle->information().name) + " ";
        if (s->loading()) what += "loading " + std::to_string(static_cast<int>(s->processingPercentage())) + "%";
        else if (s->loaded()) what += "loaded";
        else what += "not loaded";
        if (!s->message().empty()) what += ", message " + quote(s->message());
        out += (out.empty() ? "" : "; ") + what;
    }
    return out.empty() ? "no bundle" : out;
}

// A texture that has arrived (or may still arrive) but is not on its material yet.
bool awaited(const std::shared_ptr<Lumeo::LumeoTexture>& t, bool applied) {
    if (!t || !t->valid || applied) return false;
    if (t->texture) return true;  // decoded, not applied
    // Still to come unless the queue gave it up.
    return std::find(Lumeo::LumeoTextureDownloader::registeredTextures.begin(),
                     Lumeo::LumeoTextureDownloader::registeredTextures.end(), t) !=
           Lumeo::LumeoTextureDownloader::registeredTextures.end();
}

int texturesNotApplied() {
    int n = 0;
    for (const auto& p : Lumeo::MaterialManager::materialProperties) {
        if (!p || !p->GeneratedMaterial) continue;
        n += awaited(p->albedoTexture, p->albedoTextureApplied) + awaited(p->normalTexture, p->normalTextureApplied);
    }
    return n;
}

Lumeo::ModelChangesManager* changesManager() { return Engine::findObjectOfType<Lumeo::ModelChangesManager>(true); }

std::string texturesNow() {
    int active = 0, waiting = 0;
    for (const auto& t : Lumeo::LumeoTextureDownloader::registeredTextures) {
        if (!t) continue;
        if (t->State == Lumeo::LumeoTexture::DownloadState::Queued || t->State == Lumeo::LumeoTexture::DownloadState::Downloading)
            ++active;
        else if (t->State == Lumeo::LumeoTexture::DownloadState::Waiting)
            ++waiting;
    }
    const Lumeo::ModelChangesManager* changes = changesManager();
    return std::to_string(active) + " texture(s) queued or downloading, " + std::to_string(waiting) + " waiting, " +
           std::to_string(texturesNotApplied()) + " not on their materials yet" +
           (Lumeo::LumeoTextureDownloader::DownloadStarted() ? ", download run active" : "") +
           (changes && changes->changesPending ? ", saved changes on the way" : "");
}

}  // namespace

void watchModelReady() {
    if (watching) return;
    watching = true;
    Lumeo::MaterialManager::bundleFinished.add([](Scene* scene) { finishedScene = scene; });
}

bool modelReady() {
    Scene* scene = finishedScene.get();
    if (!scene || !scene->isLoaded() || processingScreenShown()) return false;
    return AppMode::chooseModelRoot(*scene) != nullptr;
}


bool texturesIdle() {
    if (Lumeo::LumeoTextureDownloader::DownloadStarted()) return false;
    for (const auto& t : Lumeo::LumeoTextureDownloader::registeredTextures)
        if (t && (t->State == Lumeo::LumeoTexture::DownloadState::Queued ||
                  t->State == Lumeo::LumeoTexture::DownloadState::Downloading))
            return false;
    // Saved changes may bring materials of their own, with textures.
    if (Lumeo::ModelChangesManager* changes = changesManager(); changes && changes->changesPending)
        return false;
    return texturesNotApplied() == 0;
}

int libraryItemsReady() {
    Lumeo::LoadedItems* loaded = Lumeo::LoadedItems::Instance();
    int n = 0;
    for (LibraryItemInstance* instance : findObjectsOfType<LibraryItemInstance>())
        if (loaded && loaded->contains(&instance->sceneObject())) ++n;
    return n;
}

void registerAppScript(ScriptDriver& scripts) {
    registerUiScript(scripts);
    watchModelReady();

    scripts.registerCommand(
        "dump", [](AppDriver&, const ScriptCommand& c) { return writeStateDump(ScriptDriver::scriptPath(c.args[0])); }, 1, 1);

    // A kept data folder restores the last session; a tour that starts from the sign-in screen
    // waits for that to settle and signs out first.
    scripts.registerCondition(
        "session-settled", [](const std::vector<std::string>&) { return sessionSettled(); }, 0, 0,
        [](const std::vector<std::string>&) { return panelNow() + (processingScreenShown() ? ", busy overlay shown" : ""); });
    scripts.registerCommand(
        "sign-out",
        [](AppDriver& driver, const ScriptCommand&) -> std::string {
            if (!sessionSettled()) return "the session is still being restored or signed in (wait-until session-settled)";
            if (!panelIs("0")) {
                Parts::signOut();
                ViewerStartup::fillDemoAccount();
            }
            if (!driver.waitUntil([] { return sessionSettled() && panelIs("0"); }, 10.0))
                return "the sign-in screen did not show: " + panelNow();
            return {};
        },
        0, 0);

    scripts.registerCondition(
        "panel", [](const std::vector<std::string>& a) { return panelIs(a[0]); }, 1, 1,
        [](const std::vector<std::string>&) { return panelNow(); });

    // At least N project tiles in the catalogue (a page arrives after the pull that asked for it).
    scripts.registerCondition(
        "projects",
        [](const std::vector<std::string>& a) {
            const auto wanted = Lumeo::parseInt32(a[0]);
            return wanted && catalogueSize() >= static_cast<std::size_t>(*wanted);
        },
        1, 1, [](const std::vector<std::string>&) { return std::to_string(catalogueSize()) + " projects in the catalogue"; });

    scripts.registerCondition(
        "bundle-message",
        [](const std::vector<std::string>& a) {
            for (const auto& bundle : Bundle::processedBundles())
                if (const BundleState* s = bundle->bundleState(); s && s->message() == a[0]) return true;
            return false;
        },
        1, 1, [](const std::vector<std::string>&) { return bundlesNow(); });

    scripts.registerCondition(
        "model-ready", [](const std::vector<std::string>&) { return modelReady(); }, 0, 0,
        [](const std::vector<std::string>&) {
            std::string now = bundlesNow();
            if (!finishedScene) now += "; materials not finished";
            if (processingScreenShown()) now += "; busy overlay shown";
            return now + "; " + panelNow();
        });

    // At least N library item copies placed in the model with their materials in (listed as loaded).
    scripts.registerCondition(
        "library-items",
        [](const std::vector<std::string>& a) {
            const auto wanted = Lumeo::parseInt32(a[0]);
            return wanted && libraryItemsReady() >= *wanted;
        },
        1, 1, [](const std::vector<std::string>&) { return std::to_string(libraryItemsReady()) + " library items in place"; });

    scripts.registerCondition(
        "textures-idle", [](const std::vector<std::string>&) { return texturesIdle(); }, 0, 0,
        [](const std::vector<std::string>&) { return texturesNow(); });

    scripts.registerCondition(
        "configurator-ready", [](const std::vector<std::string>&) { return configuratorReady(); }, 0, 0,
        [](const std::vector<std::string>&) { return configuratorNow(); });
    scripts.registerCondition(
        "configurator-saved", [](const std::vector<std::string>&) { return configuratorSaved(); }, 0, 0,
        [](const std::vector<std::string>&) { return configuratorNow(); });

    // The AR camera shows frames and sees the marker in the newest one.
    scripts.registerCondition(
        "marker-tracked",
        [](const std::vector<std::string>&) {
            for (ARTracker* t : Engine::findObjectsOfType<ARTracker>())
                if (t->framesShown() > 0 && t->tracking().markerSeen()) return true;
            return false;
        },
        0, 0,
        [](const std::vector<std::string>&) {
            for (ARTracker* t : Engine::findObjectsOfType<ARTracker>())
                return "AR camera " + t->cameraState() + " (" + t->cameraSource() + "), " +
                       std::to_string(t->framesShown()) + " frame(s) shown, marker " +
                       (t->tracking().markerSeen() ? "seen" : "not seen") +
                       (t->statusText().empty() ? std::string() : ", status " + quote(t->statusText()));
            return std::string("the AR camera is off");
        });
}

}  // namespace Ardentix::App

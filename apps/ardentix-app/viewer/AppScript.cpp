#include "viewer/AppScript.h"

// Session headers first: they fix which User the session controller holds.
#include "session/SaaS.h"

#include <charconv>

#include "AppDriver.h"
#include "ScriptDriver.h"
#include "UiScript.h"
#include "bundles/Bundle.h"
#include "foundation/ErrorManager.h"
#include "lumeo/LumeoTextureDownloader.h"
#include "lumeo/MaterialManager.h"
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

std::string texturesNow() {
    int active = 0, waiting = 0;
    for (const auto& t : Lumeo::LumeoTextureDownloader::registeredTextures) {
        if (!t) continue;
        if (t->State == Lumeo::LumeoTexture::DownloadState::Queued || t->State == Lumeo::LumeoTexture::DownloadState::Downloading)
            ++active;
        else if (t->State == Lumeo::LumeoTexture::DownloadState::Waiting)
            ++waiting;
    }
    return std::to_string(active) + " texture(s) queued or downloading, " + std::to_string(waiting) + " waiting" +
           (Lumeo::LumeoTextureDownloader::DownloadStarted() ? ", download run active" : "");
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
    return true;
}

void registerAppScript(ScriptDriver& scripts) {
    registerUiScript(scripts);
    watchModelReady();

    scripts.registerCommand(
        "dump", [](AppDriver&, const ScriptCommand& c) { return writeStateDump(ScriptDriver::scriptPath(c.args[0])); }, 1, 1);

    scripts.registerCondition(
        "panel", [](const std::vector<std::string>& a) { return panelIs(a[0]); }, 1, 1,
        [](const std::vector<std::string>&) { return panelNow(); });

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

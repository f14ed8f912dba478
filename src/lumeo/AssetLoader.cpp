#include "lumeo/AssetLoader.h"

#include "lumeo/LumeoCommunication.h"
#include "platform/bundle/ContentBundle.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/http/Http.h"

namespace Ardentix::Lumeo {

namespace {
void info(const std::string& text) {
    if (AssetLoader* loader = AssetLoader::Instance()) loader->SetInfoText(text);
}
}  // namespace

Engine::Routine AssetBundleManager::downloadAssetBundle(std::string url, int version, std::shared_ptr<Result> result) {
    if (!result) result = std::make_shared<Result>();
    info("Downloading .... ");
    const std::string key = keyOf(url, version);

    auto request = Engine::Http::Request::get(url);
    request.setTimeout(LumeoCommunication::requestTimeOut);
    co_await request.send();
    std::string error;
    std::shared_ptr<Engine::Bundle::ContentBundle> bundle;
    if (request.result() == Engine::Http::Result::Success) {
        const auto bytes = request.bytes();
        auto op = Engine::Bundle::ContentBundle::loadFromMemoryAsync(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), key);
        co_await op;
        bundle = op->bundle();
        if (!bundle) error = op->result().error;
    } else {
        error = request.error();
    }
    if (!bundle) {
        Unload(url, version, false);
        info("Download error please retry");
        Engine::Log::error("Error : " + error);
        result->error = "WWW download:" + error;
        result->done = true;
        co_return;
    }
    if (dictAssetBundleRefs.count(key)) {
        info("Asset is unloading plz wait");
        Engine::Log::info("This is Just Test that how we can unload asset which is in cache");
        Unload(url, version, false);
    } else {
        dictAssetBundleRefs[key] = AssetBundleRef{url, version, bundle};
    }
    result->done = true;
}

std::shared_ptr<Engine::Bundle::ContentBundle> AssetBundleManager::getAssetBundle(const std::string& url, int version) {
    auto it = dictAssetBundleRefs.find(keyOf(url, version));
    return it == dictAssetBundleRefs.end() ? nullptr : it->second.assetBundle;
}

void AssetBundleManager::Unload(const std::string& url, int version, bool allObjects) {
    auto it = dictAssetBundleRefs.find(keyOf(url, version));
    if (it == dictAssetBundleRefs.end()) return;
    if (it->second.assetBundle) it->second.assetBundle->unload(allObjects);
    it->second.assetBundle.reset();
    dictAssetBundleRefs.erase(it);
}

}  // namespace Ardentix::Lumeo

namespace Ardentix::Lumeo {

Engine::Routine AssetLoader::DownloadAsset() {
    if (!bundle) {
        co_await AssetBundleManager::downloadAssetBundle(url, version);
        bundle = AssetBundleManager::getAssetBundle(url, version);
    }
    SetInfoText(bundle ? "Download Success.... " : "Download error please retry");
    if (!bundle) co_return;
    if (Engine::SceneObject* original = bundle->loadAsset("ExampleObject")) {
        Engine::SceneObject* copy = Engine::instantiate(*original);
        copy->transform().setPositionAndRotation(glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        copy->setActive(true);
        placed = copy;
    }
    bundle->unload(false);
    bundle.reset();
}

}  // namespace Ardentix::Lumeo

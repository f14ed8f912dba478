#pragma once
// One content bundle with its observable state: read from the enciphered cache or downloaded,
// checked to be a scene bundle, its first scene loaded (additively by default) and later unloaded.
// Bundles made through Bundle::create live in a process-wide registry keyed by url and version.
//
//     BundleInformation info;
//     info.url = projectUrl; info.version = "3"; info.name = "Villa";
//     info.onAssetbundleLoaded += [](const BundleState& s) { if (s.success()) ...; };
//     Bundle* bundle = Bundle::create(info);
//
// The routines run on the BundleBehaviour component; `loading` and `unloading` refuse overlapping
// operations.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bundles/BundleCache.h"
#include "networking/ServerRequest.h"
#include "platform/bundle/ContentBundle.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

namespace Engine {
class Scene;
}

namespace Ardentix {

class Bundle;
class BundleState;

using LoadSceneMode = Engine::Bundle::LoadSceneMode;

// The request record of one bundle, filled by the caller before the bundle is created.
struct BundleInformation {
    bool allowCaching = true;
    bool processOnCreated = true;
    std::string version = "1.0.0";
    std::string name;
    std::string url;
    Networking::Headers headers;
    std::map<std::string, std::string> parameters;  // kept with the request only
    LoadSceneMode loadSceneMode = LoadSceneMode::Additive;
    // When loading ends, in success and in failure.
    Engine::Event<const BundleState&> onAssetbundleLoaded;
    // When the scene has been unloaded.
    Engine::Event<> onAssetbundleUnloaded;
    // "Invalid encryption key." when a cached file does not decipher or load.
    Engine::Event<const std::string&> onError;
    // Download or cache-read progress in percent (0 to 100).
    Engine::Event<float> onAssetbundleProcessing;
};

class BundleState {
public:
    bool success() const { return success_; }
    void setSuccess(bool v) { success_ = v; }
    bool cached() const { return cached_; }
    void setCached(bool v) { cached_ = v; }
    const std::shared_ptr<Engine::Bundle::ContentBundle>& assetBundle() const { return assetBundle_; }
    void setAssetBundle(std::shared_ptr<Engine::Bundle::ContentBundle> b) { assetBundle_ = std::move(b); }
    Bundle* bundle() const { return bundle_; }
    void setBundle(Bundle* b) { bundle_ = b; }
    float processingPercentage() const { return processingPercentage_; }
    void setProcessingPercentage(float v) { processingPercentage_ = v; }
    const std::string& message() const { return message_; }
    void setMessage(std::string m) { message_ = std::move(m); }
    bool loading() const { return loading_; }
    void setLoading(bool v) { loading_ = v; }
    bool unloading() const { return unloading_; }
    void setUnloading(bool v) { unloading_ = v; }
    const std::string& loadedScenePath() const { return loadedScenePath_; }
    void setLoadedScenePath(std::string p) { loadedScenePath_ = std::move(p); }

    bool loaded() const { return !loadedScenePath_.empty(); }
    bool buzzy() const { return loading_ || unloading_; }

private:
    bool success_ = false;
    bool cached_ = false;
    std::shared_ptr<Engine::Bundle::ContentBundle> assetBundle_;
    Bundle* bundle_ = nullptr;
    float processingPercentage_ = 0.0f;
    std::string message_;
    bool loading_ = false;
    bool unloading_ = false;
    std::string loadedScenePath_;
};

class Bundle {
public:
    // An unregistered bundle; loads at once when processOnCreated is set. Without a BundleBehaviour
    // it logs an error and stays unusable (no state).
    explicit Bundle(BundleInformation information);
    ~Bundle();
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    // The registered bundle of the same url and version (then reloaded, loaded or unloaded as
    // processOnCreated asks, its own information kept), or a new registered one.
    static Bundle* create(const BundleInformation& information);
    static const std::vector<std::unique_ptr<Bundle>>& processedBundles();
    // Tests and tools: forgets every registered bundle.
    static void clearProcessedBundles();

    void load();
    void reload();
    void unLoad();
    bool isCached() const;
    void deleteFromCache();
    static std::vector<BundleCache> getAllCachedBundles();

    const BundleInformation& information() const { return information_; }
    // Null for an unusable bundle.
    BundleState* bundleState() const { return state_.get(); }
    bool reloading() const { return reloading_; }

private:
    void download();
    void onProgress(float fraction);
    void sendLoaded();
    void failLoad(std::string message);
    // A download that brought no bundle: logged, the user told why, the load ended.
    void downloadFailed(const Networking::ServerResponse& response);
    void invalidKey();
    void onOwnUnloaded();
    void start(Engine::Routine routine);
    Engine::Routine cacheRead();
    Engine::Routine sceneLoad();
    // Lives while the cache files of a download are being written beside the scene load.
    Engine::Routine cacheWriteWatch();
    Engine::Routine sceneUnload();

    BundleInformation information_;
    std::unique_ptr<BundleState> state_;
    bool reloading_ = false;
    Engine::Ref<Engine::Component> host_;
    Engine::Ref<Engine::Scene> loadedScene_;
    std::vector<Engine::RoutineHandle> routines_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// A component for trying out a bundle named on its object.
class BundleLoader : public Engine::Component {
public:
    std::string url;
    bool loadOnInitialize = true;
    bool enableCaching = true;
    std::string version = "1.0.0";

    void start() override;
    void toggleBundle();
    Bundle* bundle() const { return bundle_; }

private:
    Bundle* bundle_ = nullptr;
};

}  // namespace Ardentix

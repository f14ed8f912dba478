/*
 * Loads scenes from asset bundles, each identified by its url and version, and keeps the bundles
 * in one registry for the whole program. The bytes come from the disk cache or a download; both
 * paths put the opened bundle into the state and go on to sceneLoad, and the loaded event then
 * reports success or failure. The loading and unloading flags in BundleState allow one operation
 * at a time per bundle, so they are set before a routine starts and cleared before listeners are
 * told. A reload is an unload whose final event starts a load. BundleLoader drives one such bundle
 * from a component's settings.
 */
#include "bundles/Bundle.h"

#include <algorithm>

#include "bundles/CacheCipher.h"
#include "bundles/CachedBundleRead.h"
#include "foundation/Notice.h"
#include "networking/APIManager.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/files/Files.h"
#include "platform/http/FailureText.h"

namespace Ardentix {

namespace {

// Owns the bundles. Each sits behind its own pointer, so the addresses that create() hands out
// stay valid while the vector grows.
std::vector<std::unique_ptr<Bundle>>& registry() {
    static std::vector<std::unique_ptr<Bundle>> bundles;
    return bundles;
}

// Raises the background-loading priority for a scene load and puts it back however the load ends.
struct HighLoadingPriority {
    // Copying is deleted below because the copy's destructor would lower the priority while the
    // load is still running.
    HighLoadingPriority() { Engine::Bundle::Loading::setBackgroundPriority(Engine::AsyncOperation::Priority::High); }
    ~HighLoadingPriority() { Engine::Bundle::Loading::setBackgroundPriority(Engine::AsyncOperation::Priority::Normal); }
    HighLoadingPriority(const HighLoadingPriority&) = delete;
    HighLoadingPriority& operator=(const HighLoadingPriority&) = delete;
};

const char* trueFalse(bool b) { return b ? "True" : "False"; }

}  // namespace

// --- registry ---

const std::vector<std::unique_ptr<Bundle>>& Bundle::processedBundles() { return registry(); }

// Destroys the bundles, so pointers obtained from create() must not be used afterwards.
void Bundle::clearProcessedBundles() { registry().clear(); }

// Returns the registered bundle for this url and version, or makes one. For an existing bundle
// only processOnCreated is read from the new information; its headers, name and handlers are not
// taken over. With the flag set, a loaded bundle reloads and an unloaded one loads; without it, a
// loaded bundle is unloaded and an unloaded one is left alone.
Bundle* Bundle::create(const BundleInformation& information) {
    auto& bundles = registry();
    auto it = std::find_if(bundles.begin(), bundles.end(), [&](const std::unique_ptr<Bundle>& b) {
        // A bundle built while there was no routine host has no state and is not matched, so a
        // later call makes a new one.
        return b->state_ && b->information_.url == information.url && b->information_.version == information.version;
    });
    if (it == bundles.end()) {
        bundles.push_back(std::make_unique<Bundle>(information));
        return bundles.back().get();
    }
    Bundle* existing = it->get();
    const bool loaded = existing->state_->loaded();
    if (information.processOnCreated) {
        if (loaded)
            existing->reload();
        else
            existing->load();
    } else if (loaded) {
        existing->unLoad();
    }
    return existing;
}

// --- construction ---

Bundle::Bundle(BundleInformation information) {
    // Without a host no routine can run. The state then stays null, which is what load, reload and
    // unLoad test before doing anything.
    host_ = CacheCipher::routineHost();
    if (!host_) {
        Engine::Log::error(
            "A BundleBehaviour component must be attached to an object in the scene for bundles to work.");
        return;
    }
    information_ = std::move(information);
    std::weak_ptr<int> alive = alive_;
    // The bundle listens to its own unloaded event: this is the link that lets reload() continue
    // with a load. The weak token keeps the handler from touching a bundle that has been
    // destroyed.
    information_.onAssetbundleUnloaded += [this, alive] {
        if (!alive.expired()) onOwnUnloaded();
    };
    state_ = std::make_unique<BundleState>();
    state_->setMessage("Not initialized");
    state_->setProcessingPercentage(0.0f);
    state_->setBundle(this);
    // Has to come last, since load() uses the state and the information set above.
    if (information_.processOnCreated) load();
}

Bundle::~Bundle() {
    // The routines use this object's members, so they must not outlive it. The host may already be
    // gone, in which case there is nothing to stop.
    if (Engine::Component* host = host_.get()) {
        for (auto handle : routines_) host->stopRoutine(handle);
    }
}

void Bundle::start(Engine::Routine routine) {
    Engine::Component* host = host_.get();
    if (!host) return;
    // Drops finished handles first, so the list does not grow with every load.
    std::erase_if(routines_, [host](Engine::RoutineHandle h) { return !host->isRoutineRunning(h); });
    Engine::RoutineHandle handle = host->startRoutine(std::move(routine));
    // A routine can be finished by the time startRoutine returns; its handle is then not kept.
    if (host->isRoutineRunning(handle)) routines_.push_back(handle);
}

// --- operations ---

bool Bundle::isCached() const { return BundleCache::isCached(information_.url, information_.version); }

void Bundle::deleteFromCache() {
    if (isCached()) BundleCache::del(information_.url, information_.version);
}

std::vector<BundleCache> Bundle::getAllCachedBundles() { return BundleCache::getAllCacheData(); }

// Picks the shortest way to a loaded scene: a bundle already held goes straight to the scene load,
// a cached file is read, and anything else is downloaded. A call during a running load or unload
// is ignored.
void Bundle::load() {
    if (!state_) return;
    BundleState& s = *state_;
    if (s.loading() || s.unloading()) return;
    if (!s.assetBundle()) {
        if (information_.allowCaching && isCached()) {
            // Set before the routine starts: a routine that fails at once clears the flag, and
            // setting it afterwards would leave the bundle loading for good.
            s.setLoading(true);
            s.setMessage("Reading bundle from cache");
            s.setCached(true);
            start(cacheRead());
        } else {
            s.setLoading(true);
            s.setMessage("Downloading bundle");
            download();
        }
        return;
    }
    // A bundle still in memory counts as cached. It can be held without a loaded scene when an
    // earlier scene load failed, so a retry needs no new fetch.
    s.setCached(true);
    if (s.loaded()) {
        reload();
        return;
    }
    s.setLoading(true);
    start(sceneLoad());
}

void Bundle::reload() {
    if (!state_) return;
    if (state_->loading() || state_->unloading()) return;
    if (!state_->loaded()) {
        // Nothing to unload: a reload is a load. (Setting the flag here would make some later
        // unload load the bundle again.)
        load();
        return;
    }
    // Remembered across the unload: sceneUnload fires the unloaded event, onOwnUnloaded sees the
    // flag and calls load().
    reloading_ = true;
    unLoad();
}

void Bundle::unLoad() {
    if (!state_) return;
    BundleState& s = *state_;
    if (s.loading() || s.unloading() || !s.loaded()) return;
    if (s.assetBundle()) {
        // The held bundle is released before the scene goes, so the next load() reads the cache or
        // downloads again.
        s.assetBundle()->unload(false);
        s.setAssetBundle(nullptr);
    }
    s.setUnloading(true);
    start(sceneUnload());
}

void Bundle::onOwnUnloaded() {
    if (!reloading_) return;
    // Cleared before loading, so that a later plain unload does not bring the scene back.
    reloading_ = false;
    load();
}

// --- download ---

void Bundle::onProgress(float fraction) {
    // Turns a fraction into percent, 0.25 into 25. Listeners hear only changes, and are called
    // before the state is updated, so during the call the state still shows the previous value.
    const float percent = fraction * 100.0f;
    if (percent != state_->processingPercentage()) information_.onAssetbundleProcessing.invoke(percent);
    state_->setProcessingPercentage(percent);
}

// Fires after failures as well as successes; listeners tell them apart by the state's success
// flag.
void Bundle::sendLoaded() { information_.onAssetbundleLoaded.invoke(*state_); }

void Bundle::failLoad(std::string message) {
    // The loading flag is cleared before the event, so a listener may call load() again from its
    // handler.
    state_->setLoading(false);
    state_->setSuccess(false);
    state_->setMessage(std::move(message));
    sendLoaded();
}

// Both callbacks can arrive after the bundle was destroyed, so each tests the weak token before it
// touches a member.
void Bundle::download() {
    std::weak_ptr<int> alive = alive_;
    Networking::APIManager::DownloadBundle(
        information_.url, information_.headers,
        [this, alive](float p) {
            if (!alive.expired()) onProgress(p);
        },
        [this, alive](const Networking::ServerResponse& response) {
            if (alive.expired()) return;
            BundleState& s = *state_;
            if (!response.hasAssetbundle()) {
                downloadFailed(response);
                return;
            }
            // A bundle still held is unloaded before its pointer is replaced.
            if (s.assetBundle()) {
                s.assetBundle()->unload(true);
                s.setAssetBundle(nullptr);
            }
            if (!response.assetBundle->isSceneBundle()) {
                // Not kept: a later load fetches it again instead of failing on data it cannot use.
                response.assetBundle->unload(true);
                failLoad("Only streamed scene assetbundles are allowed!");
                return;
            }
            s.setAssetBundle(response.assetBundle);
            if (information_.allowCaching) {
                // Enciphered and written beside the scene load; the cache waits for it when used next.
                BundleCache::writeInBackground(information_.url, information_.version, information_.name,
                                               response.sharedBody(), response.serverBytes());
                // Runs side by side with the scene load, which does not wait for the file.
                start(cacheWriteWatch());
            }
            start(sceneLoad());
        });
}

void Bundle::downloadFailed(const Networking::ServerResponse& response) {
    std::string reason;
    // No error but no bundle either: the server answered with something else.
    if (!response.hasError) {
        reason = "the download is not a model";
    } else if (response.responseCode >= 400) {
        reason = Engine::Http::failureText(response.responseCode, {});
    } else {
        // The pipeline's own time-out leaves no transport error, only its text.
        const std::string& text = response.text();
        // The length test comes first because size() - 10 would wrap around on a shorter text. For
        // "Request Timed out.", 18 characters, the comparison starts at 8 and matches.
        const bool timedOut = text.size() >= 10 && text.compare(text.size() - 10, 10, "Timed out.") == 0;
        reason = timedOut ? "the server did not answer in time" : Engine::Http::failureText(0, response.errorMessage());
    }
    Engine::Log::warning("Bundle '" + information_.name + "' could not be downloaded: " + reason + ".");
    Notice::post("\"" + information_.name + "\" could not be downloaded: " + reason + ".");
    // The state gets this fixed message whatever the reason; the particular one goes to the log
    // and the notice.
    failLoad("Assetbundle downloaded is not found or is invalid.");
}

// --- routines ---

void Bundle::invalidKey() {
    // The order matters: with the file still there load() would read the same bad data again, and
    // with the loading flag still set it would return at once.
    BundleCache::del(information_.url, information_.version);
    state_->setCached(false);
    state_->setLoading(false);
    information_.onError.invoke("Invalid encryption key.");
    load();
}

// Reads, deciphers and opens the cached file, waiting frame by frame. A file that cannot be read
// leads to a download; one that yields no plain data or no bundle is deleted and fetched again
// through invalidKey().
Engine::Routine Bundle::cacheRead() {
    if (state_->assetBundle()) {
        co_await sceneLoad();
        co_return;
    }
    const std::string path = BundleCache::getCacheFile(information_.url, information_.version);
    std::vector<std::uint8_t> plain;
    bool readOk = false;
    if (Engine::Files::isFile(path)) {
        state_->setMessage("Loading AssetBundle from cache");
        CachedBundleRead read(path);
        while (!read.isDone()) {
            onProgress(read.progress());
            co_await Engine::nextFrame();
        }
        // Noted before deciphering, so that a failed read can be told from a read whose content
        // could not be deciphered.
        readOk = read.ok();
        read.startDecipher();
        while (!read.deciphered()) co_await Engine::nextFrame();
        plain = read.take();
    }
    if (!readOk) {
        // The file went away after the cached check: fetch it instead, so the loaded callback comes.
        state_->setCached(false);
        state_->setMessage("Downloading bundle");
        // Calls download() directly: the loading flag is still set from load(), so load() would do
        // nothing here.
        download();
        co_return;
    }

    const std::string redownload =
        "Invalid encryption key. Redownloading file '" + information_.name + "' from originated url.";
    if (plain.empty()) {
        Engine::Log::warning(redownload);
        invalidKey();
        co_return;
    }
    auto op = Engine::Bundle::ContentBundle::loadFromMemoryAsync(std::move(plain), information_.name);
    co_await *op;
    std::shared_ptr<Engine::Bundle::ContentBundle> loaded = op->bundle();
    op.reset();
    if (!loaded) {
        Engine::Log::error(redownload);
        invalidKey();
        co_return;
    }
    if (!loaded->isSceneBundle()) {
        loaded->unload(true);
        failLoad("Only streamed scene assetbundles are allowed!");
        co_return;
    }
    // Must be stored first, as sceneLoad takes the bundle from the state.
    state_->setAssetBundle(std::move(loaded));
    co_await sceneLoad();
}

// The count is for the whole cache and not for this bundle's file, so the watch lasts until no
// write is pending.
Engine::Routine Bundle::cacheWriteWatch() {
    // Ended early (the world goes away), it waits for the write: nothing lands in a data folder
    // after its owner has let go of it.
    struct SettleOnExit {
        ~SettleOnExit() { BundleCache::settle(); }
    } settle;
    while (BundleCache::pendingWrites() > 0) co_await Engine::nextFrame();
}

// Loads the first scene of the held bundle; further scenes in it are ignored. On failure the
// bundle stays in the state, so the next load() can try the scene again.
Engine::Routine Bundle::sceneLoad() {
    BundleState& s = *state_;
    if (!s.assetBundle()) {
        failLoad("Failed to load scene.");
        co_return;
    }
    // Lives as long as the routine's frame, so each co_return below sets the priority back to
    // normal.
    HighLoadingPriority priority;
    const std::vector<std::string> paths = s.assetBundle()->scenePaths();
    std::shared_ptr<Engine::Bundle::SceneLoadOperation> op;
    if (!paths.empty()) {
        op = s.assetBundle()->loadSceneAsync(paths.front(), information_.loadSceneMode);
        if (op) op->setPriority(Engine::AsyncOperation::Priority::Low);
    }
    // Covers a bundle without scenes, a load that could not start and one that failed at once; a
    // failure while loading is caught after the wait.
    if (!op || (op->isDone() && !op->succeeded())) {
        failLoad("Failed to load scene.");
        co_return;
    }
    while (!op->isDone()) co_await Engine::nextFrame();
    if (!op->succeeded()) {
        failLoad("Failed to load scene.");
        co_return;
    }
    loadedScene_ = op->scene();
    s.setLoadedScenePath(paths.front());
    s.setMessage("Ok");
    s.setSuccess(true);
    // Cleared before the event, so a listener can unload or reload straight away.
    s.setLoading(false);
    sendLoaded();
}

Engine::Routine Bundle::sceneUnload() {
    BundleState& s = *state_;
    // Unloads by the scene itself while it still exists, otherwise by the path recorded when it
    // was loaded.
    std::shared_ptr<Engine::AsyncOperation> op =
        loadedScene_ ? Engine::Bundle::ContentBundle::unloadSceneAsync(loadedScene_.get())
                     : Engine::Bundle::ContentBundle::unloadSceneAsync(s.loadedScenePath());
    if (op) co_await *op;
    co_await Engine::endOfFrame();
    loadedScene_.reset();
    s.setLoadedScenePath({});
    // Must precede the event: during a reload the event leads to load(), which returns while the
    // unloading flag is set.
    s.setUnloading(false);
    information_.onAssetbundleUnloaded.invoke();
}

// --- BundleLoader ---

void BundleLoader::start() {
    BundleInformation info;
    info.url = url;
    info.version = version;
    info.processOnCreated = loadOnInitialize;
    info.allowCaching = enableCaching;
    info.name = "Example";
    info.onAssetbundleLoaded += [](const BundleState& s) {
        Engine::Log::info(std::string("Bundle loaded: ") + trueFalse(s.success()) + ", message: " + s.message() +
                          "! from cache: " + trueFalse(s.cached()));
    };
    // The registry keeps ownership, and two loaders with the same url and version share one
    // bundle.
    bundle_ = Bundle::create(info);
}

void BundleLoader::toggleBundle() {
    // The state is missing when the bundle was made without a routine host.
    if (!bundle_ || !bundle_->bundleState()) {
        Engine::Log::error("Bundle not defined!");
        return;
    }
    BundleState& s = *bundle_->bundleState();
    // Ignored while loading. During an unload the call made below returns by its own check.
    if (s.loading()) return;
    if (s.loaded())
        bundle_->unLoad();
    else
        bundle_->load();
}

}  // namespace Ardentix

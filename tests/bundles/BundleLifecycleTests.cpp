// The bundle lifecycle: cache or download, scene load, unload, reload, the registry and its messages.
#include "Fixture.h"

#include "platform/crypto/Crypto.h"

using Ardentix::Bundle;
using Ardentix::BundleCache;
using Ardentix::BundleInformation;
using Ardentix::BundleState;
using Engine::Http::ScriptedReply;
using Engine::LogKind;
using namespace BundleTests;

namespace {

// The url stays the same while the tests pass versions "3", "4" and "5", so bundles are told apart
// by the version argument and not by the url's own parameter.
const std::string kUrl = "https://portal.test/api/v2/project/12/download?platform=android&version=3";

// Joins the cache fixture to a scripted server and records what the bundles report. The callbacks
// made by info() append to `events` in the order they fire, so a test can compare a whole sequence
// and catch a missing, doubled or misplaced callback.
class Lifecycle : public CacheFixture {
protected:
    Engine::Http::ScriptedTransport http;
    std::vector<std::string> events;  // "loaded:<success>:<message>", "unloaded", "error:<text>"
    std::vector<float> percents;

    // The tag goes in front of each event text, as in "A.loaded:1:Ok", and shows whose callbacks
    // fired when several requests share a url. It is captured by value because the callbacks
    // outlive this call; they also hold `this`, so they must not fire after the fixture is gone.
    BundleInformation info(const std::string& version = "3", const std::string& tag = {}) {
        BundleInformation i;
        i.url = kUrl;
        i.version = version;
        i.name = "Villa";
        i.headers = {{"Authorization", "Bearer t"}};
        i.onAssetbundleLoaded += [this, tag](const BundleState& s) {
            events.push_back(tag + "loaded:" + (s.success() ? "1" : "0") + ":" + s.message());
        };
        i.onAssetbundleUnloaded += [this, tag] { events.push_back(tag + "unloaded"); };
        i.onError += [this, tag](const std::string& e) { events.push_back(tag + "error:" + e); };
        i.onAssetbundleProcessing += [this](float p) { percents.push_back(p); };
        return i;
    }
    // Earlier rules are dropped first, so the url has just this one answer.
    void serve(const std::vector<std::uint8_t>& bytes) {
        http.clearRules();
        http.on("GET", kUrl, ScriptedReply::ok(text(bytes)).inSteps(4));
    }
    // Steps until the bundle is neither loading nor unloading. Callers assert the result, since
    // the checks that follow mean nothing while work is still running.
    bool idle(Bundle* b) {
        return stepUntil([&] { return !b->bundleState()->buzzy(); });
    }
    Engine::Scene* scene(const std::string& path) { return world.findScene(path); }
};

TEST_F(Lifecycle, DownloadsCachesLoadsUnloadsAndReadsTheCacheAgain) {
    serve(glb({"Model_12"}, 3));
    Bundle* b = Bundle::create(info());
    // One state object serves the bundle throughout: the reference stays good across the unload
    // and the second load below.
    BundleState& s = *b->bundleState();
    EXPECT_TRUE(s.loading());
    EXPECT_EQ(s.message(), "Downloading bundle");
    ASSERT_TRUE(idle(b));
    EXPECT_EQ(events, (std::vector<std::string>{"loaded:1:Ok"}));
    EXPECT_EQ(s.loadedScenePath(), "scenes/Model_12");
    // cached() tells where this load came from, not whether a copy exists: it is false here
    // although the download has just been stored.
    EXPECT_FALSE(s.cached());
    EXPECT_EQ(s.bundle(), b);
    ASSERT_NE(scene("scenes/Model_12"), nullptr);
    EXPECT_EQ(*http.last()->header("Authorization"), "Bearer t");
    EXPECT_EQ(Engine::Bundle::Loading::backgroundPriority(), Engine::AsyncOperation::Priority::Normal);
    // Percentages, never fractions, each differing from the one before.
    ASSERT_FALSE(percents.empty());
    // A fraction would never pass 1, so this tells percentages from values between 0 and 1.
    EXPECT_GT(percents.back(), 1.0f);
    for (float p : percents) EXPECT_TRUE(p >= 0.0f && p <= 100.0f) << p;
    EXPECT_TRUE(BundleCache::isCached(kUrl, "3"));
    EXPECT_EQ(BundleCache::getAllCacheData().at(0).name, "Villa");

    b->unLoad();
    EXPECT_TRUE(s.unloading());
    // The asset bundle is let go at once, while the scene is only checked once the unload has
    // finished.
    EXPECT_EQ(s.assetBundle(), nullptr);
    ASSERT_TRUE(idle(b));
    EXPECT_EQ(events.back(), "unloaded");
    EXPECT_FALSE(s.loaded());
    EXPECT_EQ(scene("scenes/Model_12"), nullptr);

    // After an unload the bundle comes from the cache, not from memory or the network.
    const std::size_t requests = http.requests().size();
    b->load();
    EXPECT_EQ(s.message(), "Loading AssetBundle from cache");
    EXPECT_TRUE(s.cached());
    ASSERT_TRUE(idle(b));
    EXPECT_EQ(events.back(), "loaded:1:Ok");
    EXPECT_EQ(http.requests().size(), requests);
    EXPECT_NE(scene("scenes/Model_12"), nullptr);
}

TEST_F(Lifecycle, Registry) {
    serve(glb({"Model_12"}));
    Bundle* first = Bundle::create(info("3", "A."));
    ASSERT_TRUE(idle(first));

    // Same url and version: the same bundle, reloaded; the new request's callbacks are not used.
    Bundle* again = Bundle::create(info("3", "B."));
    EXPECT_EQ(again, first);
    EXPECT_TRUE(first->reloading());
    ASSERT_TRUE(idle(first));
    // One create() for a loaded bundle gives an unload and then a load, both reported to the
    // callbacks of the first request.
    EXPECT_EQ(events, (std::vector<std::string>{"A.loaded:1:Ok", "A.unloaded", "A.loaded:1:Ok"}));
    EXPECT_FALSE(first->reloading());

    // processOnCreated false: a loaded bundle is unloaded, an unloaded one left alone.
    auto quiet = info("3", "C.");
    quiet.processOnCreated = false;
    // Here create() acts as an unload: the flag holds back the load, but not the unloading of what
    // is already there.
    EXPECT_EQ(Bundle::create(quiet), first);
    ASSERT_TRUE(idle(first));
    EXPECT_EQ(events.back(), "A.unloaded");
    EXPECT_FALSE(first->bundleState()->loaded());
    events.clear();
    EXPECT_EQ(Bundle::create(quiet), first);
    // Gives work that was started by mistake a few frames to show itself before the checks.
    frames(5);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(first->bundleState()->buzzy());

    // Another version is another bundle with its own cache entry.
    Bundle* other = Bundle::create(info("4", "D."));
    EXPECT_NE(other, first);
    ASSERT_TRUE(idle(other));
    // Two, although create() has been called five times: repeated requests for version "3" share
    // one entry.
    EXPECT_EQ(Bundle::processedBundles().size(), 2u);
    EXPECT_TRUE(BundleCache::isCached(kUrl, "3"));
    EXPECT_TRUE(BundleCache::isCached(kUrl, "4"));

    // A bundle made with processOnCreated false does not start.
    auto idleInfo = info("5");
    idleInfo.processOnCreated = false;
    Bundle* unstarted = Bundle::create(idleInfo);
    EXPECT_EQ(unstarted->bundleState()->message(), "Not initialized");
    EXPECT_FALSE(unstarted->bundleState()->loading());
}

TEST_F(Lifecycle, CachingNotAllowedIgnoresTheCachedCopy) {
    // The cached and the served bundle hold differently named scenes, so the loaded path shows
    // which of them was used.
    const auto cachedBytes = glb({"Cached_Scene"});
    BundleCache::write(kUrl, "3", "Villa", cachedBytes);
    serve(glb({"Downloaded_Scene"}));
    auto i = info();
    i.allowCaching = false;
    Bundle* b = Bundle::create(i);
    EXPECT_EQ(b->bundleState()->message(), "Downloading bundle");
    ASSERT_TRUE(idle(b));
    EXPECT_EQ(b->bundleState()->loadedScenePath(), "scenes/Downloaded_Scene");
    EXPECT_EQ(http.requests().size(), 1u);
    // The cached copy is untouched.
    auto stored = Engine::Crypto::aesEcbDecrypt(Engine::Files::readAll(BundleCache::getCacheFile(kUrl, "3")).data,
                                                Engine::Crypto::asBytes(kKey));
    // With caching off the copy is neither read nor replaced by the download.
    EXPECT_EQ(stored, cachedBytes);
}

TEST_F(Lifecycle, ReloadWhileLoadingIsIgnored) {
    // The answer is delayed, so the bundle is still loading after the two frames below, when the
    // three calls arrive.
    http.on("GET", kUrl, ScriptedReply::ok(text(glb({"Model_12"}))).after(5));
    Bundle* b = Bundle::create(info());
    frames(2);
    b->reload();
    b->load();
    b->unLoad();
    EXPECT_FALSE(b->reloading());
    ASSERT_TRUE(idle(b));
    // Requests that had been queued rather than ignored would run now and add events or a second
    // download.
    frames(5);
    EXPECT_EQ(events, (std::vector<std::string>{"loaded:1:Ok"}));
    EXPECT_EQ(http.requests().size(), 1u);
}

TEST_F(Lifecycle, FileWrittenUnderAnotherKeyIsDownloadedAgain) {
    cipher(true, kOtherKey);
    BundleCache::write(kUrl, "3", "Villa", glb({"Model_12"}));
    cipher(true, kKey);
    serve(glb({"Model_12"}));
    Bundle* b = Bundle::create(info());
    // The file exists, so the load starts from the cache; that the key does not fit comes out only
    // afterwards.
    EXPECT_EQ(b->bundleState()->message(), "Loading AssetBundle from cache");
    ASSERT_TRUE(idle(b));
    // The bad file is reported through onError, and the load then goes on to the download. No
    // failed load is reported in between.
    EXPECT_EQ(events, (std::vector<std::string>{"error:Invalid encryption key.", "loaded:1:Ok"}));
    EXPECT_TRUE(log.contains(LogKind::Warning, "Invalid encryption key. Redownloading file 'Villa' from originated url."));
    EXPECT_FALSE(b->bundleState()->cached());
    EXPECT_EQ(http.requests().size(), 1u);
    // Written again under the current key.
    auto stored = Engine::Crypto::aesEcbDecrypt(Engine::Files::readAll(BundleCache::getCacheFile(kUrl, "3")).data,
                                                Engine::Crypto::asBytes(kKey));
    // The comparison relies on glb() building the same bytes for the same arguments.
    EXPECT_EQ(stored, glb({"Model_12"}));
}

TEST_F(Lifecycle, CachedFileThatIsNoBundleIsDownloadedAgain) {
    // Written under the current key, so it deciphers properly and fails only because its content
    // is no bundle. The event is the same as for a wrong key, but the log entry is an error
    // instead of a warning.
    BundleCache::write(kUrl, "3", "Villa", std::vector<std::uint8_t>(64, 'z'));
    serve(glb({"Model_12"}));
    Bundle* b = Bundle::create(info());
    ASSERT_TRUE(idle(b));
    EXPECT_EQ(events, (std::vector<std::string>{"error:Invalid encryption key.", "loaded:1:Ok"}));
    EXPECT_TRUE(log.contains(LogKind::Error, "Invalid encryption key. Redownloading file 'Villa' from originated url."));
}

TEST_F(Lifecycle, FailedLoads) {
    // `script` sets up the server for one round. `cachedNoScenes` puts a bundle without scenes
    // into the cache beforehand and is also the expected answer to isCached() at the end: a failed
    // download stores nothing, while a cached file without scenes stays.
    struct Case {
        const char* name;
        std::function<void(Engine::Http::ScriptedTransport&)> script;
        bool cachedNoScenes;
        std::string message;
    };
    const Case cases[] = {
        // A failed download says so in the state instead of staying at "Downloading bundle".
        {"json answer", [](auto& h) { h.on("GET", kUrl, ScriptedReply::ok(R"({"status":403,"message":"No"})")); }, false,
         "Assetbundle downloaded is not found or is invalid."},
        {"http error", [](auto& h) { h.on("GET", kUrl, ScriptedReply::code(404, "<html>gone</html>")); }, false,
         "Assetbundle downloaded is not found or is invalid."},
        {"no scenes downloaded", [](auto& h) { h.on("GET", kUrl, ScriptedReply::ok(text(glb({})))); }, false,
         "Only streamed scene assetbundles are allowed!"},
        {"no scenes cached", [](auto&) {}, true, "Only streamed scene assetbundles are allowed!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rounds share one url and version, so without this create() would return the bundle
        // of the round before, and old cache files or events would spoil the next result.
        Bundle::clearProcessedBundles();
        BundleCache::deleteAll();
        http.clearRules();
        http.clearRequests();
        events.clear();
        c.script(http);
        if (c.cachedNoScenes) BundleCache::write(kUrl, "3", "Villa", glb({}));
        Bundle* b = Bundle::create(info());
        ASSERT_TRUE(idle(b));
        // Exactly one event: these failures end in onAssetbundleLoaded with success 0, and onError
        // stays silent.
        EXPECT_EQ(events, (std::vector<std::string>{"loaded:0:" + c.message}));
        EXPECT_FALSE(b->bundleState()->success());
        EXPECT_FALSE(b->bundleState()->loaded());
        EXPECT_EQ(b->bundleState()->assetBundle(), nullptr);
        EXPECT_EQ(BundleCache::isCached(kUrl, "3"), c.cachedNoScenes) << "nothing is written";
    }
    // Checked after the loop because the log is not cleared between rounds. The state's message is
    // the same for both failed downloads; the log tells them apart.
    EXPECT_TRUE(log.contains(Engine::LogKind::Warning,
                             "Bundle 'Villa' could not be downloaded: the server answered with an error (404)."));
    EXPECT_TRUE(log.contains(Engine::LogKind::Warning, "Bundle 'Villa' could not be downloaded: the download is not a model."));
}

TEST_F(Lifecycle, BundleLoaderComponent) {
    serve(glb({"Model_12"}));
    auto* loader = Engine::createObject("Loader")->addComponent<Ardentix::BundleLoader>();
    loader->url = kUrl;
    loader->version = "3";
    // The url and version are set before this frame, in which the component makes its bundle from
    // them.
    frames(1);
    ASSERT_NE(loader->bundle(), nullptr);
    ASSERT_TRUE(idle(loader->bundle()));
    EXPECT_TRUE(log.contains(LogKind::Info, "Bundle loaded: True, message: Ok! from cache: False"));
    // The toggle follows the present state: a loaded bundle is unloaded, and the next call loads
    // it again, this time from the cache.
    loader->toggleBundle();
    ASSERT_TRUE(idle(loader->bundle()));
    EXPECT_FALSE(loader->bundle()->bundleState()->loaded());
    loader->toggleBundle();
    ASSERT_TRUE(idle(loader->bundle()));
    EXPECT_TRUE(log.contains(LogKind::Info, "Bundle loaded: True, message: Ok! from cache: True"));

    auto* empty = Engine::createObject("Empty")->addComponent<Ardentix::BundleLoader>();
    // No url was set and no frame has run, so there is no bundle to toggle; the call logs an error
    // and returns.
    empty->toggleBundle();
    EXPECT_TRUE(log.contains(LogKind::Error, "Bundle not defined!"));
}

}  // namespace

// A process killed while writing the cache: the half-states it can leave, written directly, lead to
// a clean next start. A kill mid-write leaves "<file>.tmp-XXXXXX" beside the old files; a kill
// between the two files leaves a bundle file without its record.
#include "Fixture.h"

#include "platform/engine/Scene.h"

using Ardentix::Bundle;
using Ardentix::BundleCache;
using Ardentix::BundleInformation;
using Ardentix::BundleState;
using Engine::Http::ScriptedReply;
using namespace BundleTests;

namespace {

const std::string kUrl = "https://portal.test/api/v2/project/7/download?platform=android&version=2";

class CacheRecovery : public CacheFixture {
protected:
    Engine::Http::ScriptedTransport http;

    std::string folder() const { return dir.path() + "/Ardentix/Bundle"; }
    void put(const std::string& name, const std::string& content) {
        ASSERT_TRUE(Engine::Files::writeText(folder() + "/" + name, content, true).ok());
    }
    std::vector<std::string> files() const { return Engine::Files::list(folder(), "*"); }

    BundleInformation info(std::vector<std::string>& events) {
        BundleInformation i;
        i.url = kUrl;
        i.version = "2";
        i.name = "Harbour";
        i.onAssetbundleLoaded += [&events](const BundleState& s) {
            events.push_back(std::string(s.success() ? "loaded:" : "failed:") + s.message() + (s.cached() ? ":cached" : ""));
        };
        return i;
    }
};

TEST_F(CacheRecovery, TemporaryFilesOfAKilledWriteAreRemovedWhenTheCacheIsOpened) {
    const auto bytes = glb({"Harbour"});
    // The half-state is on disk before this process touches the folder.
    const std::int32_t hash = BundleCache::hash(BundleCache::cacheKey(kUrl, "2"));
    const std::string stem = std::to_string(hash);
    put(stem + ".bndl.tmp-a1B2c3", "half a bundle");
    put(stem + ".abc.tmp-Zz9Yy8", "half a record");
    put("notes.tmp-long-name.txt", "not ours");  // only the writer's own pattern goes

    EXPECT_FALSE(BundleCache::isCached(kUrl, "2"));  // the first use opens the folder
    EXPECT_EQ(files(), (std::vector<std::string>{"notes.tmp-long-name.txt"}));
    EXPECT_TRUE(log.containsText("Removed 2 unfinished file(s)"));

    // A complete entry survives a later explicit open; only leftovers written since then go.
    BundleCache::write(kUrl, "2", "Harbour", bytes);
    put(stem + ".bndl.tmp-Q1w2E3", "another half");
    BundleCache::open();
    EXPECT_EQ(files(), (std::vector<std::string>{stem + ".abc", stem + ".bndl", "notes.tmp-long-name.txt"}));
    ASSERT_EQ(BundleCache::getAllCacheData().size(), 1u);
    EXPECT_EQ(BundleCache::getAllCacheData()[0].name, "Harbour");
}

TEST_F(CacheRecovery, ABundleWithoutItsRecordLoadsCompletely) {
    // Killed after the bundle file, before the record file.
    BundleCache::write(kUrl, "2", "Harbour", glb({"Harbour"}, 2));
    ASSERT_TRUE(Engine::Files::removeFile(BundleCache::getRecordFile(BundleCache::hash(BundleCache::cacheKey(kUrl, "2")))).ok());
    http.on("GET", kUrl, ScriptedReply::code(500, "must not be asked"));

    std::vector<std::string> events;
    Bundle* b = Bundle::create(info(events));
    ASSERT_TRUE(stepUntil([&] { return !b->bundleState()->buzzy(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"loaded:Ok:cached"}));
    ASSERT_NE(world.findScene("scenes/Harbour"), nullptr);
    EXPECT_TRUE(http.requests().empty());
    // The listing still shows it, by its hash.
    ASSERT_EQ(BundleCache::getAllCacheData().size(), 1u);
    EXPECT_EQ(BundleCache::getAllCacheData()[0].name, "");
}

TEST_F(CacheRecovery, ACachedBundleThatDoesNotLoadIsDownloadedAgainAndNeverStalls) {
    // What a cut-off file looks like under the cipher and in the clear: both end in a download.
    for (bool enciphered : {true, false}) {
        SCOPED_TRACE(enciphered ? "enciphered" : "plain");
        cipher(enciphered, kKey);
        Bundle::clearProcessedBundles();
        BundleCache::write(kUrl, "2", "Harbour", glb({"Harbour"}, 2));
        const std::string path = BundleCache::getCacheFile(kUrl, "2");
        auto stored = Engine::Files::readAll(path);
        ASSERT_TRUE(stored.ok());
        stored.data.resize(stored.data.size() * 2 / 3);
        ASSERT_TRUE(Engine::Files::writeAll(path, stored.data).ok());
        http.clearRules();
        http.on("GET", kUrl, ScriptedReply::ok(text(glb({"Harbour"}, 2))));

        std::vector<std::string> events;
        Bundle* b = Bundle::create(info(events));
        ASSERT_TRUE(stepUntil([&] { return !b->bundleState()->buzzy(); }));
        EXPECT_EQ(events, (std::vector<std::string>{"loaded:Ok"}));
        EXPECT_EQ(http.requests().size(), 1u);
        // The new download replaced the broken file with a complete one (written beside the scene
        // load: the cache's own calls wait for it).
        EXPECT_EQ(Engine::Files::readAll(BundleCache::getCacheFile(kUrl, "2")).data.size() > stored.data.size(), true);
        b->unLoad();
        ASSERT_TRUE(stepUntil([&] { return !b->bundleState()->buzzy(); }));
        http.clearRequests();
    }
}

}  // namespace

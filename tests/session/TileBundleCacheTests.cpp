// The cache entries a project tile's bundle makes: the URL carries the version, the key's version
// is "1.0.0", so files are named as on every device, and two versions sit side by side.
#include "SessionFixture.h"

#include <algorithm>

#include "bundles/Bundle.h"
#include "bundles/BundleCache.h"
#include "foundation/BundleEncryption.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/files/Files.h"

using Engine::Http::ScriptedReply;
using namespace SessionTests;

namespace {

// Loads project tiles from a scripted portal that serves small one-scene bundles, then compares
// the bundle's state, the files on disk and the number of downloads. Scene names tell the bundles
// apart, so a wrong cache hit shows up as a wrong scene path. A load runs until the loaded
// callback has added its result to a shared list, which also ends the wait when it fails.
// Processed bundles are static state, so the fixture clears them before and after each test.
std::string sceneBundle(const std::string& scene) {
    Engine::Bundle::BundleModel model;
    int s = model.addScene(scene);
    model.addRoot(s, {.name = scene + "_Root"});
    auto bytes = Engine::Bundle::BundleWriter::write(model);
    return std::string(bytes.begin(), bytes.end());
}

// Uses EXPECT and not ASSERT because a gtest ASSERT cannot stand in a function that returns a
// value.
std::string plainText(const std::string& path) {
    auto bytes = Engine::Files::readAll(path);
    EXPECT_TRUE(bytes.ok()) << path;
    auto plain = Ardentix::BundleEncryption::DecryptAssetBundle(bytes.data, kKey);
    return std::string(plain.begin(), plain.end());
}

class TileBundleCache : public SessionFixture {
protected:
    Engine::Http::ScriptedTransport http;
    std::vector<std::string> loaded;

    TileBundleCache() {
        Ardentix::Bundle::clearProcessedBundles();
        Ardentix::SessionHooks::onAssetbundleLoaded = [this](const Ardentix::BundleState& s) {
            loaded.push_back(s.success() ? "ok" : "failed:" + s.message());
        };
    }
    ~TileBundleCache() override { Ardentix::Bundle::clearProcessedBundles(); }

    // The same text serves as the portal's rule, the cache key and the expected value, so it is
    // built in one place.
    static std::string url(const std::string& version) {
        return kApi + "project/12/download?platform=android&version=" + version;
    }
    // Opens project 12 at `version` and waits for its loaded callback.
    Ardentix::Bundle* open(const std::string& version) {
        // The tile is gone when this returns, yet callers go on using its bundle: the bundle must
        // not be owned by the tile.
        Ardentix::Project tile(12, "Villa Nova", "", {"a.png"}, version, std::nullopt);
        // Waiting for growth past this size, and not for a first entry, lets one test open several
        // tiles in turn.
        const std::size_t before = loaded.size();
        tile.load();
        EXPECT_NE(tile.bundle, nullptr);
        EXPECT_TRUE(stepUntil([&] { return loaded.size() > before; }, 600)) << logText();
        return tile.bundle;
    }
};

TEST_F(TileBundleCache, KeyVersionIsTheDefaultAndTheUrlCarriesTheTileVersion) {
    http.on("GET", url("3.2"), ScriptedReply::ok(sceneBundle("Model_32")));
    auto bundle = open("3.2");
    ASSERT_EQ(loaded, std::vector<std::string>{"ok"});
    EXPECT_EQ(bundle->information().url, url("3.2"));
    EXPECT_EQ(bundle->information().version, "1.0.0");

    // The file name is the signed 32-bit hash of the URL, "-version=" and the key's version,
    // written in decimal, so it may begin with a minus sign.
    const std::int32_t hash = Ardentix::BundleCache::hash(url("3.2") + "-version=1.0.0");
    const std::string folder = Ardentix::BundleCache::cacheDirectory();
    EXPECT_TRUE(Engine::Files::isFile(folder + "/" + std::to_string(hash) + ".bndl"));
    // Compared as text, so the order of the fields and the lack of spaces count.
    EXPECT_EQ(plainText(folder + "/" + std::to_string(hash) + ".abc"),
              "{\"hashCode\":" + std::to_string(hash) + ",\"name\":\"Villa Nova\",\"url\":\"" + url("3.2") +
                  "\",\"version\":\"1.0.0\"}");
    EXPECT_FALSE(Ardentix::BundleCache::isCached(url("3.2"), "3.2"));
}

TEST_F(TileBundleCache, TwoVersionsAreCachedSideBySideAndAStaleEntryIsNotRead) {
    // An entry written under the tile's version text as the key's version (as before): never found.
    const std::string stale = sceneBundle("Stale");
    Ardentix::BundleCache::write(url("3.2"), "3.2", "Villa Nova",
                                 {reinterpret_cast<const std::uint8_t*>(stale.data()), stale.size()});

    http.on("GET", url("3.2"), ScriptedReply::ok(sceneBundle("Model_32")));
    http.on("GET", url("3.3"), ScriptedReply::ok(sceneBundle("Model_33")));
    auto first = open("3.2");
    auto second = open("3.3");
    ASSERT_EQ(loaded, (std::vector<std::string>{"ok", "ok"}));
    EXPECT_NE(first, second);
    EXPECT_EQ(http.count(url("3.2")), 1u) << "the stale entry is downloaded again";
    EXPECT_EQ(first->bundleState()->loadedScenePath(), "scenes/Model_32");
    EXPECT_EQ(second->bundleState()->loadedScenePath(), "scenes/Model_33");

    std::vector<std::string> entries;
    for (const auto& r : Ardentix::BundleCache::getAllCacheData()) entries.push_back(r.url + " @" + r.version);
    // Sorted so that the order in which the cache lists its entries does not matter. Under the 3.2
    // URL, "@1.0.0" comes before "@3.2", and the 3.3 URL follows.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{url("3.2") + " @1.0.0", url("3.2") + " @3.2", url("3.3") + " @1.0.0"}));

    // Opening 3.2 again reads its own entry, not the stale one and not 3.3's.
    first->unLoad();
    // Unloading takes frames; the bundle must be idle before it is opened again.
    ASSERT_TRUE(stepUntil([&] { return !first->bundleState()->buzzy(); }));
    // The result is dropped because the same URL leads back to the same Bundle object, which the
    // checks below read through `first`. The count staying at 1 proves the cache was used.
    open("3.2");
    EXPECT_EQ(http.count(url("3.2")), 1u);
    EXPECT_TRUE(first->bundleState()->cached());
    EXPECT_EQ(first->bundleState()->loadedScenePath(), "scenes/Model_32");
}

}  // namespace

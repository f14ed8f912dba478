/*
 * Checks what the viewer offers to scripts: a JSON dump of the running state, the tests for a
 * ready model and for idle texture downloads, and the rule for when a portal counts as configured.
 * The fixture puts a model scene beside the main scene and fills static registries of materials
 * and textures and a cache folder. The functions under test take no world as an argument and read
 * this shared state, so each test must leave it empty. The script test at the end of the fixture's
 * group reaches the same functions through registered conditions and the dump command.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppDriver.h"
#include "Frontend.h"
#include "ScriptDriver.h"
#include "bundles/BundleCache.h"
#include "config/Settings.h"
#include "lumeo/LumeoTextureDownloader.h"
#include "lumeo/MaterialManager.h"
#include "platform/engine/Engine.h"
#include "platform/files/Files.h"
#include "platform/input/Input.h"
#include "platform/json/JsonFull.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/render/Shader.h"
#include "platform/render/Texture2D.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "viewer/AppScript.h"
#include "viewer/StateDump.h"
#include "viewer/Startup.h"

using namespace Ardentix::App;
using namespace Engine;
using Ardentix::Lumeo::LumeoTexture;
using Ardentix::Lumeo::LumeoTextureDownloader;
using Ardentix::Lumeo::MaterialManager;

namespace {

// A model scene of its own beside the main scene: a root with two renderers (one material made
// by the model service, one from the bundle, one textured) and metadata; a camera in the main scene.
class AppState : public ::testing::Test {
protected:
    void SetUp() override {
        Input::reset();
        // Points the cache at the temporary folder, so a dump lists only the entries that the test
        // itself writes.
        Ardentix::BundleCache::setCacheDirectory(dir.path() + "/cache");
        model = world.createScene("Model_1", "scenes/Model_1");
        SceneObject* root = world.createObject("House", nullptr, model);
        world.createObject("lumeo::meta", nullptr, model);
        const Shader* standard = Shader::find("Standard");
        serviced = Material::create(standard, "Brick_Red");
        // Being in this registry is what sets the material apart from "Glass" in the dump, where
        // it counts as coming from the service.
        MaterialManager::processedMaterials["Brick_Red"] = serviced;
        auto plain = Material::create(standard, "Glass");
        plain->setTexture("_MainTex", std::make_shared<Texture2D>(4, 4));
        // Both parts share the same two materials, which fixes the totals: 2 renderers with 2
        // slots each give 4 slots, of which 2 are from the service and 2 are textured.
        for (const char* name : {"Wall", "Window"}) {
            SceneObject* part = world.createObject(name, root, model);
            part->addComponent<MeshFilter>();
            part->addComponent<MeshRenderer>()->setSharedMaterials({serviced, plain});
        }
        SceneObject* eye = world.createObject("Eye");
        eye->transform().setPosition({1, 2, 3});
        eye->addComponent<Camera>()->fieldOfView = 45;
        world.step(0.02);
    }
    // The registries and the cache folder setting are static and outlive the fixture, so entries
    // left here would show up in later tests.
    void TearDown() override {
        MaterialManager::processedMaterials.clear();
        LumeoTextureDownloader::registeredTextures.clear();
        Ardentix::BundleCache::resetCacheDirectory();
        Input::reset();
    }
    // Dumps the state with at most the given number of renderers in the material list. Text that
    // does not parse is recorded as a failure, and the caller continues with a default value.
    Json::Value dump(int maxRenderers) {
        DumpOptions options;
        options.maxRenderers = maxRenderers;
        auto doc = Json::parse(dumpState(options));
        EXPECT_TRUE(doc.ok()) << doc.error();
        return doc.ok() ? doc.value() : Json::Value();
    }

    TestSupport::LogCapture log;
    TestSupport::TempDir dir;
    World world;
    Scene* model = nullptr;
    std::shared_ptr<Material> serviced;
};

TEST_F(AppState, DumpCountsScenesRenderersMaterialsCamerasAndTheCache) {
    const std::vector<std::uint8_t> bytes(100, 7);
    // The returned hash depends on the URL and the version; the display name "Villa" has no part
    // in it.
    ASSERT_EQ(Ardentix::BundleCache::write("http://portal/p/1", "2", "Villa", bytes).hashCode,
              Ardentix::BundleCache::hash(Ardentix::BundleCache::cacheKey("http://portal/p/1", "2")));

    const Json::Value d = dump(1);
    EXPECT_TRUE(d["panel"].is_null());  // no panel manager in this scene
    EXPECT_EQ(d["bundles"], Json::Value::array());
    ASSERT_EQ(d["scenes"].size(), 2u);
    EXPECT_EQ(d["scenes"][1]["path"], "scenes/Model_1");
    // House, Wall, Window and the metadata object.
    EXPECT_EQ(d["scenes"][1]["objects"], 4);
    EXPECT_EQ(d["scenes"][1]["renderers"], 2);

    const Json::Value& m = d["materials"];
    EXPECT_EQ(m["renderers"], 2);
    EXPECT_EQ(m["slots"], 4);
    EXPECT_EQ(m["fromService"], 2);
    EXPECT_EQ(m["textured"], 2);
    ASSERT_EQ(m["list"].size(), 1u);  // bounded; the totals still count every renderer
    // Paths in the list begin at the scene's root object and leave out the scene name.
    EXPECT_EQ(m["list"][0]["path"], "House/Wall");
    EXPECT_EQ(m["list"][0]["materials"][0]["name"], "Brick_Red");
    EXPECT_EQ(m["list"][0]["materials"][0]["fromService"], true);
    EXPECT_EQ(m["list"][0]["materials"][1]["fromService"], false);
    EXPECT_EQ(m["list"][0]["materials"][1]["textures"], Json::Value::array({"_MainTex"}));

    ASSERT_EQ(d["cameras"].size(), 1u);
    EXPECT_EQ(d["cameras"][0]["path"], "Eye");
    EXPECT_EQ(d["cameras"][0]["position"], Json::Value::array({1.0, 2.0, 3.0}));
    EXPECT_EQ(d["cameras"][0]["fieldOfView"], 45.0);

    ASSERT_EQ(d["cache"].size(), 1u);
    EXPECT_EQ(d["cache"][0]["name"], "Villa");
    EXPECT_EQ(d["cache"][0]["version"], "2");
    // A lower bound, because the stored size may be larger than the 100 bytes handed in.
    EXPECT_GE(d["cache"][0]["bytes"].get<int>(), 100);
    // A limit above the number of renderers lists both of them.
    EXPECT_EQ(dump(64)["materials"]["list"].size(), 2u);
}

TEST_F(AppState, ModelReadyFollowsTheFinishedSceneAndTexturesIdleTheQueue) {
    // Watching starts before the event is invoked. The model scene has existed since SetUp, yet
    // the first check is false, so readiness depends on the finished event and not on the scene
    // being there.
    watchModelReady();
    EXPECT_FALSE(modelReady());
    MaterialManager::bundleFinished.invoke(model);
    EXPECT_TRUE(modelReady());
    EXPECT_TRUE(dump(0)["modelReady"].get<bool>());
    // Readiness is lost with the scene: once it is unloaded, the earlier event no longer counts.
    world.unloadScene(model);
    EXPECT_FALSE(modelReady());

    // A scene holding only its metadata has no model.
    Scene* empty = world.createScene("Meta", "scenes/Meta");
    // Written with a capital L, unlike the fixture's metadata object, so both spellings must be
    // recognised as metadata.
    world.createObject("Lumeo::meta", nullptr, empty);
    MaterialManager::bundleFinished.invoke(empty);
    EXPECT_FALSE(modelReady());

    // With no textures registered there is nothing to wait for, which counts as idle.
    EXPECT_TRUE(texturesIdle());
    auto texture = std::make_shared<LumeoTexture>();
    LumeoTextureDownloader::registeredTextures.push_back(texture);
    // Error counts as idle like Finished, so one failed download does not keep a waiting script
    // from going on. The registry shares the texture, so changing its state in place is enough.
    for (auto [state, idle] : {std::pair{LumeoTexture::DownloadState::Queued, false},
                               {LumeoTexture::DownloadState::Downloading, false},
                               {LumeoTexture::DownloadState::Error, true},
                               {LumeoTexture::DownloadState::Finished, true}}) {
        texture->State = state;
        EXPECT_EQ(texturesIdle(), idle) << static_cast<int>(state);
    }
}

TEST_F(AppState, ConditionsTimeOutWithWhatHoldsInstead) {
    // The frontend and driver are local to this test but use the fixture's world.
    HeadlessFrontend frontend{320, 200};
    AppDriver driver{world, frontend};
    ScriptDriver scripts;
    registerAppScript(scripts);
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"wait-until panel 1 timeout 0", "line 1: wait-until panel 1 did not hold within 0 s: no panel manager"},
        {"wait-until bundle-message Ok timeout 0", "line 1: wait-until bundle-message Ok did not hold within 0 s: no bundle"},
        {"wait-until model-ready timeout 0",
         "line 1: wait-until model-ready did not hold within 0 s: no bundle; materials not finished; no panel manager"},
        {"wait-until model-ready now", "line 1: condition 'model-ready' takes 0 argument(s), got 1"},
        {"dump", "line 1: dump takes 1 argument(s), got 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptResult r = scripts.parse(c.script);
        // The last two cases already fail in parse, so run is skipped and their parse error is
        // compared. The first three parse, and fail when their timeout of 0 runs out.
        if (r.ok) r = scripts.run(driver, r.commands);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
    }
    const std::string file = dir.file("state/dump.json");
    // The path is quoted so that a space in the temporary folder's name would not split it into
    // two arguments.
    const ScriptResult r = scripts.run(driver, scripts.parse("dump \"" + file + "\"").commands);
    ASSERT_TRUE(r.ok) << r.error;
    auto written = Json::parse(Files::readText(file).data);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.value()["scenes"].size(), 2u);
}

// Each call passes the startup options, the settings in use and the shipped settings to compare
// them with.
TEST(PortalRule, OnlyACommandLineUrlOrAConfigWithItsOwnPortalCountsAsConfigured) {
    TestSupport::LogCapture log;
    Ardentix::Settings shipped;
    shipped.portalUrls = {"https://dev.example", "https://test.example", "https://acc.example", "https://example"};
    Ardentix::Settings ownPortal = shipped;
    // Replacing one of the four placeholder addresses is enough to make the settings differ from
    // the shipped ones.
    ownPortal.portalUrls[0] = "https://portal.customer.example";
    Ardentix::Settings otherBranch = shipped;
    // Only the branch changes here; the addresses are still the shipped ones.
    otherBranch.branch = Ardentix::Branch::Production;

    StartupOptions none, withUrl, withConfig;
    withUrl.portalUrl = "https://portal.customer.example";
    withConfig.configFile = "my.json";
    EXPECT_FALSE(portalConfigured(none, shipped, shipped));
    // An address on the command line is enough even though the settings are unchanged and no
    // config file is given.
    EXPECT_TRUE(portalConfigured(withUrl, shipped, shipped));
    EXPECT_FALSE(portalConfigured(withConfig, shipped, shipped));      // the config leaves the portal alone
    EXPECT_FALSE(portalConfigured(withConfig, otherBranch, shipped));  // another placeholder is still one
    EXPECT_TRUE(portalConfigured(withConfig, ownPortal, shipped));
}

}  // namespace

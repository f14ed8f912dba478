// The model registry: the reset on project close and its order, registrations and look-ups,
// category merging, and the legacy bundle loader.
#include "ClientFixture.h"

#include "bundles/Bundle.h"
#include "foundation/BundleBehaviour.h"
#include "lumeo/AssetLoader.h"
#include "lumeo/LoadedItems.h"
#include "platform/engine/DataFolder.h"
#include "support/TempDir.h"

#include <chrono>
#include <thread>

using namespace ClientTests;
using namespace Ardentix::Lumeo;
using Engine::LogKind;

namespace {

std::string bytesText(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// A library loader that looks at the other stores when the saved changes are cleared.
class ProbeLibraryLoader : public Engine::Component, public Interfaces::ILibraryChangesLoader {
public:
    std::vector<std::string> seen;
    void LoadLibraryItems(const std::optional<std::vector<Family_Instances>>&, const ModelChanges&) override {}
    void ClearSaves() override {
        seen.push_back("registry " + std::string(Manager::modelIdentifier.empty() && Manager::allLumeoes.empty() ? "cleared" : "kept"));
        seen.push_back("version " + std::string(Manager::currentVersion.empty() ? "cleared" : "kept"));
        seen.push_back("materials " + std::string(MaterialManager::processedMaterials.empty() ? "cleared" : "kept"));
        seen.push_back("references " + std::string(LibraryItemReference::storage().empty() ? "cleared" : "kept"));
        seen.push_back("items " + std::string(LoadedItems::Instance()->loadedObjects().empty() ? "cleared" : "kept"));
    }
};

class Registry : public ClientFixture {
protected:
    TestSupport::TempDir dir;
    Registry() { Engine::DataFolder::setPath(dir.path()); }
    ~Registry() override { Ardentix::Bundle::clearProcessedBundles(); }

    // A model component made by hand with categories.
    Model::LumeoBehaviourv2* lumeoWith(const std::string& name,
                                       const std::vector<std::pair<std::string, std::vector<std::string>>>& categories) {
        auto* root = world.createObject(name);
        root->setActive(false);
        auto* lumeo = root->addComponent<Model::LumeoBehaviourv2>();
        lumeo->category = std::make_shared<Model::CategoryObtainer>();
        for (const auto& [key, items] : categories) {
            Model::CategoryObject entry(key);
            for (const auto& item : items) entry.items.emplace_back(world.createObject(item, root));
            lumeo->category->objects.push_back(entry);
        }
        root->setActive(true);
        return lumeo;
    }
    // Bundle parses finish on a worker thread: real time passes between frames too.
    bool stepUntilParsed(const std::function<bool()>& done) {
        return TestSupport::stepUntil(world, done, 3000, TestSupport::RealTime::sleep(std::chrono::milliseconds(1), 21));
    }
    static std::vector<std::string> names(const std::vector<Model::ObjectRef>& items) {
        std::vector<std::string> out;
        for (const auto& i : items) out.push_back(i ? i->name() : "<gone>");
        return out;
    }
};

}  // namespace

TEST_F(Registry, ResetClearsEveryStoreInItsOrder) {
    auto* managers = world.createObject("Managers");
    managers->addComponent<ModelChangesManager>();
    auto* probe = managers->addComponent<ProbeLibraryLoader>();
    auto* lumeo = lumeoWith("Model", {});
    Manager::set("t", lumeo, nullptr, nullptr, nullptr);
    Manager::currentVersion = "3";
    ModelChangesManager::Instance()->libraryVersions.push_back({12, {}});
    MaterialManager::processedMaterials["Brick"] = MaterialManager::MakeFallbackMaterial("Brick");
    LibraryItemReference::Create("12", world.createObject("Reference"));
    auto* item = world.createObject("Item");
    LoadedItems::Instance()->SetOffset({1, 0, 0});
    LoadedItems::Instance()->AddItem(item);
    LoadedItems::Instance()->AddItem(item);  // listed once, moved once
    EXPECT_EQ(item->transform().position(), glm::vec3(1, 0, 0));

    Manager::ResetAllLists();

    EXPECT_EQ(probe->seen, (std::vector<std::string>{"registry cleared", "version cleared", "materials kept", "references kept",
                                                     "items kept"}));
    EXPECT_TRUE(Manager::allLumeoes.empty());
    EXPECT_TRUE(ModelChangesManager::Instance()->libraryVersions.empty());
    EXPECT_TRUE(MaterialManager::processedMaterials.empty());
    EXPECT_TRUE(LibraryItemReference::storage().empty());
    EXPECT_TRUE(LoadedItems::Instance()->loadedObjects().empty());
    EXPECT_EQ(LoadedItems::Instance()->ProjectOffset(), glm::vec3(0.0f));
}

TEST_F(Registry, ResetUnloadsTheLibraryItemBundles) {
    Ardentix::BundleBehaviour::Instance()->enableEncryption = false;
    std::vector<std::shared_ptr<Ardentix::Bundle>> bundles;
    for (const std::string id : {"1", "2"}) {
        Engine::Bundle::BundleModel m;
        int s = m.addScene("LibraryItem_" + id);
        m.addRoot(s, {.name = "Chair" + id});
        const std::string url = "https://portal.test/api/v2/library/item/" + id;
        http.on("GET", url, ScriptedReply::ok(bytesText(Engine::Bundle::BundleWriter::write(m))));
        Ardentix::BundleInformation info;
        info.url = url;
        info.allowCaching = false;
        bundles.push_back(std::make_shared<Ardentix::Bundle>(info));
        Manager::loadedBundles.push_back(bundles.back());
    }
    ASSERT_TRUE(stepUntilParsed([&] { return bundles[0]->bundleState()->loaded() && bundles[1]->bundleState()->loaded(); }));
    ASSERT_NE(world.findScene("scenes/LibraryItem_2"), nullptr);

    Manager::ResetAllLists();
    ASSERT_TRUE(stepUntil([&] { return !bundles[0]->bundleState()->buzzy() && !bundles[1]->bundleState()->buzzy(); }));
    for (const auto& b : bundles) EXPECT_FALSE(b->bundleState()->loaded());
    EXPECT_EQ(world.findScene("scenes/LibraryItem_1"), nullptr);
    EXPECT_EQ(Manager::loadedBundles.size(), 2u);  // kept while they were unloading

    Manager::ResetAllLists();  // already unloaded: nothing changes, and the registry lets go of them
    frames(3);
    for (const auto& b : bundles) EXPECT_FALSE(b->bundleState()->loaded());
    EXPECT_TRUE(Manager::loadedBundles.empty());
}

TEST_F(Registry, RegistrationsAndLookUps) {
    auto* a = lumeoWith("A", {});
    auto* b = lumeoWith("B", {});
    Ardentix::BundleState state;
    b->designOptionSets.push_back(std::make_shared<Model::DesignOptionSet>());
    EXPECT_EQ(Manager::GetDefaultLumeo(), nullptr);
    Manager::set("ta", a, nullptr, nullptr, nullptr);
    Manager::set("ta", a, nullptr, nullptr, nullptr);
    Manager::set("tb", b, nullptr, &state, nullptr);
    Manager::set("none", nullptr, nullptr, nullptr, nullptr);

    EXPECT_EQ(Manager::GetLumeoObjects(), (std::vector<Model::Lumeo*>{a, a, b}));
    EXPECT_EQ(Manager::GetDefaultLumeo(), a);
    EXPECT_EQ(Manager::GetLumeoObject("tb"), b);
    EXPECT_EQ(Manager::GetLumeoObject("unknown"), nullptr);
    EXPECT_EQ(Manager::GetBundleState(b), &state);
    EXPECT_EQ(Manager::GetBundleState(a), nullptr);
    EXPECT_TRUE(Manager::HasDesignOptions("tb"));
    EXPECT_FALSE(Manager::HasDesignOptions("ta"));
    EXPECT_FALSE(Manager::HasDesignOptions("unknown"));
    EXPECT_EQ(Manager::modelIdentifier[2].header(), (std::map<std::string, std::string>{{"Authorization", "Bearer tb"}}));
}

TEST_F(Registry, CategoriesMergeByKeyWithoutChangingTheModels) {
    auto* first = lumeoWith("First", {{"Walls", {"w1", "w2", "w3"}}, {"Doors", {"d1"}}});
    auto* second = lumeoWith("Second", {{"Roofs", {"r1"}}, {"Walls", {"w4", "w5"}}, {"walls", {"x"}}});
    auto* third = lumeoWith("Third", {});
    third->category.reset();  // no category index: skipped
    for (auto* l : {static_cast<Model::Lumeo*>(first), static_cast<Model::Lumeo*>(second), static_cast<Model::Lumeo*>(third)})
        Manager::set("t", l, nullptr, nullptr, nullptr);

    for (int call = 0; call < 2; ++call) {
        const auto merged = Manager::getCategoryObjects();
        std::vector<std::string> keys;
        for (const auto& e : merged) keys.push_back(e.key);
        EXPECT_EQ(keys, (std::vector<std::string>{"Walls", "Doors", "Roofs", "walls"})) << "call " << call;
        EXPECT_EQ(names(merged[0].items), (std::vector<std::string>{"w1", "w2", "w3", "w4", "w5"})) << "call " << call;
    }
    EXPECT_EQ(first->category->objects[0].items.size(), 3u);
    EXPECT_EQ(names(Manager::getCategoryObjectsWithKey("Walls")), (std::vector<std::string>{"w1", "w2", "w3", "w4", "w5"}));
    EXPECT_TRUE(Manager::getCategoryObjectsWithKey("Stairs").empty());
}

TEST_F(Registry, LegacyLoader) {
    EXPECT_EQ(AssetBundleManager::keyOf("https://cdn.test/a", 12), "https://cdn.test/a12");
    EXPECT_EQ(AssetBundleManager::keyOf("https://cdn.test/a1", 2), AssetBundleManager::keyOf("https://cdn.test/a", 12));

    Engine::Bundle::BundleModel m;
    m.addNode({.name = "ExampleObject", .translation = {5, 5, 5}});
    http.on("GET", "https://cdn.test/asset", ScriptedReply::ok(bytesText(Engine::Bundle::BundleWriter::write(m))));
    http.on("GET", "https://cdn.test/missing", ScriptedReply::code(404));
    auto* loader = world.createObject("Loader")->addComponent<AssetLoader>();
    loader->url = "https://cdn.test/asset";
    loader->version = 3;

    loader->startRoutine(loader->DownloadAsset());
    ASSERT_TRUE(stepUntilParsed([&] { return loader->placed.get() != nullptr; }));
    EXPECT_EQ(loader->infoText, "Download Success.... ");
    EXPECT_EQ(loader->placed->transform().position(), glm::vec3(0.0f));
    EXPECT_TRUE(loader->placed->activeInHierarchy());
    EXPECT_EQ(AssetBundleManager::dictAssetBundleRefs.count("https://cdn.test/asset3"), 1u);

    // The same key again: the registered entry is unloaded and the new download not registered.
    auto again = std::make_shared<AssetBundleManager::Result>();
    loader->startRoutine(AssetBundleManager::downloadAssetBundle("https://cdn.test/asset", 3, again));
    ASSERT_TRUE(stepUntilParsed([&] { return again->done; }));
    EXPECT_EQ(loader->infoText, "Asset is unloading plz wait");
    EXPECT_EQ(AssetBundleManager::dictAssetBundleRefs.count("https://cdn.test/asset3"), 0u);

    auto failed = std::make_shared<AssetBundleManager::Result>();
    loader->startRoutine(AssetBundleManager::downloadAssetBundle("https://cdn.test/missing", 1, failed));
    ASSERT_TRUE(stepUntil([&] { return failed->done; }));
    EXPECT_EQ(failed->error, "WWW download:HTTP/1.1 404 Not Found");
    EXPECT_EQ(loader->infoText, "Download error please retry");
    EXPECT_TRUE(log.contains(LogKind::Error, "Error : HTTP/1.1 404 Not Found"));
    EXPECT_EQ(AssetBundleManager::getAssetBundle("https://cdn.test/missing", 1), nullptr);
}

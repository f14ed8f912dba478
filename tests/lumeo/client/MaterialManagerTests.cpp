// Material retrieval and application: the URL split, cached names, fallback materials, the
// once-per-project hook, failed pages and the saved material changes.
#include "ClientFixture.h"

#include "platform/render/Shader.h"
#include "support/Numbered.h"

using namespace ClientTests;
using namespace Ardentix::Lumeo;
using Engine::LogKind;

namespace {

const std::string kInfo = kService + "v2/material/infoV2";

struct Completion {
    std::vector<bool> results;
    MaterialsObtainedCallback callback() {
        return [this](Engine::Scene*, bool ok, Engine::SceneObject*) { results.push_back(ok); };
    }
};

class Materials : public ClientFixture {};

// Names of `length` characters each, numbered so they stay distinct.
std::vector<std::string> names(int count, int length) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        std::string n = TestSupport::numbered("M", static_cast<long long>(i)) + "_";
        n.resize(static_cast<std::size_t>(length), 'x');
        out.push_back(n);
    }
    return out;
}

}  // namespace

TEST_F(Materials, UrlSplitCutsAtTheFirstAmpersandFromIndex7000) {
    const std::string prefix = kInfo + "?";
    struct Case {
        const char* what;
        std::string url;
        std::vector<std::size_t> lengths;  // expected lengths of the parts
    };
    // Entries "names[]=<name>" joined by "&"; the lengths are chosen to put an "&" where wanted.
    auto urlWith = [&](std::size_t firstEntryLength, std::size_t secondEntryLength) {
        std::string a = "names[]=" + std::string(firstEntryLength - 8, 'a');
        std::string b = "names[]=" + std::string(secondEntryLength - 8, 'b');
        return prefix + a + "&" + b;
    };
    const std::size_t before = 7005 - prefix.size();  // the "&" lands at index 7005
    const std::string at7005 = urlWith(before, 40);
    ASSERT_EQ(at7005.find('&'), 7005u);
    const std::string lastBefore = urlWith(6990 - prefix.size(), 400);  // "&" at 6990, URL longer than 7000
    ASSERT_GT(lastBefore.size(), 7000u);
    const std::string exactly7000 = urlWith(7000 - prefix.size(), 40);  // "&" at index 7000 itself
    const std::string shortUrl = urlWith(100, 100);

    const std::vector<Case> cases = {
        {"short", shortUrl, {shortUrl.size()}},
        {"last & before 7000", lastBefore, {lastBefore.size()}},
        {"& at 7005", at7005, {7005, prefix.size() + 40}},
        {"& at 7000", exactly7000, {7000, prefix.size() + 40}},
    };
    for (const auto& c : cases) {
        const auto parts = MaterialManager::SplitMaterialInfoUrl(c.url);
        std::vector<std::size_t> lengths;
        for (const auto& p : parts) lengths.push_back(p.size());
        EXPECT_EQ(lengths, c.lengths) << c.what;
        for (std::size_t i = 1; i < parts.size(); ++i) EXPECT_EQ(parts[i].rfind(prefix + "names[]=b", 0), 0u) << c.what;
    }
}

TEST_F(Materials, LongModelsAreRequestedInPagesBetweenEncodedNames) {
    // 400 names of 40 characters, with "&" and blanks that must not become cut points.
    auto all = names(400, 40);
    all[0] = "Oak & Pine #1";
    std::vector<Part> parts;
    for (std::size_t i = 0; i < all.size(); ++i) parts.push_back({TestSupport::numbered("P", static_cast<long long>(i)), all[i]});
    Engine::Scene* scene = load(model(7, parts));
    ASSERT_NE(scene, nullptr);
    http.on("GET", kInfo + "*", ScriptedReply::ok(data({record("Oak & Pine #1", 10, 20, 30)})), 1);
    http.on("GET", kInfo + "*", ScriptedReply::ok(R"({"data":[]})"));
    Completion done;
    MaterialManager::ObtainMaterials(lumeoOf(scene), scene, done.callback(), nullptr);
    ASSERT_TRUE(stepUntil([&] { return !done.results.empty(); }));

    ASSERT_GE(http.requests().size(), 2u);
    std::vector<std::string> sent;
    for (const auto& r : http.requests()) {
        EXPECT_LE(r.url.size(), 7000u + 60u);
        EXPECT_EQ(r.url.rfind(kInfo + "?names[]=", 0), 0u);
        EXPECT_EQ(*r.header("Authorization"), "Bearer model-key-7");
        EXPECT_EQ(*r.header("Accept"), "Application/json");
        std::string query = r.url.substr(kInfo.size() + 1);
        for (std::size_t at = 0; at <= query.size();) {
            std::size_t amp = query.find('&', at);
            if (amp == std::string::npos) amp = query.size();
            sent.push_back(Engine::Http::unescape(query.substr(at + 8, amp - at - 8)));
            at = amp + 1;
        }
    }
    EXPECT_EQ(sent, all);
    EXPECT_EQ(done.results, std::vector<bool>{true});
    EXPECT_EQ(materialOf(scene, "P0")->color(), Engine::Color32(10, 20, 30).toColor());
}

TEST_F(Materials, ServedMissingAndCachedMaterials) {
    // A1 and A2 carry "Brick" (served), G1 and G2 carry "Ghost" (omitted by the service).
    auto bundle = model(1, {{"A1", "Brick"}, {"G1", "Ghost", {1, 0, 0, 1}}, {"G2", "Ghost", {0, 0, 1, 1}}, {"A2", "Brick"}});
    Engine::Scene* scene = load(bundle);
    ASSERT_NE(scene, nullptr);
    http.on("GET", kInfo + "*", ScriptedReply::ok(data({record("Brick", 200, 100, 50, 14)})));
    std::vector<Engine::Scene*> finished;
    MaterialManager::bundleFinished.add([&](Engine::Scene* s) { finished.push_back(s); });

    Completion done;
    MaterialManager::ObtainMaterials(lumeoOf(scene), scene, done.callback(), nullptr);
    EXPECT_EQ(http.requests().size(), 0u);  // waits one frame first
    ASSERT_TRUE(stepUntil([&] { return !done.results.empty(); }));
    EXPECT_EQ(done.results, std::vector<bool>{true});
    ASSERT_EQ(http.requests().size(), 1u);
    EXPECT_EQ(http.last()->url, kInfo + "?names[]=Brick&names[]=Ghost");

    auto brick = materialOf(scene, "A1");
    ASSERT_NE(brick, nullptr);
    EXPECT_EQ(brick, materialOf(scene, "A2"));
    EXPECT_EQ(brick->shader()->name(), "Orlanthe/ColorTextureRotation");
    EXPECT_EQ(brick->color(), Engine::Color32(200, 100, 50).toColor());

    auto ghost = materialOf(scene, "G1");
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost, materialOf(scene, "G2"));
    EXPECT_EQ(ghost->name(), "Ghost");
    EXPECT_EQ(ghost->shader()->name(), "Orlanthe/Color");
    EXPECT_EQ(ghost->color(), Engine::Color(1, 0, 0, 1));  // the first renderer's colour, not magenta
    EXPECT_EQ(MaterialManager::processedMaterials.size(), 2u);
    EXPECT_EQ(finished, std::vector<Engine::Scene*>{scene});

    // A second model of the same project with the same names: no request, no second hook.
    auto second = model(2, {{"B1", "Brick"}, {"B2", "Ghost"}});
    Engine::Scene* scene2 = load(second);
    Completion again;
    http.clearRequests();
    MaterialManager::ObtainMaterials(lumeoOf(scene2), scene2, again.callback(), nullptr);
    ASSERT_TRUE(stepUntil([&] { return !again.results.empty(); }));
    EXPECT_EQ(again.results, std::vector<bool>{true});
    EXPECT_EQ(http.requests().size(), 0u);
    EXPECT_EQ(materialOf(scene2, "B1"), brick);
    EXPECT_EQ(materialOf(scene2, "B2"), ghost);
    EXPECT_EQ(finished.size(), 1u);

    // After a clear the next project raises the hook again.
    MaterialManager::Clear();
    EXPECT_FALSE(MaterialManager::loadedProject);
    Completion third;
    MaterialManager::ObtainMaterials(lumeoOf(scene2), scene2, third.callback(), nullptr);
    ASSERT_TRUE(stepUntil([&] { return !third.results.empty(); }));
    EXPECT_EQ(finished.size(), 2u);
}

TEST_F(Materials, FailuresAreReported) {
    // No metadata: a warning and a failed completion, no request.
    Engine::Scene* bare = load(model(3, {{"A", "Brick"}}, {}, {{"modelId", "3"}}));
    Completion none;
    MaterialManager::ObtainMaterials(lumeoOf(bare), bare, none.callback(), nullptr);
    EXPECT_EQ(none.results, std::vector<bool>{false});
    EXPECT_TRUE(log.contains(LogKind::Warning,
                             "Failed to find one or more metadata components, required: projectid, projectversion and key!"));

    // A failed request: the error, a failed report, then the fallback and a successful report.
    Engine::Scene* scene = load(model(4, {{"A", "Brick", {0, 1, 0, 1}}}));
    http.on("GET", kInfo + "*", ScriptedReply::code(500, "boom"));
    Completion done;
    MaterialManager::ObtainMaterials(lumeoOf(scene), scene, done.callback(), nullptr);
    ASSERT_TRUE(stepUntil([&] { return done.results.size() == 2; }));
    EXPECT_EQ(done.results, (std::vector<bool>{false, true}));
    EXPECT_TRUE(log.contains(LogKind::Error, "Failed to retrieve material information from webservice! Code: 500, response: boom"));
    EXPECT_EQ(materialOf(scene, "A")->shader()->name(), "Orlanthe/Color");
    EXPECT_EQ(materialOf(scene, "A")->color(), Engine::Color(0, 1, 0, 1));
}

TEST_F(Materials, SavedMaterialChangesApplyPerMeshAndRaiseEvents) {
    // Object "Kitchen" holds the meshes "Top" and "Front"; "Hall" holds a "Top" of its own.
    auto bundle = model(5, {{"Kitchen", "", {}, {{"Top", "Oak"}, {"Front", "Oak"}}}, {"Hall", "", {}, {{"Top", "Oak"}}}});
    Engine::Scene* scene = load(bundle);
    http.on("GET", kInfo + "*", ScriptedReply::ok(data({record("Oak", 90, 60, 30)})), 1);
    http.on("GET", kInfo + "*", ScriptedReply::ok(data({record("Marble", 250, 250, 250)})));
    Completion base;
    MaterialManager::ObtainMaterials(lumeoOf(scene), scene, base.callback(), nullptr);
    ASSERT_TRUE(stepUntil([&] { return !base.results.empty(); }));
    http.clearRequests();

    auto* loader = MaterialChangesLoader::Instance();
    loader->allowApply = true;
    std::vector<MaterialChanges> raised;
    loader->materialsLoaded.add([&](const MaterialChanges& c) { raised.push_back(c); });
    const std::vector<MaterialChanges> changes = {
        {"Marble", "Kitchen", "Top"},
        {"Marble", "Kitchen", "Sink"},  // no such mesh: nothing, no event
        {"Granite", "Hall", "Top"},     // not served: a fallback, applied
    };
    loader->LoadMaterials(changes, scene);
    ASSERT_TRUE(stepUntil([&] { return !raised.empty(); }));
    frames(2);

    ASSERT_EQ(http.requests().size(), 1u);
    EXPECT_EQ(http.last()->url, kInfo + "?names[]=Marble&names[]=Granite");  // repeated ids asked once
    EXPECT_EQ(materialOf(scene, "Top")->name(), "Marble");                    // Kitchen/Top comes first
    EXPECT_EQ(materialOf(scene, "Front")->name(), "Oak");
    EXPECT_EQ(findIn(scene, "Hall")->child(0)->getComponent<Engine::MeshRenderer>()->sharedMaterial()->name(), "Granite");
    EXPECT_EQ(raised, (std::vector<MaterialChanges>{changes[0], changes[2]}));

    // Cleared saves apply nothing more.
    loader->ClearSaves();
    EXPECT_FALSE(loader->allowApply);
    EXPECT_EQ(loader->materialsLoaded.count(), 0u);
}

TEST_F(Materials, AnAnswerArrivingAfterClearIsDropped) {
    Engine::Scene* scene = load(model(6, {{"Wall", "Brick"}}));
    int finished = 0;
    MaterialManager::bundleFinished.add([&](Engine::Scene*) { ++finished; });
    http.on("GET", kInfo + "*", ScriptedReply::ok(data({record("Brick", 1, 2, 3)})).after(5));
    Completion custom, all;
    MaterialManager::AddCustomMaterials({"Brick"}, scene, custom.callback(), nullptr);
    MaterialManager::ObtainMaterials(lumeoOf(scene), scene, all.callback(), nullptr);
    frames(2);
    ASSERT_EQ(http.requests().size(), 2u);
    MaterialManager::Clear();  // the project closes while both requests are on the way
    frames(20);
    EXPECT_TRUE(MaterialManager::processedMaterials.empty());
    EXPECT_TRUE(MaterialManager::materialProperties.empty());
    EXPECT_FALSE(MaterialManager::loadedProject);
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(custom.results.empty());
    EXPECT_TRUE(all.results.empty());

    // The next load is a project load of its own.
    MaterialManager::ObtainMaterials(lumeoOf(scene), scene, all.callback(), nullptr);
    ASSERT_TRUE(stepUntil([&] { return !all.results.empty(); }));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(all.results, std::vector<bool>{true});
}

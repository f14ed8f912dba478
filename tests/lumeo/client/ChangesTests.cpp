// Saved model changes: the request and its clone-hash header, the order of the loaders, positions
// with pivot and height offset, rotations, visibility, design options and the visibility reasons.
#include "ClientFixture.h"

#include <glm/gtc/epsilon.hpp>

using namespace ClientTests;
using namespace Ardentix::Lumeo;
using Engine::LogKind;
using Reason = ModelActivationHandler::ActivationType;

namespace {

const std::string kChanges = kService + "v2/project/0/model/0/";

// Stands in for the library module's loader and records what reached it.
class RecordingLibraryLoader : public Engine::Component, public Interfaces::ILibraryChangesLoader {
public:
    std::vector<std::string>* journal = nullptr;
    std::size_t items = 0;
    int clears = 0;
    void LoadLibraryItems(const std::optional<std::vector<Family_Instances>>& family_instances, const ModelChanges&) override {
        items = family_instances ? family_instances->size() : 0;
        if (journal) journal->push_back("library");
    }
    void ClearSaves() override { ++clears; }
};

class Changes : public ClientFixture {
protected:
    Engine::SceneObject* managers = nullptr;
    ModelChangesManager* manager = nullptr;
    RecordingLibraryLoader* library = nullptr;
    std::vector<std::string> journal;

    Changes() {
        managers = world.createObject("Managers");
        manager = managers->addComponent<ModelChangesManager>();
        managers->addComponent<MaterialChangesLoader>();
        managers->addComponent<DesignOptionsChangesLoader>();
        managers->addComponent<ProjectChangesLoader>();
        library = managers->addComponent<RecordingLibraryLoader>();
        library->journal = &journal;
        ModelChangesManager::SetValues("3", false, "");
    }

    static std::string coords(float x, float y, float z) {
        return R"({"x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) + R"(,"z":)" + std::to_string(z) + "}";
    }
    static std::optional<std::vector<Project_Changes>> parse(const std::string& arrayJson) {
        auto doc = Engine::Json::parse(R"({"model_changes":)" + arrayJson + "}");
        return ModelChanges::FromJson(doc.value()).model_changes;
    }
    // A model scene whose identity is known, with a design option set "dos-1" of options A
    // (primary, shown) and B (hidden), each holding one object.
    Engine::Scene* modelWithOptions() {
        auto m = model(9, {{"Wall", "Brick"}, {"OptA"}, {"OptB"}});
        int optA = -1, optB = -1;
        for (std::size_t i = 0; i < m.nodes.size(); ++i) {
            if (m.nodes[i].name == "OptA") optA = static_cast<int>(i);
            if (m.nodes[i].name == "OptB") optB = static_cast<int>(i);
        }
        m.nodes[static_cast<std::size_t>(optB)].active = false;
        auto& fields = m.nodes[0].components[0].fieldsJson;
        fields.pop_back();
        fields += R"(,"designOptionSets":[{"name":"Kitchen","id":"dos-1","active":0,"designOptions":[)"
                  R"({"name":"A","id":"do-a","isPrimary":true,"elements":[{"sceneObject":)" + std::to_string(optA) + R"(}]},)"
                  R"({"name":"B","id":"do-b","elements":[{"sceneObject":)" + std::to_string(optB) + R"(}]}]}]})";
        Engine::Scene* scene = load(m);
        LumeoAuthentication::TryReadFromLocalMeta(scene);
        return scene;
    }
};

}  // namespace

TEST_F(Changes, PositionsRotationsAndVisibility) {
    auto* a = world.createObject("A");
    auto* b = world.createObject("B");
    auto* c = world.createObject("C");
    c->transform().setPosition({9, 9, 9});
    b->transform().setEulerAngles({0, 45, 0});
    const auto changes = parse("[" +
        obj(R"("name":"A","position":{"new_position":)" + coords(1, 2, 3) + R"(,"pivot":)" + coords(0.5f, 0, 0.5f) +
            R"(},"heightOffset":250,"rotation":{"old_rotation":)" + coords(0, 90, 0) + "}") + "," +
        obj(R"("name":"B","position":{"old_position":)" + coords(4, 5, 6) + R"(},"rotation":{"new_rotation":)" +
            coords(0, 180, 0) + R"(,"old_rotation":)" + coords(0, 10, 0) + "}") + "," +
        obj(R"("name":"C","isVisible":false)") + "]");
    ProjectChangesLoader::Instance()->LoadProjectChanges(changes);

    struct Expect {
        Engine::SceneObject* object;
        glm::vec3 position;
        float yaw;
        bool active;
    };
    for (const auto& e : std::vector<Expect>{{a, {0.5f, 2.25f, 2.5f}, 90, true}, {b, {4, 5, 6}, 180, true}, {c, {9, 9, 9}, 0, false}}) {
        EXPECT_TRUE(glm::all(glm::epsilonEqual(e.object->transform().position(), e.position, 1e-4f))) << e.object->name();
        EXPECT_NEAR(e.object->transform().eulerAngles().y, e.yaw, 1e-3f) << e.object->name();
        EXPECT_EQ(e.object->activeSelf(), e.active) << e.object->name();
    }
    EXPECT_EQ(ProjectChangesLoader::Instance()->loadedProjectChangeNames, (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(Changes, UnknownBlankAndRepeatedNamesAreWarned) {
    world.createObject("Door");
    ProjectChangesLoader::Instance()->LoadProjectChanges(parse(std::string("[") + obj(R"("name":"Door","isVisible":false)") + "," +
                                                               obj(R"("name":"Door")") + "," + obj(R"("name":"Window")") + "," +
                                                               obj(R"("name":"  ")") + "]"));
    std::vector<std::string> warnings;
    for (const auto& m : log.messages())
        if (m.kind == LogKind::Warning) warnings.push_back(m.text);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Loading: Door multiple times",
                                                  "Could not load Project Changes because gameobject was not found",
                                                  "Loading project change with no name"}));
}

TEST_F(Changes, VisibilityReasons) {
    auto* go = world.createObject("Stair");
    struct Step {
        bool enable;
        Reason reason;
        bool activeAfter;
        int tagsAfter;
    };
    const std::vector<Step> steps = {
        {false, Reason::Layer, false, 1},
        {false, Reason::DesignOption, false, 2},
        {false, Reason::DesignOption, false, 2},  // a reason is recorded once
        {true, Reason::DesignOption, false, 1},   // the layer still hides it
        {true, Reason::Layer, true, 0},
        {true, Reason::Level, true, 0},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& s = steps[i];
        if (s.enable)
            ModelActivationHandler::TryEnable(go, s.reason);
        else
            ModelActivationHandler::TryDisable(go, s.reason);
        EXPECT_EQ(go->activeSelf(), s.activeAfter) << "step " << i;
        EXPECT_EQ(ModelTag::TagCount(go), s.tagsAfter) << "step " << i;
    }
    EXPECT_STREQ(ModelActivationHandler::TagOf(Reason::DesignOption), "Designoption-Disable");
    EXPECT_EQ(ModelTag::TagCount(world.createObject("Never")), 0);
}

TEST_F(Changes, RequestHeadersAndEmptyResults) {
    struct Case {
        const char* what;
        std::string cloneHash;
        std::string version;
        bool isLibrary;
        std::string body;
        std::string url;
        const char* header;  // null: no clone-hash header
        bool status;
    };
    const std::vector<Case> cases = {
        {"no clone hash", "", "3", false, R"({"data":[]})", kChanges + "3/changes", nullptr, false},
        {"blank clone hash", "  ", "", false, R"({"message":"ok","data":[]})", kChanges + "1.0.0/changes", nullptr, false},
        {"clone hash", "c-77", "2.1", true, R"({"Data":{"id":4}})", kService + "v2/library/0/model/0/2.1/changes", "c-77", true},
    };
    for (const auto& c : cases) {
        http.clearRules();
        http.clearRequests();
        http.on("GET", c.url, ScriptedReply::ok(c.body));
        ModelChangesManager::SetValues(c.version, c.isLibrary, c.cloneHash);
        std::optional<bool> status;
        manager->startRoutine(ModelChangesManager::DownloadModelChanges(
            c.isLibrary, "k", c.version, nullptr,
            [&](bool ok, std::shared_ptr<const ModelChanges> changes, Engine::Scene*, Engine::SceneObject*) {
                status = ok;
                EXPECT_EQ(changes != nullptr, ok) << c.what;
            },
            nullptr));
        ASSERT_TRUE(stepUntil([&] { return status.has_value(); })) << c.what;
        EXPECT_EQ(*status, c.status) << c.what;
        ASSERT_EQ(http.requests().size(), 1u) << c.what;
        const auto& r = http.requests()[0];
        EXPECT_EQ(r.url, c.url) << c.what;
        EXPECT_EQ(*r.header("Authorization"), "Bearer k") << c.what;
        EXPECT_EQ(*r.header("Accept"), "Application/json") << c.what;
        if (c.header) {
            EXPECT_EQ(*r.header("clone-hash"), c.header) << c.what;
        } else {
            EXPECT_EQ(r.header("clone-hash"), nullptr) << c.what;
        }
    }
}

TEST_F(Changes, LoadChangesAppliesEachKindInOrderOncePerClear) {
    Engine::Scene* scene = modelWithOptions();
    auto* wall = findIn(scene, "Wall");
    const std::string body = R"({"message":"","data":{"id":1,"version":1,)"
        R"("family_instances":[{"libraryItem":{"id":"12"},"Accepted":true,"identifier":5}],)"
        R"("design_options":[{"set_id":"dos-1","active_id":"do-b"},{"set_id":"missing","active_id":"x"}],)"
        R"("materials":[],)"
        R"("model_changes":[{"name":"Wall","position":{"new_position":{"x":1,"y":0,"z":0}}}]}})";
    http.on("GET", kChanges + "3/changes", ScriptedReply::ok(body));
    DesignOptionsChangesLoader::Instance()->designOptionsLoaded.add([&](const Design_Options& d) {
        journal.push_back("design:" + d.active_id + (wall->transform().position().x == 1.0f ? ":moved" : ":in place"));
    });

    manager->LoadChanges(scene);
    manager->LoadChanges(scene);  // one request per clear
    ASSERT_TRUE(stepUntil([&] { return !journal.empty() && wall->transform().position().x == 1.0f; }));
    EXPECT_EQ(http.count(kChanges), 1u);
    EXPECT_EQ(journal, (std::vector<std::string>{"library", "design:do-b:in place"}));
    EXPECT_EQ(library->items, 1u);
    EXPECT_FALSE(findIn(scene, "OptA")->activeSelf());
    EXPECT_TRUE(ModelTag::TagExists(findIn(scene, "OptA"), "Designoption-Disable"));
    EXPECT_TRUE(findIn(scene, "OptB")->activeSelf());
    EXPECT_EQ(manager->mainScene.get(), scene);

    manager->ClearSaves();
    EXPECT_EQ(library->clears, 1);
    EXPECT_FALSE(manager->downloadingLibraries);
    EXPECT_EQ(DesignOptionsChangesLoader::Instance()->designOptionsLoaded.count(), 0u);
    manager->LoadChanges(scene);
    frames(3);
    EXPECT_EQ(http.count(kChanges), 2u);
}

TEST_F(Changes, EmptyDataAndLibraryCopiesApplyNothing) {
    Engine::Scene* scene = modelWithOptions();
    auto* wall = findIn(scene, "Wall");
    int events = 0;
    DesignOptionsChangesLoader::Instance()->designOptionsLoaded.add([&](const Design_Options&) { ++events; });
    MaterialChangesLoader::Instance()->materialsLoaded.add([&](const MaterialChanges&) { ++events; });

    http.on("GET", kChanges + "3/changes", ScriptedReply::ok(R"({"data":[]})"));
    manager->LoadChanges(scene);
    frames(5);
    EXPECT_EQ(http.count(kChanges), 1u);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(events, 0);

    // A full result handed over for a library item copy is not applied here.
    auto changes = std::make_shared<ModelChanges>(ModelChanges::FromJson(Engine::Json::parse(
        R"({"model_changes":[{"name":"Wall","isVisible":false}],"design_options":[{"set_id":"dos-1","active_id":"do-b"}]})").value()));
    manager->OnLoadComplete(true, changes, scene, wall);
    EXPECT_TRUE(wall->activeSelf());
    EXPECT_TRUE(findIn(scene, "OptA")->activeSelf());
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(journal.empty());
}

TEST_F(Changes, ChangeDetection) {
    struct Case {
        const char* json;
        bool found;
    };
    const std::vector<Case> cases = {
        {R"({"name":"a"})", false},
        {R"({"name":"a","isChanged":true})", true},
        {R"({"name":"a","isVisible":false})", true},
        {R"({"name":"a","position":{"old_position":{"x":1,"y":1,"z":1},"new_position":{"x":1,"y":1,"z":1.0005}}})", false},
        {R"({"name":"a","position":{"old_position":{"x":1,"y":1,"z":1},"new_position":{"x":1,"y":1,"z":1.01}}})", true},
        {R"({"name":"a","rotation":{"new_rotation":{"x":0,"y":0,"z":0}}})", true},  // no old rotation to equal
    };
    for (const auto& c : cases) {
        Project_Changes p = readProjectChanges(Engine::Json::parse(c.json).value());
        EXPECT_EQ(p.ChangesFound(), c.found) << c.json;
        EXPECT_EQ(p.isChanged, c.found) << c.json;
    }
}

TEST_F(Changes, ModelStartUpLoadsMaterialsThenTheSavedChanges) {
    auto* lumeoManager = managers->addComponent<LumeoManager>();
    (void)lumeoManager;
    frames(1);  // the manager subscribes when it starts
    http.on("GET", kService + "v2/material/infoV2*", ScriptedReply::ok(data({record("Brick", 10, 10, 10)})), 1);
    http.on("GET", kChanges + "3/changes",
            ScriptedReply::ok(R"({"data":{"materials":[{"Id":"Stone","gameObjectid":"Model","mainMeshId":"Wall"}],)"
                              R"("model_changes":[{"name":"Wall","position":{"new_position":{"x":0,"y":3,"z":0}}}]}})"));
    http.on("GET", kService + "v2/material/infoV2?names[]=Stone", ScriptedReply::ok(data({record("Stone", 1, 2, 3)})));
    std::vector<bool> obtained;
    LumeoManager::OnAutoMaterialsObtained.add([&](Engine::Scene*, bool ok, Engine::SceneObject*) { obtained.push_back(ok); });

    Engine::Scene* scene = load(model(31, {{"Wall", "Brick"}}));
    ASSERT_NE(scene, nullptr);
    auto* wall = findIn(scene, "Wall");
    ASSERT_TRUE(stepUntil([&] { return materialOf(scene, "Wall") && materialOf(scene, "Wall")->name() == "Stone"; }));

    EXPECT_EQ(materialOf(scene, "Wall")->color(), Engine::Color32(1, 2, 3).toColor());
    EXPECT_EQ(obtained, std::vector<bool>{true});
    EXPECT_EQ(wall->transform().position().y, 3.0f);
    std::vector<std::string> urls;
    for (const auto& r : http.requests()) urls.push_back(r.url.substr(kService.size()));
    EXPECT_EQ(urls, (std::vector<std::string>{"v2/material/infoV2?names[]=Brick", "v2/project/0/model/0/3/changes",
                                              "v2/material/infoV2?names[]=Stone"}));
    EXPECT_EQ(*http.requests()[1].header("Authorization"), "Bearer model-key-31");
}

TEST_F(Changes, AnAnswerArrivingAfterClearSavesIsNotApplied) {
    Engine::Scene* scene = modelWithOptions();
    auto* wall = findIn(scene, "Wall");
    const std::string body =
        R"({"data":{"design_options":[{"set_id":"dos-1","active_id":"do-b"}],"model_changes":[{"name":"Wall","isVisible":false}]}})";
    http.on("GET", kChanges + "3/changes", ScriptedReply::ok(body).after(5));
    manager->LoadChanges(scene);
    frames(1);
    ASSERT_EQ(http.count(kChanges), 1u);
    manager->ClearSaves();  // the project closes while the request is on the way
    frames(20);
    EXPECT_TRUE(wall->activeSelf());
    EXPECT_TRUE(findIn(scene, "OptA")->activeSelf());
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(manager->downloadingLibraries);
}

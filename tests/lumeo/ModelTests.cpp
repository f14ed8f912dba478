// The model description read from a bundle, design options, families, categories and start-up.
#include "Fixture.h"

#include "lumeo/Interfaces.h"
#include "lumeo/MetaObjectName.h"
#include "platform/render/Render.h"

using namespace Ardentix::Lumeo;
using namespace Ardentix::Lumeo::Model;
using Engine::Bundle::BundleModel;
using Engine::Bundle::ComponentDesc;

namespace LumeoTests {
namespace {

// Node indices of the fixture model.
struct Villa {
    BundleModel model;
    int root, wallA, wallB, kitchenA, kitchenB, door, doorWood, doorGlass, meta;
};

Villa villa(const std::string& sceneName, bool legacy = false) {
    Villa v;
    auto& m = v.model;
    int s = m.addScene(sceneName);
    int box = m.addMesh({.name = "Box", .primitives = {{.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0}, .material = 0}}});
    m.addMaterial({.name = "Brick_Red", .baseColor = {0.7f, 0.2f, 0.1f, 1}});
    v.root = m.addRoot(s, {.name = "Villa"});
    v.wallA = m.addChild(v.root, {.name = "WallA", .mesh = box});
    v.wallB = m.addChild(v.root, {.name = "WallB", .mesh = box, .active = false});
    v.kitchenA = m.addChild(v.root, {.name = "KitchenA", .mesh = box});
    v.kitchenB = m.addChild(v.root, {.name = "KitchenB", .mesh = box, .active = false});
    v.door = m.addChild(v.root, {.name = "Door"});
    v.doorWood = m.addChild(v.door, {.name = "DoorWood"});
    v.doorGlass = m.addChild(v.door, {.name = "DoorGlass", .active = false});
    auto n = [](int i) { return std::to_string(i); };
    m.nodes[v.wallA].components.push_back(
        {"ObjectInformationBehaviour", R"({"name":"Wall A","identifier":"wall-a","category":"Walls"})"});
    m.nodes[v.wallB].components.push_back(
        {"ObjectInformationBehaviour", R"({"name":"Wall B","identifier":"wall-b","category":"Walls"})"});
    m.nodes[v.wallA].components.push_back({"MeshInformationBehaviour", R"({"SourceHash":1234567890123,"CurrentHash":5})"});
    m.nodes[v.door].components.push_back({"FamilyInstance", "{\"id\":3,\"types\":[" + n(v.doorWood) + "," + n(v.doorGlass) +
                                                                "],\"active\":" + n(v.doorWood) + "}"});
    m.nodes[v.doorWood].components.push_back({"FamilyInstanceType", R"({"id":31})"});
    m.nodes[v.doorGlass].components.push_back({"FamilyInstanceType", R"({"id":32})"});
    m.nodes[v.wallB].components.push_back(
        {"Properties", R"({"properties":[{"name":"Fire","value":"EI30","isObject":true,"properties":[{"name":"n","value":"1"}]}]})"});
    const std::string sets = R"([{"name":"Kitchen","id":"dos-1","active":0,"designOptions":[
        {"name":"KitchenA","id":"do-a","isPrimary":false,"price":5,"elements":[{"sceneObject":)" + n(v.kitchenA) + R"(}]},
        {"name":"KitchenB","id":"do-b","isPrimary":true,"elements":[{"sceneObject":)" + n(v.kitchenB) +
                             R"(,"position":[1,2,3],"positionUpdated":true,"localPositionSet":true,
           "rotation":[0,0.7071068,0,0.7071068],"rotationUpdated":true}]}]}])";
    if (legacy) {
        m.nodes[v.root].components.push_back({"LumeoBehaviour", "{\"familyInstances\":[" + n(v.door) + "],\"designOptionSets\":" +
                                                                    sets + ",\"properties\":[" + n(v.wallB) + "]}"});
    } else {
        m.nodes[v.root].components.push_back(
            {"LumeoBehaviourv2", "{\"materialRefs\":[{\"key\":\"Brick_Red\",\"objects\":[" + n(v.wallA) + "," + n(v.wallB) +
                                     "]}],\"familyInstances\":[" + n(v.door) + "],\"designOptionSets\":" + sets +
                                     ",\"objectInformationComponents\":[" + n(v.wallA) + "," + n(v.wallB) +
                                     "],\"category\":{\"objects\":[{\"key\":\"Walls\",\"items\":[" + n(v.wallA) + "," + n(v.wallB) +
                                     "]}]},\"libraryItem\":true,\"staticMode\":2}"});
    }
    v.meta = m.addMetaNode(s, Ardentix::Lumeo::kMetaObjectName, {{"key", "model-key-xyz"}, {"modelId", "501"}, {"modelVersion", "3"}});
    return v;
}

class ModelTest : public LumeoFixture {};

TEST_F(ModelTest, BundleDescriptionIsReadAndLinked) {
    std::vector<Lumeo*> announced;
    Lumeo::OnLumeoInstanceAwakened.add([&](Lumeo* l) { announced.push_back(l); });
    Engine::Scene* scene = load(villa("Model_501").model);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(announced.size(), 1u);
    auto* v2 = dynamic_cast<LumeoBehaviourv2*>(announced[0]);
    ASSERT_NE(v2, nullptr);
    EXPECT_EQ(Lumeo::GetCurrentLumeoObject(scene->rootObjects()), v2);

    ASSERT_EQ(v2->GetMaterialRefs().size(), 1u);
    EXPECT_EQ(v2->GetMaterialRefs()[0].key, "Brick_Red");
    ASSERT_EQ(v2->GetMaterialRefs()[0].objects.size(), 2u);
    EXPECT_EQ(v2->GetMaterialRefs()[0].objects[1]->name(), "WallB");
    EXPECT_TRUE(v2->GetLibraryItemState());
    EXPECT_EQ(v2->staticMode, 2);
    ASSERT_NE(v2->GetById("wall-b"), nullptr);
    EXPECT_EQ(v2->GetById("wall-b")->name, "Wall B");
    EXPECT_EQ(v2->GetById("wall-b")->category, "Walls");
    EXPECT_EQ(v2->GetById("wall"), nullptr);
    EXPECT_EQ(findIn(scene, "WallA")->getComponent<MeshInformationBehaviour>()->SourceHash, 1234567890123);
    auto* props = findIn(scene, "WallB")->getComponent<Properties>();
    ASSERT_TRUE(props && props->properties.size() == 1);
    EXPECT_TRUE(props->properties[0].isObject);
    EXPECT_EQ(props->properties[0].properties.at(0).value, "1");

    auto families = v2->GetFamilyInstances();
    ASSERT_EQ(families.size(), 1u);
    FamilyInstance* door = families[0];
    EXPECT_EQ(door->id, 3);
    ASSERT_EQ(door->types.size(), 2u);
    EXPECT_EQ(door->types[1]->id, 32);
    EXPECT_EQ(door->active.get(), door->types[0].get());
    door->toggleType(std::string("DoorGlass"));
    EXPECT_FALSE(findIn(scene, "DoorWood")->activeSelf());
    EXPECT_TRUE(findIn(scene, "DoorGlass")->activeSelf());
    door->toggleType(7);  // out of range: the shown type is hidden and nothing else is shown
    EXPECT_FALSE(findIn(scene, "DoorGlass")->activeSelf());
    door->hide();
    EXPECT_FALSE(door->active);

    auto category = v2->GetCategoryObtainer();
    EXPECT_TRUE(category->exists("Walls"));
    EXPECT_FALSE(category->exists("walls"));
    EXPECT_EQ(category->get("Walls").size(), 2u);
    EXPECT_TRUE(category->get("Roofs").empty());

    auto sets = v2->GetDesignOptionSets();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0]->active, sets[0]->designOptions[0]);
    EXPECT_EQ(sets[0]->designOptions[1]->getDesignOptionSet(), sets[0].get());
}

struct Refuse : Interfaces::IDesignoptionChangeRequest {
    bool IsAllowed(const DesignOption*) override { return false; }
};
// Hides for a reason of its own: objects it was asked to show stay hidden.
struct KeepHidden : Interfaces::IModelActiveChangeRequest {
    void OnModel(Engine::SceneObject* go, bool state) override {
        if (!state) go->setActive(false);
    }
};

TEST_F(ModelTest, DesignOptionSwitching) {
    Engine::Scene* scene = load(villa("Model_502").model);
    auto* v2 = dynamic_cast<LumeoBehaviourv2*>(Lumeo::GetCurrentLumeoObject(scene->rootObjects()));
    ASSERT_NE(v2, nullptr);
    auto set = v2->GetDesignOptionSets().at(0);
    auto* a = findIn(scene, "KitchenA");
    auto* b = findIn(scene, "KitchenB");

    EXPECT_FALSE(set->toggleOption(2)) << "an index equal to the count";
    EXPECT_EQ(set->active, set->designOptions[0]);
    Refuse refuse;
    EXPECT_FALSE(set->toggleOption(1, nullptr, &refuse));
    EXPECT_TRUE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());

    // The option stays hidden when the handler keeps it so: its placement is not applied.
    KeepHidden keep;
    EXPECT_TRUE(set->toggleOption(std::string("do-b"), &keep));
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
    EXPECT_EQ(b->transform().localPosition(), glm::vec3(0.0f));

    // reset: only the primary (second) option is shown, with its stored placement.
    v2->reset();
    EXPECT_FALSE(a->activeSelf());
    EXPECT_TRUE(b->activeSelf());
    EXPECT_EQ(set->active, set->designOptions[1]);
    EXPECT_EQ(b->transform().localPosition(), glm::vec3(1, 2, 3));
    EXPECT_NEAR(b->transform().rotation().y, 0.7071068f, 1e-5f);

    EXPECT_TRUE(set->toggleOption(std::string("KitchenA"), nullptr, nullptr));
    EXPECT_TRUE(a->activeSelf());
    EXPECT_FALSE(set->toggleOption(std::string("nope"), nullptr, nullptr));
    EXPECT_FALSE(set->hide(&refuse));
    EXPECT_TRUE(set->hide());
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(set->active);
    EXPECT_FALSE(set->hide());

    EXPECT_TRUE(DesignOption::Equals(nullptr, nullptr));
    EXPECT_FALSE(DesignOption::Equals(set->designOptions[0].get(), nullptr));
    DesignOption copy = *set->designOptions[0];
    EXPECT_TRUE(DesignOption::Equals(&copy, set->designOptions[0].get()));
    copy._designOptionSet = nullptr;
    EXPECT_FALSE(DesignOption::Equals(&copy, set->designOptions[0].get()));
}

TEST_F(ModelTest, CopiesOwnTheirDescription) {
    Engine::Scene* scene = load(villa("Model_503").model);
    auto* root = findIn(scene, "Villa");
    int announced = 0;
    Lumeo::OnLumeoInstanceAwakened.add([&](Lumeo*) { ++announced; });
    auto* copy = Engine::instantiate(*root);
    EXPECT_EQ(announced, 1);
    auto* v2 = copy->getComponent<LumeoBehaviourv2>();
    ASSERT_NE(v2, nullptr);
    auto set = v2->GetDesignOptionSets().at(0);
    EXPECT_NE(set, root->getComponent<LumeoBehaviourv2>()->GetDesignOptionSets().at(0));
    EXPECT_EQ(set->designOptions[0]->getDesignOptionSet(), set.get());
    EXPECT_EQ(set->active, set->designOptions[0]);
    EXPECT_TRUE(set->designOptions[1]->elements[0].sceneObject->isChildOf(copy));
    EXPECT_TRUE(v2->GetMaterialRefs()[0].objects[0]->isChildOf(copy));
    EXPECT_TRUE(v2->GetCategoryObtainer()->get("Walls")[0]->isChildOf(copy));
    EXPECT_TRUE(v2->GetFamilyInstances().at(0)->sceneObject().isChildOf(copy));
    EXPECT_TRUE(v2->GetById("wall-a")->sceneObject().isChildOf(copy));
}

// Saved-changes stand-in on the manager's object.
struct ChangesProbe : Engine::Component, Interfaces::IModelChangesLoader {
    std::vector<Engine::Scene*> scenes;
    void LoadChanges(Engine::Scene* scene) override { scenes.push_back(scene); }
};
struct LibraryCopy : Engine::Component, Interfaces::ILibraryItemInstance {
    bool loaded = false;
    bool isLoaded() const override { return loaded; }
    void setLoaded(bool l) override { loaded = l; }
};

TEST_F(ModelTest, StartUpOfAModel) {
    auto* managerObject = Engine::createObject("Managers");
    auto* manager = managerObject->addComponent<LumeoManager>();
    auto* changes = managerObject->addComponent<ChangesProbe>();
    frames(1);  // the manager subscribes when it starts

    struct Load {
        Lumeo* behav;
        Engine::Scene* scene;
        MaterialsObtainedCallback callback;
        Engine::SceneObject* influence;
    };
    std::vector<Load> loads;
    LumeoManager::materialLoader = [&](Lumeo* b, Engine::Scene* s, MaterialsObtainedCallback cb, Engine::SceneObject* i) {
        loads.push_back({b, s, std::move(cb), i});
    };
    std::vector<Engine::Scene*> starting;
    std::vector<std::tuple<Engine::Scene*, bool, Engine::SceneObject*>> obtained;
    LumeoManager::OnAutoMaterialsStartObtaining.add([&](Engine::Scene* s) { starting.push_back(s); });
    LumeoManager::OnAutoMaterialsObtained.add(
        [&](Engine::Scene* s, bool ok, Engine::SceneObject* i) { obtained.emplace_back(s, ok, i); });

    Engine::Scene* scene = load(villa("Model_601").model);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(starting, std::vector<Engine::Scene*>{scene});
    auto* root = findIn(scene, "Villa");
    EXPECT_EQ(loads[0].influence, root);
    EXPECT_EQ(loads[0].scene, scene);
    EXPECT_EQ(manager->lumeo.get(), root->getComponent<LumeoBehaviourv2>());
    // Every renderer, the inactive ones included, has its material component and a stand-in material.
    for (const char* name : {"WallA", "WallB", "KitchenA", "KitchenB"}) {
        auto* o = findIn(scene, name);
        ASSERT_NE(o->getComponent<MaterialBehaviour>(), nullptr) << name;
        EXPECT_EQ(o->getComponent<Engine::MeshRenderer>()->sharedMaterial()->shader()->name(), "Orlanthe/Color");
        EXPECT_EQ(o->getComponent<Engine::MeshRenderer>()->sharedMaterial()->name(), "Brick_Red");
    }
    const auto* auth = LumeoAuthentication::Get(scene);
    ASSERT_NE(auth, nullptr);
    EXPECT_EQ(auth->Key, "model-key-xyz");
    EXPECT_EQ(auth->ModelId, 501);
    EXPECT_TRUE(obtained.empty());

    loads[0].callback(scene, true, loads[0].influence);
    ASSERT_EQ(obtained.size(), 1u);
    EXPECT_EQ(obtained[0], std::make_tuple(scene, true, root));
    EXPECT_TRUE(LumeoManager::loadedModelChanges);
    EXPECT_EQ(changes->scenes, std::vector<Engine::Scene*>{scene});

    // A library item copy loads its materials once.
    auto* itemTemplate = Engine::createObject("Chair");
    itemTemplate->setActive(false);
    itemTemplate->addComponent<LumeoBehaviourv2>();
    itemTemplate->addComponent<LibraryCopy>();
    auto* copy = Engine::instantiate(*itemTemplate);
    copy->setActive(true);
    EXPECT_EQ(loads.size(), 2u);
    EXPECT_TRUE(copy->getComponent<LibraryCopy>()->loaded);
    manager->OnLumeoAwakened(copy->getComponent<LumeoBehaviourv2>());
    EXPECT_EQ(loads.size(), 2u) << "a copy already marked loaded starts no second load";
    EXPECT_FALSE(log.containsText("model-key-xyz"));
}

TEST_F(ModelTest, LegacyModelFinishesAtOnceWithoutRequests) {
    auto* managerObject = Engine::createObject("Managers");
    managerObject->addComponent<LumeoManager>();
    auto* changes = managerObject->addComponent<ChangesProbe>();
    frames(1);
    int loads = 0;
    LumeoManager::materialLoader = [&](Lumeo*, Engine::Scene*, MaterialsObtainedCallback, Engine::SceneObject*) { ++loads; };
    std::vector<bool> results;
    LumeoManager::OnAutoMaterialsObtained.add([&](Engine::Scene*, bool ok, Engine::SceneObject*) { results.push_back(ok); });
    Engine::Scene* scene = load(villa("Model_602", true).model);
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_EQ(changes->scenes.size(), 1u);
    EXPECT_EQ(LumeoAuthentication::Get(scene), nullptr) << "no identity is read for legacy models";
    auto* legacy = findIn(scene, "Villa")->getComponent<LumeoBehaviour>();
    ASSERT_NE(legacy, nullptr);
    EXPECT_TRUE(legacy->GetMaterialRefs().empty());
    EXPECT_EQ(legacy->GetFamilyInstances().size(), 1u);
    EXPECT_EQ(legacy->properties.size(), 1u);
    legacy->reset();
    EXPECT_TRUE(findIn(scene, "KitchenB")->activeSelf());
    EXPECT_EQ(http.requests().size(), 0u);
}

}  // namespace
}  // namespace LumeoTests

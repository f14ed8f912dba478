#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "support/LogCapture.h"
#include "support/Numbered.h"

using namespace Engine;

namespace {
std::vector<std::string>* journal = nullptr;

struct Recorder : Component {
    std::string id;
    void awake() override { note("awake"); }
    void onEnable() override { note("onEnable"); }
    void start() override { note("start"); }
    void fixedUpdate() override { note("fixedUpdate"); }
    void update() override { note("update"); }
    void lateUpdate() override { note("lateUpdate"); }
    void onDisable() override { note("onDisable"); }
    void onDestroy() override { note("onDestroy"); }
    void note(const char* what) {
        if (journal) journal->push_back((id.empty() ? name() : id) + ":" + what);
    }
};

// Creates, disables and destroys other objects from inside its update.
struct Spawner : Component {
    Ref<SceneObject> spawned;
    Ref<SceneObject> victim;
    int frame = 0;
    void update() override {
        ++frame;
        if (frame == 1) {
            SceneObject* o = createObject("spawned");
            o->addComponent<Recorder>();
            spawned = o;
        } else if (frame == 2) {
            spawned->setActive(false);
        } else if (frame == 3) {
            destroy(victim.get());
        }
    }
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { journal = &events; }
    void TearDown() override { journal = nullptr; }
    std::vector<std::string> events;
    TestSupport::LogCapture log;
    World world;
};
}  // namespace

TEST_F(EngineTest, CallbacksFollowTheFrameOrder) {
    SceneObject* a = createObject("a");
    a->addComponent<Recorder>();
    EXPECT_EQ(events, (std::vector<std::string>{"a:awake", "a:onEnable"}));
    events.clear();
    world.step(0.02);
    EXPECT_EQ(events, (std::vector<std::string>{"a:start", "a:fixedUpdate", "a:update", "a:lateUpdate"}));
    events.clear();
    world.step(0.01);  // less than one fixed step: no fixedUpdate
    EXPECT_EQ(events, (std::vector<std::string>{"a:update", "a:lateUpdate"}));
    events.clear();
    world.step(0.05);  // 0.01 carried over + 0.05: three fixed steps
    EXPECT_EQ(std::count(events.begin(), events.end(), "a:fixedUpdate"), 3);
}

TEST_F(EngineTest, ObjectsChangedInTheMiddleOfAFrame) {
    SceneObject* host = createObject("host");
    SceneObject* victim = createObject("victim");
    victim->addComponent<Recorder>();
    Spawner* spawner = host->addComponent<Spawner>();
    spawner->victim = victim;
    events.clear();

    world.step(0.001);  // frame 1: spawned during update; it starts and updates from the next frame
    EXPECT_EQ(events, (std::vector<std::string>{"victim:start", "victim:update", "spawned:awake", "spawned:onEnable",
                                                "victim:lateUpdate"}));
    events.clear();
    world.step(0.001);  // frame 2: started, then disabled by the spawner before its own update turn
    EXPECT_EQ(events, (std::vector<std::string>{"spawned:start", "victim:update", "spawned:onDisable", "victim:lateUpdate"}));
    events.clear();
    Ref<SceneObject> victimRef = victim;
    Ref<Recorder> victimComponent = victim->getComponent<Recorder>();
    world.step(0.001);  // frame 3: destroyed by the spawner during update
    EXPECT_EQ(events, (std::vector<std::string>{"victim:update", "victim:onDisable", "victim:onDestroy"}));
    EXPECT_FALSE(victimRef);
    EXPECT_FALSE(victimComponent);
    EXPECT_EQ(find("victim"), nullptr);
}

TEST_F(EngineTest, DestroyedObjectReadsEmptyAtOnceAndLeavesAtEndOfFrame) {
    SceneObject* parent = createObject("parent");
    SceneObject* child = createObject("child", parent);
    child->addComponent<Recorder>();
    Ref<SceneObject> childRef = child;
    Ref<Recorder> rec = child->getComponent<Recorder>();
    destroy(parent);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(rec);
    EXPECT_EQ(events.back(), "child:onDestroy");
    // Still in the hierarchy until the end of the frame, but skipped by look-ups.
    EXPECT_EQ(world.activeScene()->rootCount(), 1u);
    EXPECT_EQ(world.activeScene()->rootObjects().size(), 0u);
    EXPECT_EQ(findObjectOfType<Recorder>(), nullptr);
    world.step(0.02);
    EXPECT_EQ(world.activeScene()->rootCount(), 0u);
}

TEST_F(EngineTest, DisablingAndReenablingDeliversCallbacksOnce) {
    SceneObject* parent = createObject("parent");
    SceneObject* child = createObject("child", parent);
    Recorder* r = child->addComponent<Recorder>();
    events.clear();
    parent->setActive(false);
    parent->setActive(false);
    r->setEnabled(false);  // already inactive: nothing more
    EXPECT_EQ(events, (std::vector<std::string>{"child:onDisable"}));
    events.clear();
    parent->setActive(true);  // component still disabled
    EXPECT_TRUE(events.empty());
    r->setEnabled(true);
    EXPECT_EQ(events, (std::vector<std::string>{"child:onEnable"}));
}

TEST_F(EngineTest, InactiveObjectsAwakeWhenFirstActivated) {
    SceneObject* o = createObject("late");
    o->setActive(false);
    o->addComponent<Recorder>();
    EXPECT_TRUE(events.empty());
    o->setActive(true);
    EXPECT_EQ(events, (std::vector<std::string>{"late:awake", "late:onEnable"}));
}

namespace {
// Counts, when it wakes, the active recorders below it.
struct Looker : Component {
    std::size_t seen = 0;
    void awake() override {
        seen = sceneObject().getComponentsInChildren<Recorder>(false).size();
        if (journal) journal->push_back(name() + ":awake sees " + std::to_string(seen));
    }
};
}  // namespace

// A component that comes to life, on activation or as part of a copy, finds its descendants and
// their components already there and active; the callbacks still run parents first.
TEST_F(EngineTest, ComponentsComingToLifeSeeTheirWholeTree) {
    SceneObject* parent = createObject("parent");
    SceneObject* original = createObject("tree");
    original->setActive(false);
    original->addComponent<Looker>();
    createObject("leaf", createObject("branch", original))->addComponent<Recorder>();
    SceneObject* copies[] = {original, instantiate(*original, parent), nullptr};
    copies[1]->setActive(true);
    original->setActive(true);  // live now: its copy wakes as it is made
    copies[2] = instantiate(*original, parent);
    for (SceneObject* o : copies) EXPECT_EQ(o->getComponent<Looker>()->seen, 1u) << o->path();
    const std::vector<std::string> once = {"tree:awake sees 1", "leaf:awake", "leaf:onEnable"};
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(events, expected);
}

TEST_F(EngineTest, SetParentKeepsOrResetsTheWorldPose) {
    SceneObject* p = createObject("p");
    p->transform().setPosition({10, 0, 0});
    p->transform().setEulerAngles({0, 90, 0});
    SceneObject* c = createObject("c");
    c->transform().setPosition({10, 0, 5});
    c->setParent(p, true);
    EXPECT_NEAR(glm::distance(c->transform().position(), glm::vec3(10, 0, 5)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(c->transform().localPosition(), glm::vec3(-5, 0, 0)), 0.0f, 1e-4f);
    SceneObject* d = createObject("d");
    d->transform().setLocalPosition({0, 0, 1});
    d->setParent(p, false);
    // Local pose kept: (0,0,1) turned 90 degrees about Y is +X.
    EXPECT_NEAR(glm::distance(d->transform().position(), glm::vec3(11, 0, 0)), 0.0f, 1e-4f);
    EXPECT_EQ(p->find("c"), c);
    EXPECT_EQ(find("p/d"), d);
    EXPECT_EQ(d->path(), "p/d");
}

TEST_F(EngineTest, EulerAnglesRoundTrip) {
    const glm::vec3 cases[] = {{10, 20, 30}, {0, 270, 0}, {350, 45, 5}, {89, 0, 0}};
    for (const auto& e : cases) {
        glm::quat q = Math::euler(e);
        glm::quat back = Math::euler(Math::eulerAngles(q));
        EXPECT_NEAR(std::abs(glm::dot(q, back)), 1.0f, 1e-4f) << e.x << "," << e.y << "," << e.z;
    }
    // Yaw of 90 degrees turns forward (+Z) to +X.
    glm::vec3 f = Math::euler({0, 90, 0}) * Math::forward;
    EXPECT_NEAR(glm::distance(f, glm::vec3(1, 0, 0)), 0.0f, 1e-5f);
}

TEST_F(EngineTest, ScenesHoldOrderedRootsAndObjectsMoveBetweenThem) {
    Scene* model = world.createScene("Model", "Assets/Model.unity");
    SceneObject* a = createObject("a");
    SceneObject* b = createObject("b");
    world.moveObjectToScene(b, model);
    EXPECT_EQ(b->scene(), model);
    EXPECT_EQ(model->rootObjects(), std::vector<SceneObject*>{b});
    EXPECT_EQ(world.activeScene()->rootObjects(), std::vector<SceneObject*>{a});
    EXPECT_EQ(world.findScene("Assets/Model.unity"), model);
    Ref<SceneObject> bRef = b;
    world.unloadScene(model);
    EXPECT_FALSE(bRef);
    EXPECT_EQ(world.findScene("Model"), nullptr);
    world.step(0.02);
}

TEST_F(EngineTest, FindByTypeAndActiveObjectByName) {
    SceneObject* a = createObject("a");
    SceneObject* hidden = createObject("hidden");
    hidden->addComponent<Recorder>();
    a->addComponent<Recorder>();
    hidden->setActive(false);
    EXPECT_EQ(findObjectsOfType<Recorder>().size(), 1u);
    EXPECT_EQ(findObjectsOfType<Recorder>(true).size(), 2u);
    EXPECT_EQ(find("hidden"), nullptr);
    EXPECT_EQ(find("a"), a);
}

TEST_F(EngineTest, LayersAndTags) {
    EXPECT_EQ(Layers::nameToLayer("UI"), 5);
    Layers::setName(8, "Model");
    EXPECT_EQ(Layers::mask({"Model", "UI"}), (1u << 8) | (1u << 5));
    SceneObject* o = createObject("o");
    o->setTag("Walker");
    EXPECT_TRUE(log.containsText("Tag: Walker is not defined."));
    Tags::add("Walker");
    o->setTag("Walker");
    EXPECT_TRUE(o->compareTag("Walker"));
}

TEST_F(EngineTest, HookAddedWhileItsPhaseRunsStartsWithTheNextRun) {
    int outer = 0, inner = 0;
    std::vector<FrameHookId> ids;
    ids.push_back(FrameHooks::add(Phase::LateUpdate, [&] {
        if (outer++ == 0) {
            // Enough additions to force the list to grow while it is being walked.
            for (int i = 0; i < 64; ++i) ids.push_back(FrameHooks::add(Phase::LateUpdate, [&] { ++inner; }));
        }
    }));
    world.step(0.01);
    EXPECT_EQ(inner, 0);
    world.step(0.01);
    EXPECT_EQ(inner, 64);
    for (auto id : ids) FrameHooks::remove(id);
    world.step(0.01);
    EXPECT_EQ(inner, 64);
}

TEST_F(EngineTest, ManyDestroyedRootsLeaveInOneSweep) {
    for (int i = 0; i < 2000; ++i) createObject(TestSupport::numbered("r", i));
    SceneObject* keep = createObject("keep");
    for (SceneObject* r : world.activeScene()->rootObjects())
        if (r != keep) destroy(r);
    world.step(0.01);
    EXPECT_EQ(world.activeScene()->rootObjects(), std::vector<SceneObject*>{keep});
    EXPECT_EQ(world.activeScene()->rootCount(), 1u);
}

namespace {
// Creates objects after this frame's starts have run and destroys them, or their component, in the
// same frame: their start is still pending when they are freed at the end of the frame.
struct ShortLived : Component {
    int frames = 0;
    void update() override {
        if (++frames > 2) return;
        SceneObject* whole = createObject("whole");
        whole->addComponent<Recorder>();
        destroy(whole);
        SceneObject* keeper = createObject("keeper");
        destroy(keeper->addComponent<Recorder>());
        SceneObject* parked = createObject("parked");
        Recorder* r = parked->addComponent<Recorder>();
        r->setEnabled(false);
        destroy(r);
    }
};
}  // namespace

TEST_F(EngineTest, ComponentDestroyedBeforeItsStartNeverStarts) {
    createObject("host")->addComponent<ShortLived>();
    for (int i = 0; i < 4; ++i) world.step(0.02);
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.ends_with(":start"); }), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "whole:onDestroy"), 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "keeper:onDestroy"), 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "parked:onDestroy"), 2);
    EXPECT_EQ(world.objectCount(), 5u);  // host, and the keepers and parked objects without their component
}

TEST_F(EngineTest, DestroyingSomeUnstartedComponentsLeavesTheOthersToStartOnce) {
    std::vector<Recorder*> recorders;
    for (int i = 0; i < 10; ++i) {
        recorders.push_back(createObject("o")->addComponent<Recorder>());
        recorders.back()->id = TestSupport::numbered("n", i);
    }
    for (int i = 9; i >= 0; i -= 3) destroy(recorders[static_cast<std::size_t>(i)]);
    world.step(0.02);
    world.step(0.02);
    std::vector<std::string> started;
    for (const std::string& e : events)
        if (e.ends_with(":start")) started.push_back(e.substr(0, e.size() - 6));
    EXPECT_EQ(started, (std::vector<std::string>{"n1", "n2", "n4", "n5", "n7", "n8"}));
}

#include <gtest/gtest.h>

#include <random>

#include "platform/engine/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/render/Renderer.h"
#include "support/LogCapture.h"
#include "support/Numbered.h"

using namespace Engine;

namespace {
constexpr int kItems = 8;

class PhysicsTest : public ::testing::Test {
protected:
    BoxCollider* box(const char* name, glm::vec3 pos, int layer = 0) {
        SceneObject* o = createObject(name);
        o->transform().setPosition(pos);
        o->setLayer(layer);
        auto* c = o->addComponent<BoxCollider>();
        c->setSize({2, 2, 2});
        return c;
    }
    static std::shared_ptr<Mesh> quad() {
        auto m = std::make_shared<Mesh>("floor");
        m->setVertices({{-10, 0, -10}, {-10, 0, 10}, {10, 0, 10}, {10, 0, -10}});  // faces +Y
        m->setTriangles({0, 1, 2, 0, 2, 3});
        return m;
    }
    static std::shared_ptr<Mesh> cube() {
        auto m = std::make_shared<Mesh>("cube");
        std::vector<glm::vec3> v;
        for (int i = 0; i < 8; ++i) v.push_back({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
        m->setVertices(v);
        m->setTriangles({0, 1, 2});
        return m;
    }
    TestSupport::LogCapture log;
    World world;
};
}  // namespace

TEST_F(PhysicsTest, RaycastTableOfHitsMissesMasksAndInactiveObjects) {
    box("A", {0, 0, 10});
    BoxCollider* b = box("B", {0, 0, 20}, kItems);
    box("C", {0, 0, 5})->sceneObject().setActive(false);
    SceneObject* floor = createObject("Floor");
    floor->addComponent<MeshCollider>()->setSharedMesh(quad());
    floor->transform().setPosition({0, -3, 0});
    SceneObject* hull = createObject("Hull");
    hull->transform().setPosition({40, 0, 0});
    hull->transform().setLocalScale({4, 4, 4});
    auto* hc = hull->addComponent<MeshCollider>();
    hc->setSharedMesh(cube());  // one triangle only: the convex shape still covers every vertex
    hc->setConvex(true);

    struct Case {
        const char* what;
        glm::vec3 origin, direction;
        float maxDistance;
        std::uint32_t mask;
        const char* expected;  // nullptr: no hit
        float distance;
        glm::vec3 normal;
    };
    const std::uint32_t all = Layers::everything;
    const Case cases[] = {
        {"nearest box, inactive one skipped", {0, 0, 0}, {0, 0, 1}, kInfinity, all, "A", 9, {0, 0, -1}},
        {"masked to the items layer", {0, 0, 0}, {0, 0, 1}, kInfinity, 1u << kItems, "B", 19, {0, 0, -1}},
        {"default mask sees layer 8", {0, 0, 0}, {0, 0, 1}, kInfinity, Layers::defaultRaycast, "A", 9, {0, 0, -1}},
        {"too short", {0, 0, 0}, {0, 0, 1}, 8.5f, all, nullptr, 0, {}},
        {"pointing away", {0, 0, 0}, {-1, 0, 0}, kInfinity, all, nullptr, 0, {}},
        {"starting inside a box", {0, 0, 10}, {0, 0, 1}, kInfinity, all, "B", 9, {0, 0, -1}},
        {"side face", {-5, 0, 10}, {1, 0, 0}, kInfinity, all, "A", 4, {-1, 0, 0}},
        {"mesh front face", {3, 5, 3}, {0, -1, 0}, kInfinity, all, "Floor", 8, {0, 1, 0}},
        {"mesh back face", {3, -8, 3}, {0, 1, 0}, kInfinity, 1u, nullptr, 0, {}},
        {"convex hull of a scaled mesh", {40, 0, -10}, {0, 0, 1}, kInfinity, all, "Hull", 8, {0, 0, -1}},
        {"convex hull side away from the triangle", {50, 1.9f, 1.9f}, {-1, 0, 0}, kInfinity, all, "Hull", 8, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaycastHit hit;
        const bool got = Physics::raycast(Ray(c.origin, c.direction), hit, c.maxDistance, c.mask);
        RaycastHit brute;
        EXPECT_EQ(Physics::raycastBruteForce(Ray(c.origin, c.direction), brute, c.maxDistance, c.mask), got);
        if (!c.expected) {
            EXPECT_FALSE(got) << (got ? hit.sceneObject()->name() : "");
            continue;
        }
        ASSERT_TRUE(got);
        EXPECT_EQ(hit.sceneObject()->name(), c.expected);
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        EXPECT_NEAR(glm::distance(hit.normal, c.normal), 0.0f, 1e-4f);
        EXPECT_NEAR(glm::distance(hit.point, c.origin + glm::normalize(c.direction) * c.distance), 0.0f, 1e-3f);
    }

    b->setEnabled(false);
    EXPECT_FALSE(Physics::raycast(Ray({0, 0, 0}, {0, 0, 1}), kInfinity, 1u << kItems));
    Physics::setQueriesHitBackfaces(true);
    EXPECT_TRUE(Physics::raycast(Ray({3, -8, 3}, {0, 1, 0}), kInfinity, 1u));
    Physics::setQueriesHitBackfaces(false);
}

TEST_F(PhysicsTest, RaycastAllSortsByDistanceAndFollowsMovedObjects) {
    box("far", {0, 0, 30});
    box("near", {0, 0, 10});
    BoxCollider* mid = box("mid", {0, 0, 20});
    box("masked", {0, 0, 15}, kItems);
    auto hits = Physics::raycastAll(Ray({0, 0, 0}, {0, 0, 1}), kInfinity, ~(1u << kItems));
    std::vector<std::string> names;
    for (const auto& h : hits) names.push_back(h.sceneObject()->name());
    EXPECT_EQ(names, (std::vector<std::string>{"near", "mid", "far"}));

    mid->transform().setPosition({0, 0, 5});  // moved in the same frame: the next cast sees it
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast(Ray({0, 0, 0}, {0, 0, 1}), hit));
    EXPECT_EQ(hit.sceneObject()->name(), "mid");
    destroy(&mid->sceneObject());
    ASSERT_TRUE(Physics::raycast(Ray({0, 0, 0}, {0, 0, 1}), hit));
    EXPECT_EQ(hit.sceneObject()->name(), "near");
}

TEST_F(PhysicsTest, BroadPhaseAgreesWithTestingEveryCollider) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-100, 100), size(0.5f, 6), angle(0, 360);
    std::vector<BoxCollider*> boxes;
    auto addBoxes = [&](int n) {
        for (int i = 0; i < n; ++i) {
            SceneObject* o = createObject(TestSupport::numbered("b", static_cast<long long>(boxes.size())));
            o->transform().setPositionAndRotation({pos(rng), pos(rng), pos(rng)}, Math::euler({angle(rng), angle(rng), 0}));
            o->transform().setLocalScale({size(rng) / 2, 1, 1});
            o->setLayer(i % 3 == 0 ? kItems : 0);
            auto* c = o->addComponent<BoxCollider>();
            c->setSize({size(rng), size(rng), size(rng)});
            boxes.push_back(c);
        }
    };
    auto compare = [&](const char* stage) {
        SCOPED_TRACE(stage);
        int hits = 0;
        for (int i = 0; i < 200; ++i) {
            Ray ray({pos(rng), pos(rng), pos(rng)}, {pos(rng), pos(rng), pos(rng)});
            const std::uint32_t mask = i % 2 ? Layers::everything : 1u << kItems;
            RaycastHit a, b;
            const bool ha = Physics::raycast(ray, a, 150.0f, mask);
            const bool hb = Physics::raycastBruteForce(ray, b, 150.0f, mask);
            ASSERT_EQ(ha, hb) << i;
            if (!ha) continue;
            ++hits;
            EXPECT_EQ(a.collider, b.collider);
            EXPECT_FLOAT_EQ(a.distance, b.distance);
        }
        EXPECT_GT(hits, 20);
    };
    addBoxes(1500);
    compare("built");
    for (std::size_t i = 0; i < boxes.size(); i += 7) boxes[i]->transform().setPosition({pos(rng), pos(rng), pos(rng)});
    compare("refitted after moves");
    addBoxes(40);
    compare("new colliders not yet in the tree");
    for (std::size_t i = 0; i < boxes.size(); i += 2) boxes[i]->transform().translate({300, 0, 0}, Space::World);
    addBoxes(100);
    for (std::size_t i = 1; i < boxes.size(); i += 5) boxes[i]->setEnabled(false);
    compare("rebuilt after many changes");
}

TEST_F(PhysicsTest, CollidersNotYetInTheTreeLeaveInAnyOrder) {
    // A row of boxes no query has seen: each removal moves the last loose collider into its place.
    std::vector<BoxCollider*> row;
    for (int i = 0; i < 40; ++i) row.push_back(box("row", {i * 4.0f, 0, 0}));
    for (int i : {0, 39, 20, 1, 38, 21}) row[static_cast<std::size_t>(i)]->setEnabled(false);
    row[20]->setEnabled(true);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        RaycastHit hit;
        const bool gone = i == 0 || i == 39 || i == 1 || i == 38 || i == 21;
        ASSERT_EQ(Physics::raycast(Ray({i * 4.0f, 10, 0}, {0, -1, 0}), hit, 20.0f), !gone);
        if (!gone) {
            EXPECT_EQ(hit.collider, row[static_cast<std::size_t>(i)]);
        }
    }
}

TEST_F(PhysicsTest, RigidbodyMovesByVelocityExceptFrozenAxes) {
    SceneObject* o = createObject("body");
    auto* rb = o->addComponent<Rigidbody>();
    rb->velocity = {1, 2, 3};
    rb->constraints = RigidbodyConstraints::FreezePositionY;
    world.step(0.1);  // five fixed steps
    EXPECT_NEAR(o->transform().position().x, 0.1f, 1e-5f);
    EXPECT_EQ(o->transform().position().y, 0.0f);
    rb->drag = kInfinity;
    world.step(0.1);
    EXPECT_NEAR(o->transform().position().x, 0.1f, 1e-5f);
    rb->isKinematic = true;
    rb->velocity = {5, 0, 0};
    world.step(0.1);
    EXPECT_NEAR(o->transform().position().x, 0.1f, 1e-5f);
    rb->setFreezeRotation(true);
    EXPECT_EQ(rb->constraints, std::uint32_t(RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotation));
}

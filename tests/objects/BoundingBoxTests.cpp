/*
 * Checks that a bounding box component encloses the renderers below its object and stays right
 * when they move, switch off or are copied. The test scenes are small, with box meshes put in
 * place before the component is added, because it measures as soon as it is added. Expected
 * corners and sizes are worked out by hand from the mesh sizes and positions. Some tests call the
 * update themselves, while others step the world and let the component follow. The captured log
 * tells whether a search for renderers came back empty.
 */
#include <gtest/gtest.h>

#include "objects/BoundingBox.h"
#include "platform/engine/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "support/LogCapture.h"

using namespace Engine;

namespace {
std::shared_ptr<Mesh> boxMesh(const glm::vec3& size) {
    auto mesh = std::make_shared<Mesh>("box");
    glm::vec3 h = size * 0.5f;
    // Two opposite corners are enough to give the mesh the full bounds; the third vertex only
    // completes a triangle. A size of (2, 3, 4) gives corners at (-1, -1.5, -2) and (1, 1.5, 2).
    mesh->setVertices({{-h.x, -h.y, -h.z}, {h.x, h.y, h.z}, {h.x, -h.y, -h.z}});
    mesh->setTriangles({0, 1, 2});
    return mesh;
}

SceneObject* drawable(const std::string& name, SceneObject* parent, const glm::vec3& pos, const glm::vec3& size) {
    SceneObject* o = createObject(name, parent);
    o->transform().setLocalPosition(pos);
    o->addComponent<MeshFilter>()->setSharedMesh(boxMesh(size));
    o->addComponent<MeshRenderer>();
    return o;
}

class BoundingBoxTest : public ::testing::Test {
protected:
    // Declared before the world, so it is constructed first and destroyed last, and is there for
    // the world's whole life.
    TestSupport::LogCapture log;
    World world;
};
}  // namespace

TEST_F(BoundingBoxTest, EnclosesEveryActiveRendererAndKeepsTheBoxWhenNoneIsLeft) {
    SceneObject* root = createObject("model");
    drawable("a", root, {0, 0, 0}, {2, 2, 2});
    SceneObject* b = drawable("b", root, {4, 0, 0}, {2, 2, 2});
    auto* box = root->addComponent<BoundingBox>();
    EXPECT_EQ(box->min(), glm::vec3(-1, -1, -1));
    // The first box spans -1 to 1 in x and the second, centred at 4, spans 3 to 5, so the union
    // ends at 5.
    EXPECT_EQ(box->max(), glm::vec3(5, 1, 1));
    EXPECT_EQ(box->renderers.size(), 2u);
    b->setActive(false);
    box->updateBoundingBox();
    EXPECT_EQ(box->max(), glm::vec3(1, 1, 1));
    // With the last renderer off there is nothing to measure. The old box stays instead of
    // collapsing to zero, and no error is logged, since the renderers exist and are merely
    // inactive.
    root->find("a")->setActive(false);
    box->updateBoundingBox();
    EXPECT_EQ(box->max(), glm::vec3(1, 1, 1));  // kept
    EXPECT_FALSE(log.containsText("No renderers found"));
}

TEST_F(BoundingBoxTest, WithoutRenderersLogsAndStaysEmptyAtTheOrigin) {
    SceneObject* empty = createObject("empty");
    auto* box = empty->addComponent<BoundingBox>();
    EXPECT_TRUE(log.contains(LogKind::Error, "No renderers found in \"empty\", can't calculate the Bounding Box!"));
    EXPECT_EQ(box->center(), glm::vec3(0));
    EXPECT_EQ(box->size(), glm::vec3(0));
}

// Copies of a library item: the box sits on the root, the renderers on its parts. A copy of the
// hidden template is made inactive and then switched on; a copy of a live reference comes to life
// at once. Either way the box of the copy finds the copy's parts.
TEST_F(BoundingBoxTest, CopiesFindTheirPartsWhenTheyComeToLife) {
    SceneObject* floor = createObject("floor");
    floor->transform().setPosition({10, 0, 0});
    for (const bool templateHidden : {true, false}) {
        SCOPED_TRACE(templateHidden ? "hidden template, copy switched on" : "live reference");
        log.clear();
        SceneObject* original = createObject("57");
        SceneObject* part = createObject("Part", original);
        drawable("Seat", part, {0, 1, 0}, {2, 2, 2});
        original->addComponent<BoundingBox>();
        original->setActive(!templateHidden);
        // With false the copy keeps its local position under the new parent: the floor at x = 10
        // plus the seat at y = 1 give the centre (10, 1, 0) expected below.
        SceneObject* copy = instantiate(*original, floor, false);
        copy->setName("57_1");
        copy->setActive(true);
        const auto* box = copy->getComponent<BoundingBox>();
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(log.containsText("No renderers found"));
        EXPECT_EQ(box->renderers.size(), 1u);
        EXPECT_EQ(box->center(), glm::vec3(10, 1, 0));
        EXPECT_EQ(box->size(), glm::vec3(2, 2, 2));
        destroy(original);
        destroy(copy);
    }
}

TEST_F(BoundingBoxTest, EdgeBarsAreNamedScaledAndFollowTheObject) {
    SceneObject* root = createObject("model");
    SceneObject* part = drawable("part", root, {0, 0, 0}, {2, 3, 4});
    auto* box = root->addComponent<BoundingBox>();
    box->visibleInGame = true;
    // The bars are looked up only after a step, with the visible flag already set.
    world.step(0.02);
    SceneObject* bars = find("model[ProceduralBoundingBox]");
    ASSERT_NE(bars, nullptr);
    // The bars have no parent, so their local positions are world positions and the owner is
    // reachable only through the reference component.
    EXPECT_EQ(bars->parent(), nullptr);
    EXPECT_EQ(bars->getComponent<OwnerReference>()->reference.get(), root);
    ASSERT_EQ(bars->childCount(), 12u);
    EXPECT_EQ(bars->child(0)->name(), "8_X_LeftTopFront_RightTopFront");
    EXPECT_EQ(bars->child(11)->name(), "19_Z_LeftTopFront_LeftTopBack");
    auto near = [](const glm::vec3& a, const glm::vec3& b) { return glm::distance(a, b) < 1e-5f; };
    // Bars are 0.01 thick. The Y bars are longer than the edge by that much (3 + 0.01) and fill
    // the corners, while X and Z bars are shorter by it (2 - 0.01, 4 - 0.01) and fit between them.
    EXPECT_TRUE(near(bars->find("8_X_LeftTopFront_RightTopFront")->transform().localScale(), {1.99f, 0.01f, 0.01f}));
    EXPECT_TRUE(near(bars->find("12_Y_LeftTopFront_LeftBottomFront")->transform().localScale(), {0.01f, 3.01f, 0.01f}));
    EXPECT_TRUE(near(bars->find("16_Z_RightBottomFront_RightBottomBack")->transform().localScale(), {0.01f, 0.01f, 3.99f}));
    // The top-front X edge runs through (0, 1.5, -2).
    EXPECT_TRUE(near(bars->child(0)->transform().localPosition(), {0, 1.5f, -2}));

    // Only the part moves, not the root, so the bars can follow only if the box is measured again
    // during the step.
    part->transform().setLocalPosition({10, 0, 0});
    world.step(0.02);
    EXPECT_TRUE(near(bars->child(0)->transform().localPosition(), {10, 1.5f, -2}));
    // The bars don't count in the owner's own box.
    EXPECT_TRUE(near(box->size(), {2, 3, 4}));

    box->ToggleVisibleInGame();
    world.step(0.02);
    EXPECT_FALSE(bars->activeSelf());
    // Destroying the root would not take the parentless bars along as children, so they have to go
    // separately. The reference is taken beforehand because it turns false once its object is
    // gone, which a raw pointer can't show.
    Ref<SceneObject> barsRef = bars;
    destroy(root);
    EXPECT_FALSE(barsRef);
}

TEST_F(BoundingBoxTest, EqualityHashAndIntersection) {
    SceneObject* a = drawable("a", nullptr, {0, 0, 0}, {2, 2, 2});
    SceneObject* b = drawable("b", nullptr, {0, 0, 0}, {2, 2, 2});
    SceneObject* c = drawable("c", nullptr, {10, 0, 0}, {2, 2, 2});
    auto* ba = a->addComponent<BoundingBox>();
    auto* bb = b->addComponent<BoundingBox>();
    auto* bc = c->addComponent<BoundingBox>();
    EXPECT_TRUE(*ba == *bb);
    EXPECT_EQ(ba->hashCode(), bb->hashCode());
    EXPECT_EQ(ba->hashCode(), 6);
    // Both boxes have the same size and differ only in position, so equality has to take the
    // position into account.
    EXPECT_FALSE(*ba == *bc);
    EXPECT_TRUE(BoundingBox::equals(nullptr, nullptr));
    EXPECT_FALSE(BoundingBox::equals(ba, nullptr));
    EXPECT_FALSE(ba->intersects(*bc));
    EXPECT_TRUE(ba->intersects(*bb));
    float d = 0;
    // The ray starts at z = -10 and meets the near face at z = -1, hence a distance of 9.
    EXPECT_TRUE(ba->intersectRay(Ray({0, 0, -10}, {0, 0, 1}), d));
    EXPECT_NEAR(d, 9.0f, 1e-5f);
    // The nearest point of the box is x = 1, three units from x = 4, and the result is the square
    // of that.
    EXPECT_FLOAT_EQ(ba->sqrDistance({4, 0, 0}), 9.0f);
}

TEST_F(BoundingBoxTest, CornersMidpointsAndScreenRectangle) {
    SceneObject* a = drawable("a", nullptr, {0, 0, 0}, {2, 2, 2});
    auto* box = a->addComponent<BoundingBox>();
    auto pts = box->getCornerAndMidPointPositions(false);
    EXPECT_EQ(pts[BoundingBox::LBF], glm::vec3(-1, -1, -1));
    EXPECT_EQ(pts[BoundingBox::RTB], glm::vec3(1, 1, 1));
    EXPECT_EQ(pts[BoundingBox::LBF_RBF], glm::vec3(0, -1, -1));
    // A midpoint is named after the two corners it lies between: (-1, 1, -1) and (-1, 1, 1) give
    // (-1, 1, 0). Front is the smaller z.
    EXPECT_EQ(pts[BoundingBox::LTF_LTB], glm::vec3(-1, 1, 0));

    SceneObject* camObj = createObject("cam");
    auto* cam = camObj->addComponent<Camera>();
    camObj->transform().setPosition({0, 0, -10});
    Rect r = box->getScreenRectangle(*cam);
    auto corners = box->getScreenSpaceCornerPoints(*cam);
    EXPECT_LT(corners[0].x, corners[1].x);  // (min x ...) left of (max x ...)
    EXPECT_GT(r.width, 0);
    EXPECT_GT(r.height, 0);
    glm::vec3 centre = cam->worldToScreenPoint({0, 0, 0});
    EXPECT_TRUE(r.contains({centre.x, centre.y}));
}

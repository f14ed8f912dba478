// Object controls and drag-and-drop of the layout configurator, driven by injected touches.
#include <gtest/gtest.h>

#include "platform/engine/Scene.h"

#include "library/DragAndDrop.h"
#include "library/DragAndDropManager.h"
#include "library/FloorManager.h"
#include "library/LayoutConfiguratorManager.h"
#include "library/Library.h"
#include "library/LibraryHooks.h"
#include "library/LibraryItem.h"
#include "library/LibraryManager.h"
#include "objects/BoundingBox.h"
#include "objects/ObjectControls.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"
#include "platform/render/Screen.h"
#include "platform/render/Shader.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "support/Frames.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace Engine;
using Ardentix::DragAndDrop;

// The heading is rounded to the nearest multiple of 45 and then turned by 180, within 0 to 359. So
// 100 becomes 90 and gives 270, while 337.4 becomes 315 and gives 495 - 360 = 135. Negative
// headings and those beyond a full turn wrap round first, and the tie at 22.5 goes down to 0,
// giving 180.
TEST(ObjectControlsTurning, SnapsToTheNearestHeadingAroundTheCircleAndFacesAway) {
    struct Case {
        float heading;
        int expected;
    } cases[] = {{100, 270}, {0, 180}, {22.4f, 180}, {22.6f, 225}, {337.4f, 135}, {350, 180}, {359.9f, 180},
                 {-10, 180}, {720 + 90, 270}, {180, 0}, {22.5f, 180}};
    for (const Case& c : cases) EXPECT_EQ(ObjectControls::snappedHeading(c.heading), c.expected) << c.heading;
}

namespace {

// Layer numbers, not masks: the mask fields below need them shifted, as in 1u << kArea.
constexpr int kArea = 10, kItems = 11;

// Only the bounds of this mesh matter, and its two opposite corners already span the full size,
// centred on the origin.
std::shared_ptr<Mesh> box(const glm::vec3& size) {
    auto mesh = std::make_shared<Mesh>("box");
    const glm::vec3 h = size * 0.5f;
    mesh->setVertices({{-h.x, -h.y, -h.z}, {h.x, h.y, h.z}, {h.x, -h.y, -h.z}});
    mesh->setTriangles({0, 1, 2});
    return mesh;
}

// Builds a complete configurator scene for each test: a plan camera, a placement area, one floor,
// a catalogue with one loaded item and its entry in the panel. Tests inject touches and then run
// frames, since a touch has its effect only when a frame processes it. Input, screen, layers,
// tags, library hooks and the dragging flag are global, so the constructor sets up what the tests
// need and the destructor clears what could leak into the next one.
class Placing : public ::testing::Test {
protected:
    TestSupport::LogCapture log;
    TestSupport::TempDir dir;
    World world;
    Camera* camera = nullptr;
    Ardentix::LayoutConfiguratorManager* lc = nullptr;
    Ardentix::FloorManager* floors = nullptr;
    Ardentix::DragAndDropManager* dnd = nullptr;
    Ardentix::LibraryManager* libraries = nullptr;
    ObjectControlsManager* controls = nullptr;
    // Shared with the floor manager, both in its list and as the selected floor, so tests can read
    // here which items were recorded as placed.
    std::shared_ptr<Ardentix::Floor> floor = std::make_shared<Ardentix::Floor>();
    SceneObject* entry = nullptr;

    Placing() {
        Input::reset();
        Screen::setSize(1280, 720);
        Input::setScreen(1280, 720, 160);
        DataFolder::setPath(dir.path());
        Layers::setName(kArea, "LayoutArea");
        Layers::setName(kItems, "LibraryItem");
        // Tags outlive the fixture, so from the second test on they already exist and must not be
        // added again.
        for (const char* tag : {"Moveable", "RotationHandle", "DeleteHandle", "DuplicateHandle"})
            if (!Tags::exists(tag)) Tags::add(tag);
        // Cleared before wiring, so that hooks left by an earlier test can't act beside the new
        // ones.
        Ardentix::LibraryHooks::clear();
        ObjectControlsManager::wireLibraryHooks();

        SceneObject* root = createObject("Configurator");
        lc = root->addComponent<Ardentix::LayoutConfiguratorManager>();
        floors = root->addComponent<Ardentix::FloorManager>();
        dnd = root->addComponent<Ardentix::DragAndDropManager>();
        libraries = root->addComponent<Ardentix::LibraryManager>();
        SceneObject* cam = createObject("PlanCamera", root);
        cam->transform().setPosition({0, 100, 0});
        // Looks straight down after a half turn, so the right of the screen is world -x and its
        // top is world -z. The offsets expected for duplicates depend on this.
        cam->transform().setEulerAngles({90, 180, 0});
        camera = cam->addComponent<Camera>();
        camera->orthographic = true;
        // Half the visible height: 20 world units fill 720 pixels, which makes 36 pixels per unit.
        camera->orthographicSize = 10;
        lc->camera = camera;
        SceneObject* area = createObject("Area", root);
        area->addComponent<BoxCollider>()->setSize({60, 0.01f, 60});
        area->setLayer(kArea);
        lc->LayoutConfiguratorPlacementArea = area;
        SceneObject* placed = createObject("Placed", root);
        // Takes child index 0 under the drop parent; placedNames() starts counting behind it.
        createObject("Anchor", placed);
        dnd->dropParentTransform = placed;
        dnd->DragAndDropLayer = 1u << kArea;
        controls = createObject("Controls", root)->addComponent<ObjectControlsManager>();
        controls->objectLayerName = "LibraryItem";
        // Two separate masks: touches look for placed copies on the item layer, while movement is
        // worked out on the area layer. A copy on the wrong layer could not be picked up.
        controls->controllableDetectionLayerMask = 1u << kItems;
        controls->moveableLayer = 1u << kArea;
        floor->id = 21;
        floors->floorList = Ardentix::FloorList{floor};
        floors->selectedFloor = floor;

        // The catalogue with item 55 and its loaded bundle: a 2 x 1 x 0.5 box.
        auto library = std::make_shared<Ardentix::Library>();
        library->id = "3";
        auto item = std::make_shared<Ardentix::LibraryItem>("55", "3", "Chair_Oak", "", std::nullopt, "", "", "k", 12, "1.0.0");
        library->libraryItems = {item};
        library->itemList = library->libraryItems;
        libraries->libraryList = std::vector<std::shared_ptr<Ardentix::Library>>{library};
        SceneObject* original = createObject("Chair");
        SceneObject* part = createObject("Seat", original);
        part->addComponent<MeshFilter>()->setSharedMesh(box({2, 1, 0.5f}));
        part->addComponent<MeshRenderer>();
        part->addComponent<BoxCollider>()->setSize({2, 1, 0.5f});
        original->addComponent<BoundingBox>();
        // Hidden only after the box has been added. The template stays out of the scene, and
        // copies made from it have to be switched on.
        original->setActive(false);
        libraries->addLibraryItem("55", 55, original);

        // The item entry in the library panel on the right.
        createObject("EventSystem")->addComponent<UI::EventSystem>();
        SceneObject* canvas = UI::createUIObject("Canvas", nullptr);
        canvas->addComponent<UI::Canvas>();
        entry = UI::createUIObject("LibraryItem_55", canvas);
        auto& rect = UI::rectTransformOf(*entry);
        // Anchored and pivoted at the middle of the right edge, 200 by 80 pixels, so the entry
        // covers x 1080 to 1280 and y 320 to 400. The touches at (1180, 360) hit its centre.
        rect.setAnchors({1, 0.5f}, {1, 0.5f});
        rect.setPivot({1, 0.5f});
        rect.setSizeDelta({200, 80});
        entry->addComponent<UI::Image>();
        entry->addComponent<Ardentix::LibraryItemElement>()->libraryItem = item;
        entry->addComponent<DragAndDrop>();
        frames(2);
    }
    ~Placing() override {
        Ardentix::LibraryHooks::clear();
        // This flag is static, so a test that stops in the middle of a drag would otherwise leave
        // it on for the next test.
        DragAndDrop::isDragging = false;
        Input::reset();
    }

    void frames(int n) { TestSupport::frames(world, n); }
    // The parameter hides the world member here. The depth that the camera returns as third
    // component is dropped.
    glm::vec2 screenOf(const glm::vec3& world) const { return glm::vec2(camera->worldToScreenPoint(world)); }

    // Down on the entry, out over the plan to `to`, back to `back` when given, and up there.
    void drag(glm::vec2 to, std::optional<glm::vec2> back = std::nullopt) {
        const glm::vec2 from{1180, 360};
        Input::injectTouchBegin(0, from);
        frames(1);
        // Six moves with a frame after each, so the drag is seen leaving the panel and crossing
        // the plan instead of jumping. To (400, 300) each step is 130 pixels left and 10 in y.
        for (int i = 1; i <= 6; ++i) {
            Input::injectTouchMove(0, from + (to - from) * (static_cast<float>(i) / 6.0f));
            frames(1);
        }
        if (back) {
            Input::injectTouchMove(0, *back);
            frames(1);
        }
        // The finger lifts where it was last, which decides between a drop on the plan and a
        // discard over the panel.
        Input::injectTouchEnd(0, back.value_or(to));
        frames(3);
    }
    // Names of the living children of the drop parent, in child order. Index 0 is the anchor and
    // is skipped, and so are children that have been destroyed.
    std::vector<std::string> placedNames() const {
        std::vector<std::string> names;
        SceneObject* parent = dnd->dropParentTransform.get();
        for (std::size_t i = 1; i < parent->childCount(); ++i)
            if (parent->child(i)->isAlive()) names.push_back(parent->child(i)->name());
        return names;
    }
};

}  // namespace

TEST_F(Placing, DroppedCopiesAreNumberedAndADiscardedDragStillUsesUpItsNumber) {
    // A tap on the entry makes no copy and ends the drag.
    Input::injectTouchBegin(0, {1180, 360});
    frames(2);
    EXPECT_TRUE(DragAndDrop::isDragging);
    Input::injectTouchEnd(0, {1180, 360});
    frames(3);
    EXPECT_FALSE(DragAndDrop::isDragging);
    EXPECT_TRUE(placedNames().empty());
    // The counter goes up when a copy is made, not when the entry is touched, so a tap uses no
    // number.
    EXPECT_EQ(libraries->getBundle("55")->initCount, 0);

    drag({400, 300});
    EXPECT_FALSE(DragAndDrop::isDragging);
    drag({500, 300}, glm::vec2{1180, 360});  // back onto the panel: thrown away
    // Two copies were made although only one was kept. The discarded one took number 2, so the
    // next drop becomes 55_3 and names are not reused.
    EXPECT_EQ(libraries->getBundle("55")->initCount, 2);
    EXPECT_EQ(placedNames(), (std::vector<std::string>{"55_1"}));
    drag({600, 500});
    EXPECT_EQ(placedNames(), (std::vector<std::string>{"55_1", "55_3"}));
    EXPECT_EQ(floor->libraryItems, (std::vector<std::string>{"55_1", "55_3"}));
    SceneObject* first = libraries->getLibraryItem("55_1");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->getComponent<ObjectControls>());
    EXPECT_EQ(first->tag(), "Moveable");
    EXPECT_EQ(first->layer(), kItems);
    // Projecting the copy back to the screen must give the point where the finger lifted, within a
    // pixel.
    const glm::vec2 dropped = screenOf(first->transform().position());
    EXPECT_NEAR(dropped.x, 400, 1.0);
    EXPECT_NEAR(dropped.y, 300, 1.0);

    // A touch whose end is never seen does not leave dragging on.
    Input::injectTouchBegin(0, {1180, 360});
    frames(2);
    EXPECT_TRUE(DragAndDrop::isDragging);
    // Drops the touch without an end event, so the drag has to notice by itself that its finger is
    // gone.
    Input::reset();
    frames(2);
    EXPECT_FALSE(DragAndDrop::isDragging);

    // With the 3D view on, touching an entry does nothing.
    controls->Viewer3D = true;
    Input::injectTouchBegin(0, {1180, 360});
    frames(2);
    EXPECT_FALSE(DragAndDrop::isDragging);
    Input::injectTouchEnd(0, {1180, 360});
    frames(2);
}

TEST_F(Placing, ATapSelectsAHeldPressDoesNotAndADragMovesTheCopy) {
    drag({640, 360});
    SceneObject* copy = libraries->getLibraryItem("55_1");
    ASSERT_TRUE(copy);
    frames(2);
    const glm::vec3 start = copy->transform().position();
    const glm::vec2 at = screenOf(start);

    Input::injectTouchBegin(0, at);
    // At 0.02 s a frame, this press lasts far longer than the two-frame tap below, which is 0.04
    // s. Only the short one counts as a tap.
    frames(30);  // 0.6 s
    Input::injectTouchEnd(0, at);
    frames(2);
    EXPECT_FALSE(controls->selectedControl);

    Input::injectTouchBegin(0, at);
    frames(2);
    Input::injectTouchEnd(0, at);
    frames(2);
    ASSERT_TRUE(controls->selectedControl);
    EXPECT_EQ(&controls->selectedControl->sceneObject(), copy);
    // The lift runs along the view axis of an orthographic camera, so the copy stays at the same
    // screen point and can still be hit there.
    EXPECT_FLOAT_EQ(copy->transform().position().y, 50.0f);  // lifted below the camera

    // Empty floor: the selection goes and the camera pans.
    const glm::vec3 cameraBefore = camera->transform().position();
    Input::injectTouchBegin(0, {300, 300});
    frames(1);
    // Already true one frame after the finger goes down, so deselecting doesn't wait for the touch
    // to end. The copy drops back to its old height at the same time.
    EXPECT_FALSE(controls->selectedControl);
    EXPECT_FLOAT_EQ(copy->transform().position().y, start.y);
    Input::injectTouchMove(0, {340, 300});
    frames(1);
    Input::injectTouchEnd(0, {340, 300});
    frames(2);
    // The finger moved 40 pixels, and 20 units over 720 pixels make that about 1.11 units.
    EXPECT_NEAR(glm::distance(camera->transform().position(), cameraBefore), 40.0f * 20.0f / 720.0f, 1e-3);
    // Without putting the camera back, the saved screen point would no longer lie on the copy.
    camera->transform().setPosition(cameraBefore);
    frames(1);

    // Dragging the copy moves it with the finger.
    Input::injectTouchBegin(0, at);
    frames(1);
    for (int i = 1; i <= 20; ++i) {
        Input::injectTouchMove(0, at + glm::vec2(5.0f * i, 0));
        frames(1);
    }
    Input::injectTouchEnd(0, at + glm::vec2(100, 0));
    frames(2);
    const glm::vec2 now = screenOf(copy->transform().position());
    // The finger travels 100 pixels, and more than 80 is enough, so a short stretch at the start
    // may be lost before the move begins.
    EXPECT_GT(now.x, at.x + 80);
    EXPECT_NEAR(now.y, at.y, 1.0);
    // The copy was not selected when this drag began, so dragging selects it too.
    EXPECT_TRUE(controls->selectedControl);
}

// The item's own materials load after the drop: one that arrives before the copy is selected, or
// while it is, is what the copy shows once it is let go, not what it had when it was dropped.
TEST_F(Placing, DeselectingRestoresTheMaterialsTheCopyReceivedAfterItWasDropped) {
    auto material = [](const char* name) { return Material::create(Shader::find("Standard"), name); };
    controls->selectionMaterial = material("LayoutSelection");
    drag({640, 360});
    SceneObject* copy = libraries->getLibraryItem("55_1");
    ASSERT_TRUE(copy);
    frames(2);
    auto* seat = copy->getComponentInChildren<MeshRenderer>(true);
    ASSERT_TRUE(seat);
    const glm::vec2 at = screenOf(copy->transform().position());
    // Both taps go down and up at one point, so neither the copy nor the camera shifts and the
    // saved screen point stays valid throughout.
    auto tapCopy = [&] {
        Input::injectTouchBegin(0, at);
        frames(2);
        Input::injectTouchEnd(0, at);
        frames(2);
    };
    auto tapFloor = [&] {
        Input::injectTouchBegin(0, {300, 300});
        frames(1);
        Input::injectTouchEnd(0, {300, 300});
        frames(2);
    };
    auto shown = [&] { return seat->sharedMaterial() ? seat->sharedMaterial()->name() : std::string("none"); };

    seat->setSharedMaterials({material("Fabric_Red")});  // arrives after the drop
    tapCopy();
    ASSERT_TRUE(controls->selectedControl);
    EXPECT_EQ(shown(), "LayoutSelection");
    tapFloor();
    ASSERT_FALSE(controls->selectedControl);
    EXPECT_EQ(shown(), "Fabric_Red");

    tapCopy();
    ASSERT_TRUE(controls->selectedControl);
    seat->setSharedMaterials({material("Fabric_Green")});  // arrives while selected
    // The new material has just replaced the selection one on the renderer. Within this frame the
    // controls must take note of it and cover it again; otherwise the copy would look deselected,
    // or go back to red later.
    frames(1);
    EXPECT_EQ(shown(), "LayoutSelection");
    tapFloor();
    EXPECT_EQ(shown(), "Fabric_Green");
}

TEST_F(Placing, DuplicatesGoOneBoxFurtherInEachDirectionAndDeleteDeselectsFirst) {
    drag({640, 360});
    SceneObject* original = libraries->getLibraryItem("55_1");
    ASSERT_TRUE(original);
    frames(2);
    // The dropped copy's box was taken when it came to life, from its own parts.
    ASSERT_TRUE(original->getComponent<BoundingBox>());
    EXPECT_EQ(original->getComponent<BoundingBox>()->size(), glm::vec3(2, 1, 0.5f));
    EXPECT_FALSE(log.containsText("No renderers found"));
    original->transform().setPosition({1, 0, 2});
    // One box size along the axis: 2 in x and 0.5 in z. The signs come from the turned camera, for
    // which left is world +x and top is world -z.
    struct Case {
        Directions direction;
        glm::vec3 offset;
    } cases[] = {{Directions::Left, {2, 0, 0}}, {Directions::Right, {-2, 0, 0}}, {Directions::Top, {0, 0, -0.5f}},
                 {Directions::Bottom, {0, 0, 0.5f}}};
    // The original holds number 1, so the four duplicates become 55_2 to 55_5.
    int n = 2;
    for (const Case& c : cases) {
        // Needed in each round, because duplicating moves the selection to the new copy. Offsets
        // are thus measured from the original and don't add up.
        original->getComponent<ObjectControls>()->select();
        controls->duplicateSelectedItem(c.direction);
        frames(2);
        SceneObject* copy = libraries->getLibraryItem("55_" + std::to_string(n++));
        ASSERT_TRUE(copy);
        // The copy is selected (lifted); back in place its position is the original's plus the offset.
        ASSERT_TRUE(controls->selectedControl);
        EXPECT_EQ(&controls->selectedControl->sceneObject(), copy);
        // Puts the lifted copy back before its position is read.
        controls->deselectSelected();
        const glm::vec3 d = copy->transform().position() - glm::vec3(1, 0, 2);
        EXPECT_NEAR(d.x, c.offset.x, 1e-4);
        EXPECT_NEAR(d.z, c.offset.z, 1e-4);
    }
    // The original and its four duplicates.
    EXPECT_EQ(floor->libraryItems.size(), 5u);

    original->getComponent<ObjectControls>()->select();
    // Works on the selected item. Afterwards the selection must be empty and the item gone from
    // both the library and the floor's list, so that nothing still refers to the destroyed object.
    controls->DestroyItem();
    frames(1);
    EXPECT_FALSE(controls->selectedControl);
    EXPECT_FALSE(libraries->getLibraryItem("55_1"));
    EXPECT_EQ(floor->libraryItems.size(), 4u);
    EXPECT_FALSE(lc->shown);
}

TEST_F(Placing, PinchZoomFollowsTheFingersNeverPassesTheMinimumAndTheLeftoverFingerDoesNothing) {
    // Both fingers go down before a frame runs, so no frame sees a lone finger that could start a
    // pan.
    Input::injectTouchBegin(0, {590, 360});
    Input::injectTouchBegin(1, {690, 360});
    frames(1);
    for (int i = 1; i <= 10; ++i) {
        Input::injectTouchMove(0, {590.0f - 5.0f * i, 360});
        Input::injectTouchMove(1, {690.0f + 5.0f * i, 360});
        frames(1);
    }
    // The fingers start 100 pixels apart and end 200 apart, at 540 and 740, so the size becomes 10
    // * 100 / 200 = 5.
    EXPECT_NEAR(camera->orthographicSize, 5.0f, 1e-3);  // twice the distance: half the size
    // The second finger lifts: the first one neither pans nor selects.
    const glm::vec3 cameraAt = camera->transform().position();
    Input::injectTouchEnd(1);
    frames(1);
    // A large move that would pan the camera if the remaining finger were treated as a new
    // one-finger gesture.
    Input::injectTouchMove(0, {400, 300});
    frames(2);
    EXPECT_EQ(camera->transform().position(), cameraAt);
    Input::injectTouchEnd(0);
    frames(2);

    // Fingers spread from 2 to 1200 pixels apart, again and again: the size stops at 0.001.
    for (int n = 0; n < 4; ++n) {
        // One spread divides the size by 600. From 5 the first round reaches about 0.0083, and the
        // second would go to about 0.00001 without the limit. The remaining rounds start at the
        // limit and must stay on it.
        Input::injectTouchBegin(0, {639, 360});
        Input::injectTouchBegin(1, {641, 360});
        frames(1);
        Input::injectTouchMove(0, {40, 360});
        Input::injectTouchMove(1, {1240, 360});
        frames(1);
        Input::injectTouchEnd(0);
        Input::injectTouchEnd(1);
        frames(2);
    }
    EXPECT_FLOAT_EQ(camera->orthographicSize, 0.001f);
}

#include <cmath>

#include "TouchTestWorld.h"
#include "platform/render/Renderer.h"
#include "platform/ui/UI.h"
#include "touch/OneFingerOrbitControl.h"
#include "touch/TapTouchSelectionControl.h"

using namespace Ardentix;
using namespace Engine;

namespace {

class Taps : public TouchTest::TouchWorld {
protected:
    void SetUp() override {
        Input::setScreen(800, 600, 320);
        orbit = cameraObject->addComponent<OneFingerOrbitControl>();
        orbit->rotatePoint = {0, 0, 5};
        tap = cameraObject->addComponent<TapTouchSelectionControl>();
        tap->blockTouches = {Ref<TouchBehaviour>(orbit)};
        tap->selectedMaterial = Material::create(nullptr, "Selected");
        tap->onTap += [this] { ++taps; };
        tap->onTapFailed += [this](bool tooLong, bool moved) { failures.push_back({tooLong, moved}); };
        tap->onObjectSelected += [this](SceneObject* o) { selections += "+" + o->name(); };
        tap->onObjectDeselected += [this](SceneObject* o) { selections += "-" + o->name(); };
        a = model("A", {-1.5f, 0, 5});
        b = model("B", {1.5f, 0, 5});
        frame();
    }

    SceneObject* model(const std::string& name, const glm::vec3& at) {
        SceneObject* o = box(name, at);
        o->addComponent<MeshFilter>();
        o->addComponent<MeshRenderer>()->setSharedMaterials({Material::create(nullptr, name + "Own")});
        return o;
    }
    bool isSelected(SceneObject* o) const {
        return o->getComponent<MeshRenderer>()->sharedMaterial() == tap->selectedMaterial;
    }
    std::string selected() const { return std::string(isSelected(a) ? "A" : "") + (isSelected(b) ? "B" : ""); }

    // Down, one frame, up; the end is seen two frames later.
    void tapAt(glm::vec2 p) {
        Input::injectTouchBegin(0, p);
        frame();
        Input::injectTouchEnd(0);
        frames(2);
    }
    void longPressAt(glm::vec2 p) {
        Input::injectTouchBegin(0, p);
        frames(35);
        Input::injectTouchEnd(0);
        frames(2);
    }

    OneFingerOrbitControl* orbit = nullptr;
    TapTouchSelectionControl* tap = nullptr;
    SceneObject* a = nullptr;
    SceneObject* b = nullptr;
    int taps = 0;
    std::vector<std::pair<bool, bool>> failures;
    std::string selections;
};

TEST_F(Taps, LimitsInPixelsFollowTheDensity) {
    EXPECT_NEAR(tap->maximumMovementOnTapInPixels, 5 * 320 / 25.4f, 1e-3f);
    EXPECT_NEAR(tap->touchDistanceThresholdInPixels, 63.0f, 0.05f);
}

TEST_F(Taps, ShortStillTouchIsATapAndSelects) {
    tap->selectionMode = SelectionMode::Single;
    tapAt(screenOf(a->transform().position()));
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(selected(), "A");
    EXPECT_EQ(selections, "+A");
    // A later disable raises no second tap.
    tap->setEnabled(false);
    frame();
    EXPECT_EQ(taps, 1);
}

TEST_F(Taps, TouchOnTheUiIsNoTapOnTheScene) {
    tap->selectionMode = SelectionMode::Single;
    SceneObject* canvas = createObject("Canvas");
    canvas->addComponent<UI::RectTransform>();
    canvas->addComponent<UI::Canvas>();
    canvas->addComponent<UI::Image>()->raycastTarget = true;  // covers the screen
    frame();
    tapAt(screenOf(a->transform().position()));
    longPressAt(screenOf(a->transform().position()));
    EXPECT_EQ(taps, 0);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(selected(), "");
    EXPECT_FALSE(orbit->blocked);

    canvas->setActive(false);
    tapAt(screenOf(a->transform().position()));
    EXPECT_EQ(selected(), "A");
}

TEST_F(Taps, LongPressActsWhileTheFingerIsDown) {
    tap->selectionMode = SelectionMode::Single;
    Input::injectTouchBegin(0, screenOf(a->transform().position()));
    frames(31);  // 0.62 s
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], std::make_pair(true, false));
    EXPECT_TRUE(tap->longTapOccured);
    EXPECT_EQ(selected(), "A");
    Input::injectTouchEnd(0);
    frames(3);
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(selections, "+A");
}

TEST_F(Taps, MovedTouchFailsAndReleasesTheOrbitAtOnce) {
    const glm::vec2 start = screenOf({0, 0, 5});
    Input::injectTouchBegin(0, start);
    frames(3);
    ASSERT_TRUE(orbit->blocked);  // a tap candidate holds the orbit
    Input::injectTouchMove(0, start + glm::vec2(70, 0));
    frame();  // the step sees the movement; the frame's classification applies the unblock
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], std::make_pair(false, true));
    EXPECT_FALSE(orbit->blocked);
    const glm::vec3 before = cameraObject->transform().position();
    Input::injectTouchMove(0, start + glm::vec2(90, 0));
    frame();
    EXPECT_NE(cameraObject->transform().position(), before);  // the orbit turns again
    Input::injectTouchEnd(0);
    frames(2);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(failures.size(), 1u);
}

TEST_F(Taps, SecondFingerEndsTheTapWithoutTap) {
    Input::injectTouchBegin(0, {400, 300});
    frames(2);
    Input::injectTouchBegin(1, {500, 300});
    frames(2);
    Input::injectTouchEnd(0);
    Input::injectTouchEnd(1);
    frames(3);
    EXPECT_EQ(taps, 0);
    EXPECT_TRUE(failures.empty());
    EXPECT_FALSE(orbit->blocked);
}

TEST_F(Taps, DoubleTapTurnsTheCameraAndMovesTheRotatePoint) {
    tap->selectionMode = SelectionMode::Single;
    const glm::vec2 first = screenOf(b->transform().position());
    tapAt(first);
    EXPECT_EQ(selected(), "B");
    frames(12);  // the second tap lands 0.3 s after the first
    const glm::vec2 second = first + glm::vec2(0, 20);
    Input::injectTouchBegin(0, second);
    frame();
    Input::injectTouchEnd(0);
    frame();
    const glm::quat from = cameraObject->transform().rotation();
    frame();  // the tap is handled in this frame's classification
    EXPECT_EQ(selected(), "B");  // the second tap only looks
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast(camera->screenPointToRay(second), hit));
    EXPECT_NEAR(glm::length(orbit->rotatePoint - hit.point), 0.0f, 1e-4f);
    EXPECT_TRUE(TouchBehaviour::globalBlock);
    const glm::quat to = Math::lookRotation(hit.point - cameraObject->transform().position());
    frames(5);  // 0.1 s of 0.25 s: partway
    EXPECT_TRUE(TouchBehaviour::globalBlock);
    const float part = glm::angle(from * glm::inverse(cameraObject->transform().rotation()));
    EXPECT_GT(part, 1e-4f);
    EXPECT_LT(part, glm::angle(from * glm::inverse(to)));
    frames(10);
    EXPECT_FALSE(TouchBehaviour::globalBlock);
    EXPECT_NEAR(glm::angle(cameraObject->transform().rotation() * glm::inverse(to)), 0.0f, 1e-3f);
}

TEST_F(Taps, StoppedLookAtReleasesTheGlobalBlock) {
    tap->executeLookat(glm::vec3(screenOf(a->transform().position()), 0));
    ASSERT_TRUE(TouchBehaviour::globalBlock);
    tap->setEnabled(false);
    EXPECT_FALSE(TouchBehaviour::globalBlock);
}

TEST_F(Taps, SelectionModes) {
    struct Row {
        SelectionMode mode;
        // After: tap A, tap B, tap B, long press A, tap B, tap empty, tap A, tap B.
        const char* after[8];
    };
    const Row rows[] = {
        {SelectionMode::None, {"", "", "", "", "", "", "", ""}},
        {SelectionMode::Single, {"A", "B", "", "A", "B", "", "A", "B"}},
        {SelectionMode::Multi, {"A", "AB", "A", "A", "AB", "", "A", "AB"}},
        {SelectionMode::MultiAftherLongpress, {"A", "B", "", "A", "AB", "", "A", "B"}},
        {SelectionMode::PivotOnly, {"", "", "", "", "", "", "", ""}},
    };
    const glm::vec2 atA = screenOf(a->transform().position()), atB = screenOf(b->transform().position());
    const glm::vec2 empty{400, 590};
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.mode));
        tap->deselectAll();
        tap->longTapOccured = false;
        tap->selectionMode = row.mode;
        orbit->rotatePoint = {0, 0, 0};
        int step = 0;
        auto check = [&] {
            EXPECT_EQ(selected(), row.after[step]) << "step " << step;
            ++step;
            frames(30);  // no double taps
        };
        tapAt(atA);
        if (row.mode == SelectionMode::PivotOnly) { EXPECT_NEAR(orbit->rotatePoint.x, -1.5f, 0.6f); }
        check();
        tapAt(atB);
        check();
        tapAt(atB);
        check();
        longPressAt(atA);
        check();
        tapAt(atB);
        check();
        tapAt(empty);
        check();
        tapAt(atA);
        check();
        tapAt(atB);
        check();
    }
}

TEST_F(Taps, DoubleTapWithoutSelectionMode) {
    tap->selectionMode = SelectionMode::None;
    const glm::vec2 at = screenOf(a->transform().position());
    tapAt(at);
    frames(5);
    tapAt(at);
    EXPECT_NEAR(orbit->rotatePoint.x, -1.5f, 0.6f);
    EXPECT_EQ(selected(), "");
}

TEST_F(Taps, ParentNameSelectsTheContainersChild) {
    SceneObject* furniture = createObject("FURNITURE");
    SceneObject* chair = createObject("Chair", furniture);
    SceneObject* leg = createObject("Leg", chair);
    tap->parentNames = {"furniture"};
    EXPECT_EQ(tap->findSelectedObjectReference(leg), chair);
    EXPECT_EQ(tap->findSelectedObjectReference(a), a);

    tap->selectionMode = SelectionMode::Single;
    tap->selectionRecursiveUpMode = SelectionRecursiveUpMode::ParentNameDetected;
    a->setParent(chair);
    chair->setParent(furniture);
    tapAt(screenOf(a->transform().position()));
    EXPECT_EQ(selections, "+Chair");
    EXPECT_TRUE(isSelected(a));  // the material goes on every renderer below the chair
}

TEST_F(Taps, MaterialSwapRestoresArraysAndSkipsDestroyedRenderers) {
    auto own = b->getComponent<MeshRenderer>()->sharedMaterials();
    SceneObject* part = model("Part", {9, 9, 9});
    part->setParent(b);
    part->getComponent<MeshRenderer>()->setSharedMaterials({Material::create(nullptr, "x"), Material::create(nullptr, "y")});
    tapSelection sel(b);
    ASSERT_EQ(sel.originalData.size(), 2u);
    sel.setSelectionMaterial(nullptr);
    EXPECT_TRUE(sel.isOriginal);
    sel.setSelectionMaterial(tap->selectedMaterial);
    EXPECT_FALSE(sel.isOriginal);
    EXPECT_EQ(part->getComponent<MeshRenderer>()->sharedMaterials().size(), 1u);
    destroy(part);
    sel.restoreOriginal();
    EXPECT_TRUE(sel.isOriginal);
    EXPECT_EQ(b->getComponent<MeshRenderer>()->sharedMaterials(), own);
}

TEST_F(Taps, SelectionControlWithoutCameraDisablesItself) {
    control->camera = nullptr;
    auto* lone = createObject("Lone")->addComponent<TapTouchSelectionControl>();
    frame();
    EXPECT_FALSE(lone->enabled());
    EXPECT_TRUE(log.contains(LogKind::Error,
                             "Could not find any reference to an camera. Disabeling component: TapTouchSelectionControl on object: Lone"));
}

}  // namespace

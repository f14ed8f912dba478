// The 3D viewer of the demo model, driven by injected touches: orbit, pan, zoom, the joystick, tap
// selection and the double-tap look-at.
#include "TouchVrFlowFixture.h"

#include <glm/gtx/vector_angle.hpp>

#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "touch/JoystickControl.h"
#include "touch/TapTouchSelectionControl.h"

using namespace TouchVrFlow;
using Ardentix::App::Panel;

namespace {

class Viewer : public ViewerFlow {
protected:
    void SetUp() override {
        ViewerFlow::SetUp();
        if (HasFatalFailure()) return;
        showPanel(Panel::ViewerPanel);
        if (HasFatalFailure()) return;
        openModel(false);
    }

    Ardentix::TapTouchSelectionControl* tapControl() const {
        return cameraTransform().sceneObject().getComponent<Ardentix::TapTouchSelectionControl>();
    }
    // Angle in degrees between the camera's view direction and the direction to a point.
    float angleTo(const glm::vec3& point) const {
        const glm::vec3 to = glm::normalize(point - cameraTransform().position());
        return glm::degrees(glm::angle(glm::normalize(cameraTransform().forward()), to));
    }
    static bool wears(Engine::SceneObject& object, const Engine::Material* material) {
        auto renderers = object.getComponentsInChildren<Engine::MeshRenderer>(true);
        if (renderers.empty()) return false;
        for (Engine::MeshRenderer* r : renderers) {
            const auto& shared = r->sharedMaterials();
            if (shared.empty()) return false;
            for (const auto& m : shared)
                if (m.get() != material) return false;
        }
        return true;
    }
    std::size_t renderersWearing(const Engine::Material* material) const {
        std::size_t n = 0;
        for (Engine::MeshRenderer* r : modelRoot->getComponentsInChildren<Engine::MeshRenderer>(true))
            for (const auto& m : r->sharedMaterials())
                if (m.get() == material) {
                    ++n;
                    break;
                }
        return n;
    }
};

TEST_F(Viewer, ModelReadyPutsTheViewerCameraAboveTheModelLookingAtItsCentre) {
    auto* cameras = CameraManager::instance();
    EXPECT_EQ(cameras->currentCameraIndex(), CameraManager::viewerCameraRig);
    EXPECT_TRUE(viewerCamera()->sceneObject().activeInHierarchy());
    // On the line of sight from the centre through max + (5, 5, 5), moved back until the whole box is in view.
    const glm::vec3 sight = box->max() + glm::vec3(5.0f) - box->center();
    const glm::vec3 placed = cameraTransform().position() - box->center();
    EXPECT_NEAR(glm::length(glm::cross(glm::normalize(placed), glm::normalize(sight))), 0.0f, 1e-3f);
    EXPECT_GT(glm::dot(placed, sight), 0.0f);
    EXPECT_GE(glm::length(placed), glm::length(sight) - 1e-3f);
    EXPECT_NEAR(glm::length(orbit()->rotatePoint - box->center()), 0.0f, 1e-3f);
    EXPECT_LT(angleTo(box->center()), 0.1f);
}

TEST_F(Viewer, OneFingerDragOrbitsAroundTheRotatePoint) {
    const glm::vec3 start = cameraTransform().position();
    const glm::vec3 pivot = orbit()->rotatePoint;
    const float distance = distanceToRotatePoint();
    const float startHeight = start.y;

    // Sideways: about the world up axis through the rotate point.
    drag({kWidth * 0.5f, kHeight * 0.5f}, {320, 0});
    const glm::vec3 turned = cameraTransform().position();
    const float degrees = glm::degrees(glm::angle(glm::normalize(start - pivot), glm::normalize(turned - pivot)));
    EXPECT_GT(degrees, 30.0f) << "a 2-inch drag hardly turned the camera";
    EXPECT_LT(degrees, 180.0f);
    EXPECT_NEAR(turned.y, startHeight, 1e-3f);
    EXPECT_NEAR(distanceToRotatePoint(), distance, distance * 1e-4f);
    EXPECT_EQ(orbit()->rotatePoint, pivot);
    EXPECT_LT(angleTo(pivot), 0.1f);

    // Up and down: about the camera's right axis.
    drag({kWidth * 0.5f, kHeight * 0.5f}, {0, -120});
    EXPECT_GT(std::abs(cameraTransform().position().y - startHeight), 0.2f);
    EXPECT_NEAR(distanceToRotatePoint(), distance, distance * 1e-4f);
    EXPECT_LT(angleTo(pivot), 0.1f);
    EXPECT_EQ(tapControl()->selectedObjects.size(), 0u) << "a drag is no tap";
}

TEST_F(Viewer, TwoFingersMovingTogetherPanWithTheRotatePoint) {
    const glm::vec3 start = cameraTransform().position();
    const glm::vec3 pivot = orbit()->rotatePoint;
    const glm::vec3 right = cameraTransform().right();
    const glm::quat rotation = cameraTransform().rotation();
    drag2({540, 360}, {740, 360}, {240, 0}, {240, 0});
    const glm::vec3 moved = cameraTransform().position() - start;
    // The scene follows the fingers: the camera goes the other way.
    EXPECT_LT(glm::dot(moved, right), -0.75f) << "moved " << moved.x << ", " << moved.y << ", " << moved.z;
    EXPECT_NEAR(glm::length(moved - right * glm::dot(moved, right)), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::length(orbit()->rotatePoint - pivot - moved), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::length(cameraTransform().rotation() - rotation), 0.0f, 1e-5f);
}

TEST_F(Viewer, TwoFingersSpreadingZoomIn) {
    const float distance = distanceToRotatePoint();
    const glm::vec3 pivot = orbit()->rotatePoint;
    const glm::vec3 forward = cameraTransform().forward();
    const glm::vec3 start = cameraTransform().position();
    drag2({590, 360}, {690, 360}, {-160, 0}, {160, 0});
    EXPECT_LT(distanceToRotatePoint(), distance - 3.0f) << "two inches of spreading";
    EXPECT_EQ(orbit()->rotatePoint, pivot);
    const glm::vec3 moved = cameraTransform().position() - start;
    EXPECT_NEAR(glm::length(glm::normalize(moved) - forward), 0.0f, 1e-3f) << "zooming moves along the view";

    // Pinching zooms out again.
    const float closer = distanceToRotatePoint();
    drag2({440, 360}, {840, 360}, {160, 0}, {-160, 0});
    EXPECT_GT(distanceToRotatePoint(), closer + 3.0f);
}

TEST_F(Viewer, JoystickKnobDragWalksTheCamera) {
    Engine::SceneObject* container = named(panels()->panelAt(Panel::ViewerPanel), "Joystick");
    ASSERT_NE(container, nullptr);
    Engine::SceneObject* knob = named(container, "Knob");
    auto* joystick = cameraTransform().sceneObject().getComponent<Ardentix::JoystickControl>();
    ASSERT_NE(joystick, nullptr);
    const Engine::Rect r = container->getComponent<Engine::UI::RectTransform>()->screenRect();
    const glm::vec2 centre(r.x + r.width * 0.5f, r.y + r.height * 0.5f);

    const glm::vec3 start = cameraTransform().position();
    const glm::vec3 pivot = orbit()->rotatePoint;
    const glm::quat rotation = cameraTransform().rotation();
    glm::vec3 ahead = cameraTransform().forward();
    ahead.y = 0;

    // Push the knob straight up (forward) and hold it there for half a second.
    down(0, centre);
    frame();
    for (int i = 1; i <= 10; ++i) {
        move(0, centre + glm::vec2(0, r.height * 0.4f * static_cast<float>(i) / 10));
        frame();
    }
    EXPECT_EQ(Ardentix::TouchControl::instance()->touchState, Ardentix::TouchState::SingleUI);
    EXPECT_TRUE(joystick->touchActive);
    EXPECT_GT(joystick->inputDirection.y, 0.7f);
    EXPECT_GT(knob->getComponent<Engine::UI::RectTransform>()->anchoredPosition().y, 10.0f) << "the knob follows the finger";
    seconds(0.5);
    const glm::vec3 walked = cameraTransform().position() - start;
    // At a walking pace: metres per second, not tens of them.
    EXPECT_GT(glm::dot(walked, glm::normalize(ahead)), 0.3f);
    EXPECT_LT(glm::length(walked), 3.0f);
    EXPECT_NEAR(walked.y, 0.0f, 1e-4f) << "walking stays level";
    EXPECT_NEAR(glm::length(orbit()->rotatePoint - pivot - walked), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::length(cameraTransform().rotation() - rotation), 0.0f, 1e-4f) << "straight ahead turns nothing";

    up(0);
    frames(3);
    EXPECT_FALSE(joystick->touchActive);
    EXPECT_EQ(joystick->inputDirection, glm::vec3(0.0f));
    EXPECT_EQ(knob->getComponent<Engine::UI::RectTransform>()->anchoredPosition(), glm::vec2(0.0f));
    const glm::vec3 stopped = cameraTransform().position();
    frames(10);
    EXPECT_EQ(cameraTransform().position(), stopped);
    EXPECT_EQ(tapControl()->selectedObjects.size(), 0u) << "a finger on the joystick is not a tap on the model";

    // Sideways turns the camera about the world up, keeping the rotate point ahead at its distance.
    const float distance = distanceToRotatePoint();
    down(0, centre);
    frame();
    move(0, centre + glm::vec2(r.width * 0.4f, 0));
    seconds(0.3);
    up(0);
    frames(3);
    EXPECT_GT(glm::degrees(glm::angle(glm::normalize(cameraTransform().rotation() * glm::inverse(rotation)))), 1.0f);
    EXPECT_NEAR(distanceToRotatePoint(), distance, 1e-2f);
    EXPECT_LT(angleTo(orbit()->rotatePoint), 0.1f);
}

TEST_F(Viewer, TapSelectsTheObjectUnderTheFingerAndATapOnEmptySpaceDeselects) {
    Ardentix::TapTouchSelectionControl* tap = tapControl();
    ASSERT_NE(tap, nullptr);
    const Engine::Material* selection = tap->selectedMaterial.get();
    ASSERT_NE(selection, nullptr);
    std::vector<Engine::SceneObject*> selected, deselected;
    tap->onObjectSelected += [&](Engine::SceneObject* o) { selected.push_back(o); };
    tap->onObjectDeselected += [&](Engine::SceneObject* o) { deselected.push_back(o); };

    Engine::RaycastHit hit;
    const glm::vec2 at = pointOnModel(&hit);
    Engine::SceneObject& target = hit.collider->sceneObject();
    const glm::quat rotation = cameraTransform().rotation();
    tapAt(at);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], &target);
    EXPECT_TRUE(wears(target, selection)) << target.path();
    EXPECT_EQ(renderersWearing(selection), target.getComponentsInChildren<Engine::MeshRenderer>(true).size());
    EXPECT_NEAR(glm::length(cameraTransform().rotation() - rotation), 0.0f, 1e-6f) << "a tap does not orbit";

    // Empty sky above the model (below the header).
    const glm::vec2 sky(kWidth * 0.5f, kHeight * 0.82f);
    Engine::RaycastHit none;
    ASSERT_FALSE(hitAt(sky, none)) << "the sky point hits " << none.collider->sceneObject().path();
    seconds(0.6);  // not a double tap
    tapAt(sky);
    EXPECT_FALSE(wears(target, selection));
    EXPECT_EQ(renderersWearing(selection), 0u);
    EXPECT_TRUE(tap->selectedObjects.front().isOriginal);
}

TEST_F(Viewer, ATapOnTheHeaderOverTheModelSelectsNothing) {
    Engine::SceneObject* bar = named(scene.header.get(), "Bar");
    ASSERT_NE(bar, nullptr);
    const glm::vec2 at = centreOf(*bar) + glm::vec2(kWidth * 0.2f, 0);  // between its buttons
    // Move the camera sideways until the model's centre sits behind that point.
    const Engine::Ray ray = viewerCamera()->screenPointToRay(at);
    const glm::vec3 onRay = ray.origin + ray.direction * glm::length(box->center() - ray.origin);
    cameraTransform().setPosition(cameraTransform().position() + box->center() - onRay);
    Engine::RaycastHit hit;
    ASSERT_TRUE(hitAt(at, hit));
    tapAt(at);
    EXPECT_TRUE(tapControl()->selectedObjects.empty()) << "selected " << tapControl()->selectedObjects.front().referencedObject->path();
}

TEST_F(Viewer, DoubleTapTurnsTheCameraToThePointAndMakesItTheRotatePoint) {
    Engine::RaycastHit hit;
    const glm::vec2 at = pointOnModel(&hit);
    const glm::vec3 position = cameraTransform().position();
    const float before = angleTo(hit.point);
    ASSERT_GT(before, 5.0f);

    tapAt(at);
    seconds(0.2);
    tapAt(at + glm::vec2(6, -4));
    Engine::RaycastHit second;
    ASSERT_TRUE(hitAt(at + glm::vec2(6, -4), second));
    EXPECT_NEAR(glm::length(orbit()->rotatePoint - second.point), 0.0f, 1e-3f);
    // Halfway through the turn: on its way, and no gesture may start meanwhile.
    frames(6);
    EXPECT_TRUE(Ardentix::TouchBehaviour::globalBlock);
    const float midway = angleTo(second.point);
    EXPECT_LT(midway, before);
    EXPECT_GT(midway, 0.5f);
    seconds(0.3);
    EXPECT_FALSE(Ardentix::TouchBehaviour::globalBlock);
    EXPECT_LT(angleTo(second.point), 0.05f);
    EXPECT_EQ(cameraTransform().position(), position) << "the look-at only turns";

    // Orbiting now turns around the new point.
    const float distance = distanceToRotatePoint();
    drag({kWidth * 0.5f, kHeight * 0.5f}, {300, 0});
    EXPECT_NEAR(distanceToRotatePoint(), distance, distance * 1e-4f);
    EXPECT_LT(angleTo(second.point), 0.1f);
}

}  // namespace

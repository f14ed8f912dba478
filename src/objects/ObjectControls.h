#pragma once
// Touch handling of the layout configurator's plan: select, drag, turn, duplicate and delete placed
// copies, pan and pinch-zoom the plan, and the perspective 3D view of the floor with orbit, pan and
// zoom, faded in and out through white. ObjectControlsManager holds the gesture state; every placed
// copy carries an ObjectControls.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "foundation/SingletonComponent.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"
#include "platform/render/Geometry.h"

namespace Engine {
class Camera;
class Material;
class MeshCollider;
class Renderer;
class Rigidbody;
class SceneObject;
}  // namespace Engine
namespace Engine::UI {
class Button;
class CanvasGroup;
class Text;
}  // namespace Engine::UI
namespace Ardentix {
class Floor;
}
class BoundingBox;
class ObjectControls;

enum class Directions { Left = 0, Right = 1, Top = 2, Bottom = 3 };

// A renderer of a placed copy with the materials it had when recorded.
struct ObjectRenderers {
    Engine::Ref<Engine::Renderer> renderer;
    std::vector<std::shared_ptr<Engine::Material>> originalMaterials;
};

class ObjectControlsManager : public Ardentix::Util::SingletonComponent<ObjectControlsManager> {
public:
    static constexpr const char* show2DCaption = "Toon 2D";
    static constexpr const char* show3DCaption = "Toon 3D";

    std::string objectLayerName = "LibraryItem";
    std::string moveTagName = "Moveable";
    std::string rotationTagName = "RotationHandle";
    std::string deleteTagName = "DeleteHandle";
    std::string duplicateTagName = "DuplicateHandle";
    std::uint32_t controllableDetectionLayerMask = 0;
    std::uint32_t moveableLayer = 0;
    Engine::Ref<Engine::SceneObject> bibGrayOverlay;
    Engine::Ref<Engine::UI::Text> showHide3DText;
    Engine::Ref<Engine::SceneObject> rotationCanvas;
    Engine::Ref<Engine::SceneObject> rotationCanvasOffsetTransform, rotationCanvasRotateTransform,
        menuCanvasRotateTransform;
    std::shared_ptr<Engine::Material> selectionMaterial;
    float selectMoveThreshold = 1.0f;
    float maxClickDelay = 0.25f;
    float orthographicZoomSpeed = 0.05f;
    Engine::Ref<Engine::Camera> RotationCamera3D;
    Engine::Ref<Engine::UI::CanvasGroup> WhiteFader;
    Engine::Ref<Engine::UI::Button> leftDuplicateButton, rightDuplicateButton, topDuplicateButton,
        bottomDuplicateButton;

    // The item under the finger.
    Engine::Ref<ObjectControls> currentObject;
    bool Viewer3D = false;
    bool Viewer3DAnimating = false;
    Engine::Ref<ObjectControls> selectedControl;
    glm::vec3 cameraOrbitOffset{0.0f};

    // Makes a placed copy controllable and records it on `floor` (the selected floor when null).
    void onCopyCreated(Engine::SceneObject* object, Ardentix::Floor* floor = nullptr);
    void toggle3D();
    // The selected floor was framed again while the camera is in perspective (another floor was
    // chosen in the 3D view): the camera is put over it as on entering the 3D view, and leaving the
    // 3D view frames the plan anew instead of going back to the earlier floor's plan view.
    void frame3D();
    void duplicateSelectedItem(Directions direction);
    void DestroyItem();
    void fixInteractionPositions();
    void deselectSelected();

    // The configurator's camera.
    static Engine::Camera* configuratorCamera();
    // The 3D gesture speed factor: the selected floor's effective plan scale / 15 (a plan's
    // default scale when the floor has no plan).
    static float speedFactor3D();
    // Points the library module's hooks (deselect, 3D view, copies created) at the manager.
    static void wireLibraryHooks();

    void start() override;
    void update() override;
    void onDestroy() override;

private:
    void update2D();
    void update3D();
    glm::vec3 worldPoint(const glm::vec2& screen) const;
    glm::vec3 point3D(const glm::vec2& screen) const;
    // Over the placement area, looking at its centre plus cameraOrbitOffset.
    void place3DCamera(Engine::Camera& camera);
    Engine::Routine enter3D(float duration);
    Engine::Routine leave3D(float duration);
    Engine::Routine fade(float to, float duration);
    Engine::Routine selectNextFrame(Engine::Ref<Engine::SceneObject> copy);

    glm::vec3 inputRotationStart{0.0f}, inputZoomPanStartA{0.0f}, inputZoomPanStartB{0.0f};
    float initialDistanceBetweenFingers = 0.0f;
    bool validSelection = false;
    glm::vec3 downWorldPosition{0.0f}, initialDownWorldPosition{0.0f};
    bool canSelectNextItem = true;
    double downTime = 0.0;
    bool resetDownPosition = false, doRotate = false, doMoveCamera = false, didZoom = false, allowedToMove = false;
    glm::vec3 Camera2DPosition{0.0f};
    glm::quat Camera2DRotation{1.0f, 0.0f, 0.0f, 0.0f};
    // Camera2DPosition belongs to a floor no longer shown.
    bool planFramingStale_ = false;
    // Where the plan was framed on the screen when the 3D view was entered.
    Engine::Rect planFrameAt2D_;
    Engine::Ref<Engine::SceneObject> xRotater, yRotater;
    bool didrotate = false;
    Engine::Bounds objectBounds;
    std::uint64_t copyPlacedListener_ = 0;
};

class ObjectControls : public Engine::Component {
public:
    ObjectControls() = default;
    ObjectControls(const ObjectControls&) = default;

    static inline std::vector<int> allowedRotations;
    bool selected = false;
    Engine::Ref<Engine::Rigidbody> rb;
    float originalY = 0.0f;
    std::vector<ObjectRenderers> renderers;
    std::vector<Engine::Ref<Engine::MeshCollider>> colliders;
    Engine::Ref<BoundingBox> bounds;
    bool working = false;

    void select();
    void deselect();
    void move(const glm::vec3& delta);
    void rotate();
    void setMaterials(const std::shared_ptr<Engine::Material>& material);
    void resetMaterials();

    // The allowed heading nearest to `heading` measured around the circle (ties: the first in list
    // order), plus 180, modulo 360.
    static int snappedHeading(float heading);

    void start() override;
    void lateUpdate() override;

private:
    void recordRenderers();
};

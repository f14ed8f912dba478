#pragma once
// Tap selection on the touch 3D view: a tap selects or deselects the object under the finger, a
// long press starts multi-selection, and a double tap turns the camera smoothly towards the
// tapped point and makes it the orbit control's rotate point.
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Event.h"
#include "touch/tapSelection.h"
#include "touch/TapTouchControl.h"

namespace Engine {
class Material;
class SceneObject;
}  // namespace Engine

namespace Ardentix {

class OneFingerOrbitControl;

enum class SelectionMode { None = 0, Single = 1, Multi = 2, MultiAftherLongpress = 3, PivotOnly = 4 };
enum class SelectionRecursiveUpMode { None = 0, ParentNameDetected = 1 };

class TapTouchSelectionControl : public TapTouchControl {
public:
    SelectionRecursiveUpMode selectionRecursiveUpMode = SelectionRecursiveUpMode::None;
    std::vector<std::string> parentNames;
    float doubleTapThresholdDuration = 0.5f;
    float touchDistanceThresholdInMM = 5.0f;
    float lookatDuration = 0.25f;
    float touchDistanceThresholdInPixels = 0.0f;
    SelectionMode selectionMode = SelectionMode::None;
    std::shared_ptr<Engine::Material> selectedMaterial;
    bool longTapOccured = false;
    bool currentFrameLongtap = false;
    Engine::Event<Engine::SceneObject*> onObjectSelected;
    Engine::Event<Engine::SceneObject*> onObjectDeselected;
    std::vector<tapSelection> selectedObjects;  // every object ever tapped, selected or not
    Engine::Ref<OneFingerOrbitControl> orbitControl;
    float lastTouchTime = 0.0f;
    glm::vec3 lastTouchPosition{0.0f};  // x, y in pixels; z the camera's depth value

    void start() override;

    void onTouch();
    void onTouchFailed(bool tookTooLong, bool movedTooMuch);
    void executeLookat(const glm::vec3& position);
    Engine::Routine SmoothLookAt(glm::vec3 worldPoint, glm::vec3 upAxis, float duration);
    void selectObject(const glm::vec3& position);
    Engine::SceneObject* findSelectedObjectReference(Engine::SceneObject* original) const;
    tapSelection* find(const Engine::SceneObject* go);
    void deselectAll();
};

}  // namespace Ardentix

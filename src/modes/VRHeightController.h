#pragma once
// The eye-height slider of the VR view: its range is the model's lowest to highest point in
// centimetres, its value the head's height; a label shows the value while it is being adjusted.
#include <functional>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

namespace Engine {
class SceneObject;
namespace UI {
class Slider;
class Text;
}  // namespace UI
}  // namespace Engine
class BoundingBox;

class VRHeightController : public Engine::Component {
public:
    Engine::Ref<Engine::SceneObject> vRHead;
    Engine::Ref<Engine::SceneObject> sliderInfoLabel;
    Engine::Ref<Engine::UI::Text> sliderInfoText;
    float waitToHideLabel = 2.0f;
    bool labelIsShowing = false;
    bool labelCanBeHidden = false;
    // The slider on this object (found when the component is created).
    Engine::Ref<Engine::UI::Slider> slider;
    // The label's transitions in and out; without them the label is switched on and off.
    std::function<void(Engine::SceneObject&)> transitionIn;
    std::function<void(Engine::SceneObject&)> transitionOut;

    void setMinMaxHeighValues(const BoundingBox& box);
    void setHeight(float value);
    void SliderPressed();
    void SliderReleased();

    void awake() override;
    void onEnable() override;
    void onDisable() override;

private:
    void startHideWait();
    Engine::Routine hideLabelAfterWait();
    void setLabelText(float value);
    Engine::RoutineHandle hideWait_;
};

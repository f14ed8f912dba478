#include "modes/VRHeightController.h"

#include <fmt/format.h>

#include "objects/BoundingBox.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"

void VRHeightController::awake() {
    if (!slider) slider = getComponent<Engine::UI::Slider>();
    if (!slider) return;
    slider->onValueChanged.add([self = Engine::Ref<VRHeightController>(this)](float v) {
        if (self) self->setHeight(v);
    });
    slider->onPointerPressed.add([self = Engine::Ref<VRHeightController>(this)] {
        if (self) self->SliderPressed();
    });
    slider->onPointerReleased.add([self = Engine::Ref<VRHeightController>(this)] {
        if (self) self->SliderReleased();
    });
}

void VRHeightController::onEnable() {
    // The label counts as showing, so it is shown: one hidden by onDisable would otherwise never
    // come back when the slider is pressed.
    if (sliderInfoLabel) sliderInfoLabel->setActive(true);
    labelIsShowing = true;
    labelCanBeHidden = true;
    startHideWait();
}

void VRHeightController::onDisable() {
    // The hide wait stops with the component: the label goes with the slider rather than staying
    // up on its own (over the stereo view, for one).
    if (hideWait_) stopRoutine(hideWait_);
    hideWait_ = {};
    labelIsShowing = false;
    if (sliderInfoLabel) sliderInfoLabel->setActive(false);
}

void VRHeightController::setLabelText(float value) {
    // The general number format: no fixed decimals, at a float's seven significant digits, so a
    // height of 1.4 m scaled by 100 shows as "140cm" rather than "139.99998cm".
    if (sliderInfoText) sliderInfoText->setText(fmt::format("{:.7g}cm", value));
}

void VRHeightController::setMinMaxHeighValues(const BoundingBox& box) {
    if (!slider) return;
    const float head = vRHead ? vRHead->transform().position().y * 100.0f : slider->value();
    slider->setMinValue(box.min().y * 100.0f);
    slider->setMaxValue(box.max().y * 100.0f);
    slider->setValue(head);
    setLabelText(slider->value());
}

void VRHeightController::setHeight(float value) {
    setLabelText(value);
    if (!vRHead) return;
    glm::vec3 p = vRHead->transform().position();
    p.y = value / 100.0f;
    vRHead->transform().setPosition(p);
}

void VRHeightController::SliderPressed() {
    Engine::Log::info("Pressed slider", &sceneObject());
    if (!labelIsShowing && sliderInfoLabel) {
        if (transitionIn)
            transitionIn(*sliderInfoLabel);
        else
            sliderInfoLabel->setActive(true);
    }
    labelIsShowing = true;
    labelCanBeHidden = false;
}

void VRHeightController::SliderReleased() {
    Engine::Log::info("Released slider", &sceneObject());
    labelCanBeHidden = true;
    startHideWait();
}

void VRHeightController::startHideWait() {
    // A new release restarts the wait, so the label stays its full time after the last release.
    if (hideWait_) stopRoutine(hideWait_);
    if (isActiveAndEnabled()) hideWait_ = startRoutine(hideLabelAfterWait());
}

Engine::Routine VRHeightController::hideLabelAfterWait() {
    co_await Engine::waitSeconds(waitToHideLabel);
    if (!labelIsShowing || !labelCanBeHidden) co_return;
    labelIsShowing = false;
    if (!sliderInfoLabel) co_return;
    if (transitionOut)
        transitionOut(*sliderInfoLabel);
    else
        sliderInfoLabel->setActive(false);
}

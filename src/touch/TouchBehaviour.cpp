#include "touch/TouchBehaviour.h"

#include <algorithm>

#include "platform/engine/Log.h"
#include "touch/TouchControl.h"

namespace Ardentix {

bool TouchBehaviour::globalBlock = false;

namespace {
[[maybe_unused]] const bool blockingInstalled = [] {
    TouchControl::setBlocked = [](const Engine::Ref<TouchBehaviour>& control, bool blocked) {
        if (control) control->blocked = blocked;
    };
    return true;
}();
}  // namespace

bool TouchBehaviour::canBeStarted() const {
    if (globalBlock) return false;
    const TouchState leaving = TouchControl::getLastHistoryState();
    return std::find(blockOnPreviousState.begin(), blockOnPreviousState.end(), leaving) == blockOnPreviousState.end();
}

void TouchBehaviour::blockOtherControls() {
    for (const auto& b : blockTouches) TouchControl::behavioursToBlock.push_back(b);
}

void TouchBehaviour::unblockOtherControls() {
    for (const auto& b : blockTouches) TouchControl::behavioursToUnblock.push_back(b);
}

void TouchBehaviour::onPointerDetected() {
    if (!canBeStarted()) return;
    touchActive = true;
    firstFrame = true;
    if (autoBlockUnblockTouchcomponents) blockOtherControls();
}

void TouchBehaviour::onPointerLost() {
    touchActive = false;
    if (autoBlockUnblockTouchcomponents) unblockOtherControls();
}

void TouchBehaviour::start() {
    if (TouchControl::instance()) {
        onTouchControlStart();
    } else {
        Engine::Log::error("Could not initialize TouchControl component.", &sceneObject());
        setEnabled(false);
    }
}

void TouchBehaviour::fixedUpdate() {
    if (blockOnUI && pointerOverUI()) return;
    if (touchActive && !blocked) onPointerActiveUpdate();
    onPointerUpdate();
}

void TouchBehaviour::onDisable() {
    if (autoBlockUnblockTouchcomponents) unblockOtherControls();
    onPointerLost();
}

}  // namespace Ardentix

#pragma once
// The gaze ray of the VR head: reports gaze enter and exit to its gaze target and plays the
// cursor's grow and shrink animations.
#include <functional>
#include <string>

#include "modes/WalkerLayer.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"

class vrSelectionHandler;

class RayCastHitter : public Engine::Component {
public:
    static constexpr const char* walkerLayer = Ardentix::kWalkerLayerName;
    static constexpr const char* walkerTag = Ardentix::kWalkerTag;

    Engine::Ref<vrSelectionHandler> vrselectionHandler;
    // The cursor's animation controller: plays a state by name ("CursorGrow", "CursorShrink").
    std::function<void(const std::string&)> Cursor;
    bool GazeEnterHasHappened = false;
    bool GazeExitHasHappened = false;

    void update() override;

private:
    void play(const char* state);
};

#pragma once
// Full-screen panel navigation: exactly one panel of `panels` is shown; moves between panels run
// the panels' UI transitions (the incoming panel starts after `transitionOutCrossFade` percent of
// the outgoing one's transition-out time), keep a browser-like history with a position in it, and
// decide per target panel whether the header and the background panel show and whether the screen
// orientation is locked. The device's back key closes the project and goes back in the history.
#include <string>
#include <vector>

#include "foundation/Logger.h"
#include "foundation/SingletonComponent.h"
#include "platform/engine/Object.h"

namespace Engine {
class SceneObject;
}
namespace Ardentix {
class BundleState;
}

namespace Ardentix::Util {

class PanelManager : public SingletonComponent<PanelManager> {
public:
    int debugStartingPanel = 0;
    // Percent of the outgoing transition-out time after which the incoming panel starts; also
    // scales the incoming transition's wait.
    float transitionOutCrossFade = 100.0f;
    // All panels in order; a panel's index is its ID. Empty entries are reported and never shown.
    std::vector<Engine::Ref<Engine::SceneObject>> panels;
    std::vector<Engine::Ref<Engine::SceneObject>> panelsWhereHeaderMustBeDisabled;
    std::vector<Engine::Ref<Engine::SceneObject>> panelsWhereBackgroundMustBeActive;
    int currentPanelIndex = 0;
    int currentHistoryPanelIndex = 0;
    // A transition runs; navigation requests are dropped meanwhile.
    bool isTransitioning = false;
    // The 3D and VR buttons of the project options panel.
    Engine::Ref<Engine::SceneObject> ThreeDOption, VrOption;
    // Showing either locks the screen to landscape left.
    Engine::Ref<Engine::SceneObject> vRPanel, LCPanel;
    bool cancelAssetBundleDownload = false;
    bool allowedToCancel = true;
    // The bundle a cancel applies to; when unset, the selected project's bundle.
    BundleState* currentBundleState = nullptr;
    Engine::Ref<Engine::SceneObject> backgroundPanel;

    const std::vector<int>& panelIndexHistory() const { return panelIndexHistory_; }
    void setPanelIndexHistory(const std::vector<int>& history) { panelIndexHistory_ = history; }

    void navigateToPanel(Engine::SceneObject* panel, bool useTransition = true);
    void navigateToPanel(int index, bool useTransition = true);
    void navigateToNextPanel(bool useTransition = true);
    void navigateToPreviousPanel(bool useTransition = true);
    void navigateHistoryBackwards(bool useTransition = true);
    void navigateHistoryForwards(bool useTransition = true);
    // The processing screen's cancel button: back one step in the history while a bundle loads.
    void quitAssetBundleDownload(bool useTransition = true);
    void disableAllPanels(bool useTransition);

    // Shows or hides the 3D and VR options of the project panel.
    void setProjectOptionsVisible(bool visible);

    Engine::SceneObject* panelAt(int index) const;
    Engine::SceneObject* currentPanel() const { return panelAt(currentPanelIndex); }

    void onEnable() override;
    // The back key.
    void update() override;

private:
    void panelTransition(Engine::SceneObject* from, Engine::SceneObject* to, bool useTransition);
    void showIncoming(Engine::SceneObject* to, float inWait);
    void addToHistory();
    void moveInHistory(int step, bool useTransition, const char* direction);
    int indexOf(const Engine::SceneObject* panel) const;
    static bool listed(const std::vector<Engine::Ref<Engine::SceneObject>>& list, const Engine::SceneObject* panel);
    std::string quoted() const;
    static std::string panelName(const Engine::SceneObject* panel);
    void log(Level level, const std::string& message) const;

    std::vector<int> panelIndexHistory_;
    int errorBoxPanel_ = -1;  // the panel the shown error box was first seen on
};

}  // namespace Ardentix::Util

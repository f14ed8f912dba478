#include "ui/PanelManager.h"

#include "platform/ui/DrawList.h"

#include <algorithm>

#include <fmt/format.h>

#include "bundles/Bundle.h"
#include "foundation/AnalyticsManager.h"
#include "foundation/ErrorManager.h"
#include "modes/CameraGyro.h"
#include "modes/ScreenRotation.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "platform/system/Device.h"
#include "platform/ui/Transition.h"
#include "session/Project.h"
#include "session/ProjectManager.h"
#include "session/SaaS.h"
#include "session/User.h"
#include "ui/UIHeader.h"

namespace Ardentix::Util {

using Engine::SceneObject;
using Engine::UI::UITransition;

namespace {

BundleState* selectedProjectBundleState() {
    if (!SaaS::user || !SaaS::user->selectedProject || !SaaS::user->selectedProject->bundle) return nullptr;
    return SaaS::user->selectedProject->bundle->bundleState();
}

}  // namespace

// --- helpers ---

void PanelManager::log(Level level, const std::string& message) const {
    if (Logger* logger = Logger::instance()) {
        logger->log(level, message, &sceneObject());
        return;
    }
    switch (level) {
        case Level::Error: Engine::Log::error(message, &sceneObject()); break;
        case Level::Warning: Engine::Log::warning(message, &sceneObject()); break;
        case Level::None: break;
        default: Engine::Log::info(message, &sceneObject()); break;
    }
}

std::string PanelManager::quoted() const { return "\"" + sceneObject().name() + "\""; }

std::string PanelManager::panelName(const SceneObject* panel) { return panel ? panel->name() : std::string("null"); }

SceneObject* PanelManager::panelAt(int index) const {
    if (index < 0 || index >= static_cast<int>(panels.size())) return nullptr;
    return panels[static_cast<std::size_t>(index)].get();
}

int PanelManager::indexOf(const SceneObject* panel) const {
    for (std::size_t i = 0; i < panels.size(); ++i)
        if (panel && panels[i].get() == panel) return static_cast<int>(i);
    return -1;
}

bool PanelManager::listed(const std::vector<Engine::Ref<SceneObject>>& list, const SceneObject* panel) {
    return panel && std::any_of(list.begin(), list.end(), [panel](const auto& r) { return r.get() == panel; });
}

// --- enabling ---

void PanelManager::onEnable() {
    // Routines of a disabled host are gone, so no transition can still be running.
    isTransitioning = false;
    if (panels.empty()) {
        log(Level::Warning, fmt::format("No panels in {}!", quoted()));
        return;
    }
    for (std::size_t i = 0; i < panels.size(); ++i) {
        if (!panels[i]) log(Level::Error, fmt::format("Panel {} in {} is empty!", i + 1, quoted()));
    }
    disableAllPanels(false);
    if (SceneObject* first = currentPanel()) {
        panelTransition(first, first, true);
        log(Level::Debug,
            fmt::format("{} is enabled, activating panel \"{}\" [ID:{}]", quoted(), first->name(), currentPanelIndex));
    }
}

void PanelManager::disableAllPanels(bool useTransition) {
    for (const auto& panel : panels)
        if (panel) panel->setActive(false);
    if (useTransition) {
        if (SceneObject* current = currentPanel()) {
            current->setActive(true);
            panelTransition(current, current, true);
        }
    }
    currentPanelIndex = 0;
    currentHistoryPanelIndex = 0;
    panelIndexHistory_.clear();
    panelIndexHistory_.push_back(0);
    log(Level::Debug, fmt::format("Disabled all panels of {}.", quoted()));
}

// --- history ---

void PanelManager::addToHistory() {
    const auto keep = static_cast<std::size_t>(std::max(currentHistoryPanelIndex + 1, 0));
    if (panelIndexHistory_.size() > keep) panelIndexHistory_.resize(keep);
    panelIndexHistory_.push_back(currentPanelIndex);
    ++currentHistoryPanelIndex;
}

// --- navigations ---

void PanelManager::navigateToPanel(SceneObject* panel, bool useTransition) {
    if (!panel) {
        log(Level::Error, fmt::format("{} couldn't navigate to panel, panel is empty!", quoted()));
        return;
    }
    const int index = indexOf(panel);
    if (index < 0) {
        log(Level::Error,
            fmt::format("{} couldn't navigate to panel \"{}\", panel not found in the list.", quoted(), panel->name()));
        return;
    }
    if (panel == currentPanel()) {
        log(Level::Warning, fmt::format("{} already is at panel \"{}\" [ID:{}]", quoted(), panelName(currentPanel()),
                                        currentPanelIndex));
        return;
    }
    if (isTransitioning) return;
    panelTransition(currentPanel(), panel, useTransition);
    currentPanelIndex = index;
    addToHistory();
    log(Level::Debug, fmt::format("{} navigated to panel \"{}\" [ID:{}]", quoted(), panel->name(), index));
}

void PanelManager::navigateToPanel(int index, bool useTransition) {
    const int count = static_cast<int>(panels.size());
    if (index < 0 || index >= count) {
        log(Level::Error, fmt::format("{} couldn't navigate to panel at index {}, expected index between 0 and {}.",
                                      quoted(), index, count - 1));
        return;
    }
    if (index == currentPanelIndex) {
        log(Level::Warning, fmt::format("{} already is at panel index {}.", quoted(), index));
        return;
    }
    if (isTransitioning) return;
    SceneObject* panel = panelAt(index);
    panelTransition(currentPanel(), panel, useTransition);
    currentPanelIndex = index;
    addToHistory();
    log(Level::Debug, fmt::format("{} navigated to panel \"{}\" [ID:{}]", quoted(), panelName(panel), index));
}

void PanelManager::navigateToNextPanel(bool useTransition) {
    if (currentPanelIndex >= static_cast<int>(panels.size()) - 1) {
        log(Level::Warning, fmt::format("{} is already at the last panel.", quoted()));
        return;
    }
    if (isTransitioning) return;
    SceneObject* from = currentPanel();
    ++currentPanelIndex;
    panelTransition(from, currentPanel(), useTransition);
    addToHistory();
    log(Level::Debug, fmt::format("{} navigated to the next panel \"{}\" [ID:{}]", quoted(), panelName(currentPanel()),
                                  currentPanelIndex));
}

void PanelManager::navigateToPreviousPanel(bool useTransition) {
    if (currentPanelIndex < 1) {
        log(Level::Warning, fmt::format("{} is already at the first panel.", quoted()));
        return;
    }
    if (isTransitioning) return;
    SceneObject* from = currentPanel();
    --currentPanelIndex;
    panelTransition(from, currentPanel(), useTransition);
    addToHistory();
    log(Level::Debug, fmt::format("{} navigated to the previous panel \"{}\" [ID:{}]", quoted(),
                                  panelName(currentPanel()), currentPanelIndex));
}

void PanelManager::moveInHistory(int step, bool useTransition, const char* direction) {
    currentHistoryPanelIndex += step;
    const int target = panelIndexHistory_[static_cast<std::size_t>(currentHistoryPanelIndex)];
    panelTransition(currentPanel(), panelAt(target), useTransition);
    currentPanelIndex = target;
    log(Level::Debug, fmt::format("{} navigated {} in history to panel \"{}\" [ID:{}]", quoted(), direction,
                                  panelName(panelAt(target)), target));
}

void PanelManager::navigateHistoryBackwards(bool useTransition) {
    if (currentHistoryPanelIndex < 1 || panelIndexHistory_.empty()) {
        log(Level::Warning, fmt::format("{} can't go further backwards in history.", quoted()));
        return;
    }
    if (isTransitioning) return;
    moveInHistory(-1, useTransition, "backwards");
}

void PanelManager::navigateHistoryForwards(bool useTransition) {
    if (currentHistoryPanelIndex >= static_cast<int>(panelIndexHistory_.size()) - 1) {
        log(Level::Warning, fmt::format("{} can't go further forwards in history.", quoted()));
        return;
    }
    if (isTransitioning) return;
    moveInHistory(+1, useTransition, "forwards");
}

void PanelManager::quitAssetBundleDownload(bool useTransition) {
    if (currentHistoryPanelIndex < 1 || panelIndexHistory_.empty() || !allowedToCancel) {
        log(Level::Warning, fmt::format("{} can't go further backwards in history.", quoted()));
        return;
    }
    const BundleState* state = currentBundleState ? currentBundleState : selectedProjectBundleState();
    if (!state) return;
    const bool cancellable = (state->loading() && !state->loaded()) || (state->loaded() && !state->loading());
    if (!cancellable) return;
    cancelAssetBundleDownload = true;
    moveInHistory(-1, useTransition, "backwards");
}

void PanelManager::setProjectOptionsVisible(bool visible) {
    if (ThreeDOption) ThreeDOption->setActive(visible);
    if (VrOption) VrOption->setActive(visible);
}

// --- the panel transition ---

void PanelManager::panelTransition(SceneObject* from, SceneObject* to, bool useTransition) {
    if (!from || !to) return;
    // Leaving the panel an error box was shown on closes it (an error raised by this very step,
    // not seen on any panel yet, stays).
    if (errorBoxPanel_ >= 0 && errorBoxPanel_ == indexOf(from) && from != to) {
        if (ErrorManager* errors = ErrorManager::instance()) errors->hide();
        errorBoxPanel_ = -1;
    }
    if (backgroundPanel) backgroundPanel->setActive(listed(panelsWhereBackgroundMustBeActive, to));

    const bool fromAnimated = UITransition::hasTransitions(*from);
    const bool toAnimated = UITransition::hasTransitions(*to);
    if (useTransition && (fromAnimated || toAnimated)) {
        isTransitioning = true;
        const float share = transitionOutCrossFade / 100.0f;
        const float inWait = UITransition::transitionInTime(*to) * share * 1.5f;
        if (from == to) {
            showIncoming(to, inWait);
        } else if (fromAnimated) {
            Engine::Ref<SceneObject> outgoing(from), incoming(to);
            UITransition::transitionOut(*from, [outgoing] {
                if (SceneObject* o = outgoing.get()) o->setActive(false);
            });
            const float outWait = UITransition::transitionOutTime(*from) * share;
            Engine::UI::invokeAfter(*this, outWait, [this, incoming, inWait] {
                if (SceneObject* o = incoming.get()) showIncoming(o, inWait);
                else isTransitioning = false;
            });
        } else {
            from->setActive(false);
            showIncoming(to, inWait);
        }
    } else {
        from->setActive(false);
        to->setActive(true);
    }

    if (UIHeader* header = UIHeader::instance()) {
        header->setActive(true);
        if (listed(panelsWhereHeaderMustBeDisabled, to)) header->setActive(false);
    }
    // A panel shown by a tap (the events run after this frame's layout) is drawn laid out.
    Engine::UI::updateLayout();

    ScreenRotation* rotation = ScreenRotation::instance();
    if (to == vRPanel.get() || to == LCPanel.get()) {
        if (rotation) rotation->lockToOrientation(Engine::ScreenOrientation::LandscapeLeft);
    } else if (SaaS* saas = SaaS::instance(); saas && saas->processingScreen && !saas->processingScreen->activeSelf()) {
        if (rotation) rotation->unlockOrientation();
    }
}

void PanelManager::showIncoming(SceneObject* to, float inWait) {
    to->setActive(true);
    Engine::UI::updateLayout();
    if (!UITransition::hasTransitions(*to)) {
        isTransitioning = false;
        return;
    }
    UITransition::transitionIn(*to);
    Engine::UI::invokeAfter(*this, inWait, [this] { isTransitioning = false; });
}

// --- the back key ---

void PanelManager::update() {
    // The error box belongs to the panel it was first seen on.
    if (ErrorManager* errors = ErrorManager::instance(); errors && errors->errorContainer && errors->errorContainer->activeSelf()) {
        if (errorBoxPanel_ < 0) errorBoxPanel_ = currentPanelIndex;
    } else {
        errorBoxPanel_ = -1;
    }
    if (!Engine::Input::backKeyPressed()) return;
    log(Level::Info, "back button clicked");
    AnalyticsManager::logEvent("back_button_clicked");
    if (vRPanel && vRPanel->activeInHierarchy() && Engine::VrViewer::isDeviceActive()) {
        if (CameraGyro* gyro = Engine::findObjectOfType<CameraGyro>()) gyro->switchVR();
    }
    if (ProjectManager* projects = ProjectManager::instance()) projects->unLoad();
    navigateHistoryBackwards(true);
}

}  // namespace Ardentix::Util

/*
 * Checks how a PanelManager moves between five panels: which one is shown, what its history holds,
 * and which messages, hooks and analytics events a move causes. The fixture builds a small scene
 * with a session, a project manager, a screen rotation and an inactive manager object, then steps
 * the world in ticks of 0.02 s. Tests set up transitions, panel lists or references first, enable
 * the manager, and then navigate by call or by an injected Escape key. The session user, hooks,
 * analytics listener, device and input are shared outside the fixture, so they are set up before a
 * test and reset after it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "session/Project.h"
#include "session/ProjectManager.h"
#include "session/SaaS.h"
#include "session/SessionHooks.h"
#include "session/User.h"

#include "bundles/Bundle.h"
#include "foundation/AnalyticsManager.h"
#include "foundation/Logger.h"
#include "modes/CameraGyro.h"
#include "modes/ScreenRotation.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/system/Device.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Transition.h"
#include "support/LogCapture.h"
#include "support/Numbered.h"
#include "ui/PanelManager.h"
#include "ui/UIHeader.h"

using namespace Engine;
using Ardentix::Util::PanelManager;

namespace {

class PanelTest : public ::testing::Test {
protected:
    // Declared first, so it is already capturing while the constructor body builds the scene, and
    // it is destroyed after the world.
    TestSupport::LogCapture log;
    int unloads = 0;
    std::vector<Ardentix::AnalyticsEvent> events;
    // Members are destroyed in reverse order, so the counters and event list above outlive the
    // world and whatever its objects do while being torn down.
    World world;
    SceneObject* managerObject = nullptr;
    PanelManager* manager = nullptr;
    std::vector<SceneObject*> panels;
    SceneObject* busy = nullptr;

    PanelTest() {
        Device::reset();
        Input::reset();
        Ardentix::SessionHooks::clear();
        // The hook and the listener below capture this fixture by pointer, which is why the
        // destructor has to clear both before the members go.
        Ardentix::SessionHooks::appModeUnload = [this] { ++unloads; };
        Ardentix::AnalyticsManager::setListener([this](const Ardentix::AnalyticsEvent& e) { events.push_back(e); });
        SceneObject* session = createObject("SaaS");
        busy = createObject("Processing", session);
        // The processing screen is kept in a field because the orientation test switches it on and
        // off by hand to imitate a busy session.
        session->addComponent<Ardentix::SaaS>()->processingScreen = busy;
        createObject("ProjectManager")->addComponent<ProjectManager>();
        createObject("ScreenRotation")->addComponent<ScreenRotation>();
        SceneObject* canvas = UI::createUIObject("Canvas", nullptr);
        for (int i = 0; i < 5; ++i) panels.push_back(UI::createUIObject(TestSupport::numbered("P", i), canvas, true));
        managerObject = createObject("Panels");
        // The object is inactive before the component is added, so the manager cannot activate its
        // first panel while its list is still empty. Tests also get the chance to change its
        // fields before they enable it.
        managerObject->setActive(false);
        manager = managerObject->addComponent<PanelManager>();
        for (SceneObject* p : panels) manager->panels.emplace_back(p);
        world.step(0.02);  // the session starts (restoring no user) and hides its processing screen
        Ardentix::SaaS::user = std::make_shared<User>("viewer@example.test");
    }
    ~PanelTest() override {
        Ardentix::AnalyticsManager::setListener(nullptr);
        Ardentix::SessionHooks::clear();
        Ardentix::SaaS::user.reset();
        Device::reset();
        Input::reset();
    }

    // Clears the log after activation, so message counts start at zero. A test that checks the
    // activation messages themselves must call setActive directly instead.
    void enable() {
        managerObject->setActive(true);
        log.clear();
    }
    void seconds(double s) {
        // Adding 0.5 rounds to the nearest whole number of ticks, so a quotient that falls just
        // below an integer doesn't lose one. For 0.16 s the sum is 8.5, which gives 8 steps.
        for (int i = 0; i < static_cast<int>(s / 0.02 + 0.5); ++i) world.step(0.02);
    }
    // Durations are in seconds. A panel that never gets this component has nothing to play and is
    // switched at once, even when a transition is asked for.
    UI::UITransition* animate(SceneObject* panel, float in, float out) {
        auto* t = panel->addComponent<UI::UITransition>();
        t->inAnimation.duration = in;
        t->outAnimation.duration = out;
        return t;
    }
    // Returns positions in the fixture's own list, not in the manager's. They differ once a test
    // inserts an entry into the manager's list.
    std::vector<int> shown() const {
        std::vector<int> out;
        for (std::size_t i = 0; i < panels.size(); ++i)
            if (panels[i]->activeSelf()) out.push_back(static_cast<int>(i));
        return out;
    }
    // Ties the three views of the state together: the history position, the current index and the
    // one active panel. It holds only between transitions, since during a cross-fade two panels
    // can be active, or the old one still alone, while the current index already names the new
    // one.
    void expectConsistent() {
        const auto& h = manager->panelIndexHistory();
        // A failed ASSERT leaves this helper only, before the next line can read past the end of
        // the history. The calling test goes on.
        ASSERT_LT(manager->currentHistoryPanelIndex, static_cast<int>(h.size()));
        EXPECT_EQ(manager->currentPanelIndex, h[static_cast<std::size_t>(manager->currentHistoryPanelIndex)]);
        EXPECT_EQ(shown(), std::vector<int>{manager->currentPanelIndex});
    }
};

}  // namespace

TEST_F(PanelTest, EnablingShowsTheFirstPanelAndReportsEmptyEntries) {
    // The gap goes into the manager's list only, making six entries with the empty one at index 1.
    // The message counts from one and so says panel 2, while the ID in the activation message
    // counts from zero.
    manager->panels.insert(manager->panels.begin() + 1, Ref<SceneObject>());
    managerObject->setActive(true);
    EXPECT_TRUE(log.contains(LogKind::Error, "Panel 2 in \"Panels\" is empty!"));
    EXPECT_TRUE(log.contains(LogKind::Info, "Disabled all panels of \"Panels\"."));
    EXPECT_TRUE(log.contains(LogKind::Info, "\"Panels\" is enabled, activating panel \"P0\" [ID:0]"));
    EXPECT_EQ(shown(), std::vector<int>{0});
    EXPECT_EQ(manager->panelIndexHistory(), std::vector<int>{0});
    EXPECT_EQ(manager->currentHistoryPanelIndex, 0);

    // With no panels at all, enabling gives a warning and not an error.
    SceneObject* empty = createObject("NoPanels");
    empty->setActive(false);
    empty->addComponent<PanelManager>();
    empty->setActive(true);
    EXPECT_TRUE(log.contains(LogKind::Warning, "No panels in \"NoPanels\"!"));
}

TEST_F(PanelTest, GoingBackTwiceThenToANewPanelCutsTheForwardHistory) {
    enable();
    struct Step {
        std::function<void()> action;
        std::vector<int> history;
        int position;
    };
    // The steps run in order and each builds on the state the one before it left. Moving through
    // history changes the position but not the entries. From position 1 of {0, 1, 2, 3}, going to
    // panel 4 drops the entries 2 and 3 and appends 4, giving {0, 1, 4} at position 2. The last
    // step goes to the previous panel in the list, 4 - 1 = 3, not to the previous history entry,
    // and is therefore recorded as a new visit.
    const std::vector<Step> steps = {
        {[&] { manager->navigateToPanel(1, false); }, {0, 1}, 1},
        {[&] { manager->navigateToPanel(panels[2], false); }, {0, 1, 2}, 2},
        {[&] { manager->navigateToNextPanel(false); }, {0, 1, 2, 3}, 3},
        {[&] { manager->navigateHistoryBackwards(false); }, {0, 1, 2, 3}, 2},
        {[&] { manager->navigateHistoryBackwards(false); }, {0, 1, 2, 3}, 1},
        {[&] { manager->navigateHistoryForwards(false); }, {0, 1, 2, 3}, 2},
        {[&] { manager->navigateHistoryBackwards(false); }, {0, 1, 2, 3}, 1},
        {[&] { manager->navigateToPanel(4, false); }, {0, 1, 4}, 2},
        {[&] { manager->navigateToPreviousPanel(false); }, {0, 1, 4, 3}, 3},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        steps[i].action();
        EXPECT_EQ(manager->panelIndexHistory(), steps[i].history);
        EXPECT_EQ(manager->currentHistoryPanelIndex, steps[i].position);
        expectConsistent();
    }
    // The log has not been cleared since enabling, so messages from all nine steps can be checked
    // here together.
    EXPECT_TRUE(log.contains(LogKind::Info, "\"Panels\" navigated to panel \"P4\" [ID:4]"));
    EXPECT_TRUE(log.contains(LogKind::Info, "\"Panels\" navigated backwards in history to panel \"P1\" [ID:1]"));
    EXPECT_TRUE(log.contains(LogKind::Info, "\"Panels\" navigated forwards in history to panel \"P2\" [ID:2]"));
    EXPECT_TRUE(log.contains(LogKind::Info, "\"Panels\" navigated to the next panel \"P3\" [ID:3]"));
    EXPECT_TRUE(log.contains(LogKind::Info, "\"Panels\" navigated to the previous panel \"P3\" [ID:3]"));
}

TEST_F(PanelTest, RefusalsLogTheirMessageAndChangeNothing) {
    // A valid object that is missing from the manager's list, which sets it apart from the null
    // panel in the first case.
    SceneObject* stranger = UI::createUIObject("Stranger", nullptr);
    enable();
    struct Case {
        const char* name;
        std::function<void()> action;
        LogKind kind;
        std::string message;
    };
    // Every case is refused at panel 0 with a history of {0}, so the cases do not depend on their
    // order. The last one has no bundle state set; cancelling then falls through to a step back in
    // history and meets the same limit.
    const std::vector<Case> cases = {
        {"empty panel", [&] { manager->navigateToPanel(nullptr); }, LogKind::Error,
         "\"Panels\" couldn't navigate to panel, panel is empty!"},
        {"unknown panel", [&] { manager->navigateToPanel(stranger); }, LogKind::Error,
         "\"Panels\" couldn't navigate to panel \"Stranger\", panel not found in the list."},
        {"current panel", [&] { manager->navigateToPanel(panels[0]); }, LogKind::Warning,
         "\"Panels\" already is at panel \"P0\" [ID:0]"},
        {"index below", [&] { manager->navigateToPanel(-1); }, LogKind::Error,
         "\"Panels\" couldn't navigate to panel at index -1, expected index between 0 and 4."},
        {"index beyond", [&] { manager->navigateToPanel(5); }, LogKind::Error,
         "\"Panels\" couldn't navigate to panel at index 5, expected index between 0 and 4."},
        {"current index", [&] { manager->navigateToPanel(0); }, LogKind::Warning, "\"Panels\" already is at panel index 0."},
        {"first panel", [&] { manager->navigateToPreviousPanel(); }, LogKind::Warning, "\"Panels\" is already at the first panel."},
        {"history start", [&] { manager->navigateHistoryBackwards(); }, LogKind::Warning,
         "\"Panels\" can't go further backwards in history."},
        {"history end", [&] { manager->navigateHistoryForwards(); }, LogKind::Warning,
         "\"Panels\" can't go further forwards in history."},
        {"cancel at start", [&] { manager->quitAssetBundleDownload(); }, LogKind::Warning,
         "\"Panels\" can't go further backwards in history."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        c.action();
        EXPECT_TRUE(log.contains(c.kind, c.message));
        // Exactly one message per refusal, so a refused call may not also report a navigation.
        EXPECT_EQ(log.messages().size(), 1u);
        EXPECT_EQ(manager->panelIndexHistory(), std::vector<int>{0});
        expectConsistent();
    }
    // The upper end needs its own setup, because the table above never leaves the first panel.
    manager->navigateToPanel(4, false);
    log.clear();
    manager->navigateToNextPanel();
    EXPECT_TRUE(log.contains(LogKind::Warning, "\"Panels\" is already at the last panel."));
}

TEST_F(PanelTest, CrossFadeStartsTheIncomingPanelHalfwayThroughTheOutgoingOne) {
    // The durations must be in place before enabling, because the first panel plays its transition
    // in as soon as the manager becomes active.
    animate(panels[0], 0.2f, 1.0f);
    animate(panels[1], 0.4f, 0.2f);
    manager->transitionOutCrossFade = 50;
    enable();
    seconds(0.5);  // the first panel's own transition in
    // The test must stop here if the first transition still ran, as the navigation below would be
    // dropped and the timings after it would mean nothing.
    ASSERT_FALSE(manager->isTransitioning);

    manager->navigateToPanel(1);
    EXPECT_TRUE(manager->isTransitioning);
    // The index changes when the navigation is accepted, 0.5 s before the new panel becomes
    // visible.
    EXPECT_EQ(manager->currentPanelIndex, 1);
    seconds(0.4);
    EXPECT_FALSE(panels[1]->activeSelf());
    EXPECT_TRUE(panels[0]->activeSelf());
    manager->navigateToPanel(3);  // busy: dropped silently
    EXPECT_EQ(manager->currentPanelIndex, 1);
    seconds(0.2);  // 0.6 s: half of the 1 s out time has passed
    EXPECT_TRUE(panels[1]->activeSelf());
    EXPECT_TRUE(panels[0]->activeSelf());  // still fading out
    EXPECT_TRUE(manager->isTransitioning);
    seconds(0.16);  // 0.76 s: the in-wait (0.4 × 0.5 × 1.5 = 0.3 s) from 0.5 s still runs
    EXPECT_TRUE(manager->isTransitioning);
    seconds(0.14);  // 0.9 s: it has passed
    EXPECT_FALSE(manager->isTransitioning);
    seconds(0.2);  // 1.1 s: the out transition has completed
    EXPECT_EQ(shown(), std::vector<int>{1});
    // The dropped request for panel 3 left no trace in the history.
    EXPECT_EQ(manager->panelIndexHistory(), (std::vector<int>{0, 1}));
}

TEST_F(PanelTest, APanelWithoutTransitionsSwitchesAtOnce) {
    enable();
    manager->navigateToPanel(2, true);
    EXPECT_FALSE(manager->isTransitioning);
    EXPECT_EQ(shown(), std::vector<int>{2});

    // Panel 2 has no transition out, so panel 3 is the one panel shown from the start, yet the
    // manager stays busy until the wait for its transition in ends after 0.75 s.
    animate(panels[3], 0.5f, 0.5f);  // only the incoming one is animated: from switches off at once
    manager->navigateToPanel(3, true);
    EXPECT_TRUE(manager->isTransitioning);
    EXPECT_EQ(shown(), std::vector<int>{3});
    seconds(0.8);  // in-wait 0.5 × 1.5
    EXPECT_FALSE(manager->isTransitioning);
}

TEST_F(PanelTest, HeaderBackgroundAndOrientationFollowTheTargetPanel) {
    SceneObject* headerObject = UI::createUIObject("Header", nullptr);
    headerObject->addComponent<UIHeader>();
    SceneObject* background = UI::createUIObject("Background", nullptr);
    manager->backgroundPanel = background;
    manager->panelsWhereHeaderMustBeDisabled = {Ref<SceneObject>(panels[2]), Ref<SceneObject>(panels[3])};
    manager->panelsWhereBackgroundMustBeActive = {Ref<SceneObject>(panels[1])};
    manager->vRPanel = panels[3];
    manager->LCPanel = panels[4];
    enable();
    auto* rotation = ScreenRotation::instance();

    struct Case {
        int panel;
        bool processing;
        bool header, background, locked;
    };
    // Panels 3 and 4 lock the rotation through the vRPanel and LCPanel references. Panel 1 appears
    // twice to show that an active processing screen locks it as well, and the row after that
    // shows the lock being released. Neighbouring rows name different panels, and the first is not
    // 0, because going to the current panel would be refused.
    const std::vector<Case> cases = {
        {1, false, true, true, false}, {3, false, false, false, true},  {1, true, true, true, true},
        {2, false, false, false, false}, {4, false, true, false, true}, {0, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        // Set before navigating, since the world is not stepped in this loop and the lock is
        // checked right after the call.
        busy->setActive(c.processing);
        manager->navigateToPanel(c.panel, false);
        EXPECT_EQ(headerObject->activeSelf(), c.header);
        EXPECT_EQ(background->activeSelf(), c.background);
        EXPECT_EQ(rotation->locked(), c.locked);
        if (c.panel == 3 || c.panel == 4) { EXPECT_EQ(Screen::requestedOrientation(), ScreenOrientation::LandscapeLeft); }
    }
}

TEST_F(PanelTest, TheBackKeyUnloadsTheProjectEvenAtTheStartOfTheHistory) {
    Ardentix::SaaS::user->selectedProject =
        std::make_shared<Ardentix::Project>(3, "Villa", "", std::vector<std::string>{}, std::string("1"), std::nullopt);
    enable();
    Input::injectKeyPress(KeyCode::Escape);
    world.step(0.02);
    EXPECT_EQ(unloads, 1);
    EXPECT_TRUE(log.contains(LogKind::Info, "back button clicked"));
    EXPECT_TRUE(log.contains(LogKind::Warning, "\"Panels\" can't go further backwards in history."));
    // The list has not been cleared since the fixture was built, so a single event also shows that
    // start-up and enabling reported none.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "back_button_clicked");
    world.step(0.02);  // the key goes up again

    // With somewhere to go back to, the same key press both unloads and returns from panel 3 to
    // panel 0.
    manager->navigateToPanel(3, false);
    Input::injectKeyPress(KeyCode::Escape);
    world.step(0.02);
    world.step(0.02);
    EXPECT_EQ(unloads, 2);
    EXPECT_EQ(manager->currentPanelIndex, 0);
}

TEST_F(PanelTest, TheBackKeyLeavesTheStereoViewOnTheVRPanel) {
    manager->vRPanel = panels[2];
    enable();
    auto* gyro = createObject("Gyro")->addComponent<CameraGyro>();
    seconds(0.1);  // the viewer device loads
    gyro->TurnOn();
    // Without an active viewer the checks after the key press would pass without proving that the
    // key turned anything off.
    ASSERT_TRUE(VrViewer::isDeviceActive());
    manager->navigateToPanel(2, false);

    Input::injectKeyPress(KeyCode::Escape);
    world.step(0.02);
    EXPECT_FALSE(gyro->isStereoView);
    EXPECT_FALSE(VrViewer::isDeviceActive());
    // One key press does both: it ends the stereo view and steps back in history from {0, 2} to
    // panel 0.
    EXPECT_EQ(manager->currentPanelIndex, 0);
}

TEST_F(PanelTest, CancellingADownloadGoesBackOnlyWhileABundleLoads) {
    enable();
    manager->navigateToPanel(2, false);
    Ardentix::BundleState state;
    // The manager is given a pointer to this local, so later changes to its flags are seen without
    // setting it again.
    manager->currentBundleState = &state;

    manager->quitAssetBundleDownload(false);  // neither loading nor loaded: silently nothing
    EXPECT_FALSE(manager->cancelAssetBundleDownload);
    EXPECT_EQ(manager->currentPanelIndex, 2);

    state.setLoading(true);
    manager->allowedToCancel = false;
    log.clear();
    manager->quitAssetBundleDownload(false);
    // A cancel that is not allowed gives the same warning as the start of the history, although
    // the history is {0, 2} at position 1 and a step back would be possible.
    EXPECT_TRUE(log.contains(LogKind::Warning, "\"Panels\" can't go further backwards in history."));
    EXPECT_EQ(manager->currentPanelIndex, 2);

    manager->allowedToCancel = true;
    // Set by hand, with no animation behind it. Ordinary navigation is dropped while this flag is
    // true, so reaching panel 0 shows that cancelling takes another route.
    manager->isTransitioning = true;  // cancelling ignores a running transition
    manager->quitAssetBundleDownload(false);
    EXPECT_TRUE(manager->cancelAssetBundleDownload);
    EXPECT_EQ(manager->currentPanelIndex, 0);
    EXPECT_EQ(manager->currentHistoryPanelIndex, 0);
}

TEST_F(PanelTest, NavigationIsWrittenThroughTheLogger) {
    auto* logger = createObject("Logger")->addComponent<Ardentix::Util::Logger>();
    world.step(0.02);
    logger->logLevel = Ardentix::Util::Level::Debug;
    enable();
    manager->navigateToPanel(1, false);
    // The logger writes something before the dash, so a part of the line is searched for and not
    // the whole message.
    EXPECT_TRUE(log.containsText(" - \"Panels\" navigated to panel \"P1\" [ID:1]"));
    logger->logLevel = Ardentix::Util::Level::Warning;
    // The move to panel 1 is still in the log and would make the check for no "navigated" text
    // fail.
    log.clear();
    manager->navigateToPanel(2, false);
    // The repeated call is intended: the first moves to panel 2 at a level that is now filtered
    // out, the second is refused and gives the warning that must still come through.
    manager->navigateToPanel(2, false);
    EXPECT_FALSE(log.containsText("navigated"));
    EXPECT_TRUE(log.containsText(" - \"Panels\" already is at panel index 2."));
}

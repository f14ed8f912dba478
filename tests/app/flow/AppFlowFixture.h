#pragma once
// The whole app against the stand-in portal over real HTTP on loopback: demo content generated
// once per test run (a small catalogue), a fresh data folder per test, the main scene built in a
// world that can be torn down and started again (an app restart), and the UI driven as a user
// would: taps at the screen position of a named element, typing into text inputs, drags.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "session/Authentication.h"
#include "session/Company.h"
#include "session/PermissionManager.h"
#include "session/SaaS.h"
#include "session/User.h"

#include "app/MainScene.h"
#include "app/Seams.h"
#include "app/UiActions.h"
#include "ardentix-content/ContentGenerator.h"
#include "ardentix-portal/PortalServer.h"
#include "bundles/Bundle.h"
#include "bundles/BundleCache.h"
#include "config/Settings.h"
#include "lumeo/LumeoAuthentication.h"
#include "lumeo/LumeoManager.h"
#include "lumeo/LumeoTextureDownloader.h"
#include "lumeo/MaterialManager.h"
#include "lumeo/Model.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/ui/UI.h"
#include "support/Frames.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/client/ClientState.h"
#include "touch/TouchBehaviour.h"
#include "touch/TouchControl.h"
#include "touch/TouchEvents.h"
#include "ui/PanelManager.h"

namespace AppFlow {

inline nlohmann::json readJson(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str());
}

// The generated content and the server over it, shared by the tests of this binary.
class Portal {
public:
    static Portal& get() {
        static Portal portal;
        return portal;
    }

    std::string contentDir() const { return content_.path(); }
    Ardentix::Portal::PortalServer& server() { return *server_; }
    const std::string& error() const { return error_; }
    bool ok() const { return error_.empty(); }

    // Request log lines seen so far ("GET project.download 200 ...").
    std::size_t count(const std::string& route) const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::size_t n = 0;
        for (const auto& line : lines_)
            if (line.find(" " + route + " ") != std::string::npos) ++n;
        return n;
    }

    static constexpr int kProjects = 12;

private:
    Portal() {
        Ardentix::Settings::load();
        const Ardentix::Settings& settings = Ardentix::Settings::current();
        Ardentix::Content::Options options;
        options.seed = 1;
        options.outDir = content_.path() + "/content";
        options.projects = kProjects;
        if (!settings.demoAccount.email.empty()) options.demoEmail = settings.demoAccount.email;
        if (!settings.demoAccount.password.empty()) options.demoPassword = settings.demoAccount.password;
        if (!settings.appIdentityKey.empty()) options.identityKey = settings.appIdentityKey;
        if (const Ardentix::CompanyPreset* preset = settings.selectedCompanyPreset()) {
            options.companyId = preset->companyID;
            options.companyApiKey = preset->companyApiKey;
        }
        std::string reason;
        if (!Ardentix::Content::generate(options, nullptr, &reason)) {
            error_ = "content: " + reason;
            return;
        }
        contentPath_ = options.outDir;
        Ardentix::Portal::PortalOptions portalOptions;
        portalOptions.contentDir = contentPath_;
        portalOptions.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        };
        server_ = std::make_unique<Ardentix::Portal::PortalServer>(portalOptions);
        if (server_->start() < 0) error_ = "portal: " + server_->lastError();
    }

public:
    const std::string& content() const { return contentPath_; }

private:
    TestSupport::TempDir content_;
    std::string contentPath_;
    std::unique_ptr<Ardentix::Portal::PortalServer> server_;
    std::string error_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

class AppFlowTest : public ::testing::Test {
protected:
    static constexpr double kFrame = 1.0 / 60.0;

    void SetUp() override {
        ASSERT_TRUE(portal().ok()) << portal().error();
        Ardentix::Settings::load();
        ASSERT_TRUE(TestSupport::SettingsBuilder()
                        .portal(portal().server().portalBaseUrl())
                        .modelService(portal().server().modelServiceBaseUrl())
                        .apply());
        Engine::DataFolder::setPath(data.path());
        LoginCache::resetCacheDirectory();
        Ardentix::BundleCache::resetCacheDirectory();
        setScreen(720, 1280);
    }

    void TearDown() override {
        stopApp();
        Engine::Input::reset();
    }

    static Portal& portal() { return Portal::get(); }

    void setScreen(int width, int height) {
        Engine::Input::reset();
        Engine::Input::setScreen(width, height, 320);
    }

    // A fresh process as far as the app's process-wide state goes.
    static void resetProcessState() { TestSupport::resetAppProcessState(); }

    void startApp() {
        stopApp();
        resetProcessState();
        world = std::make_unique<Engine::World>();
        scene = Ardentix::App::MainScene::build();
        frames(2);
    }

    void stopApp() {
        if (!world) return;
        Ardentix::Bundle::clearProcessedBundles();
        world.reset();
        Ardentix::App::unwireSeams();
        resetProcessState();
    }

    // The portal answers on its own threads: every frame lets 2 ms of real time pass.
    static constexpr TestSupport::RealTime kRealTime = TestSupport::RealTime::sleep(std::chrono::milliseconds(2));
    void frame() { TestSupport::frames(*world, 1, kFrame, kRealTime); }
    void frames(int n) { TestSupport::frames(*world, n, kFrame, kRealTime); }
    void seconds(double s) { frames(static_cast<int>(s / kFrame + 0.5)); }

    // Steps until the condition holds; `limit` in virtual seconds.
    bool stepUntil(const std::function<bool()>& done, double limit = 60.0) {
        return TestSupport::stepUntil(*world, done, TestSupport::framesIn(limit, kFrame), kRealTime, kFrame);
    }

    // Taps the element as a finger would: at its centre on the screen, where it must be the
    // topmost element (or inside the one there). "" when tapped, otherwise why not.
    std::string tap(const std::string& nameOrPath) {
        Engine::SceneObject* target = Ardentix::App::UiActions::find(nameOrPath);
        if (!target) return "no active '" + nameOrPath + "'";
        return tapObject(*target);
    }
    std::string tapObject(Engine::SceneObject& target) {
        frame();  // a screen shown this frame is laid out in its UI phase
        if (!target.isAlive() || !target.activeInHierarchy()) return target.name() + " is not shown";
        auto* rect = target.getComponent<Engine::UI::RectTransform>();
        if (!rect) return target.name() + " has no rectangle";
        const Engine::Rect r = rect->screenRect();
        const glm::vec2 at(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
        Engine::SceneObject* top = Ardentix::App::UiActions::topAt(at);
        if (!top || (top != &target && !top->isChildOf(&target)))
            return target.path() + " is covered by " + (top ? top->path() : std::string("nothing"));
        Engine::Input::injectTouchBegin(0, at);
        frame();
        Engine::Input::injectTouchEnd(0, at);
        frames(2);
        return {};
    }

    // A finger drag from `from` by `by` pixels over `steps` frames, then a short hold and release.
    void drag(glm::vec2 from, glm::vec2 by, int steps = 12, bool release = true) {
        Engine::Input::injectTouchBegin(0, from);
        frame();
        for (int i = 1; i <= steps; ++i) {
            Engine::Input::injectTouchMove(0, from + by * (static_cast<float>(i) / steps));
            frame();
        }
        if (release) {
            frames(2);  // stops the fling
            Engine::Input::injectTouchEnd(0);
            frames(2);
        }
    }

    std::string typeInto(const std::string& nameOrPath, const std::string& text) {
        if (std::string error = tap(nameOrPath); !error.empty()) return error;
        return Ardentix::App::UiActions::type(nameOrPath, text);
    }

    Ardentix::Util::PanelManager* panels() const { return Ardentix::Util::PanelManager::instance(); }
    int currentPanel() const { return panels() ? panels()->currentPanelIndex : -1; }
    bool showing(Ardentix::App::Panel panel) const {
        auto* p = panels();
        return p && p->currentPanelIndex == panel && !p->isTransitioning && p->panelAt(panel) &&
               p->panelAt(panel)->activeInHierarchy();
    }

    std::string logText() const {
        std::string text;
        for (const auto& m : log.messages()) text += std::string(Engine::logKindName(m.kind)) + ": " + m.text + "\n";
        return text;
    }

    TestSupport::LogCapture log;
    TestSupport::TempDir data;
    std::unique_ptr<Engine::World> world;
    Ardentix::App::MainScene scene;
};

}  // namespace AppFlow

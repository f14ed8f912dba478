#pragma once
// A main scene with the session's managers and the UI objects they are given, over a temporary
// data folder, with the portal reached through the scripted transport (or a real server).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bundles/BundleCache.h"
#include "config/Config.h"
#include "config/Settings.h"
#include "foundation/AnalyticsManager.h"
#include "foundation/BundleBehaviour.h"
#include "platform/engine/Engine.h"
#include "platform/http/ScriptedTransport.h"
#include "platform/image/Image.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Selectable.h"
#include "session/Authentication.h"
#include "session/Company.h"
#include "session/HtmlColor.h"
#include "session/PortalRequest.h"
#include "session/DocumentManager.h"
#include "session/PermissionManager.h"
#include "session/Project.h"
#include "session/ProjectManager.h"
#include "session/SaaS.h"
#include "session/SessionHooks.h"
#include "session/StyleManager.h"
#include "session/User.h"
#include "support/Frames.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace SessionTests {

inline const std::string kPortal = "https://portal.test";
inline const std::string kApi = kPortal + "/api/v2/";
inline const std::string kKey = "0123456789abcdef0123456789abcdef";
inline const std::string kIdentity = "Qm7TzR2vLk9PwXa4HcJ8NsYd3FgUe6Bt";

inline Ardentix::Settings testSettings(const std::string& portal = kPortal, const std::string& identity = kIdentity,
                                       const std::string& companyKey = "company-key-7") {
    Ardentix::Settings s = Ardentix::Settings::current();
    s.portalUrls = {portal, portal, portal, portal};
    s.branch = Ardentix::Branch::Develop;
    s.appIdentityKey = identity;
    Ardentix::CompanyPreset company;
    company.appName = "Edition";
    company.companyID = 7;
    company.companyApiKey = companyKey;
    s.companies = {company};
    s.selectedCompany = "Edition";
    s.encryptionKey = kKey;
    return s;
}

// PNG bytes of a w x h image of one colour.
inline std::string png(int w, int h) {
    Engine::Image::Pixels p;
    p.width = w;
    p.height = h;
    p.rgba.assign(std::size_t(w) * h * 4, 200);
    auto bytes = Engine::Image::encodePng(p);
    return std::string(bytes.begin(), bytes.end());
}

class SessionFixture : public ::testing::Test {
protected:
    TestSupport::LogCapture log;
    TestSupport::TempDir dir;
    std::unique_ptr<Engine::World> world = std::make_unique<Engine::World>();
    std::vector<int> panels;           // navigateToPanel calls
    int depricatedShown = 0;
    std::vector<Ardentix::AnalyticsEvent> events;

    Ardentix::SaaS* saas = nullptr;
    Ardentix::Config* config = nullptr;
    ProjectManager* projects = nullptr;
    StyleManager* style = nullptr;
    Ardentix::DocumentManager* documents = nullptr;
    Engine::UI::Text* errorText = nullptr;
    Engine::UI::InputField* email = nullptr;
    Engine::UI::InputField* password = nullptr;
    Engine::SceneObject* busy = nullptr;
    Engine::UI::ScrollRect* scroll = nullptr;
    Engine::UI::RectTransform* holder = nullptr;
    Engine::SceneObject* spinner = nullptr;

    explicit SessionFixture(const Ardentix::Settings& settings = testSettings()) {
        Engine::DataFolder::setPath(dir.path());
        LoginCache::resetCacheDirectory();
        Ardentix::BundleCache::resetCacheDirectory();
        Ardentix::Settings::setCurrent(settings);
        Ardentix::BundleBehaviour::Instance()->encryptionKey = kKey;
        Ardentix::SessionHooks::clear();
        Ardentix::SessionHooks::navigateToPanel = [this](int i) { panels.push_back(i); };
        Ardentix::SessionHooks::showDepricated = [this] { ++depricatedShown; };
        Ardentix::AnalyticsManager::setListener([this](const Ardentix::AnalyticsEvent& e) { events.push_back(e); });
        Ardentix::PermissionManager::clear();
        Ardentix::SaaS::user.reset();
        Company::activeCompanyLogo.reset();
        config = Engine::createObject("Config")->addComponent<Ardentix::Config>();
    }
    ~SessionFixture() override {
        Ardentix::AnalyticsManager::setListener(nullptr);
        Ardentix::SessionHooks::clear();
        Ardentix::SaaS::user.reset();
        Ardentix::PermissionManager::clear();
        Company::activeCompanyLogo.reset();
    }

    // Ends the main scene and starts an empty one with its Config (an app restart).
    void restartWorld() {
        world.reset();
        world = std::make_unique<Engine::World>();
        Ardentix::BundleBehaviour::Instance()->encryptionKey = kKey;
        config = Engine::createObject("Config")->addComponent<Ardentix::Config>();
    }

    Engine::SceneObject* ui(const std::string& name, Engine::SceneObject* parent = nullptr) {
        return Engine::UI::createUIObject(name, parent);
    }

    // The managers and their UI, as the app's main scene gives them. SaaS starts with the next frame.
    void buildScene() {
        Engine::SceneObject* canvas = ui("Canvas");
        style = canvas->addComponent<StyleManager>();
        documents = ui("Documents", canvas)->addComponent<Ardentix::DocumentManager>();
        documents->documentListHolder = ui("DocumentList", canvas);
        documents->noDocuments = ui("NoDocuments", canvas);
        Engine::SceneObject* entry = ui("DocumentEntry");
        entry->setActive(false);
        ui("Icon", entry);
        ui("document_title", entry)->addComponent<Engine::UI::Text>();
        Engine::SceneObject* hitbox = ui("ViewHitbox", entry);
        hitbox->addComponent<Engine::UI::Button>();
        ui("Tint", hitbox)->addComponent<Engine::UI::Image>();
        documents->documentTemplate = entry;

        // Project list: a 400-unit viewport over content of 1000 units.
        Engine::SceneObject* view = ui("ProjectList", canvas);
        Engine::UI::rectTransformOf(*view).setSizeDelta({300, 400});
        Engine::SceneObject* content = ui("Content", view);
        holder = &Engine::UI::rectTransformOf(*content);
        holder->setSizeDelta({300, 1000});
        scroll = view->addComponent<Engine::UI::ScrollRect>();
        scroll->content = holder;
        scroll->horizontal = false;
        scroll->movementType = Engine::UI::ScrollRect::MovementType::Unrestricted;
        spinner = ui("Spinner", content);
        spinner->setActive(false);
        projects = view->addComponent<ProjectManager>();
        projects->projectListHolder = holder;
        projects->projectListScrollRect = scroll;
        projects->pullToRefresh = spinner;
        projects->pullToRefreshImage = ui("PullImage", canvas)->addComponent<Engine::UI::Image>();
        projects->projectTemplate = tileTemplate();

        Engine::SceneObject* login = ui("LoginCanvas", canvas);
        email = ui("EmailField", login)->addComponent<Engine::UI::InputField>();
        password = ui("PasswordField", login)->addComponent<Engine::UI::InputField>();
        errorText = ui("ErrorText", login)->addComponent<Engine::UI::Text>();
        busy = ui("Busy", canvas);
        saas = canvas->addComponent<Ardentix::SaaS>();
        saas->loginCanvas = login;
        saas->emailField = email;
        saas->passwordField = password;
        saas->errorText = errorText;
        saas->processingScreen = busy;
        saas->percentageText = ui("Percentage", busy)->addComponent<Engine::UI::Text>();
    }

    Engine::SceneObject* tileTemplate() {
        Engine::SceneObject* tile = ui("ProjectTile");
        tile->setActive(false);
        ui("project_image", tile)->addComponent<Engine::UI::Image>();
        ui("project_title", tile)->addComponent<Engine::UI::Text>();
        Engine::SceneObject* subtitle = ui("project_subtitle", tile);
        subtitle->addComponent<Engine::UI::Text>();
        ui("ModelVersion", subtitle)->addComponent<Engine::UI::InputField>();
        Engine::SceneObject* open = ui("Open", tile);
        open->addComponent<Engine::UI::Button>();
        ui("Tint", open)->addComponent<Engine::UI::Image>();
        return tile;
    }

    void frames(int n) { TestSupport::frames(*world, n); }
    // Steps until the condition holds (real time passes too, for tests against a real server).
    bool stepUntil(const std::function<bool()>& done, int maxFrames = 3000) {
        return TestSupport::stepUntil(*world, done, maxFrames, TestSupport::RealTime::sleep(std::chrono::milliseconds(1), 21));
    }
    // Everything logged so far, for failure messages.
    std::string logText() const {
        std::string text;
        for (const auto& m : log.messages()) text += std::string(Engine::logKindName(m.kind)) + ": " + m.text + "\n";
        return text;
    }
    bool visible(Engine::SceneObject* o) const { return o && o->activeInHierarchy(); }
    bool errorShown() const { return errorText->sceneObject().activeSelf(); }

    // Tiles under the list holder (the spinner's object excluded).
    std::vector<std::string> tileTitles() const {
        std::vector<std::string> titles;
        for (std::size_t i = 0; i < holder->sceneObject().childCount(); ++i) {
            Engine::SceneObject* tile = holder->sceneObject().child(i);
            if (tile == spinner || !tile->isAlive()) continue;
            titles.push_back(tile->child(1)->getComponent<Engine::UI::Text>()->text());
        }
        return titles;
    }
};

// "data" of a project list page: projects first, first+1, ... named "P<id>".
inline std::string projectPage(int first, int count) {
    std::string data = "[";
    for (int i = 0; i < count; ++i) {
        const std::string id = std::to_string(first + i);
        if (i) data += ",";
        data += R"({"id":)" + id + R"(,"name":"P)" + id + R"(","description":"D","screenshots":[],"versions":[{"version":"1.0.)" + id + R"("}]})";
    }
    return R"({"status":200,"message":"OK","data":)" + data + "]}";
}

}  // namespace SessionTests

// The project catalogue: pages of ten with from/to, paging near the end, pull to refresh replacing
// the list, the version rule, tiles and their selection, and the company colour and logo.
#include "SessionFixture.h"

#include "bundles/Bundle.h"
#include "platform/json/JsonFull.h"

using Engine::Http::ScriptedReply;
using namespace SessionTests;

namespace {

const std::string kList = kApi + "project/list?platform=android";

class Catalogue : public SessionFixture {
protected:
    Engine::Http::ScriptedTransport http;
    std::shared_ptr<Company> company;

    Catalogue() {
        http.on("GET", kPortal + "/uploads/*", ScriptedReply::ok(png(2, 2)));
        buildScene();
        frames(1);  // SaaS starts signed out
        auto user = std::make_shared<User>("demo@x.test");
        user->authentication = Ardentix::Authentication("tok");
        company = std::make_shared<Company>(7, "Orlanthe Bouw");
        user->company = company;
        Ardentix::SaaS::user = user;
        saas->allInitialized = true;
    }
    // Answers the next list request with `count` projects starting at `first`.
    void servePage(int first, int count) {
        http.on("GET", kList + "*", ScriptedReply::ok(projectPage(first, count)), 1);
    }
    void download(int to, bool refresh) {
        projects->startRoutine(company->downloadProjects(true, to, Ardentix::Authentication("tok"), refresh));
        ASSERT_TRUE(stepUntil([&] { return company->projectBatchDownloaded; }, 400));
    }
    std::string lastQuery() const {
        const std::string& url = http.last()->url;
        return url.substr(url.find("&from"));
    }
};

TEST_F(Catalogue, PagesAskFromHeldToEndAndRefreshReplacesTheList) {
    servePage(12, 10);
    download(10, false);
    EXPECT_EQ(lastQuery(), "&from=0&to=10");
    EXPECT_EQ(*http.last()->header("Authorization"), "Bearer tok");
    EXPECT_FALSE(company->allProjectsReceived);
    ASSERT_EQ(company->projects.size(), 10u);

    servePage(22, 7);
    download(20, false);
    EXPECT_EQ(lastQuery(), "&from=10&to=20");
    EXPECT_TRUE(company->allProjectsReceived);
    ASSERT_EQ(company->projects.size(), 17u);
    EXPECT_EQ(tileTitles().size(), 17u);
    EXPECT_EQ(tileTitles().front(), "P12");

    // A refresh asks for the first ten whatever is held and replaces every tile.
    spinner->setActive(true);
    scroll->setEnabled(false);
    servePage(40, 3);
    download(10, true);
    EXPECT_EQ(lastQuery(), "&from=0&to=10");
    EXPECT_EQ(tileTitles(), (std::vector<std::string>{"P40", "P41", "P42"}));
    EXPECT_EQ(company->projects.size(), 3u);
    EXPECT_TRUE(company->allProjectsReceived);
    EXPECT_FALSE(spinner->activeSelf());
    EXPECT_TRUE(scroll->enabled());
}

TEST_F(Catalogue, TheListPagesNearItsEndAndRefreshesOnAPullOnce) {
    servePage(12, 10);
    download(10, false);
    http.clearRequests();

    // Near the top nothing happens; below 0.1 the next ten are asked for.
    scroll->setVerticalNormalizedPosition(0.5f);
    frames(2);
    EXPECT_EQ(http.count(kList), 0u);
    servePage(22, 10);
    scroll->setVerticalNormalizedPosition(0.05f);
    frames(1);
    EXPECT_LT(scroll->verticalNormalizedPosition(), 0.1f);
    ASSERT_EQ(http.count(kList), 1u);
    EXPECT_EQ(lastQuery(), "&from=10&to=20");
    ASSERT_TRUE(stepUntil([&] { return company->projectBatchDownloaded; }, 400));
    EXPECT_EQ(company->projects.size(), 20u);

    // Pulling down by 25 fills the indicator half; beyond 50 one refresh starts.
    http.clearRequests();
    scroll->setVerticalNormalizedPosition(1.0f);
    holder->setAnchoredPosition({0.0f, 120.0f});
    frames(1);
    EXPECT_EQ(projects->pullToRefreshImage->transform().localScale(), glm::vec3(0.0f));
    holder->setAnchoredPosition({0.0f, -25.0f});
    frames(1);
    EXPECT_FLOAT_EQ(projects->pullToRefreshImage->fillAmount(), 0.5f);
    EXPECT_EQ(projects->pullToRefreshImage->transform().localScale(), glm::vec3(0.5f));
    EXPECT_EQ(http.count(kList), 0u);
    servePage(50, 10);
    holder->setAnchoredPosition({0.0f, -80.0f});
    frames(3);
    EXPECT_EQ(http.count(kList), 1u);
    EXPECT_EQ(lastQuery(), "&from=0&to=10");
    EXPECT_TRUE(spinner->activeSelf());
    EXPECT_FALSE(scroll->enabled());
    ASSERT_TRUE(stepUntil([&] { return company->projectBatchDownloaded; }, 400));
    EXPECT_EQ(http.count(kList), 1u);
    EXPECT_EQ(tileTitles().front(), "P50");
    EXPECT_EQ(company->projects.size(), 10u);
}

TEST_F(Catalogue, AProjectWithoutScreenshotsEndsThePageAndStopsPaging) {
    http.on("GET", kList + "*",
            ScriptedReply::ok(R"({"data":[{"id":1,"name":"A","screenshots":[]},{"id":2,"name":"B"},{"id":3,"name":"C","screenshots":[]}]})"));
    projects->startRoutine(company->downloadProjects(true, 10, Ardentix::Authentication("tok"), false));
    frames(20);
    EXPECT_EQ(company->projects.size(), 1u);
    EXPECT_FALSE(company->projectBatchDownloaded);
    EXPECT_TRUE(log.containsText("project 2 has no \"screenshots\" array."));
}

TEST(GetVersion, FollowsTheVersionRule) {
    struct Case {
        const char* json;
        std::optional<std::string> version;
    };
    const std::vector<Case> cases = {
        {R"({"version":"2.1"})", "2.1"},
        {R"({"VERSION":"2.1"})", "2.1"},
        {R"({"name":"x"})", "1.0.0"},
        {R"({"version":2,"versions":[{"version":5}]})", "5"},
        {R"({"Versions":[{"version":"3.0"},{"version":"4.0"}]})", "3.0"},
        {R"({"versions":[{"id":1}]})", std::nullopt},
        {R"({"version":"2.1","versions":null})", std::nullopt},
        {R"({"versions":"1.0"})", std::nullopt},
    };
    for (const Case& c : cases) {
        auto doc = Engine::Json::parse(c.json);
        EXPECT_EQ(Company::GetVersion(&doc.value()), c.version) << c.json;
    }
    EXPECT_EQ(Company::GetVersion(nullptr), "1.0.0");
    auto empty = Engine::Json::parse(R"({"versions":[]})");
    EXPECT_THROW(Company::GetVersion(&empty.value()), std::runtime_error);
}

TEST_F(Catalogue, ATileShowsItsProjectAndSelectingItOpensTheProject) {
    std::vector<std::string> changes;
    int optionsShown = -1;
    Ardentix::SessionHooks::setModelChangesValues = [&](const std::optional<std::string>& v, int n,
                                                         const std::optional<std::string>& hash) {
        changes.push_back(v.value_or("-") + "/" + std::to_string(n) + "/" + hash.value_or("-"));
    };
    Ardentix::SessionHooks::setProjectOptionsVisible = [&](bool on) { optionsShown = on; };
    http.on("GET", kList + "*",
            ScriptedReply::ok(R"({"data":[{"id":12,"name":"Villa Nova","description":"Four bedrooms","clone_hash":"c0ffee12",
                "screenshots":["main view.png"],"versions":[{"version":"1.2.0"}]}]})"));
    http.on("GET", kApi + "project/12/screenshot/*", ScriptedReply::ok(png(8, 4)));
    http.on("GET", kApi + "project/12/contents", ScriptedReply::ok(R"({"data":[]})"));
    download(10, false);

    // The screenshot name is escaped as one path segment.
    EXPECT_EQ(http.count(kApi + "project/12/screenshot/main%20view.png?platform=android"), 1u);
    const auto& tile = company->projects.at(0);
    Engine::SceneObject* object = tile->referencedObject.get();
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->child(0)->getComponent<Engine::UI::Image>()->sprite(), nullptr);
    EXPECT_EQ(object->child(0)->getComponent<Engine::UI::Image>()->sprite()->texture()->width(), 8);
    EXPECT_EQ(object->child(2)->getComponent<Engine::UI::Text>()->text(), "Four bedrooms");
    EXPECT_EQ(tile->modelVersion->text(), "1.2.0");

    ASSERT_TRUE(object->getComponentInChildren<Engine::UI::Button>()->press());
    EXPECT_EQ(panels, std::vector<int>{2});
    EXPECT_EQ(Ardentix::SaaS::user->selectedProject, tile);
    EXPECT_EQ(optionsShown, 1);
    EXPECT_EQ(changes, std::vector<std::string>{"1.2.0/0/c0ffee12"});
    EXPECT_EQ(http.count(kApi + "project/12/contents"), 1u);
    EXPECT_EQ(events.back().name, "project_clicked");
    EXPECT_EQ(events.back().identifier, "12_Villa Nova");

    // The bundle request takes the edited version text and the signed-in header set.
    tile->modelVersion->setText("1.1.0");
    const Ardentix::BundleInformation info = tile->bundleInformation();
    EXPECT_EQ(info.url, kApi + "project/12/download?platform=android&version=1.1.0");
    EXPECT_EQ(info.version, "1.0.0");
    EXPECT_EQ(info.name, "Villa Nova");
    EXPECT_TRUE(info.allowCaching);
    EXPECT_EQ(info.headers.at("Authorization"), "Bearer tok");
    EXPECT_EQ(info.headers.count("x-api-key"), 0u);

    Ardentix::Project demo(Ardentix::Project::demoId, "Demo", "", {}, "1.0.0", std::nullopt);
    const Ardentix::BundleInformation demoInfo = demo.bundleInformation();
    EXPECT_EQ(demoInfo.url, kApi + "company/7/demo/download?platform=android");
    EXPECT_EQ(demoInfo.name, "Demo model");
    EXPECT_FALSE(demoInfo.allowCaching);
    EXPECT_EQ(demoInfo.headers, (Ardentix::HeaderDictionary{{"x-api-key", "company-key-7"}}));
}

TEST_F(Catalogue, OpeningAProjectReportsProgressAndTheLoadedBundle) {
    std::vector<std::string> loaded;
    Ardentix::SessionHooks::onAssetbundleLoaded = [&](const Ardentix::BundleState& s) {
        loaded.push_back(s.success() ? "ok" : "failed:" + s.message());
    };
    Ardentix::Project tile(12, "Villa Nova", "", {"a.png"}, "2", std::nullopt);
    http.on("GET", kApi + "project/12/download*", ScriptedReply::ok("not a bundle").inSteps(4));
    tile.load();
    ASSERT_NE(tile.bundle, nullptr);
    ASSERT_TRUE(stepUntil([&] { return !loaded.empty(); }, 400));
    EXPECT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].rfind("failed:", 0), 0u);
    EXPECT_TRUE(saas->percentageText->sceneObject().activeSelf());
    EXPECT_EQ(saas->percentageText->text().back(), '%');
    Ardentix::Bundle::clearProcessedBundles();
}

TEST_F(Catalogue, TheCompanyColourFadesInAndTheLogoIsApplied) {
    auto* tint = ui("Tinted")->addComponent<Engine::UI::Image>();
    auto* label = ui("Label")->addComponent<Engine::UI::Text>();
    Engine::SceneObject* logoHolder = ui("Logo");
    auto* logoImage = logoHolder->addComponent<Engine::UI::Image>();
    style->objectsToChangeColorOn = {tint};
    style->textElementsToChangeColorOn = {label};
    style->companyLogos = {logoHolder};
    company->primaryColor = {0.0f, 0.5f, 1.0f, 1.0f};

    company->fadeToPrimaryColor();
    EXPECT_TRUE(style->isFading);
    frames(25);  // half of the one-second fade
    EXPECT_TRUE(style->isFading);
    EXPECT_NEAR(tint->color.b, 0.5f, 0.05f);
    frames(30);
    EXPECT_FALSE(style->isFading);
    EXPECT_EQ(style->currentColor, Engine::Color(0.0f, 0.5f, 1.0f, 1.0f));
    EXPECT_EQ(tint->color, style->currentColor);
    EXPECT_EQ(Engine::Color32(label->color), Engine::Color32(style->currentColor));

    saas->startRoutine(company->downloadLogoStyle(Ardentix::Authentication("tok")));
    frames(3);
    EXPECT_EQ(http.count(kPortal + "/uploads/company_7/logo.png"), 1u);
    ASSERT_NE(logoImage->sprite(), nullptr);
    EXPECT_EQ(logoImage->sprite(), company->logo);
    EXPECT_EQ(Company::activeCompanyLogo, company->logo);
    EXPECT_EQ(company->logo->pivot(), glm::vec2(0.5f));
    EXPECT_FLOAT_EQ(company->logo->pixelsPerUnit(), 100.0f);
}

}  // namespace

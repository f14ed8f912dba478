// Wiring of the main scene that the whole-app flow does not show on its own.
#include "AppFlowFixture.h"

#include "lumeo/ModelChangesManager.h"
#include "library/LayoutConfiguratorManager.h"
#include "modes/AppMode.h"
#include "modes/CameraManager.h"
#include "modes/ModeHooks.h"
#include "session/Project.h"
#include "platform/ui/Graphic.h"
#include "session/SessionHooks.h"

using namespace AppFlow;

TEST_F(AppFlowTest, SceneWiresTheModulesToEachOther) {
    startApp();
    // One manager of each kind, the rigs in their order, the panels in theirs.
    ASSERT_TRUE(Ardentix::SaaS::instance() && AppMode::instance() && CameraManager::instance() && panels());
    const std::vector<std::string> rigs = {"MenuCameraRig", "ARCameraRig", "VRRig", "ThreeDViewerRig", "LayoutConfiguratorRig"};
    ASSERT_EQ(CameraManager::instance()->cameras.size(), rigs.size());
    for (std::size_t i = 0; i < rigs.size(); ++i) EXPECT_EQ(CameraManager::instance()->cameras[i]->name(), rigs[i]);
    const std::vector<std::string> names = {"LoginCanvas", "ProjectCanvas", "ProjectPanel", "DocumentsPanel", "TeamPanel",
                                            "AboutPanel", "SettingsPanel", "VRPanel", "LayoutConfiguratorPanel",
                                            "ViewerPanel", "DemoPanel", "ARPanel"};
    ASSERT_EQ(panels()->panels.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(panels()->panels[i]->name(), names[i]);
    EXPECT_EQ(Engine::Layers::nameToLayer("WalkerLayer"), 8);
    EXPECT_GE(Engine::Layers::nameToLayer("BoundingBoxReference"), 0);
    EXPECT_TRUE(Engine::Tags::exists("Walker"));

    // A selected tile hands its version and clone hash to the saved-changes store.
    ASSERT_TRUE(Ardentix::SessionHooks::setModelChangesValues);
    Ardentix::SessionHooks::setModelChangesValues(std::string("2.0.1"), 0, std::string("abc123"));
    auto* changes = Ardentix::Lumeo::ModelChangesManager::Instance();
    EXPECT_EQ(changes->version, "2.0.1");
    EXPECT_EQ(changes->clone_hash, "abc123");
    EXPECT_FALSE(changes->isLibraryItem);

    // A ready signal for a model scene that is gone leaves the signal to the next model.
    Ardentix::Lumeo::MaterialManager::loadedProject = true;
    Ardentix::Lumeo::MaterialManager::bundleFinished.invoke(nullptr);
    EXPECT_FALSE(Ardentix::Lumeo::MaterialManager::loadedProject);

    // The layout configurator: its loading routine, requirement check and company-name text are
    // wired; its entry stays hidden until a project offers it, and there is no placeholder notice.
    ASSERT_TRUE(ModeHooks::loadLayoutConfigurator);
    ASSERT_TRUE(Ardentix::SessionHooks::layoutRequirementCheck);
    ASSERT_TRUE(Ardentix::SessionHooks::setCompanyNameText);
    Ardentix::SessionHooks::setCompanyNameText("Orlanthe Bouw");
    EXPECT_EQ(Ardentix::LayoutConfiguratorManager::instance()->companyName->text(), "Orlanthe Bouw");
    Ardentix::SaaS::user->selectedProject =
        std::make_shared<Ardentix::Project>(5, "P", "D", std::vector<std::string>{"a.png"}, std::string("1"), std::nullopt);
    panels()->navigateToPanel(Ardentix::App::ProjectPanel, false);
    frames(2);
    EXPECT_FALSE(Engine::find("LCNotice"));
    EXPECT_FALSE(Engine::find("LCButton"));
    EXPECT_NE(tap("LCButton"), "");
    EXPECT_EQ(Engine::Layers::nameToLayer("LayoutArea"), Ardentix::App::kLayoutAreaLayer);
    EXPECT_TRUE(Engine::Tags::exists("RotationHandle"));
}

TEST_F(AppFlowTest, SignInFormFitsLandscapeAndPortrait) {
    for (const glm::ivec2 screen : {glm::ivec2(720, 1280), glm::ivec2(1280, 720)}) {
        setScreen(screen.x, screen.y);
        startApp();
        ASSERT_TRUE(stepUntil([&] { return showing(Ardentix::App::SignInPanel); }, 5));
        frame();
        for (const char* name : {"Logo", "EmailField", "PasswordField", "SignInButton", "ViewDemoButton"}) {
            const auto centre = Ardentix::App::UiActions::screenCentre(std::string("LoginCanvas/") + name);
            ASSERT_TRUE(centre) << name;
            auto* rect = Ardentix::App::UiActions::find(std::string("LoginCanvas/") + name)
                             ->getComponent<Engine::UI::RectTransform>();
            const Engine::Rect r = rect->screenRect();
            EXPECT_GE(r.x, 0) << name << " at " << screen.x << "x" << screen.y;
            EXPECT_GE(r.y, 0) << name << " at " << screen.x << "x" << screen.y;
            EXPECT_LE(r.x + r.width, screen.x) << name;
            EXPECT_LE(r.y + r.height, screen.y) << name;
        }
        EXPECT_EQ(tap("LoginCanvas/EmailField"), "") << screen.x << "x" << screen.y;
    }
}

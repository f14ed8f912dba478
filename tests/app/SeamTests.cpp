#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "session/Project.h"
#include "session/ProjectManager.h"
#include "session/SaaS.h"
#include "session/SessionHooks.h"
#include "session/User.h"

#include "app/Seams.h"
#include "bundles/Bundle.h"
#include "lumeo/LoadedItems.h"
#include "lumeo/MaterialManager.h"
#include "modes/AppMode.h"
#include "modes/CameraGyro.h"
#include "modes/CameraManager.h"
#include "modes/ModeHooks.h"
#include "modes/ScreenRotation.h"
#include "platform/engine/Engine.h"
#include "platform/system/Device.h"
#include "platform/ui/RectTransform.h"
#include "support/LogCapture.h"
#include "ui/DepricatedVersion.h"
#include "ui/PanelManager.h"
#include "ui/UIHeader.h"
#include "support/Numbered.h"

using namespace Engine;

namespace {

// The scene's managers, wired as the app wires them.
class SeamTest : public ::testing::Test {
protected:
    TestSupport::LogCapture log;
    World world;
    Ardentix::Util::PanelManager* panels = nullptr;
    AppMode* mode = nullptr;
    SceneObject* busy = nullptr;
    SceneObject* outdated = nullptr;
    SceneObject* header = nullptr;
    std::vector<SceneObject*> rigs;

    SeamTest() {
        Device::reset();
        Ardentix::SessionHooks::clear();
        ModeHooks::clear();
        Ardentix::App::wireSeams();
        SceneObject* session = createObject("SaaS");
        busy = createObject("Processing", session);
        session->addComponent<Ardentix::SaaS>()->processingScreen = busy;
        createObject("ProjectManager")->addComponent<ProjectManager>();
        createObject("ScreenRotation")->addComponent<ScreenRotation>();
        auto* cameras = createObject("Cameras")->addComponent<CameraManager>();
        for (int i = 0; i < 5; ++i) {
            rigs.push_back(createObject("Rig" + std::to_string(i)));
            cameras->cameras.emplace_back(rigs.back());
        }
        mode = createObject("AppMode")->addComponent<AppMode>();
        outdated = UI::createUIObject("Outdated", nullptr);
        outdated->addComponent<DepricatedVersion>();
        header = UI::createUIObject("Header", nullptr);
        header->addComponent<UIHeader>();
        SceneObject* managerObject = createObject("Panels");
        managerObject->setActive(false);
        panels = managerObject->addComponent<Ardentix::Util::PanelManager>();
        for (int i = 0; i < 4; ++i) panels->panels.emplace_back(UI::createUIObject(TestSupport::numbered("P", i), nullptr));
        managerObject->setActive(true);
        world.step(0.02);
        Ardentix::SaaS::user = std::make_shared<User>("viewer@example.test");
    }
    ~SeamTest() override {
        Ardentix::App::unwireSeams();
        Ardentix::SaaS::user.reset();
        Ardentix::Lumeo::MaterialManager::Clear();
        Device::reset();
    }
};

}  // namespace

TEST_F(SeamTest, SessionCallsReachThePanelsTheOutdatedScreenAndTheAppMode) {
    Ardentix::SessionHooks::navigateToPanel(2);
    EXPECT_EQ(panels->currentPanelIndex, 2);

    busy->setActive(true);
    Ardentix::SessionHooks::showDepricated();
    EXPECT_TRUE(outdated->activeSelf());
    EXPECT_FALSE(busy->activeSelf());

    // A failed project bundle: back one panel.
    Ardentix::BundleState failed;
    Ardentix::SessionHooks::onAssetbundleLoaded(failed);
    EXPECT_EQ(panels->currentPanelIndex, 0);

    // Closing the project through the catalogue: the app mode unloads and resets the stores.
    Ardentix::SaaS::user->selectedProject =
        std::make_shared<Ardentix::Project>(3, "Villa", "", std::vector<std::string>{}, std::string("1"), std::nullopt);
    CameraManager::instance()->enableCamera(3);
    Ardentix::Lumeo::LoadedItems::Instance()->AddItem(createObject("Loaded"));
    ProjectManager::instance()->unLoad();
    EXPECT_EQ(CameraManager::instance()->currentCameraIndex(), 0);
    EXPECT_TRUE(Ardentix::Lumeo::LoadedItems::Instance()->loadedObjects().empty());

    panels->ThreeDOption = UI::createUIObject("3D", nullptr);
    panels->VrOption = UI::createUIObject("VR", nullptr);
    Ardentix::SessionHooks::setProjectOptionsVisible(false);
    EXPECT_FALSE(panels->ThreeDOption->activeSelf());
    EXPECT_FALSE(panels->VrOption->activeSelf());

    ScreenRotation::instance()->lockToOrientation(ScreenOrientation::LandscapeLeft);
    Ardentix::SessionHooks::unlockScreenRotation();
    EXPECT_FALSE(ScreenRotation::instance()->locked());
}

TEST_F(SeamTest, AModelReadyAllowsCancellingAgainAndAnEmptySceneGoesBack) {
    panels->navigateToPanel(2, false);
    panels->allowedToCancel = false;
    Scene* empty = world.createScene("Empty");
    Ardentix::Lumeo::MaterialManager::bundleFinished.invoke(empty);
    EXPECT_TRUE(panels->allowedToCancel);
    EXPECT_EQ(panels->currentPanelIndex, 0);
}

// The processing screen's cancel: the model that arrives afterwards is closed, not shown, and the
// panels don't go back a second time.
TEST_F(SeamTest, ACancelledDownloadClosesTheModelWhenItArrives) {
    Ardentix::SaaS::user->selectedProject =
        std::make_shared<Ardentix::Project>(3, "Villa", "", std::vector<std::string>{}, std::string("1"), std::nullopt);
    Scene* model = world.createScene("Model");
    SceneObject* root = createObject("Building");
    world.moveObjectToScene(root, model);
    createObject("Wall", root);
    mode->load3DViewer = true;

    panels->navigateToPanel(2, false);
    panels->cancelAssetBundleDownload = true;
    Ardentix::Lumeo::MaterialManager::bundleFinished.invoke(model);
    EXPECT_EQ(CameraManager::instance()->currentCameraIndex(), 0);  // no 3D view behind the panels
    EXPECT_TRUE(Ardentix::Lumeo::LoadedItems::Instance()->loadedObjects().empty());
    EXPECT_FALSE(panels->cancelAssetBundleDownload);
    EXPECT_TRUE(panels->allowedToCancel);
    EXPECT_EQ(panels->currentPanelIndex, 2);

    // A cancelled download that fails: the panels went back already.
    panels->cancelAssetBundleDownload = true;
    mode->onAssetbundleLoaded(Ardentix::BundleState{});
    EXPECT_EQ(panels->currentPanelIndex, 2);
    EXPECT_FALSE(panels->cancelAssetBundleDownload);

    // Without a cancel the model is shown.
    Ardentix::Lumeo::MaterialManager::Clear();
    Ardentix::Lumeo::MaterialManager::bundleFinished.invoke(model);
    EXPECT_EQ(CameraManager::instance()->currentCameraIndex(), 3);
}

TEST_F(SeamTest, TheVRViewCallsTheHeaderThePanelsAndTheCatalogue) {
    auto* gyro = createObject("Gyro")->addComponent<CameraGyro>();
    Ardentix::App::wireVrHooks(*gyro);
    panels->navigateToPanel(1, false);
    int unloads = 0;
    Ardentix::SessionHooks::appModeUnload = [&unloads] { ++unloads; };
    Ardentix::SaaS::user->selectedProject =
        std::make_shared<Ardentix::Project>(3, "Villa", "", std::vector<std::string>{}, std::string("1"), std::nullopt);

    gyro->hooks.setHeaderActive(false);
    EXPECT_FALSE(header->activeSelf());
    gyro->hooks.navigateBack();
    EXPECT_EQ(panels->currentPanelIndex, 0);
    gyro->hooks.unloadProject();
    EXPECT_EQ(unloads, 1);
}

/*
 * Runs the viewer's mode switch from a request to a loaded model and back, and checks the camera
 * rigs, the processing screen, the click lock and the clean-up. A load call takes the selected
 * project and asks the scripted portal for it. By default the portal does not answer, so tests
 * that need a model build a scene and pass it on as a finished bundle, after which the mode picks
 * a root, measures it and switches rigs. unload and ResetProjects undo this. Hooks, settings and
 * registries are process-wide, so the fixture resets them around each test, and tests let a second
 * of game time pass where a further request must be accepted.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "session/Authentication.h"
#include "session/Project.h"
#include "session/ProjectManager.h"
#include "session/SaaS.h"
#include "session/SessionHooks.h"
#include "session/User.h"

#include "bundles/Bundle.h"
#include "bundles/BundleCache.h"
#include "config/Config.h"
#include "config/Settings.h"
#include "foundation/BundleBehaviour.h"
#include "lumeo/LoadedItems.h"
#include "lumeo/MaterialManager.h"
#include "modes/ARTracker.h"
#include "modes/AppMode.h"
#include "modes/CameraManager.h"
#include "modes/ModeHooks.h"
#include "modes/ScreenRotation.h"
#include "modes/VRHeightController.h"
#include "objects/BoundingBox.h"
#include "platform/engine/Engine.h"
#include "platform/http/ScriptedTransport.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/render/Shader.h"
#include "platform/system/Device.h"
#include "platform/system/UrlOpener.h"
#include "platform/ui/Selectable.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace Engine;
using Ardentix::Lumeo::LoadedItems;

namespace {

const std::string kPortal = "https://portal.test";

// Records when its object is switched on and off.
struct Switches : Component {
    // Null until the creator sets it after addComponent, so a switch that happens before then is
    // ignored.
    std::vector<std::string>* events = nullptr;
    void onEnable() override {
        if (events) events->push_back("on " + sceneObject().name());
    }
    void onDisable() override {
        if (events) events->push_back("off " + sceneObject().name());
    }
};

std::shared_ptr<Mesh> boxMesh(const glm::vec3& size) {
    auto mesh = std::make_shared<Mesh>("box");
    const glm::vec3 h = size * 0.5f;
    // One triangle is enough: its first two vertices are opposite corners, so the mesh bounds
    // equal those of the full box. Size (2, 2, 2) gives bounds from -1 to 1 on each axis.
    mesh->setVertices({{-h.x, -h.y, -h.z}, {h.x, h.y, h.z}, {h.x, -h.y, -h.z}});
    mesh->setTriangles({0, 1, 2});
    return mesh;
}

// Needs both the mesh filter and the renderer to count as something drawable; the position is
// local to the parent.
SceneObject* drawable(const std::string& name, SceneObject* parent, const glm::vec3& at, const glm::vec3& size) {
    SceneObject* o = createObject(name, parent);
    o->transform().setLocalPosition(at);
    o->addComponent<MeshFilter>()->setSharedMesh(boxMesh(size));
    o->addComponent<MeshRenderer>();
    return o;
}

Ardentix::Settings settingsFor(const std::string& appName) {
    Ardentix::Settings s = Ardentix::Settings::current();
    // The same address in all four entries, so the scripted rules match whichever entry is picked.
    s.portalUrls = {kPortal, kPortal, kPortal, kPortal};
    s.branch = Ardentix::Branch::Develop;
    Ardentix::CompanyPreset company;
    company.appName = appName;
    company.companyID = 7;
    company.companyApiKey = "company-key-7";
    s.companies = {company};
    // The company is selected by its appName, so this must equal the name given to the preset
    // above.
    s.selectedCompany = appName;
    s.encryptionKey = "0123456789abcdef";
    s.markerSheetUrl = "https://example.test/markers-main.pdf";
    s.markerSheetUrlWintorpe = "https://example.test/markers-client.pdf";
    return s;
}

class AppModeTest : public ::testing::Test {
protected:
    TestSupport::LogCapture log;
    TestSupport::TempDir dir;
    // Written by components, so they outlive the world.
    int backs = 0;
    std::vector<bool> cancelAllowed;
    std::vector<std::string> switches;
    World world;
    Http::ScriptedTransport http;

    Ardentix::SaaS* saas = nullptr;
    SceneObject* busy = nullptr;
    ProjectManager* projects = nullptr;
    CameraManager* cameras = nullptr;
    AppMode* mode = nullptr;
    SceneObject* arCamera = nullptr;
    SceneObject* vrPlayer = nullptr;
    SceneObject* vrCamera = nullptr;
    Camera* mainCamera = nullptr;
    std::vector<SceneObject*> rigs;

    explicit AppModeTest(const std::string& appName = "Orlanthe Viewer") {
        // Each test has a folder of its own, so the path is set first and the cache directories
        // are reset after it, rather than kept from the test before.
        DataFolder::setPath(dir.path());
        ::LoginCache::resetCacheDirectory();
        Ardentix::BundleCache::resetCacheDirectory();
        Ardentix::Settings::setCurrent(settingsFor(appName));
        Ardentix::BundleBehaviour::Instance()->encryptionKey = "0123456789abcdef";
        Device::reset();
        Ardentix::SessionHooks::clear();
        ModeHooks::clear();
        // Carries the result of a bundle load from the session layer to the mode. The check covers
        // the time when no AppMode exists, as here, before one is created.
        Ardentix::SessionHooks::onAssetbundleLoaded = [](const Ardentix::BundleState& s) {
            if (AppMode* m = AppMode::instance()) m->onAssetbundleLoaded(s);
        };
        ModeHooks::navigateHistoryBackwards = [this](bool) { ++backs; };
        ModeHooks::setAllowedToCancel = [this](bool v) { cancelAllowed.push_back(v); };
        // No answer keeps a requested download pending, so a test can hand over its own scene
        // without a real result getting in between.
        http.on("*", kPortal + "/*", Http::ScriptedReply::noAnswer());

        createObject("Config")->addComponent<Ardentix::Config>();
        SceneObject* session = createObject("SaaS");
        busy = createObject("Processing", session);
        saas = session->addComponent<Ardentix::SaaS>();
        saas->processingScreen = busy;
        createObject("ScreenRotation")->addComponent<ScreenRotation>();

        SceneObject* cameraObject = createObject("Cameras");
        // The index is what the modes switch by: 0 is on at the start and after closing, 1 goes
        // with AR, 2 with VR, 3 with the 3D view and 4 with the layout configurator.
        for (int i = 0; i < 5; ++i) {
            rigs.push_back(createObject("Rig" + std::to_string(i), cameraObject));
            rigs.back()->addComponent<Switches>()->events = &switches;
        }
        arCamera = createObject("ARCamera");
        // Not one of the five rigs: enableARCamera switches this object on together with rig 1.
        arCamera->setActive(false);
        mainCamera = createObject("MainCamera", rigs[3])->addComponent<Camera>();
        vrPlayer = createObject("VRPlayer", rigs[2]);
        vrCamera = createObject("VRCamera", vrPlayer);
        cameras = cameraObject->addComponent<CameraManager>();
        // The list must be filled before the first step below, because in that step the manager
        // switches off the rigs other than 0.
        for (SceneObject* rig : rigs) cameras->cameras.emplace_back(rig);
        cameras->arCamera = arCamera->addComponent<Camera>();

        projects = createObject("ProjectManager")->addComponent<ProjectManager>();
        projects->mainCamera = mainCamera;
        projects->vrPlayer = vrPlayer;
        projects->vrCamera = vrCamera;
        mode = createObject("AppMode")->addComponent<AppMode>();

        world.step(0.02);  // starts: the session restores no user, the camera rigs switch off
        Ardentix::SaaS::user = std::make_shared<User>("viewer@example.test");
        // Drops what the start-up recorded, so a test sees just the switches and messages it
        // causes itself.
        switches.clear();
        log.clear();
        LoadedItems::Instance()->ClearItems();
    }
    ~AppModeTest() override {
        // The hooks capture this fixture, and this body runs before its members are destroyed, so
        // they are removed while the counters they write to still exist.
        Ardentix::SessionHooks::clear();
        ModeHooks::clear();
        Ardentix::SaaS::user.reset();
        Ardentix::Bundle::clearProcessedBundles();
        Ardentix::Lumeo::MaterialManager::Clear();
        Ardentix::Config::activeCompany.reset();
        Device::reset();
    }

    void seconds(double s) {
        // Adding 0.5 rounds to the nearest whole step; a quotient falling just below 30 would
        // otherwise be cut to 29. seconds(1.1) makes 55 steps.
        for (int i = 0; i < static_cast<int>(s / 0.02 + 0.5); ++i) world.step(0.02);
    }
    std::shared_ptr<Ardentix::Project> select(int id, const std::string& version) {
        auto p = std::make_shared<Ardentix::Project>(id, "Villa", "", std::vector<std::string>{"shot.png"}, version,
                                                     std::nullopt);
        // The load calls read the project from the user's selection, so a test selects before it
        // makes a request.
        Ardentix::SaaS::user->selectedProject = p;
        return p;
    }
    // A model scene: roots with the given names, each with that many drawable children.
    Scene* modelScene(const std::vector<std::pair<std::string, int>>& roots) {
        Scene* scene = world.createScene("Model", "Assets/Model.unity");
        for (const auto& [name, children] : roots) {
            SceneObject* root = world.createObject(name, nullptr, scene);
            // Parts are 2 wide and 2 apart, so they join without gaps: three children span x from
            // -1 to 5, with y and z from -1 to 1. A root with no children has nothing to draw.
            for (int i = 0; i < children; ++i)
                drawable(name + "_part" + std::to_string(i), root, {2.0f * i, 0, 0}, {2, 2, 2});
        }
        return scene;
    }
    bool active(int rig) const { return rigs[static_cast<std::size_t>(rig)]->activeSelf(); }
};

}  // namespace

// --- camera rigs ---

TEST_F(AppModeTest, CameraRigsSwitchNewOnBeforeOldOffAndTheCurrentRigSwitchesNothingOff) {
    // The end of the first frame left only rig 0 on.
    EXPECT_TRUE(active(0));
    for (int i = 1; i < 5; ++i) EXPECT_FALSE(active(i)) << i;

    cameras->enableCamera(3);
    // Switching the new rig on first means there is no moment without an active rig.
    EXPECT_EQ(switches, (std::vector<std::string>{"on Rig3", "off Rig0"}));
    EXPECT_TRUE(log.contains(LogKind::Info, "turned on Rig3"));
    EXPECT_EQ(cameras->currentCameraIndex(), 3);

    switches.clear();
    cameras->enableCamera(3);
    EXPECT_TRUE(switches.empty());
    EXPECT_TRUE(active(3));

    // Switches the object off but leaves the index alone, so rig 3 still counts as the current one
    // afterwards.
    cameras->disableCamera(3);
    EXPECT_EQ(switches, (std::vector<std::string>{"off Rig3"}));
    EXPECT_TRUE(log.contains(LogKind::Info, "turned off Rig3"));
    EXPECT_EQ(cameras->currentCameraIndex(), 3);

    switches.clear();
    // Rig 3 is current but already off, so leaving it records no event and the list below holds
    // just the one for rig 1.
    cameras->enableARCamera();
    EXPECT_TRUE(arCamera->activeSelf());
    EXPECT_TRUE(active(1));
    cameras->enableARCamera();  // already on: nothing
    EXPECT_EQ(switches, (std::vector<std::string>{"on Rig1"}));
    // Goes back to rig 0 rather than to the rig that was current before AR.
    cameras->disableARCamera();
    EXPECT_FALSE(arCamera->activeSelf());
    EXPECT_TRUE(active(0));
    EXPECT_FALSE(active(1));
    EXPECT_EQ(cameras->currentCameraIndex(), 0);
}

TEST_F(AppModeTest, EmptyRigEntriesAreSkippedAndAnEmptyListIsReported) {
    SceneObject* holder = createObject("MoreCameras");
    SceneObject* a = createObject("A", holder);
    SceneObject* b = createObject("B", holder);
    auto* more = holder->addComponent<CameraManager>();
    more->cameras = {Ref<SceneObject>(a), Ref<SceneObject>(), Ref<SceneObject>(b)};
    world.step(0.02);
    EXPECT_TRUE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
    more->enableCamera(1);  // empty entry: nothing switched, index taken
    EXPECT_TRUE(a->activeSelf());
    EXPECT_EQ(more->currentCameraIndex(), 1);
    more->enableCamera(2);  // the empty previous entry is skipped
    EXPECT_TRUE(b->activeSelf());
    // A stays on because enableCamera switches off just the entry it leaves, and that was the
    // empty one; A was left one call earlier, when there was nothing to switch to.
    EXPECT_TRUE(a->activeSelf());

    createObject("NoCameras")->addComponent<CameraManager>();
    world.step(0.02);
#ifndef NDEBUG
    // The message is checked in debug builds only, since the block drops out when NDEBUG is
    // defined.
    EXPECT_TRUE(log.contains(LogKind::Error, "No cameras in \"NoCameras\"!"));
#endif
}

// --- mode requests ---

TEST_F(AppModeTest, ASecondRequestWithinTheClickLockIsRefusedAfterTakingTheDemoFlag) {
    select(12, "3");
    mode->load3D(false);
    EXPECT_TRUE(mode->load3DViewer);
    EXPECT_FALSE(mode->canLoad);
    EXPECT_TRUE(busy->activeSelf());
    world.step(0.02);
    // Counted after one step, which gives the request time to go out.
    ASSERT_EQ(http.count(kPortal + "/api/v2/project/12/"), 1u);

    // With the step above, 0.52 s have passed since the request, which is inside the lock's one
    // second.
    seconds(0.5);
    mode->loadVR(true);
    EXPECT_TRUE(mode->isDemoModel);  // set even though refused
    EXPECT_TRUE(mode->load3DViewer);
    EXPECT_FALSE(mode->loadVRViewer);
    // The refused demo request sets its flag but does not replace the selection, so project 12
    // stays and not the demo with id -1.
    EXPECT_EQ(Ardentix::SaaS::user->selectedProject->id, 12);

    // Brings the total to 1.12 s, past the lock, so the next request is accepted and its flag
    // replaces the one for 3D.
    seconds(0.6);
    EXPECT_TRUE(mode->canLoad);
    mode->loadVR(false);
    EXPECT_TRUE(mode->loadVRViewer);
    EXPECT_FALSE(mode->load3DViewer);
    EXPECT_FALSE(mode->loadLCViewer);
}

TEST_F(AppModeTest, TheDemoRequestOpensTheDemoProject) {
    // Selected first to show that a demo request replaces the user's choice.
    select(12, "3");
    mode->load3D(true);
    ASSERT_TRUE(Ardentix::SaaS::user->selectedProject);
    const Ardentix::Project& demo = *Ardentix::SaaS::user->selectedProject;
    EXPECT_EQ(Ardentix::SaaS::user->selectedProject, mode->demoProject);
    EXPECT_EQ(demo.id, -1);
    EXPECT_EQ(demo.name, "Demo project");
    EXPECT_EQ(demo.description, "The default project");
    EXPECT_TRUE(demo.screenshots.empty());
    EXPECT_EQ(demo.version, std::optional<std::string>("1"));
    world.step(0.02);
    // A single request, and for the demo address: project 12 is not fetched as well.
    ASSERT_EQ(http.requests().size(), 1u);
    EXPECT_EQ(http.requests()[0].url, Ardentix::Config::demo_download());
}

TEST_F(AppModeTest, AFailedBundleLoadHidesTheProcessingScreenAndGoesBackOnePanel) {
    // The fixture's rule covers the same addresses without answering, so it is removed before the
    // 404 rule is added.
    http.clearRules();
    http.on("*", kPortal + "/*", Http::ScriptedReply::code(404, R"({"status":404,"message":"Not found"})"));
    select(12, "3");
    mode->load3D(false);
    EXPECT_TRUE(busy->activeSelf());
    // Stops at the first step back, or after 20 steps if none comes, so a missing reaction fails
    // the checks below instead of looping on.
    for (int i = 0; i < 20 && backs == 0; ++i) world.step(0.02);
    EXPECT_EQ(backs, 1);
    EXPECT_FALSE(busy->activeSelf());
}

TEST_F(AppModeTest, TheLayoutConfiguratorIsReportedMissingUntilItsRoutineIsWired) {
    // With no routine hooked up, the flag is set but the processing screen and the rigs stay as
    // they were.
    mode->loadLC(false);
    EXPECT_TRUE(mode->loadLCViewer);
    EXPECT_TRUE(log.contains(LogKind::Error, "The layout configurator is not available in this build."));
    EXPECT_FALSE(busy->activeSelf());
    EXPECT_TRUE(active(0));

    // Lets the one-second click lock run out, so the second request is not refused for that
    // reason.
    seconds(1.1);
    int ran = 0;
    ModeHooks::loadLayoutConfigurator = [&ran]() -> Routine {
        // The co_return below makes this a coroutine that ends at once, so it counts calls and
        // does nothing else.
        ++ran;
        co_return;
    };
    mode->loadLC(false);
    // No step lies between the request and this check, so the routine must be started within
    // loadLC itself.
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(busy->activeSelf());
    EXPECT_TRUE(active(4));
    EXPECT_FALSE(active(0));
}

// --- the model root ---

TEST_F(AppModeTest, ModelRootChoice) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> roots;
        const char* chosen;  // null: none
        std::vector<std::string> registered;
    };
    // Roots are taken in order. One with at least as many drawables as the best so far becomes the
    // new best and is registered, so registered lists the leaders along the way and not just the
    // winner. In "growing", One, Two and Three each take the lead, while Zero with 0 against 2
    // does not. Names containing the metadata mark, in any case, are passed over however many
    // parts they have.
    const std::vector<Case> cases = {
        {"largest wins", {{"Big", 3}, {"Small", 1}}, "Big", {"Big"}},
        {"later of equals", {{"First", 2}, {"Second", 2}}, "Second", {"First", "Second"}},
        {"metadata never", {{"A", 1}, {"Lumeo::meta", 5}, {"B", 1}}, "B", {"A", "B"}},
        {"metadata by substring", {{"Model", 1}, {"x Lumeo::meta y", 4}}, "Model", {"Model"}},
        {"metadata in any case", {{"lumeo::meta", 6}, {"Model", 2}}, "Model", {"Model"}},
        {"growing", {{"One", 1}, {"Two", 2}, {"Zero", 0}, {"Three", 3}}, "Three", {"One", "Two", "Three"}},
        {"only metadata", {{"Lumeo::meta", 3}}, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The registry outlives the scenes, so names from the case before would otherwise be
        // compared too.
        LoadedItems::Instance()->ClearItems();
        Scene* scene = modelScene(c.roots);
        SceneObject* root = AppMode::chooseModelRoot(*scene);
        if (c.chosen) {
            ASSERT_NE(root, nullptr);
            EXPECT_EQ(root->name(), c.chosen);
        } else {
            EXPECT_EQ(root, nullptr);
        }
        std::vector<std::string> names;
        for (SceneObject* o : LoadedItems::Instance()->loadedObjects()) names.push_back(o->name());
        EXPECT_EQ(names, c.registered);
        world.unloadScene(scene);
        world.step(0.02);
    }
}

TEST_F(AppModeTest, ModelReadyIn3DPlacesTheOrbitCameraAboveTheBox) {
    // Starts at a value the test does not expect, so a hook that is not called fails the
    // comparison below.
    glm::vec3 orbitPoint{-1.0f};
    Ardentix::SessionHooks::setOrbitRotatePoint = [&](Component*, const glm::vec3& p) { orbitPoint = p; };
    select(12, "3");
    mode->load3D(false);
    // The metadata root has more parts than the house, so choosing by count alone would pick the
    // wrong one.
    Scene* scene = modelScene({{"Lumeo::meta", 4}, {"House", 3}});
    // Goes through the event instead of calling the mode directly, so this also checks that the
    // mode listens to it.
    Ardentix::Lumeo::MaterialManager::bundleFinished.invoke(scene);

    SceneObject* house = scene->root(1);
    BoundingBox* box = house->getComponent<BoundingBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->min(), glm::vec3(-1, -1, -1));
    EXPECT_EQ(box->max(), glm::vec3(5, 1, 1));
    EXPECT_TRUE(active(3));
    EXPECT_FALSE(active(0));
    // The expected place is the box's maximum (5, 1, 1) plus 5 on each axis. The orbit point below
    // is the box's centre, with x = (-1 + 5) / 2 = 2.
    EXPECT_EQ(mainCamera->transform().localPosition(), glm::vec3(10, 6, 6));
    EXPECT_EQ(projects->originalCameraPosition, glm::vec3(10, 6, 6));
    EXPECT_EQ(orbitPoint, glm::vec3(2, 0, 0));
    EXPECT_EQ(projects->originalRotatePoint, glm::vec3(2, 0, 0));
    EXPECT_FALSE(ScreenRotation::instance()->locked());
    EXPECT_TRUE(log.contains(LogKind::Info, "clicked 3d"));
    EXPECT_FALSE(busy->activeSelf());
    // Exactly one call, with true: cancelling is allowed again once the model is ready.
    EXPECT_EQ(cancelAllowed, std::vector<bool>{true});
    EXPECT_EQ(backs, 0);
}

TEST_F(AppModeTest, ModelReadyInVRPutsThePlayerInFrontAndLocksLandscape) {
    SceneObject* sliderObject = UI::createUIObject("HeightSlider", nullptr);
    auto* slider = sliderObject->addComponent<UI::Slider>();
    auto* height = sliderObject->addComponent<VRHeightController>();
    height->vRHead = vrCamera;
    mode->vrHeightController = height;
    // Turned on purpose, so the check for an identity rotation further down proves that the head
    // is reset.
    vrCamera->transform().setLocalRotation(Math::euler({0, 45, 0}));

    select(12, "3");
    mode->loadVR(false);
    Scene* scene = modelScene({{"House", 3}});
    // Moves the bounds to (-1, 1, 19)..(5, 3, 21). The player is expected at the centre in x, 1.7
    // above the bottom in y and 10 in front of the near face in z: (2, 2.7, 9).
    scene->root(0)->transform().setPosition({0, 2, 20});
    mode->OnBundleFinished(scene);

    EXPECT_TRUE(active(2));
    const glm::vec3 p = vrPlayer->transform().position();
    EXPECT_NEAR(p.x, 2.0f, 1e-4f);
    EXPECT_NEAR(p.y, 1.0f + 1.7f, 1e-4f);
    EXPECT_NEAR(p.z, 19.0f - 10.0f, 1e-4f);
    const glm::vec3 look = vrPlayer->transform().forward();
    // From (2, 2.7, 9) to the centre the direction is (0, -0.7, 11), whose normalised z is about
    // 0.998, hence the tolerance for the slight downward look.
    EXPECT_NEAR(look.z, 1.0f, 0.05f);  // towards the box centre (2, 2, 20)
    EXPECT_EQ(vrCamera->transform().localRotation(), glm::quat(1, 0, 0, 0));
    EXPECT_TRUE(ScreenRotation::instance()->locked());
    EXPECT_EQ(Screen::requestedOrientation(), ScreenOrientation::LandscapeLeft);
    EXPECT_FLOAT_EQ(slider->minValue(), 100.0f);
    EXPECT_FLOAT_EQ(slider->maxValue(), 300.0f);
    EXPECT_FALSE(busy->activeSelf());
}

TEST_F(AppModeTest, ASceneWithoutAModelRootGoesBackLikeAFailedLoad) {
    // Two ways to have no model root: a scene with no roots, and one with nothing but metadata.
    for (const auto& roots : {std::vector<std::pair<std::string, int>>{}, {{"Lumeo::meta", 2}}}) {
        backs = 0;
        cancelAllowed.clear();
        // Locked beforehand, so the check that the lock is released has something to show.
        ScreenRotation::instance()->lockToOrientation(ScreenOrientation::LandscapeLeft);
        select(12, "3");
        // The round before took the click lock, and without this wait the second load3D would be
        // refused.
        seconds(1.1);
        mode->load3D(false);
        Scene* scene = modelScene(roots);
        mode->OnBundleFinished(scene);
        EXPECT_EQ(backs, 1);
        EXPECT_FALSE(ScreenRotation::instance()->locked());
        EXPECT_FALSE(busy->activeSelf());
        EXPECT_EQ(cancelAllowed, std::vector<bool>{true});
        EXPECT_TRUE(active(0));
        world.unloadScene(scene);
        world.step(0.02);
    }
    mode->OnBundleFinished(nullptr);  // not a scene: nothing at all
    // Still 1 from the last round of the loop, so the null scene added no step back.
    EXPECT_EQ(backs, 1);
}

// --- closing ---

TEST_F(AppModeTest, UnloadKeepsReferenceBoxesWhileResetProjectsEmptiesTheMarkerHolders) {
    Layers::setName(9, AppMode::boundingBoxReferenceLayer);
    SceneObject* holder = createObject("Marker");
    SceneObject* reference = drawable("Reference", holder, {0, 0, 0}, {1, 1, 1});
    reference->setLayer(9);
    // These two lie 10 to either side, so the marker's box would reach x = 11 if they still
    // counted. After unload its maximum must be 0.5, half the size of the reference alone.
    drawable("Model", holder, {10, 0, 0}, {2, 2, 2});
    drawable("Furniture", holder, {-10, 0, 0}, {2, 2, 2});
    auto* markerBox = holder->addComponent<BoundingBox>();
    // The second entry is empty, so closing has to cope with a marker that has no object.
    Ardentix::Config::activeCompany->customMarkers = {Ref<SceneObject>(holder), Ref<SceneObject>()};

    cameras->enableARCamera();
    LoadedItems::Instance()->AddItem(createObject("Loaded"));
    Ardentix::Lumeo::MaterialManager::processedMaterials["Wall"] = std::make_shared<Material>(Shader::find("Standard"), "Wall");

    mode->unload();
    EXPECT_EQ(Screen::requestedOrientation(), ScreenOrientation::Portrait);  // until the next GUI pass
    EXPECT_FALSE(ScreenRotation::instance()->locked());
    // The children are counted after a step, once the removal that unload asked for has been
    // carried out.
    world.step(0.02);
    ASSERT_EQ(holder->childCount(), 1u);
    EXPECT_EQ(holder->child(0), reference);
    EXPECT_EQ(markerBox->max(), glm::vec3(0.5f));
    EXPECT_FALSE(arCamera->activeSelf());
    EXPECT_TRUE(active(0));
    EXPECT_TRUE(Ardentix::Lumeo::MaterialManager::processedMaterials.empty());
    EXPECT_TRUE(LoadedItems::Instance()->loadedObjects().empty());

    // Added again, so ResetProjects has both a model and the reference to remove; unlike unload it
    // spares neither.
    drawable("Model", holder, {10, 0, 0}, {2, 2, 2});
    mode->ResetProjects();
    world.step(0.02);
    EXPECT_EQ(holder->childCount(), 0u);
}

// --- AR ---

TEST_F(AppModeTest, ModelReadyInARStandsOnTheMarkerHolderUntilUnload) {
    SceneObject* holder = createObject("MarkerHolder");
    holder->transform().setPosition({0, 0, 3});
    // The model is placed on the object given here, so the marker must be registered before the
    // scene is handed over.
    Ardentix::Config::activeCompany->customMarkers = {Ref<SceneObject>(holder)};
    select(12, "3");
    mode->loadAR(false);
    EXPECT_TRUE(mode->loadARViewer);
    EXPECT_FALSE(mode->load3DViewer);
    Scene* scene = modelScene({{"House", 3}});
    mode->OnBundleFinished(scene);

    // The holder's child carries the placement and not the model: it refers to the house, which is
    // moved while keeping its own parent scene.
    ASSERT_EQ(holder->childCount(), 1u);
    auto* placement = holder->child(0)->getComponent<MarkerPlacement>();
    ASSERT_NE(placement, nullptr);
    SceneObject* house = scene->root(0);
    EXPECT_EQ(placement->model.get(), house);
    EXPECT_EQ(house->scene(), scene);  // the model stays in its scene for the model-service client
    world.step(0.02);
    // Bounds (-1,-1,-1)..(5,1,1): the bottom centre (2,-1,0) stands on the holder at 1:100.
    const float s = static_cast<float>(Ardentix::Settings::current().ar.modelScale);
    EXPECT_NEAR(house->transform().localScale().x, s, 1e-6f);
    // The model's origin must be offset so that its scaled bottom centre meets the holder. At a
    // scale of 0.01 that is (0, 0, 3) - (0.02, -0.01, 0) = (-0.02, 0.01, 3).
    EXPECT_NEAR(glm::length(house->transform().position() - (glm::vec3(0, 0, 3) - s * glm::vec3(2, -1, 0))), 0, 1e-5f);
    EXPECT_TRUE(arCamera->activeSelf());
    EXPECT_TRUE(active(1));
    EXPECT_TRUE(log.contains(LogKind::Info, "clicked ar"));
    EXPECT_FALSE(busy->activeSelf());

    mode->unload();
    // The placement is gone from the holder after this step, which leaves the marker free for the
    // next model.
    world.step(0.02);
    EXPECT_EQ(holder->childCount(), 0u);
    EXPECT_FALSE(arCamera->activeSelf());
    EXPECT_TRUE(active(0));
}

TEST_F(AppModeTest, ARPermissionsAreAskedTogether) {
    // One refusal among the permissions must be enough for the error, while the storage permission
    // asked for with it is still granted.
    Permissions::setAnswer(Permission::Camera, PermissionAnswer::Denied);
    mode->requestARPermissions();
    world.step(0.02);
    EXPECT_TRUE(log.contains(LogKind::Error, "Some permission(s) are not granted..."));
    EXPECT_FALSE(log.containsText("We have all the permissions!"));
    EXPECT_TRUE(Permissions::has(Permission::ExternalStorageWrite));

    log.clear();
    Permissions::setAnswer(Permission::Camera, PermissionAnswer::Granted);
    // Asks again after the changed answer, so an earlier refusal must not stick.
    mode->requestARPermissions();
    world.step(0.02);
    EXPECT_TRUE(log.contains(LogKind::Info, "We have all the permissions!"));
}

TEST_F(AppModeTest, TheMarkerSheetFollowsTheEdition) {
    struct Case {
        std::string appName;
        std::string url;
    };
    // Capitals matter: the same client name in lower case gets the main sheet.
    for (const Case& c : {Case{"Orlanthe Viewer", "https://example.test/markers-main.pdf"},
                          Case{"Wintorpe Bouw", "https://example.test/markers-client.pdf"},
                          Case{"wintorpe", "https://example.test/markers-main.pdf"}}) {
        SCOPED_TRACE(c.appName);
        Ardentix::Config::activeCompany->appName = c.appName;
        // Created inside the loop, so each case starts with an empty record and must add exactly
        // one address.
        System::UrlRecorder urls;
        mode->goToMarker();
        EXPECT_EQ(urls.urls(), std::vector<std::string>{c.url});
    }
}

// Frames of 0.1 ms (a driver without vsync): opening, closing and opening again takes well under
// the lock's second of game time, so the second request is refused and nothing loads; the lock
// counts game time, not frames, and the same request goes through once its second has passed.
TEST_F(AppModeTest, ARequestRightAfterAnOpenAndCloseWaitsForTheClickLockWithShortFrames) {
    select(12, "3");
    const std::string download = kPortal + "/api/v2/project/12/";
    mode->load3D(false);
    // 100 steps of 0.0001 s are 0.01 s of game time. Three such runs, around unload and the
    // refused request, use up 0.03 s of the lock.
    for (int i = 0; i < 100; ++i) world.step(0.0001);
    ASSERT_EQ(http.count(download), 1u);
    mode->unload();
    for (int i = 0; i < 100; ++i) world.step(0.0001);
    mode->loadVR(false);
    for (int i = 0; i < 100; ++i) world.step(0.0001);
    EXPECT_FALSE(mode->loadVRViewer);  // refused: 0.02 s after the first
    EXPECT_EQ(http.count(download), 1u);
    int frames = 0;
    // The limit of 20000 frames is 2 s of game time, twice the lock, so a lock that does not open
    // fails the test instead of hanging it.
    while (!mode->canLoad && frames < 20000) {
        world.step(0.0001);
        ++frames;
    }
    EXPECT_TRUE(mode->canLoad);
    // 1 - 0.03 = 0.97 s remain. Had the refused request restarted the lock at 0.02 s, 0.99 s would
    // remain, which is outside the tolerance, so this also shows that a refusal does not extend
    // the wait.
    EXPECT_NEAR(frames * 0.0001, 0.97, 0.01);
    mode->loadVR(false);
    EXPECT_TRUE(mode->loadVRViewer);
    EXPECT_FALSE(mode->canLoad);  // the next lock runs
}

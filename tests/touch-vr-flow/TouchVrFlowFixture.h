#pragma once
// The main scene in a world with the generated demo model loaded straight from its bundle bytes and
// handed to the app mode's model-ready step, as the app does once the model service has prepared
// it. Touches go in through the input injection API only, on a 1280 × 720 screen at 160 dpi.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "session/Project.h"
#include "session/ProjectManager.h"
#include "session/SaaS.h"
#include "session/User.h"

#include "app/MainScene.h"
#include "app/Seams.h"
#include "ardentix-content/ContentGenerator.h"
#include "bundles/Bundle.h"
#include "config/Settings.h"
#include "foundation/ErrorManager.h"
#include "lumeo/MaterialManager.h"
#include "modes/AppMode.h"
#include "modes/CameraManager.h"
#include "objects/BoundingBox.h"
#include "platform/bundle/ContentBundle.h"
#include "platform/engine/DataFolder.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/system/Device.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UI.h"
#include "support/Frames.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/client/ClientState.h"
#include "touch/OneFingerOrbitControl.h"
#include "touch/TouchBehaviour.h"
#include "touch/TouchControl.h"
#include "touch/TouchEvents.h"
#include "ui/PanelManager.h"

namespace TouchVrFlow {

// The demo model's bundle as the content generator writes it, made once per test binary.
class DemoBundle {
public:
    static const DemoBundle& get() {
        static DemoBundle bundle;
        return bundle;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    const std::string& error() const { return error_; }

private:
    DemoBundle() {
        Ardentix::Content::Options options;
        options.seed = 1;
        options.projects = 3;
        options.outDir = dir_.path() + "/content";
        if (!Ardentix::Content::generate(options, nullptr, &error_)) return;
        std::ifstream in(options.outDir + "/demo/bundle.glb", std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes_.empty()) error_ = "no demo/bundle.glb";
    }
    TestSupport::TempDir dir_;
    std::vector<std::uint8_t> bytes_;
    std::string error_;
};

class ViewerFlow : public ::testing::Test {
protected:
    static constexpr double kFrame = 1.0 / 60.0;
    static constexpr int kWidth = 1280, kHeight = 720;
    static constexpr float kDpi = 160.0f;

    void SetUp() override {
        ASSERT_TRUE(DemoBundle::get().error().empty()) << DemoBundle::get().error();
        Ardentix::Settings::load();
        // No model service: its requests are refused at once, and the model still opens.
        const Ardentix::SettingsStatus applied = TestSupport::SettingsBuilder().modelService("http://127.0.0.1:9/api/").apply();
        ASSERT_TRUE(applied) << applied.error;
        Engine::DataFolder::setPath(data.path());
        Engine::Device::reset();
        resetProcessState();
        Engine::Input::reset();
        Engine::Input::setScreen(kWidth, kHeight, kDpi);
        world = std::make_unique<Engine::World>();
        scene = Ardentix::App::MainScene::build();
        frames(2);
    }

    void TearDown() override {
        world.reset();
        bundle.reset();
        Ardentix::App::unwireSeams();
        resetProcessState();
        Engine::Input::reset();
        Engine::Device::reset();
    }

    static void resetProcessState() { TestSupport::resetAppProcessState(); }

    // Virtual time only: the model is read from memory and the model service is refused at once.
    void frame() { world->step(kFrame); }
    void frames(int n) { TestSupport::frames(*world, n, kFrame); }
    void seconds(double s) { frames(static_cast<int>(s / kFrame + 0.5)); }
    // `limit` in virtual seconds.
    bool stepUntil(const std::function<bool()>& done, double limit = 5.0) {
        return TestSupport::stepUntil(*world, done, TestSupport::framesIn(limit, kFrame), TestSupport::RealTime::none(), kFrame);
    }

    Ardentix::Util::PanelManager* panels() const { return Ardentix::Util::PanelManager::instance(); }
    void showPanel(Ardentix::App::Panel panel) {
        panels()->navigateToPanel(panel);
        ASSERT_TRUE(stepUntil([&] { return !panels()->isTransitioning && panels()->currentPanelIndex == panel; }));
    }

    // The user chose a mode and the project's scene loads: once the model-service client has
    // prepared the model it hands the scene to the app mode, which places the camera of the mode.
    void openModel(bool vr) {
        AppMode* mode = AppMode::instance();
        ASSERT_NE(mode, nullptr);
        mode->load3DViewer = !vr;
        mode->loadVRViewer = vr;
        mode->loadLCViewer = false;

        auto loaded = Engine::Bundle::ContentBundle::loadFromMemory(DemoBundle::get().bytes(), "Demowoning");
        ASSERT_TRUE(loaded) << loaded.error;
        bundle = loaded.bundle;
        auto op = bundle->loadSceneAsync(bundle->scenePaths().at(0));
        ASSERT_TRUE(stepUntil([&] { return op->isDone(); }));
        ASSERT_TRUE(op->succeeded()) << op->error();
        model = op->scene();
        ASSERT_TRUE(stepUntil([] { return Ardentix::Lumeo::MaterialManager::loadedProject; }))
            << "the model never became ready";
        frames(3);
        for (Engine::SceneObject* root : model->rootObjects())
            if (BoundingBox* b = root->getComponent<BoundingBox>()) {
                modelRoot = root;
                box = b;
            }
        ASSERT_NE(box, nullptr) << "the model root got no bounding box";
    }

    // --- touches, in screen pixels (y up) ---
    void down(int finger, glm::vec2 at) { Engine::Input::injectTouchBegin(finger, at); }
    void move(int finger, glm::vec2 to) { Engine::Input::injectTouchMove(finger, to); }
    void up(int finger) { Engine::Input::injectTouchEnd(finger); }
    // One finger down at `from`, moved by `by` over `steps` frames, released.
    void drag(glm::vec2 from, glm::vec2 by, int steps = 20) {
        down(0, from);
        frame();
        for (int i = 1; i <= steps; ++i) {
            move(0, from + by * (static_cast<float>(i) / steps));
            frame();
        }
        up(0);
        frames(2);
    }
    // Two fingers down at `a` and `b`, moved by `byA` and `byB` over `steps` frames, released.
    void drag2(glm::vec2 a, glm::vec2 b, glm::vec2 byA, glm::vec2 byB, int steps = 20) {
        down(0, a);
        down(1, b);
        frame();
        for (int i = 1; i <= steps; ++i) {
            const float t = static_cast<float>(i) / steps;
            move(0, a + byA * t);
            move(1, b + byB * t);
            frame();
        }
        up(0);
        up(1);
        frames(2);
    }
    void tapAt(glm::vec2 at) {
        down(0, at);
        frame();
        up(0);
        frames(2);
    }
    // Taps a UI element at its centre.
    void tapElement(Engine::SceneObject* element) {
        ASSERT_NE(element, nullptr);
        ASSERT_TRUE(element->activeInHierarchy()) << element->path();
        tapAt(centreOf(*element));
    }
    static glm::vec2 centreOf(Engine::SceneObject& element) {
        const Engine::Rect r = element.getComponent<Engine::UI::RectTransform>()->screenRect();
        return {r.x + r.width * 0.5f, r.y + r.height * 0.5f};
    }

    // The first object of this name in and below `root` (inactive ones included).
    static Engine::SceneObject* named(Engine::SceneObject* root, const std::string& name) {
        if (!root) return nullptr;
        if (root->name() == name) return root;
        for (std::size_t i = 0; i < root->childCount(); ++i)
            if (Engine::SceneObject* found = named(root->child(i), name)) return found;
        return nullptr;
    }

    void closeErrorBox() {
        Engine::SceneObject* box = Ardentix::ErrorManager::instance()->errorContainer.get();
        if (box && box->activeInHierarchy()) tapElement(named(box, "ErrorCloseButton"));
        ASSERT_FALSE(box && box->activeInHierarchy());
    }

    // --- the 3D viewer rig ---
    ProjectManager* projects() const { return ProjectManager::instance(); }
    Engine::Camera* viewerCamera() const { return projects()->mainCamera.get(); }
    Engine::Transform& cameraTransform() const { return viewerCamera()->transform(); }
    Ardentix::OneFingerOrbitControl* orbit() const {
        return dynamic_cast<Ardentix::OneFingerOrbitControl*>(projects()->oneFingerOrbitControl.get());
    }
    float distanceToRotatePoint() const { return glm::length(cameraTransform().position() - orbit()->rotatePoint); }
    // The first collider under a screen point of the viewer camera.
    bool hitAt(glm::vec2 at, Engine::RaycastHit& hit) const {
        return Engine::Physics::raycast(viewerCamera()->screenPointToRay(at), hit);
    }
    // A screen point on the model, away from the screen's centre, the joystick and the buttons.
    glm::vec2 pointOnModel(Engine::RaycastHit* hitOut = nullptr) const {
        for (float y : {0.6f, 0.4f, 0.65f, 0.35f})
            for (float x : {0.62f, 0.38f, 0.7f, 0.3f}) {
                const glm::vec2 at(kWidth * x, kHeight * y);
                Engine::RaycastHit hit;
                if (hitAt(at, hit) && hit.collider && hit.collider->sceneObject().isChildOf(modelRoot)) {
                    if (hitOut) *hitOut = hit;
                    return at;
                }
            }
        ADD_FAILURE() << "no point on the model";
        return {kWidth * 0.5f, kHeight * 0.5f};
    }

    TestSupport::LogCapture log{false};
    TestSupport::TempDir data;
    std::unique_ptr<Engine::World> world;
    Ardentix::App::MainScene scene;
    std::shared_ptr<Engine::Bundle::ContentBundle> bundle;
    Engine::Scene* model = nullptr;
    Engine::SceneObject* modelRoot = nullptr;
    BoundingBox* box = nullptr;
};

}  // namespace TouchVrFlow

#pragma once
// A world with a camera, a TouchControl, a 160 dpi screen and touches injected per frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "support/Frames.h"
#include "support/LogCapture.h"
#include "touch/TouchBehaviour.h"
#include "touch/TouchControl.h"
#include "touch/TouchEvents.h"

namespace TouchTest {

class TouchWorld : public ::testing::Test {
protected:
    TouchWorld() {
        Engine::Input::reset();
        Engine::Input::setScreen(800, 600, 160);
        Ardentix::TouchEvents::clear();
        Ardentix::TouchBehaviour::globalBlock = false;
        Ardentix::TouchControl::behavioursToBlock.clear();
        Ardentix::TouchControl::behavioursToUnblock.clear();
        cameraObject = Engine::createObject("Camera");
        camera = cameraObject->addComponent<Engine::Camera>();
        control = Engine::createObject("Touch")->addComponent<Ardentix::TouchControl>();
        control->camera = camera;
    }
    ~TouchWorld() override {
        Engine::Input::reset();
        Ardentix::TouchEvents::clear();
        Ardentix::TouchBehaviour::globalBlock = false;
    }

    void frame(double dt = 0.02) { world.step(dt); }
    void frames(int n, double dt = TestSupport::kFrameSeconds) { TestSupport::frames(world, n, dt); }
    // A box collider of size 1 at `position`.
    Engine::SceneObject* box(const std::string& name, const glm::vec3& position, Engine::SceneObject* parent = nullptr) {
        Engine::SceneObject* o = Engine::createObject(name, parent);
        o->transform().setPosition(position);
        o->addComponent<Engine::BoxCollider>()->setSize(glm::vec3(1.0f));
        return o;
    }
    // The screen point of a world point seen by the camera.
    glm::vec2 screenOf(const glm::vec3& world) const { return glm::vec2(camera->worldToScreenPoint(world)); }

    TestSupport::LogCapture log;
    Engine::World world;
    Engine::SceneObject* cameraObject = nullptr;
    Engine::Camera* camera = nullptr;
    Ardentix::TouchControl* control = nullptr;
};

// Every touch event, as "Name" or "Name(tag)".
struct EventLog {
    std::vector<std::string> events;
    EventLog() {
        using Ardentix::TouchEvents;
        TouchEvents::onNoFingerDetected += [this] { events.push_back("NoFingerDetected"); };
        TouchEvents::onNoFingerLost += [this] { events.push_back("NoFingerLost"); };
        TouchEvents::onOneFingerDetected += [this] { events.push_back("OneFingerDetected"); };
        TouchEvents::onOneFingerDetectedUI += [this](const std::string& t) { events.push_back("OneFingerDetectedUI(" + t + ")"); };
        TouchEvents::onOneFingerLost += [this] { events.push_back("OneFingerLost"); };
        TouchEvents::onOneFingerLostUI += [this](const std::string& t) { events.push_back("OneFingerLostUI(" + t + ")"); };
        TouchEvents::onTwoFingersDetected += [this] { events.push_back("TwoFingersDetected"); };
        TouchEvents::onTwoFingersLost += [this] { events.push_back("TwoFingersLost"); };
    }
    std::string take() {
        std::string s;
        for (const auto& e : events) s += (s.empty() ? "" : ",") + e;
        events.clear();
        return s;
    }
};

}  // namespace TouchTest

#include "modes/Gyroscope.h"

#include <algorithm>
#include <cmath>

#include "modes/ScreenRotation.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/render/Screen.h"
#include "platform/system/Device.h"

namespace {
constexpr float kDegreesPerRadian = 57.29578f;

void levelCamera(Engine::Transform& t) {
    glm::vec3 e = t.eulerAngles();
    t.setEulerAngles({e.x, e.y, 0.0f});
}
}  // namespace

void Gyroscope::start() {
    camera = getComponent<Engine::Camera>();
    if (!camera) Engine::Log::error("Gyroscope must be attached to an object with a Camera.", &sceneObject());
}

void Gyroscope::update() {
    const bool wantLock = enableGyro;
    if (enableGyro) gyroStep();
    if (wantLock != screenOrientationLocked) lockOrientation(wantLock);
}

void Gyroscope::lockOrientation(bool lock) {
    ScreenRotation* rotation = ScreenRotation::instance();
    if (lock) {
        Engine::ScreenOrientation now = Engine::Screen::orientation();
        bool portrait = now == Engine::ScreenOrientation::Portrait || now == Engine::ScreenOrientation::PortraitUpsideDown;
        Engine::ScreenOrientation target = portrait ? Engine::ScreenOrientation::Portrait : Engine::ScreenOrientation::LandscapeLeft;
        if (rotation)
            rotation->lockToOrientation(target);
        else
            Engine::Screen::setOrientation(target);
    } else if (rotation) {
        rotation->unlockOrientation();
    }
    screenOrientationLocked = lock;
}

void Gyroscope::gyroStep() {
    if (!gyro_active) {
        gyro_active = true;
        Engine::Log::detail("Gyro mode started");
    }
    if (!Engine::Gyro::available()) {
        // Nothing to read, so nothing is broken: the user looks around by dragging instead.
        if (!noGyroLogged_) {
            Engine::Log::info("This device has no gyroscope: drag to look around.", &sceneObject());
            noGyroLogged_ = true;
        }
        dragLook();
        return;
    }
    Engine::Gyro::setEnabled(true);
    const glm::vec3 r = Engine::Gyro::rotationRateUnbiased();
    Engine::Transform& t = transform();
    if (checkIfGyroIsWorking(r)) {
        const float dt = Engine::Time::deltaTime();
        t.rotate({1, 0, 0}, -r.x * kDegreesPerRadian * dt, Engine::Space::Self);
        t.rotate({0, 1, 0}, -r.y * kDegreesPerRadian * dt, Engine::Space::Self);
        t.rotate({0, 0, 1}, r.z * kDegreesPerRadian * dt, Engine::Space::Self);
        t.setEulerAngles(t.eulerAngles());
    } else {
        if (!badGyroPopupShown) {
            Engine::Log::error("Gyroscope is not working correctly", &sceneObject());
            badGyroPopupShown = true;
        }
        levelCamera(t);
    }
}

void Gyroscope::dragLook() {
    if (Engine::Input::touchCount() != 1) return;
    const Engine::Touch touch = Engine::Input::getTouch(0);
    if (touch.phase != Engine::TouchPhase::Moved) return;
    // A drag across the screen's height turns the view by about 90 degrees.
    const float height = std::max(1.0f, static_cast<float>(Engine::Screen::height()));
    const float degreesPerPixel = 90.0f / height;
    Engine::Transform& t = transform();
    glm::vec3 e = t.eulerAngles();
    float pitch = e.x > 180.0f ? e.x - 360.0f : e.x;
    pitch = std::clamp(pitch + touch.deltaPosition.y * degreesPerPixel, -80.0f, 80.0f);
    const float yaw = e.y - touch.deltaPosition.x * degreesPerPixel;
    t.setEulerAngles({pitch, yaw, 0.0f});
}

bool Gyroscope::checkIfGyroIsWorking(const glm::vec3& reading) {
    lastGyroValues.push_back(reading);
    if (lastGyroValues.size() < 5) return true;
    bool differs = false;
    for (std::size_t i = 0; i + 1 < lastGyroValues.size(); ++i) {
        if (!isEqual(lastGyroValues.back(), lastGyroValues[i])) {
            differs = true;
            break;
        }
    }
    lastGyroValues.erase(lastGyroValues.begin());
    return differs;
}

bool Gyroscope::isEqual(const glm::vec3& a, const glm::vec3& b) const {
    return std::fabs(a.x - b.x) < floatComparisonValue && std::fabs(a.y - b.y) < floatComparisonValue &&
           std::fabs(a.z - b.z) < floatComparisonValue;
}

void Gyroscope::switchGyro() {
    const bool wasOn = enableGyro;
    enableGyro = !enableGyro;
    if (wasOn) levelCamera(transform());
}

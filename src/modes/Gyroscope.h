#pragma once
// Turns the camera on its object with the device gyroscope (magic-window viewing), keeps the screen
// locked while on, and detects a gyroscope that reports only constant values.
#include <limits>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"

namespace Engine {
class Camera;
}

class Gyroscope : public Engine::Component {
public:
    float floatComparisonValue = std::numeric_limits<float>::denorm_min();
    bool enableGyro = false;
    Engine::Ref<Engine::Camera> camera;
    bool gyro_active = false;
    std::vector<glm::vec3> lastGyroValues;
    bool badGyroPopupShown = false;
    bool screenOrientationLocked = false;

    void start() override;
    void update() override;

    void switchGyro();
    void lockOrientation(bool lock);
    bool checkIfGyroIsWorking(const glm::vec3& reading);
    bool isEqual(const glm::vec3& a, const glm::vec3& b) const;

private:
    void gyroStep();
    // Without a gyroscope: one finger (or the mouse) dragged turns the camera.
    void dragLook();
    bool noGyroLogged_ = false;
};

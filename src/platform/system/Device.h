#pragma once
// Desktop stand-ins for the phone's device services: screen orientation and its automatic rotation,
// the system auto-rotate setting, screen density, the gyroscope, runtime permissions and the
// phone-VR viewer. Settings (or the front-end) set the desktop values; tests script them and call
// Device::reset() between cases.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace Engine {

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };
const char* screenOrientationName(ScreenOrientation o);

namespace Device {
// Every stand-in back to its defaults.
void reset();
}  // namespace Device

namespace Screen {
// The orientations automatic rotation may turn to.
struct AutoRotation {
    bool portrait = true;
    bool portraitUpsideDown = true;
    bool landscapeLeft = true;
    bool landscapeRight = true;
    bool allows(ScreenOrientation o) const;
};

// Requests an orientation (a fixed one, or AutoRotation).
void setOrientation(ScreenOrientation o);
ScreenOrientation requestedOrientation();
// What the screen shows now (never AutoRotation): the fixed request, or under automatic rotation
// the device's physical orientation when allowed, otherwise what was shown before.
ScreenOrientation orientation();
void setAutoRotation(const AutoRotation& allowed);
const AutoRotation& autoRotation();
// The way the device is held (desktop: from settings or a test); default Portrait.
void setPhysicalOrientation(ScreenOrientation o);
ScreenOrientation physicalOrientation();

// Screen density in dots per inch (desktop default 96).
float dpi();
void setDpi(float dpi);
}  // namespace Screen

namespace SystemSettings {
struct Reading {
    bool ok = false;
    bool value = false;
    std::string error;
};
// The phone's own auto-rotate switch (desktop default on).
Reading autoRotate();
void setAutoRotate(bool on);
// Makes reading fail with this error text (tests); an empty text makes it readable again.
void setAutoRotateUnreadable(std::string error);
}  // namespace SystemSettings

namespace Gyro {
// Whether the device has a gyroscope. The desktop stand-in has none until readings are given.
bool available();
void setAvailable(bool available);
bool enabled();
void setEnabled(bool on);
// Attitude and the unbiased rotation rate (radians per second); identity and zero while disabled
// or unavailable.
glm::quat attitude();
glm::vec3 rotationRateUnbiased();
// The readings the device reports (desktop: front-end or test); a device that reports has a sensor.
void setReadings(const glm::quat& attitude, const glm::vec3& rotationRateUnbiased);
}  // namespace Gyro

enum class Permission { Camera, ExternalStorageRead, ExternalStorageWrite };
enum class PermissionAnswer { Granted, Denied, DeniedDontAskAgain };
// "android.permission.CAMERA", "android.permission.READ_EXTERNAL_STORAGE",
// "android.permission.WRITE_EXTERNAL_STORAGE".
const char* permissionName(Permission p);

namespace Permissions {
struct Outcome {
    Permission permission;
    PermissionAnswer answer;
};
using Callback = std::function<void(const std::vector<Outcome>&)>;

bool has(Permission p);
// Asks for the permissions; the answers arrive through the callback in a later frame (Input
// phase), one per asked permission in the asked order. Held permissions answer Granted; a
// permission once answered DeniedDontAskAgain keeps that answer.
void request(std::vector<Permission> permissions, Callback done);
// How the user answers the next requests of a permission (desktop default Granted).
void setAnswer(Permission p, PermissionAnswer answer);
// Delivers waiting answers now (the frame hook does this each frame).
void deliverPending();
std::size_t pending();
}  // namespace Permissions

namespace VrViewer {
// Loads the viewer device of this name; `done(true)` in a later frame when the name is one of the
// available devices (desktop: any non-empty name unless setAvailableDevices restricts it).
void loadDevice(std::string name, std::function<void(bool)> done);
const std::string& loadedDeviceName();
void setAvailableDevices(std::optional<std::vector<std::string>> names);
// Synchronous loader initialisation; false without a loaded device.
bool initialize();
void deinitialize();
bool isInitialized();
void startSubsystems();
void stopSubsystems();
// Stereo display active: initialised with subsystems running.
bool isDeviceActive();
// True during the frame in which the viewer's close button was pressed.
bool closeButtonPressed();
// The front-end (or a test) presses the close button; it reads as pressed until the end of the
// frame.
void pressCloseButton();
}  // namespace VrViewer

}  // namespace Engine

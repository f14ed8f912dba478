#include "platform/system/Device.h"

#include <algorithm>
#include <utility>

#include "platform/engine/FrameHooks.h"
#include "platform/engine/Log.h"

namespace Engine {

const char* screenOrientationName(ScreenOrientation o) {
    switch (o) {
        case ScreenOrientation::Portrait: return "Portrait";
        case ScreenOrientation::PortraitUpsideDown: return "PortraitUpsideDown";
        case ScreenOrientation::LandscapeLeft: return "LandscapeLeft";
        case ScreenOrientation::LandscapeRight: return "LandscapeRight";
        case ScreenOrientation::AutoRotation: return "AutoRotation";
    }
    return "Portrait";
}

const char* permissionName(Permission p) {
    switch (p) {
        case Permission::Camera: return "android.permission.CAMERA";
        case Permission::ExternalStorageRead: return "android.permission.READ_EXTERNAL_STORAGE";
        case Permission::ExternalStorageWrite: return "android.permission.WRITE_EXTERNAL_STORAGE";
    }
    return "";
}

namespace {

struct PendingRequest {
    std::vector<Permission> permissions;
    Permissions::Callback done;
};
struct PendingLoad {
    std::string name;
    std::function<void(bool)> done;
};

struct DeviceState {
    ScreenOrientation requested = ScreenOrientation::Portrait;
    ScreenOrientation shown = ScreenOrientation::Portrait;
    ScreenOrientation physical = ScreenOrientation::Portrait;
    Screen::AutoRotation autoRotation;
    float dpi = 96.0f;

    bool autoRotateSetting = true;
    std::string autoRotateError;

    bool gyroAvailable = false;  // a desktop has none until readings arrive
    bool gyroEnabled = false;
    glm::quat attitude{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 rate{0.0f};

    bool granted[3] = {false, false, false};
    bool neverAsk[3] = {false, false, false};
    PermissionAnswer answers[3] = {PermissionAnswer::Granted, PermissionAnswer::Granted, PermissionAnswer::Granted};
    std::vector<PendingRequest> pendingRequests;

    std::string loadedDevice;
    std::optional<std::vector<std::string>> availableDevices;
    std::vector<PendingLoad> pendingLoads;
    bool vrInitialized = false;
    bool vrRunning = false;
    bool closePressed = false;
};

DeviceState& state() {
    static DeviceState s;
    return s;
}

void deliverLoads() {
    auto loads = std::exchange(state().pendingLoads, {});
    for (auto& load : loads) {
        DeviceState& s = state();
        bool known = !load.name.empty() &&
                     (!s.availableDevices || std::find(s.availableDevices->begin(), s.availableDevices->end(), load.name) !=
                                                 s.availableDevices->end());
        if (known) {
            s.loadedDevice = load.name;
        } else {
            Engine::Log::warning("VR device not available: " + load.name);
        }
        if (load.done) load.done(known);
    }
}

void ensureHooks() {
    static bool hooked = false;
    if (hooked) return;
    hooked = true;
    FrameHooks::add(Phase::Input, [] {
        Permissions::deliverPending();
        deliverLoads();
    });
    FrameHooks::add(Phase::EndOfFrame, [] { state().closePressed = false; });
}

std::size_t index(Permission p) { return static_cast<std::size_t>(p); }

void followAutoRotation() {
    DeviceState& s = state();
    if (s.requested == ScreenOrientation::AutoRotation && s.autoRotation.allows(s.physical)) s.shown = s.physical;
}

}  // namespace

namespace Device {
void reset() { state() = DeviceState{}; }
}  // namespace Device

namespace Screen {
bool AutoRotation::allows(ScreenOrientation o) const {
    switch (o) {
        case ScreenOrientation::Portrait: return portrait;
        case ScreenOrientation::PortraitUpsideDown: return portraitUpsideDown;
        case ScreenOrientation::LandscapeLeft: return landscapeLeft;
        case ScreenOrientation::LandscapeRight: return landscapeRight;
        case ScreenOrientation::AutoRotation: return false;
    }
    return false;
}

void setOrientation(ScreenOrientation o) {
    DeviceState& s = state();
    s.requested = o;
    if (o != ScreenOrientation::AutoRotation) s.shown = o;
    followAutoRotation();
}
ScreenOrientation requestedOrientation() { return state().requested; }
ScreenOrientation orientation() { return state().shown; }
void setAutoRotation(const AutoRotation& allowed) {
    state().autoRotation = allowed;
    followAutoRotation();
}
const AutoRotation& autoRotation() { return state().autoRotation; }
void setPhysicalOrientation(ScreenOrientation o) {
    if (o == ScreenOrientation::AutoRotation) return;
    state().physical = o;
    followAutoRotation();
}
ScreenOrientation physicalOrientation() { return state().physical; }
float dpi() { return state().dpi; }
void setDpi(float dpi) { state().dpi = dpi; }
}  // namespace Screen

namespace SystemSettings {
Reading autoRotate() {
    const DeviceState& s = state();
    if (!s.autoRotateError.empty()) return Reading{false, false, s.autoRotateError};
    return Reading{true, s.autoRotateSetting, {}};
}
void setAutoRotate(bool on) { state().autoRotateSetting = on; }
void setAutoRotateUnreadable(std::string error) { state().autoRotateError = std::move(error); }
}  // namespace SystemSettings

namespace Gyro {
bool available() { return state().gyroAvailable; }
void setAvailable(bool available) { state().gyroAvailable = available; }
bool enabled() { return state().gyroEnabled && state().gyroAvailable; }
void setEnabled(bool on) { state().gyroEnabled = on; }
glm::quat attitude() { return enabled() ? state().attitude : glm::quat(1.0f, 0.0f, 0.0f, 0.0f); }
glm::vec3 rotationRateUnbiased() { return enabled() ? state().rate : glm::vec3(0.0f); }
void setReadings(const glm::quat& attitude, const glm::vec3& rate) {
    state().gyroAvailable = true;
    state().attitude = attitude;
    state().rate = rate;
}
}  // namespace Gyro

namespace Permissions {
bool has(Permission p) { return state().granted[index(p)]; }

void request(std::vector<Permission> permissions, Callback done) {
    ensureHooks();
    state().pendingRequests.push_back(PendingRequest{std::move(permissions), std::move(done)});
}

void setAnswer(Permission p, PermissionAnswer answer) { state().answers[index(p)] = answer; }

void deliverPending() {
    auto requests = std::exchange(state().pendingRequests, {});
    for (auto& r : requests) {
        std::vector<Outcome> outcomes;
        for (Permission p : r.permissions) {
            DeviceState& s = state();
            std::size_t i = index(p);
            PermissionAnswer a;
            if (s.granted[i]) {
                a = PermissionAnswer::Granted;
            } else if (s.neverAsk[i]) {
                a = PermissionAnswer::DeniedDontAskAgain;
            } else {
                a = s.answers[i];
                s.granted[i] = a == PermissionAnswer::Granted;
                s.neverAsk[i] = a == PermissionAnswer::DeniedDontAskAgain;
            }
            outcomes.push_back(Outcome{p, a});
        }
        if (r.done) r.done(outcomes);
    }
}

std::size_t pending() { return state().pendingRequests.size(); }
}  // namespace Permissions

namespace VrViewer {
void loadDevice(std::string name, std::function<void(bool)> done) {
    ensureHooks();
    state().pendingLoads.push_back(PendingLoad{std::move(name), std::move(done)});
}
const std::string& loadedDeviceName() { return state().loadedDevice; }
void setAvailableDevices(std::optional<std::vector<std::string>> names) { state().availableDevices = std::move(names); }
bool initialize() {
    DeviceState& s = state();
    if (s.loadedDevice.empty()) {
        Engine::Log::warning("VR loader cannot initialise: no VR device loaded");
        return false;
    }
    s.vrInitialized = true;
    return true;
}
void deinitialize() {
    state().vrRunning = false;
    state().vrInitialized = false;
}
bool isInitialized() { return state().vrInitialized; }
void startSubsystems() {
    if (state().vrInitialized) state().vrRunning = true;
}
void stopSubsystems() { state().vrRunning = false; }
bool isDeviceActive() { return state().vrInitialized && state().vrRunning; }
bool closeButtonPressed() { return state().closePressed; }
void pressCloseButton() {
    ensureHooks();
    state().closePressed = true;
}
}  // namespace VrViewer

}  // namespace Engine

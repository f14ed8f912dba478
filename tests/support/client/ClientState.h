#pragma once
// Process-wide state of the app's modules that outlives a world, reset between tests, and the
// settings a test runs the app with.
#include <optional>
#include <string>

#include "config/Settings.h"

namespace TestSupport {

// The model-service client as the process starts it: no cached materials, metadata, tags,
// identities, registered models or loaded bundles, no listeners on its events, no texture
// download running, and its hooks back at their start-up state (the material manager installed).
// Every fixture that runs the client calls this before and after its test.
void resetModelServiceClient();

// A fresh process as far as the whole app's process-wide state goes: no signed-in user or
// permissions, no company logo, no processed bundles, the model-service client as above, and no
// touch events, blocks or pending block requests. For fixtures that build the main scene.
void resetAppProcessState();

// The current settings with other endpoints: `apply` makes them current.
class SettingsBuilder {
public:
    SettingsBuilder& portal(std::string url);
    SettingsBuilder& modelService(std::string url);
    // The status of applying the overrides; the settings become current only when it is ok.
    Ardentix::SettingsStatus apply() const;

private:
    Ardentix::SettingsOverrides overrides_;
};

}  // namespace TestSupport

#pragma once
// Build settings: every endpoint, key, company preset and link of an edition, read from a JSON
// settings file. The shipped file (config/settings.json) holds the demo values; `--config FILE`
// lays another file over it (keys it leaves out keep the shipped values) and the command-line URL
// overrides come last. Keys and passwords live only here, never in code.
//
//     auto status = Ardentix::Settings::load(configFile, overrides);   // once, in main()
//     const auto& s = Ardentix::Settings::current();
//
// The keys and their meaning are documented in README.md ("Settings").
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/Branch.h"
#include "config/CompanyPreset.h"

namespace Ardentix {

// The outcome of loading or changing settings: ok, or an error text naming the offending key.
struct SettingsStatus {
    bool ok = true;
    std::string error;
    explicit operator bool() const { return ok; }
    static SettingsStatus failure(std::string error) { return {false, std::move(error)}; }
};

// Values given on the command line (--portal-url, --model-service-url).
struct SettingsOverrides {
    std::optional<std::string> portalUrl;
    std::optional<std::string> modelServiceUrl;
};

struct DemoAccount {
    std::string email;
    std::string password;
};

// The AR camera and marker tracking.
struct ArSettings {
    // The camera: empty for the first video device, a device path ("/dev/video2"), or a folder of
    // numbered PNG/JPEG frames or one image (played and looped).
    std::string camera;
    int cameraWidth = 1280;
    int cameraHeight = 720;
    double cameraFps = 30;
    // Horizontal field of view in degrees, used when no intrinsics are given.
    double cameraFieldOfView = 60;
    // fx, fy, cx, cy in pixels at cameraWidth x cameraHeight (scaled to other frame sizes); empty
    // for the field-of-view default.
    std::vector<double> cameraIntrinsics;
    std::string markerFamily = "tag36h11";
    int markerId = 0;
    // Edge of the marker's black square as printed, metres.
    double markerSize = 0.12;
    // Size of the model on the sheet relative to the real building (0.005 is 1:200).
    double modelScale = 0.005;
    // Seconds the last pose is kept after the marker went out of sight.
    double trackingHoldSeconds = 0.5;
};

struct ParsedSettings;

class Settings {
public:
    // Portal base URL per Branch (index = the Branch value): scheme included, no trailing slash.
    std::array<std::string, 4> portalUrls;
    Branch branch = Branch::Develop;
    // 32 alphanumeric characters, sent in "x-identity-key".
    std::string appIdentityKey;
    std::vector<CompanyPreset> companies;
    // appName of the preset this build is for.
    std::string selectedCompany;
    // Key text of the cache cipher: 16, 24 or 32 ASCII characters.
    std::string encryptionKey;
    // Model service base URL, ending in "/api/".
    std::string modelServiceUrl;
    // Printable AR marker sheets of the main and the client edition.
    std::string markerSheetUrl;
    std::string markerSheetUrlWintorpe;
    // Store pages of the main and the client edition.
    std::string storeUrlAndroid;
    std::string storeUrlIos;
    std::string storeUrlAndroidWintorpe;
    std::string storeUrlIosWintorpe;
    // Map search; "{q}" is replaced by the escaped search text.
    std::string mapSearchUrl;
    // Development builds show logged errors in the on-screen error box.
    bool developmentBuild = false;
    // Extra CA bundle for TLS peer verification besides the system's (absolute path, or empty).
    std::string caBundle;
    // The account the embedded stand-in portal seeds and the demo signs in with.
    DemoAccount demoAccount;
    // When set, analytics events are appended to this file as JSON lines (relative paths are
    // inside the data folder).
    std::string analyticsLogFile;
    ArSettings ar;

    // The base URL of a branch; Develop's for values outside the enumeration.
    const std::string& portalUrl(Branch b) const;
    // The preset named by selectedCompany, or nullptr.
    const CompanyPreset* selectedCompanyPreset() const;

    // Lays the JSON text over `base`: present keys replace base values, missing keys keep them.
    // Unknown keys, ill-typed or invalid values fail with a message naming the key; `base` is
    // never changed. `origin` names the source in messages; relative paths inside the text are
    // resolved against `baseFolder`.
    static ParsedSettings parse(std::string_view jsonText, const Settings& base, std::string_view origin,
                        const std::string& baseFolder = {});
    static ParsedSettings fromFile(const std::string& path, const Settings& base);

    // Validates and applies the command-line URLs; on failure nothing changes.
    SettingsStatus applyOverrides(const SettingsOverrides& overrides);

    // --- the process-wide settings ---
    // The current settings; the shipped file is loaded on first use when load() was not called.
    static const Settings& current();
    // Makes these the current settings (and hands the CA bundle to the HTTP client).
    static void setCurrent(Settings settings);
    // Shipped file, then `configFile` (when not empty), then the overrides. On any failure the
    // error is returned (and logged unless the caller reports it itself), and the current settings
    // are the shipped values (or empty values when the shipped file itself is unusable).
    static SettingsStatus load(const std::string& configFile = {}, const SettingsOverrides& overrides = {},
                               bool logFailure = true);
    // The shipped file: $ARDENTIX_SETTINGS, else settings.json next to the executable or in
    // ../share/ardentix, else the file in the source tree the build came from.
    static std::string shippedPath();
};

// Settings read from a text or file: the settings, or the error naming the offending key.
struct ParsedSettings {
    SettingsStatus status;
    std::optional<Settings> settings;
};

}  // namespace Ardentix

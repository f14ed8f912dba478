#pragma once
// The portal environment and company edition of this build, and every portal URL. Created once,
// in the first scene, before any other component starts its work; everything else reads the
// static members. URL properties are built on each read from `domain` and `apiPrefix`;
// placeholders in braces ("{id}") stay in the text for the caller to replace.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec4.hpp>

#include "config/Branch.h"
#include "config/CompanyPreset.h"
#include "platform/engine/Component.h"

namespace Ardentix {

class Settings;

class Config : public Engine::Component {
public:
    // Fields from the current settings (branch, selected preset, every preset).
    Config();
    explicit Config(const Settings& settings);

    // --- instance fields, read once at creation ---
    Branch branch = Branch::Develop;
    CompanyPreset selectedCompany;
    std::vector<CompanyPreset> companies;

    // --- static state ---
    // Portal base URL of the selected branch; empty until a Config is created.
    static inline std::string domain;
    static inline std::optional<CompanyPreset> activeCompany;
    static inline std::vector<CompanyPreset> staticCompanies;
    static inline std::string apiPrefix = "/api/v2/";
    // The application identity key (a build setting).
    static const std::string& appIdentityKey();

    // --- URLs ---
    static std::string authentication_url();
    static std::string forgot_password();
    static std::string user_style();
    static std::string company_logo();
    static std::string project_list();
    static std::string project_image();
    static std::string project_download();
    static std::string demo_download();
    static std::string about_information();
    static std::string content_list();
    static std::string content_item_getlink();
    static std::string content_item_templink();
    static std::string content_item_download();
    static std::string project_team();
    static std::string library_list();
    static std::string library_item_download();
    static std::string ProjectLibraryItemDownload();
    static std::string floor_list();
    static std::string saveFloorsConfiguration();

    // The build preset's company (0 and empty before start-up).
    static std::int32_t company_id();
    static std::string company_key();
    static std::string getPlatform() { return "android"; }

    // Sets `domain` from `branch`; Develop and values outside the enumeration give the
    // development portal.
    void setDomain();
    // Fades the company colour towards the preset's primary colour through changeColorHook.
    void ColorDemoFields();
    // Set by the session module's style manager to its colour change; ColorDemoFields
    // does nothing while it is empty.
    static inline std::function<void(const glm::vec4&)> changeColorHook;

    void awake() override;

private:
    std::string developUrl_, testingUrl_, acceptanceUrl_, productionUrl_;
};

// Replaces every occurrence of `placeholder` in `text` (plain text, no escaping).
std::string replaceAll(std::string text, std::string_view placeholder, std::string_view value);

}  // namespace Ardentix

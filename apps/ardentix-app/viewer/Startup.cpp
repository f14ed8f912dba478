/*
 * Takes the viewer from command line options to a built main scene. configure() must come first:
 * it loads the settings, decides whether the demo portal is needed, and if so starts it and
 * redirects the portal, model service and marker sheet links to it. buildScene() then looks at
 * portal_ to decide whether the sign-in fields get the demo account. A file-level flag carries
 * that decision to the button handlers, which hold no ViewerStartup.
 */
#include "viewer/Startup.h"

#include "session/SaaS.h"

#include "app/MainScene.h"
#include "config/Settings.h"
#include "platform/engine/DataFolder.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/ui/Selectable.h"
#include "viewer/EmbeddedPortal.h"

namespace Ardentix::App {

bool portalConfigured(const StartupOptions& options, const Settings& loaded, const Settings& shipped) {
    if (options.portalUrl) return true;
    if (options.configFile.empty()) return false;
    // Both sides are looked up for the loaded branch, so a config file that only switches branch
    // does not count as naming a portal: both lookups give the same shipped URL and the demo
    // portal runs.
    return loaded.portalUrl(loaded.branch) != shipped.portalUrl(loaded.branch);
}

// Constructor and destructor are defined here because the header only forward-declares
// EmbeddedPortal, and unique_ptr needs the complete type to delete it.
ViewerStartup::ViewerStartup() = default;
ViewerStartup::~ViewerStartup() = default;

void ViewerStartup::stop() { portal_.reset(); }

bool ViewerStartup::configure(const StartupOptions& options, std::string* error) {
    SettingsOverrides overrides;
    overrides.portalUrl = options.portalUrl;
    overrides.modelServiceUrl = options.modelServiceUrl;
    if (SettingsStatus status = Settings::load(options.configFile, overrides, false); !status) {
        if (error) *error = status.error;
        return false;
    }
    // Parsed into a separate object on top of default settings, for comparison only; the current
    // settings stay those loaded above.
    const ParsedSettings shipped = Settings::fromFile(Settings::shippedPath(), Settings{});
    if (!shipped.settings) {
        if (error) *error = shipped.status.error;
        return false;
    }
    if (portalConfigured(options, Settings::current(), *shipped.settings)) return true;

    Engine::Log::info("No portal configured: starting the demo portal");
    portal_ = EmbeddedPortal::start(Engine::DataFolder::path(), error);
    if (!portal_) return false;
    if (!portal_->applyToSettings(error)) {
        // Stops the server again, so embedded() does not report a portal that the settings do not
        // use.
        portal_.reset();
        return false;
    }
    // The demo edition's marker sheets are served by the stand-in, at the same paths.
    {
        Settings settings = Settings::current();
        for (std::string* link : {&settings.markerSheetUrl, &settings.markerSheetUrlWintorpe}) {
            const std::size_t scheme = link->find("://");
            // Finds the first slash after the host. With "://" at index 5 the search starts at 8,
            // past those three characters. A link without a scheme or without a path is left
            // unchanged.
            const std::size_t path = scheme == std::string::npos ? std::string::npos : link->find('/', scheme + 3);
            if (path != std::string::npos) *link = portal_->portalBaseUrl() + link->substr(path);
        }
        Settings::setCurrent(std::move(settings));
    }
    // A model service given on the command line still wins.
    if (options.modelServiceUrl) {
        // Has to follow applyToSettings(), which has just replaced the model service URL with the
        // embedded one.
        Settings settings = Settings::current();
        SettingsOverrides keep;
        keep.modelServiceUrl = options.modelServiceUrl;
        if (SettingsStatus status = settings.applyOverrides(keep); !status) {
            if (error) *error = status.error;
            return false;
        }
        Settings::setCurrent(std::move(settings));
    }
    return true;
}

namespace {
// Lets the static fillDemoAccount() know about the portal without a ViewerStartup instance.
bool demoPortalRunning = false;
}

void ViewerStartup::fillDemoAccount() {
    if (!demoPortalRunning) return;
    const DemoAccount& demo = Settings::current().demoAccount;
    if (SaaS* saas = SaaS::instance()) {
        if (saas->emailField) saas->emailField->setText(demo.email);
        if (saas->passwordField) saas->passwordField->setText(demo.password);
    }
}

void ViewerStartup::buildScene() {
    MainScene::build();
    // Must be set before fillDemoAccount(), which returns at once while the flag is false.
    demoPortalRunning = portal_ != nullptr;
    if (!portal_) return;
    fillDemoAccount();
    // The sign-out buttons empty the password: the demo account goes back in after them.
    for (Engine::UI::Button* button : Engine::World::current()->findObjectsOfType<Engine::UI::Button>(true))
        if (button->sceneObject().name() == "SignOutButton" || button->sceneObject().name() == "SignOutItem")
            button->onClick.add([] { fillDemoAccount(); });
}

}  // namespace Ardentix::App

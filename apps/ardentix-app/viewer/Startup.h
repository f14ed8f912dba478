#pragma once
// Start-up of the viewer: settings from the command line, the embedded demo portal when no portal
// is configured, the main scene, and the demo account in the sign-in fields.
//
// "No portal configured" means: no --portal-url, and either no --config file or one that leaves
// the active branch's portal URL at the shipped value (the shipped URLs are placeholders of the
// demo edition). Then the stand-in portal runs in-process on loopback over the demo content in the
// data folder, and the settings point at it.
#include <memory>
#include <optional>
#include <string>

namespace Ardentix {
class Settings;
namespace App {
class EmbeddedPortal;
}
}  // namespace Ardentix

namespace Ardentix::App {

struct StartupOptions {
    std::string configFile;
    std::optional<std::string> portalUrl;
    std::optional<std::string> modelServiceUrl;
};

// Whether the loaded settings name a portal of their own (see above). `shipped` are the values of
// the shipped settings file.
bool portalConfigured(const StartupOptions& options, const Settings& loaded, const Settings& shipped);

class ViewerStartup {
public:
    ViewerStartup();
    ~ViewerStartup();
    ViewerStartup(const ViewerStartup&) = delete;
    ViewerStartup& operator=(const ViewerStartup&) = delete;

    // Loads the settings (a bad --config or URL is an error: the user asked for something that
    // cannot be used), starts the embedded portal when no portal is configured. The data folder
    // must be set before. False with the reason in `error`.
    bool configure(const StartupOptions& options, std::string* error);
    // Builds the main scene in the current world; with the embedded portal, the sign-in fields
    // hold the demo account.
    void buildScene();

    bool embedded() const { return portal_ != nullptr; }
    // With the embedded portal running, puts the demo account into the sign-in fields (at start
    // and after every sign-out); otherwise does nothing.
    static void fillDemoAccount();
    const EmbeddedPortal* portal() const { return portal_.get(); }
    // Stops the embedded portal and closes its database (the destructor does the same).
    void stop();

private:
    std::unique_ptr<EmbeddedPortal> portal_;
};

}  // namespace Ardentix::App

/*
 * Runs the demo portal inside the app's own process. start() generates the content unless an
 * earlier run finished it, brings up a server on the remembered port or else on a free one, and
 * returns an object that owns that server. The settings still point elsewhere until the caller
 * uses applyToSettings(). Content, server state and port number are all kept in the data folder,
 * so a later run picks them up again.
 */
#include "viewer/EmbeddedPortal.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "ardentix-content/ContentGenerator.h"
#include "ardentix-portal/PortalServer.h"
#include "config/Settings.h"
#include "platform/engine/Log.h"

namespace Ardentix::App {

namespace {
// Written last by a finished generation; a folder without it is generated again.
constexpr const char* kCompleteMarker = ".demo-content-complete";
// Fixed, so each generation starts from the same seed whatever the data folder.
constexpr std::uint64_t kDemoSeed = 1;

// Returns 0 for "no usable port": the file is missing, does not start with a number, or holds one
// outside 1 to 65535. A stored 70000 gives 0, and start() then goes straight to a free port.
int readPort(const std::string& path) {
    std::ifstream in(path);
    int port = 0;
    if (in >> port && port > 0 && port < 65536) return port;
    return 0;
}

void writePort(const std::string& path, int port) {
    std::ofstream out(path, std::ios::trunc);
    out << port << '\n';
}
}  // namespace

// Keeps the server type out of the header, so files that include it do not need PortalServer.h.
struct EmbeddedPortal::Impl {
    std::unique_ptr<Portal::PortalServer> server;
};

EmbeddedPortal::EmbeddedPortal(std::unique_ptr<Impl> impl, std::string contentFolder)
    : impl_(std::move(impl)), contentFolder_(std::move(contentFolder)) {}

// Dropping the object ends the service, so it must live as long as the settings point at it.
EmbeddedPortal::~EmbeddedPortal() {
    if (impl_ && impl_->server) impl_->server->stop();
}

std::unique_ptr<EmbeddedPortal> EmbeddedPortal::start(const std::string& dataFolder, std::string* error) {
    namespace fs = std::filesystem;
    const std::string content = dataFolder + "/demo-content";
    std::error_code ec;
    // Because ec is passed, a file system error does not throw; it reads as a missing marker and
    // leads to generation.
    if (!fs::exists(content + "/" + kCompleteMarker, ec)) {
        Engine::Log::info("Generating the demo content in " + content);
        const Settings& settings = Settings::current();
        Content::Options options;
        options.seed = kDemoSeed;
        options.outDir = content;
        // Empty settings leave the generator's own defaults in place. The email and password come
        // from the same demoAccount that ViewerStartup::fillDemoAccount() puts into the sign-in
        // fields, so the two have to agree.
        if (!settings.demoAccount.email.empty()) options.demoEmail = settings.demoAccount.email;
        if (!settings.demoAccount.password.empty()) options.demoPassword = settings.demoAccount.password;
        if (!settings.appIdentityKey.empty()) options.identityKey = settings.appIdentityKey;
        if (const CompanyPreset* preset = settings.selectedCompanyPreset()) {
            options.companyId = preset->companyID;
            options.companyApiKey = preset->companyApiKey;
        }
        // The printed marker sheet matches what the tracker follows.
        options.markerFamily = settings.ar.markerFamily;
        options.markerId = settings.ar.markerId;
        options.markerSize = settings.ar.markerSize;
        std::string reason;
        if (!Content::generate(options, nullptr, &reason)) {
            if (error) *error = "Could not generate the demo content: " + reason;
            return nullptr;
        }
        fs::create_directories(content, ec);
        FILE* marker = std::fopen((content + "/" + kCompleteMarker).c_str(), "wb");
        // Failing to create the marker is no error: this run serves the content anyway and the
        // next one generates it again.
        if (marker) std::fclose(marker);
    }

    Portal::PortalOptions options;
    options.contentDir = content;
    options.statePath = dataFolder + "/demo-portal.sqlite";
    // The same port as last time when it is free: bundle cache entries are keyed by their URL.
    const std::string portFile = dataFolder + "/demo-portal.port";
    const int lastPort = readPort(portFile);
    auto impl = std::make_unique<Impl>();
    if (lastPort > 0) {
        options.port = lastPort;
        impl->server = std::make_unique<Portal::PortalServer>(options);
        // The failed server is dropped, and the empty pointer is what sends control to the second
        // attempt below.
        if (impl->server->start() < 0) impl->server.reset();
    }
    if (!impl->server) {
        // Port 0 asks for any free port; the number actually obtained is read back through port().
        options.port = 0;
        impl->server = std::make_unique<Portal::PortalServer>(options);
        if (impl->server->start() < 0) {
            if (error) *error = "Could not start the demo portal: " + impl->server->lastError();
            return nullptr;
        }
    }
    // Written only on a change. If 5000 was stored but taken and the server got 5123, the file now
    // holds 5123; a lastPort of 0 differs from any real port, so a first run writes too.
    if (impl->server->port() != lastPort) writePort(portFile, impl->server->port());
    Engine::Log::info("Demo portal listening on " + impl->server->portalBaseUrl());
    return std::unique_ptr<EmbeddedPortal>(new EmbeddedPortal(std::move(impl), content));
}

// The server is used unchecked because start() builds this object only after the server has
// started.
std::string EmbeddedPortal::portalBaseUrl() const { return impl_->server->portalBaseUrl(); }
std::string EmbeddedPortal::modelServiceBaseUrl() const { return impl_->server->modelServiceBaseUrl(); }

bool EmbeddedPortal::applyToSettings(std::string* error) const {
    // Works on a copy and publishes it at the end, so a rejected override leaves the current
    // settings as they were.
    Settings settings = Settings::current();
    SettingsOverrides overrides;
    overrides.portalUrl = portalBaseUrl();
    overrides.modelServiceUrl = modelServiceBaseUrl();
    SettingsStatus status = settings.applyOverrides(overrides);
    if (!status) {
        if (error) *error = status.error;
        return false;
    }
    Settings::setCurrent(std::move(settings));
    return true;
}

}  // namespace Ardentix::App

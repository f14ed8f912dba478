#pragma once
// The stand-in portal and model service run inside the app on a free loopback port, serving demo
// content generated into the data folder on first use. Used when no portal is configured.
#include <memory>
#include <string>

namespace Ardentix::App {

class EmbeddedPortal {
public:
    ~EmbeddedPortal();
    EmbeddedPortal(const EmbeddedPortal&) = delete;
    EmbeddedPortal& operator=(const EmbeddedPortal&) = delete;

    // Generates the demo content under `dataFolder`/demo-content when it is missing, then starts
    // serving. Returns nothing, with the reason in `error`, when either fails.
    static std::unique_ptr<EmbeddedPortal> start(const std::string& dataFolder, std::string* error);

    std::string portalBaseUrl() const;
    std::string modelServiceBaseUrl() const;
    const std::string& contentFolder() const { return contentFolder_; }

    // Points the current settings at this server.
    bool applyToSettings(std::string* error) const;

private:
    struct Impl;
    explicit EmbeddedPortal(std::unique_ptr<Impl> impl, std::string contentFolder);
    std::unique_ptr<Impl> impl_;
    std::string contentFolder_;
};

}  // namespace Ardentix::App

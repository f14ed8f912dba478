#pragma once
// The stand-in customer portal and model service: one HTTP(S) server on loopback, content from a
// folder (see docs/content-layout.md), state in SQLite, optional fault rules per route.
//
//   Ardentix::Portal::PortalServer server({.contentDir = dir, .statePath = db});
//   int port = server.start();            // -1 on failure, see lastError()
//   server.portalBaseUrl();               // "http://127.0.0.1:PORT" (the app appends "/api/v2/...")
//   server.modelServiceBaseUrl();         // "http://127.0.0.1:PORT/lumeo/api/" (then "v2/...")
//   server.stop();
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ardentix-portal/PortalOptions.h"

namespace Ardentix::Portal {

struct ServerImpl;  // ServerImpl.h

class PortalServer {
public:
    explicit PortalServer(PortalOptions options);
    ~PortalServer();
    PortalServer(const PortalServer&) = delete;
    PortalServer& operator=(const PortalServer&) = delete;

    // Opens the state, seeds the accounts, binds and starts serving. Returns the port or -1.
    int start();
    void stop();
    bool running() const;
    int port() const;
    const std::string& lastError() const;

    std::string origin() const;               // scheme://host:port
    std::string portalBaseUrl() const;        // the portal's base URL (no trailing slash)
    std::string modelServiceBaseUrl() const;  // ends in "/api/"

    void setFaults(std::vector<FaultRule> rules);
    void addFault(FaultRule rule);
    void clearFaults();
    std::vector<FaultRule> faults() const;

    // E-mail and password of the content's first account (the demo account), when it has one.
    struct Credentials {
        std::string email;
        std::string password;
    };
    std::optional<Credentials> demoAccount() const;

    // The floor layout last saved for a project, as received.
    std::optional<std::string> savedFloorsConfiguration(std::int64_t projectId) const;

private:
    std::unique_ptr<ServerImpl> impl_;
};

}  // namespace Ardentix::Portal

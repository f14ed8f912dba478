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

#include "ardentix-portal/Faults.h"
#include "ardentix-portal/SignInThrottle.h"

namespace Ardentix::Portal {

struct PortalOptions {
    std::string contentDir;
    std::string statePath = ":memory:";  // SQLite file
    std::string host = "127.0.0.1";
    int port = 0;         // 0 picks a free port
    std::string tlsCert;  // PEM files; both set: HTTPS
    std::string tlsKey;
    std::string modelServicePath = "/lumeo";  // origin path of the model service, before "/api/"
    std::string adminKey;                     // "x-admin-key" of the /admin routes; empty disables them
    std::vector<FaultRule> faults;
    int threads = 32;
    std::optional<std::int64_t> tokenLifetimeSeconds;          // overrides portal.json
    std::optional<std::int64_t> temporaryLinkLifetimeSeconds;  // overrides portal.json
    std::function<std::int64_t()> clock;                       // seconds since the epoch; the system clock when empty
    SignInLimits signInLimits;                                 // throttling of failed sign-ins
    std::function<void(const std::string&)> log;               // one line per request and per problem; silent when empty
};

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
    // Requests the current fault rules matched (a faulted request has reached the server).
    long faultHits() const;
    std::vector<FaultRule> faults() const;

    // E-mail and password of the content's first account (the demo account), when it has one.
    struct Credentials {
        std::string email;
        std::string password;
    };
    std::optional<Credentials> demoAccount() const;

    // The floor layout last saved for a project, as received.
    std::optional<std::string> savedFloorsConfiguration(std::int64_t projectId) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Ardentix::Portal

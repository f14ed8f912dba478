#pragma once
// How a PortalServer is set up: content and state, address and TLS, fault rules, clock and log.
#include <cstdint>
#include <functional>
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
    std::string webRoot;        // the browser build of the viewer, served at "/"; empty: not served
    std::string webResultsDir;  // where POST /web-results/NAME stores a test page's results; empty: refused
    int threads = 32;
    std::optional<std::int64_t> tokenLifetimeSeconds;          // overrides portal.json
    std::optional<std::int64_t> temporaryLinkLifetimeSeconds;  // overrides portal.json
    std::function<std::int64_t()> clock;                       // seconds since the epoch; the system clock when empty
    SignInLimits signInLimits;                                 // throttling of failed sign-ins
    std::function<void(const std::string&)> log;               // one line per request and per problem; silent when empty
};

}  // namespace Ardentix::Portal

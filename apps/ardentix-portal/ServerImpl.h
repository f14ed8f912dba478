#pragma once
// Internals shared by the server's route files. Only the server's own .cpp files include this.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ardentix-portal/ContentStore.h"
#include "ardentix-portal/Faults.h"
#include "ardentix-portal/PortalOptions.h"
#include "ardentix-portal/StateStore.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace Ardentix::Portal {

using Json = nlohmann::ordered_json;

// Content that cannot be served (a record of the wrong shape): answered with status 500.
struct ContentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One request being answered, with the groups its route pattern captured.
struct Call {
    const httplib::Request& req;
    httplib::Response& res;
    std::vector<std::string> groups;
};

using Handler = std::function<void(Call&)>;

// Request and response helpers (ServerHelpers.cpp).
std::string header(const httplib::Request& req, const char* name);
std::optional<std::string> param(const httplib::Request& req, const char* name);
std::vector<std::string> params(const httplib::Request& req, const char* name);
std::string bearerToken(const httplib::Request& req);
std::string contentTypeFor(const std::string& filename);
void sendJson(httplib::Response& res, int status, const Json& body);
// The portal envelope: {"status", "message"[, "data"]}.
void sendEnvelope(httplib::Response& res, int status, const std::string& message);
void sendEnvelope(httplib::Response& res, int status, const std::string& message, const Json& data);
// The model service answer: {"message"[, "data"]}.
void sendServiceMessage(httplib::Response& res, int status, const std::string& message);
void sendServiceData(httplib::Response& res, const Json& data);
void sendBytes(httplib::Response& res, std::string bytes, const std::string& contentType);
// Whether every query and form parameter (name and value) is UTF-8 text.
bool parametersAreUtf8(const httplib::Request& req);

struct Account {
    std::int64_t id = 0;
    std::shared_ptr<const Json> accounts;  // accounts.json
    std::size_t index = 0;                 // position of this account in it
};

struct Model {
    std::int64_t id = 0;
    std::string kind;
    std::int64_t projectId = 0;
};

// The server behind PortalServer: its state, its routes and their helpers.
struct ServerImpl {
    explicit ServerImpl(PortalOptions o);

    PortalOptions options;
    ContentStore content;
    StateStore state;
    FaultSet faults;
    SignInThrottle signIns;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = -1;
    bool tls = false;
    bool stateOpen = false;
    std::string error;

    struct Route {
        std::string method;
        std::regex pattern;
        std::string name;
        Handler handler;
    };
    std::vector<Route> routes;

    void addRoute(const std::string& method, const std::string& pattern, const std::string& name, Handler handler);
    void dispatch(const httplib::Request& req, httplib::Response& res);
    // FaultExecution.cpp: true when the fault answered the request (or dropped it) before its route.
    bool faultBeforeRoute(const FaultDecision& fault, const httplib::Request& req, httplib::Response& res,
                          const std::string& name);
    void faultAfterRoute(const FaultDecision& fault, const httplib::Request& req, httplib::Response& res);
    void log(const std::string& line) const;
    std::int64_t now() const;

    void registerPortalRoutes();
    void registerModelServiceRoutes();
    void registerAdminRoutes();  // AdminRoutes.cpp
    void registerWebRoutes();    // WebRoutes.cpp

    // Content records; each throws ContentError when a required file is missing or malformed.
    std::shared_ptr<const Json> requiredJson(const std::vector<std::string>& segments) const;
    // A JSON array file; an empty array when the file is missing.
    Json optionalArray(const std::vector<std::string>& segments) const;
    std::int64_t companyId() const;
    std::int64_t tokenLifetime() const;
    std::int64_t temporaryLinkLifetime() const;
    bool seedAccounts();

    // Authorisation.cpp; each answers the request itself (401/426) when it fails.
    bool checkIdentity(Call& call);
    std::optional<Account> signedIn(Call& call, bool requireIdentity = true);
    bool checkCompanyKey(Call& call, std::int64_t companyIdInPath);
    std::optional<Model> modelFromKey(Call& call);
};

}  // namespace Ardentix::Portal

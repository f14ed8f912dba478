/*
 * Sets up, runs and stops the portal's HTTP or HTTPS server and leads its requests through one
 * table of routes. Starting checks content and options, opens the state and stores the accounts
 * before it binds a port, then serves from a thread of its own. The library's worker threads call
 * dispatch, which picks a route by path and method, lets the fault rules act before and after it,
 * and turns exceptions into 500 answers. These threads share one ServerImpl, so the routes are
 * filled before listening begins, and the state is closed only after the thread has ended.
 */
#include "ardentix-portal/PortalServer.h"

#include <signal.h>

#include <chrono>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "ardentix-portal/ServerImpl.h"

namespace Ardentix::Portal {

namespace {
// The largest request body the server reads.
constexpr std::size_t kMaxPayload = std::size_t(64) << 20;
}  // namespace

// ---------------------------------------------------------------------------------------------
// ServerImpl

ServerImpl::ServerImpl(PortalOptions o)
    : options(std::move(o)), content(options.contentDir), signIns(options.signInLimits) {}

// Called from several worker threads, possibly at the same time, so the function given in the
// options has to cope with that.
void ServerImpl::log(const std::string& line) const {
    if (options.log) options.log(line);
}

// Tokens, temporary links and the sign-in throttle all take their time from here, so a clock set
// in the options moves them together.
std::int64_t ServerImpl::now() const {
    if (options.clock) return options.clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The pattern is compiled once, here. Routes must not be added while requests are served, because
// dispatch keeps a pointer into this vector and growing it would move the entries.
void ServerImpl::addRoute(const std::string& method, const std::string& pattern, const std::string& name,
                                  Handler handler) {
    routes.push_back(Route{method, std::regex(pattern), name, std::move(handler)});
}

void ServerImpl::dispatch(const httplib::Request& req, httplib::Response& res) {
    // HEAD is looked up as GET, so it gets the same status and headers; the library leaves the
    // body out when it sends the answer.
    const std::string method = req.method == "HEAD" ? "GET" : req.method;
    const Route* route = nullptr;
    std::vector<std::string> groups;
    std::vector<std::string> allowed;
    for (const auto& candidate : routes) {
        std::smatch match;
        if (!std::regex_match(req.path, match, candidate.pattern)) continue;
        // The first registered match wins, but the loop goes on to collect the other methods of
        // this path. The groups are copied as strings, as the match only points into the request.
        if (candidate.method == method && !route) {
            route = &candidate;
            for (std::size_t i = 1; i < match.size(); ++i) groups.push_back(match[i].str());
        } else if (candidate.method != method) {
            allowed.push_back(candidate.method);
        }
    }
    const std::string name = route ? route->name : "unrouted";

    // Requests under /admin/ get an empty decision, so fault rules cannot shut out the admin
    // routes. The decision is made once and used both before and after the handler.
    const bool admin = req.path.rfind("/admin/", 0) == 0;
    const FaultDecision fault = admin ? FaultDecision{} : faults.decide(req.method, req.path);
    if (faultBeforeRoute(fault, req, res, name)) return;

    // The JSON library throws when it writes text that is not UTF-8, so such parameters are
    // refused before a handler can put them into an answer.
    if (route && !parametersAreUtf8(req)) {
        const std::string message = "Request parameters must be UTF-8 text.";
        if (req.path.rfind(options.modelServicePath + "/", 0) == 0) {
            sendServiceMessage(res, 422, message);
        } else {
            sendEnvelope(res, 422, message);
        }
    } else if (!route) {
        // The path exists but not for this method. DELETE on the authorize path finds its POST and
        // GET routes and answers 405 with "Allow: POST, GET"; a method that was collected twice is
        // listed once.
        if (!allowed.empty()) {
            std::string allow;
            for (const auto& m : allowed)
                if (allow.find(m) == std::string::npos) allow += (allow.empty() ? "" : ", ") + m;
            res.set_header("Allow", allow);
            sendEnvelope(res, 405, "Method not allowed.");
        } else {
            sendEnvelope(res, 404, "Not found.");
        }
    } else {
        Call call{req, res, std::move(groups)};
        try {
            route->handler(call);
        } catch (const ContentError& e) {
            log("content error in " + name + ": " + e.what());
            sendEnvelope(res, 500, "The server's content is invalid.");
        } catch (const std::exception& e) {
            log("error in " + name + ": " + e.what());
            sendEnvelope(res, 500, "Internal server error.");
        }
    }

    // Runs for 404, 405 and 500 answers too, and before the log line, which therefore shows the
    // status as the fault left it.
    faultAfterRoute(fault, req, res);
    log(req.method + " " + name + " " + std::to_string(res.status) + (fault.garbage ? " (garbage)" : "") +
        (fault.truncateAt ? " (truncated)" : ""));
}

std::shared_ptr<const Json> ServerImpl::requiredJson(const std::vector<std::string>& segments) const {
    bool invalid = false;
    auto value = content.json(segments, &invalid);
    // Needed for the messages only: the segments "projects", "7" and "project.json" become
    // "projects/7/project.json".
    std::string path;
    for (const auto& s : segments) path += (path.empty() ? "" : "/") + s;
    if (invalid) throw ContentError(path + " is not valid JSON");
    if (!value) throw ContentError(path + " is missing");
    return value;
}

// A missing file counts as an empty list, while a broken one throws. The caller gets its own copy
// of the array.
Json ServerImpl::optionalArray(const std::vector<std::string>& segments) const {
    bool invalid = false;
    auto value = content.json(segments, &invalid);
    if (invalid || (value && !value->is_array())) throw ContentError(segments.back() + " is not a JSON array");
    return value ? *value : Json::array();
}

std::int64_t ServerImpl::companyId() const {
    auto company = requiredJson({"company.json"});
    if (!company->is_object() || !company->contains("id") || !(*company)["id"].is_number_integer())
        throw ContentError("company.json has no integer id");
    return (*company)["id"].get<std::int64_t>();
}

// The option comes first, then portal.json, then 30 days, which is 2,592,000 seconds. A value in
// the file that is no integer is passed over without an error.
std::int64_t ServerImpl::tokenLifetime() const {
    if (options.tokenLifetimeSeconds) return *options.tokenLifetimeSeconds;
    auto config = content.json({"portal.json"});
    if (config && config->is_object() && config->contains("token_lifetime_seconds") &&
        (*config)["token_lifetime_seconds"].is_number_integer())
        return (*config)["token_lifetime_seconds"].get<std::int64_t>();
    return 30 * 24 * 3600;
}

// Looked up in the same order as the token lifetime, with 300 seconds, or five minutes, as the
// last resort.
std::int64_t ServerImpl::temporaryLinkLifetime() const {
    if (options.temporaryLinkLifetimeSeconds) return *options.temporaryLinkLifetimeSeconds;
    auto config = content.json({"portal.json"});
    if (config && config->is_object() && config->contains("temporary_link_lifetime_seconds") &&
        (*config)["temporary_link_lifetime_seconds"].is_number_integer())
        return (*config)["temporary_link_lifetime_seconds"].get<std::int64_t>();
    return 300;
}

bool ServerImpl::seedAccounts() {
    bool invalid = false;
    auto accounts = content.json({"accounts.json"}, &invalid);
    if (!accounts || !accounts->is_array()) {
        error = invalid || accounts ? "accounts.json is not a JSON array" : "accounts.json is missing";
        return false;
    }
    std::vector<std::int64_t> ids;
    for (const auto& account : *accounts) {
        if (!account.is_object() || !account.contains("id") || !account["id"].is_number_integer() || !account.contains("email") ||
            !account["email"].is_string() || !account.contains("password") || !account["password"].is_string()) {
            error = "accounts.json: every account needs an integer id, an email and a password";
            return false;
        }
        const auto id = account["id"].get<std::int64_t>();
        if (!state.seedAccount(id, account["email"].get<std::string>(), account["password"].get<std::string>())) {
            error = "cannot store account " + std::to_string(id);
            return false;
        }
        ids.push_back(id);
    }
    // Accounts that are no longer in accounts.json are removed from the state. This comes after
    // the loop, so a bad entry ends the method before anything is removed.
    state.removeAccountsExcept(ids);
    return true;
}

// ---------------------------------------------------------------------------------------------
// PortalServer

PortalServer::PortalServer(PortalOptions options) : impl_(std::make_unique<ServerImpl>(std::move(options))) {}

PortalServer::~PortalServer() {
    // The worker threads use the state, so they must have ended before it is closed.
    stop();
    impl_->state.close();
}

int PortalServer::start() {
    auto& d = *impl_;
    // A second call while the server exists changes nothing and returns its port. After a failure
    // or a stop, server is empty and start can be tried again.
    if (d.server) return d.port;
    d.error.clear();
    if (!d.content.valid()) {
        d.error = "content folder not found: " + d.options.contentDir;
        return -1;
    }
    for (const char* required : {"portal.json", "company.json"}) {
        bool invalid = false;
        auto value = d.content.json({required}, &invalid);
        if (!value || !value->is_object()) {
            d.error = std::string(required) + (invalid || value ? " is not a JSON object" : " is missing");
            return -1;
        }
    }
    try {
        // Called for its check alone: a company.json without an integer id should stop the start,
        // not fail the first request.
        d.companyId();
    } catch (const ContentError& e) {
        d.error = e.what();
        return -1;
    }
    const auto& servicePath = d.options.modelServicePath;
    // "/lumeo" passes and "/lumeo/" does not, because "/api/" is appended later and would give a
    // double slash. An empty path is allowed.
    if (!servicePath.empty() && (servicePath[0] != '/' || servicePath.back() == '/' ||
                                 servicePath.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                               "0123456789/_-") != std::string::npos)) {
        d.error = "the model service path must look like /name (letters, digits, '/', '_', '-')";
        return -1;
    }
    // The state is opened once per object and stays open through stop, so even an in-memory
    // database keeps its tokens when the server is started again.
    if (!d.stateOpen) {
        if (!d.state.open(d.options.statePath, &d.error)) return -1;
        d.stateOpen = true;
    }
    if (!d.seedAccounts()) return -1;

    // One of the two files is enough to ask for HTTPS, so a forgotten key is an error and not a
    // quiet fall back to plain HTTP.
    const bool wantTls = !d.options.tlsCert.empty() || !d.options.tlsKey.empty();
    if (wantTls) {
        if (d.options.tlsCert.empty() || d.options.tlsKey.empty()) {
            d.error = "HTTPS needs both a certificate and a key";
            return -1;
        }
        auto ssl = std::make_unique<httplib::SSLServer>(d.options.tlsCert.c_str(), d.options.tlsKey.c_str());
        if (!ssl->is_valid()) {
            d.error = "cannot load the TLS certificate or key";
            return -1;
        }
        d.server = std::move(ssl);
    } else {
        d.server = std::make_unique<httplib::Server>();
    }
    d.tls = wantTls;

    // A peer that goes away mid-answer must not end the process.
    struct sigaction current {};
    // Changed only when the default action is in place, so a handler set by the surrounding
    // program is kept.
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);

    const int threads = std::max(1, d.options.threads);
    d.server->new_task_queue = [threads] { return new httplib::ThreadPool(std::size_t(threads)); };
    // An idle kept-alive connection occupies a worker thread of the pool, so it is let go after
    // one second.
    d.server->set_keep_alive_timeout(1);
    // An answer is written as its head and then its body: with Nagle's algorithm the body waits for
    // the client's delayed acknowledgement of the head, up to 40 ms per answer.
    d.server->set_tcp_nodelay(true);
    d.server->set_read_timeout(15);
    d.server->set_write_timeout(15);
    d.server->set_payload_max_length(kMaxPayload);
    // The library listens with a backlog of 5, which drops connections of parallel clients (they
    // retry a second later); the listening socket is remembered to listen again with a long queue.
    auto listenSocket = std::make_shared<int>(-1);
    // Setting this callback replaces the library's own, so the default options are applied by
    // hand. The socket number is shared because the callback lives on after start has returned.
    d.server->set_socket_options([listenSocket](int sock) {
        httplib::default_socket_options(sock);
        *listenSocket = sock;
    });

    // Emptied first because start may run again after stop and would otherwise add every route
    // twice. Since the first match wins, the portal's routes come before those registered after
    // them.
    d.routes.clear();
    d.registerPortalRoutes();
    d.registerModelServiceRoutes();
    d.registerAdminRoutes();
    d.registerWebRoutes();
    auto dispatch = [&d](const httplib::Request& req, httplib::Response& res) { d.dispatch(req, res); };
    // Bodies are read here, not by the library: its own reading refuses a form over 8 KiB (a limit
    // compiled into it) with an empty 413, below the payload limit set above.
    auto dispatchWithBody = [&d](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        // The request is const, so the body, files and form values are put into a copy, which
        // dispatch then gets.
        httplib::Request full = req;
        bool tooLarge = false;
        std::size_t read = 0;
        // Adds up the pieces as they arrive and stops the reading once the sum passes the limit:
        // 67,108,864 bytes still fit, one more does not. In a multipart form the count covers the
        // contents of all parts together.
        auto fits = [&](std::size_t length) {
            read += length;
            tooLarge = tooLarge || read > kMaxPayload;
            return !tooLarge;
        };
        if (req.is_multipart_form_data()) {
            httplib::MultipartFormDataItems items;
            reader(
                [&](const httplib::MultipartFormData& item) {
                    items.push_back(item);
                    return true;
                },
                [&](const char* data, std::size_t length) {
                    if (!fits(length)) return false;
                    // The reader announces a part before it delivers its data, so the last item is
                    // the one these bytes belong to.
                    items.back().content.append(data, length);
                    return true;
                });
            for (auto& item : items) full.files.emplace(item.name, std::move(item));
        } else {
            reader([&](const char* data, std::size_t length) {
                if (!fits(length)) return false;
                full.body.append(data, length);
                return true;
            });
        }
        if (tooLarge) {
            sendEnvelope(res, 413, "The request body is larger than 64 MiB.");
            return;
        }
        // Only the start is compared, since a charset may follow the type. Form values are added
        // to the same map as the query values, so handlers find both in one place.
        if (header(full, "Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
            httplib::detail::parse_query_text(full.body, full.params);
        d.dispatch(full, res);
    };
    // Every path goes to dispatch, so unknown paths and wrong methods get the portal's own
    // answers. The library also sends HEAD requests to the Get handler.
    d.server->Get(".*", dispatch);
    d.server->Post(".*", dispatchWithBody);
    d.server->Put(".*", dispatchWithBody);
    d.server->Patch(".*", dispatchWithBody);
    d.server->Delete(".*", dispatch);
    d.server->Options(".*", dispatch);

    // Binding happens in the calling thread, so a port that is taken is reported by start itself.
    // The library returns the port it picked.
    if (d.options.port == 0) {
        d.port = d.server->bind_to_any_port(d.options.host);
    } else {
        d.port = d.server->bind_to_port(d.options.host, d.options.port) ? d.options.port : -1;
    }
    if (d.port <= 0) {
        d.error = "cannot listen on " + d.options.host + ":" + std::to_string(d.options.port);
        d.server.reset();
        d.port = -1;
        return -1;
    }
    // Listening again on the same socket only sets a longer queue; it is done before the thread
    // begins to accept connections.
    if (*listenSocket >= 0) ::listen(*listenSocket, SOMAXCONN);
    // Set before the thread starts, so the rules hold from the first request. A restart also
    // brings back the configured rules in place of those set in between.
    d.faults.replace(d.options.faults);
    d.thread = std::thread([&d] { d.server->listen_after_bind(); });
    // Waits about five seconds at most for the loop to run, because the library's stop has no
    // effect on a server that is not running yet.
    for (int i = 0; i < 5000 && !d.server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return d.port;
}

void PortalServer::stop() {
    auto& d = *impl_;
    if (!d.server) return;
    // The order matters: stop ends the listening loop, join waits for the thread, and only then
    // may the server it uses be destroyed. The state stays open.
    d.server->stop();
    if (d.thread.joinable()) d.thread.join();
    d.server.reset();
    d.port = -1;
}

bool PortalServer::running() const { return impl_->server && impl_->server->is_running(); }
int PortalServer::port() const { return impl_->port; }
const std::string& PortalServer::lastError() const { return impl_->error; }

std::string PortalServer::origin() const {
    std::string host = impl_->options.host;
    if (host == "0.0.0.0" || host.empty()) host = "127.0.0.1";
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    return std::string(impl_->tls ? "https" : "http") + "://" + host + ":" + std::to_string(impl_->port);
}

std::string PortalServer::portalBaseUrl() const { return origin(); }
std::string PortalServer::modelServiceBaseUrl() const { return origin() + impl_->options.modelServicePath + "/api/"; }

void PortalServer::setFaults(std::vector<FaultRule> rules) { impl_->faults.replace(std::move(rules)); }
void PortalServer::addFault(FaultRule rule) { impl_->faults.add(std::move(rule)); }
void PortalServer::clearFaults() { impl_->faults.clear(); }
std::vector<FaultRule> PortalServer::faults() const { return impl_->faults.rules(); }

std::optional<PortalServer::Credentials> PortalServer::demoAccount() const {
    // Read from the content file and not from the state, so it also works before start. A missing
    // or unfit first entry gives no value rather than an error.
    auto accounts = impl_->content.json({"accounts.json"});
    if (!accounts || !accounts->is_array() || accounts->empty()) return std::nullopt;
    const auto& first = (*accounts)[0];
    if (!first.is_object() || !first.contains("email") || !first["email"].is_string() || !first.contains("password") ||
        !first["password"].is_string())
        return std::nullopt;
    return Credentials{first["email"].get<std::string>(), first["password"].get<std::string>()};
}

std::optional<std::string> PortalServer::savedFloorsConfiguration(std::int64_t projectId) const {
    // Before the first successful opening there is no state to ask. After stop the saved layout
    // can still be read.
    if (!impl_->stateOpen) return std::nullopt;
    return impl_->state.floorsConfiguration(projectId);
}

}  // namespace Ardentix::Portal

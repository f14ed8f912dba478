// Carrying out a fault rule's decision on one request: before the route (delay, dropped
// connection, injected status) and after it (garbage or truncated body).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "ardentix-portal/ServerImpl.h"

namespace fs = std::filesystem;

namespace Ardentix::Portal {

namespace {

// Shuts the TCP connection a request arrived on, so that nothing at all is answered.
void shutdownConnection(const httplib::Request& req) {
    // The socket is found by searching the process's own open descriptors for the one whose peer
    // address and two port numbers equal those recorded in the request. With the error-code
    // constructor, a folder that cannot be opened gives an empty loop instead of an exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        int fd = -1;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (...) {
            continue;
        }
        struct stat st {};
        // Files, pipes and the directory listing's own descriptor appear here too, so non-sockets
        // are skipped. Listening sockets drop out at the next check, because getpeername fails
        // without a peer.
        if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        sockaddr_storage peer{}, local{};
        socklen_t peerLen = sizeof peer, localLen = sizeof local;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        int peerPort = -1, localPort = -1;
        if (peer.ss_family == AF_INET) {
            auto* in = reinterpret_cast<sockaddr_in*>(&peer);
            inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
            peerPort = ntohs(in->sin_port);
            localPort = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
        } else if (peer.ss_family == AF_INET6) {
            auto* in = reinterpret_cast<sockaddr_in6*>(&peer);
            inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
            peerPort = ntohs(in->sin6_port);
            localPort = ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
        } else {
            continue;
        }
        // Clients share the local port and one address can hold several connections, so all three
        // values must agree. shutdown stops traffic both ways but leaves the descriptor open, so
        // its number cannot be reused while the HTTP library still holds it.
        if (peerPort == req.remote_port && localPort == req.local_port && req.remote_addr == text) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}

// The same size and seed give the same bytes, which keeps a damaged answer repeatable. The minimum
// of 32 bytes also makes the fixed writes to positions 0 and 1 valid when the real body was empty.
std::string garbageBytes(std::size_t size, std::size_t seed) {
    std::string out(std::max<std::size_t>(size, 32), '\0');
    std::uint32_t x = std::uint32_t(seed * 2654435761u + 12345u);
    for (auto& c : out) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    out[0] = char(0xFF);  // never the start of valid JSON or UTF-8 text
    out[1] = '<';
    return out;
}

void truncateBody(httplib::Response& res, long sendBytesCount) {
    auto body = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    const std::size_t total = body->size();
    // A negative count means half. For a 1000-byte body, -1 cuts at 500, 200 cuts at 200, and 5000
    // is first limited to 1000 and then lowered to 999, so that at least one announced byte is
    // missing. An empty body announces one byte and sends none.
    std::size_t cut = sendBytesCount < 0 ? total / 2 : std::min<std::size_t>(std::size_t(sendBytesCount), total);
    if (cut >= total && total > 0) cut = total - 1;
    std::string type = res.get_header_value("Content-Type");
    if (type.empty()) type = "application/octet-stream";
    // The full length is announced; the provider fails after `cut` bytes and the connection closes.
    res.set_content_provider(std::max<std::size_t>(total, 1), type,
                             [body, cut](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 if (offset < cut) {
                                     sink.write(body->data() + offset, std::min(length, cut - offset));
                                     return true;
                                 }
                                 return false;
                             });
}

}  // namespace

// Returns true when the answer is already settled and false when the route should still run. The
// delay comes first, so it also holds back a dropped connection or an injected status.
bool ServerImpl::faultBeforeRoute(const FaultDecision& fault, const httplib::Request& req, httplib::Response& res,
                                          const std::string& name) {
    if (fault.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
    if (fault.close) {
        log(req.method + " " + name + " fault: connection closed");
        shutdownConnection(req);
        res.status = 500;
        res.set_header("Connection", "close");
        return true;
    }
    if (fault.status) {
        log(req.method + " " + name + " fault: status " + std::to_string(*fault.status));
        sendEnvelope(res, *fault.status, "Injected fault.");
        return true;
    }
    return false;
}

// Garbage replaces the body before truncation, so a request matched by both kinds gets a cut-off
// piece of the garbage. HEAD answers carry no body and are not truncated.
void ServerImpl::faultAfterRoute(const FaultDecision& fault, const httplib::Request& req, httplib::Response& res) {
    if (fault.garbage) {
        res.status = 200;
        res.body = garbageBytes(res.body.size(), std::hash<std::string>{}(req.path));
    }
    if (fault.truncateAt && req.method != "HEAD") truncateBody(res, *fault.truncateAt);
}

}  // namespace Ardentix::Portal

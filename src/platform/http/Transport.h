#pragma once
// The seam between Request and what carries it: libcurl for http(s), the local file reader for
// file://, or a test's scripted transport installed with installTransport.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/http/Http.h"

namespace Engine::Http {

class Transport;

// The state of one request. The request side is fixed once sent; the transport fills the response
// side and calls one of the finish functions exactly once.
struct Transfer {
    std::string method;
    std::string url;
    std::vector<Header> headers;
    std::string body;

    bool sent = false;
    bool done = false;
    Result result = Result::InProgress;
    long status = 0;
    std::string statusLine;
    std::string error;
    std::string responseBody;
    std::vector<Header> responseHeaders;
    std::uint64_t expectedBytes = 0;  // 0: unknown
    std::uint64_t receivedBytes = 0;  // body bytes arrived so far, when the body is filled in only at the end
    float progress = 0.0f;
    double timeout = 0;    // seconds on the frame clock; 0: none
    double deadline = 0;   // frame clock at which a running transfer times out
    bool timedOut = false;
    bool staleRetried = false;  // sent again after a reused connection gave nothing back

    Transport* transport = nullptr;  // set while running
    void* handle = nullptr;          // the transport's own per-transfer data

    // A complete response: Success below 400, HttpError (error = status line) from 400 on.
    void finishResponse(long code);
    void finishNetworkError(std::string message);
    void updateProgress();
    std::uint64_t arrivedBytes() const { return std::max<std::uint64_t>(receivedBytes, responseBody.size()); }
};

// "HTTP/1.1 404 Not Found" for a code, using the standard reason phrases.
std::string standardStatusLine(long code);

class Transport {
public:
    virtual ~Transport() = default;
    // Takes over a sent transfer; it must stay valid until finished or cancelled.
    virtual void start(Transfer& transfer) = 0;
    // Drops a running transfer at once; the transport never touches it again.
    virtual void cancel(Transfer& transfer) = 0;
    // Advances transfers; called once per frame on the main thread, never waiting on the network.
    virtual void poll(std::chrono::steady_clock::time_point deadline) = 0;
    virtual std::size_t active() const = 0;
};

// Every http(s) request sent from now on goes to `transport` (nullptr: back to libcurl). Requests
// already running stay with the transport that took them. file:// URLs are always read locally.
void installTransport(Transport* transport);
Transport* installedTransport();
// Transports announce themselves so the frame poll reaches them.
void registerTransport(Transport* transport);
void unregisterTransport(Transport* transport);

}  // namespace Engine::Http

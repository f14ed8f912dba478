#pragma once
// One API call through the request pipeline: the request record, the response handed to the
// caller, and the static entry point CallAPI (defined with Send in RequestSending.cpp). ServerAPI
// (ServerAPI.h) runs the waiting routines.
//
//     ServerRequest::CallAPI(url, HTTPMethod::GET, nullptr, [](ServerResponse r) { ... }, headers);
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>

#include <nlohmann/json_fwd.hpp>


namespace Engine::Bundle {
class ContentBundle;
}

namespace Ardentix::Networking {

enum class HTTPMethod : std::int32_t { GET = 0, POST = 1, DELETE = 2, PUT = 3, HEAD = 4, CREATE = 5, OPTIONS = 6, PATCH = 7 };
// "GET", "POST", ... as sent on the wire.
const char* methodName(HTTPMethod method);

using Headers = std::map<std::string, std::string>;
using Payload = nlohmann::ordered_json;  // a JSON object
using ProgressCallback = std::function<void(float)>;

struct ServerResponse {
    bool hasError = false;
    // On error: one member "Error" with the error message. Otherwise null.
    std::shared_ptr<const Payload> data;
    // For bundle requests only: the bundle made of the body, and whether the body was bundle data
    // at all (a successful answer that is not JSON), which holds also when it did not load.
    std::shared_ptr<Engine::Bundle::ContentBundle> assetBundle;
    bool bundleBody = false;
    // The shared header set at the moment the response was made (successful requests).
    Headers headers;
    std::string Error;  // not set by the pipeline
    // The HTTP status of the answer (0 when none arrived or the request timed out).
    long responseCode = 0;

    // The body as text (on error: the server's error body, or the time-out text).
    const std::string& text() const;
    // The raw body of a successful request.
    std::span<const std::uint8_t> serverBytes() const;
    bool hasAssetbundle() const { return assetBundle != nullptr; }
    // data's "Error" member, or empty.
    std::string errorMessage() const;

    void setText(std::string text);
    // The buffer behind serverBytes (null when there are none), for keeping the bytes without a copy.
    std::shared_ptr<const std::string> sharedBody() const { return hasBytes_ ? body_ : nullptr; }
    // Successful requests: body and serverBytes share this buffer.
    void setBody(std::shared_ptr<const std::string> body, bool bytesToo);

private:
    std::shared_ptr<const std::string> body_;
    bool hasBytes_ = false;
};

using OnServerResponse = std::function<void(const ServerResponse&)>;

struct ServerRequest {
    std::string endpoint;
    HTTPMethod httpMethod = HTTPMethod::GET;
    std::shared_ptr<const Payload> payload;   // none when null
    std::shared_ptr<const Headers> extraHeaders;  // read when the platform request is made
    std::shared_ptr<const Headers> queryParams;   // carried only; not added to the URL
    ProgressCallback progress;
    bool isBundleRequest = false;

    explicit ServerRequest(std::string endpoint);
    ServerRequest(std::string endpoint, const Headers& queryParams);
    // Maps are kept only when they hold at least one entry.
    ServerRequest(std::string endpoint, HTTPMethod httpMethod, std::shared_ptr<const Payload> payload,
                  std::shared_ptr<const Headers> extraHeaders, std::shared_ptr<const Headers> queryParams,
                  ProgressCallback progress, bool isBundleRequest);

    // The header set shared by every request made through CallAPI.
    static Headers& headers();
    static const Headers& headersUsed() { return headers(); }

    // Replaces the shared header set by sentHeaders (unless useSavedAuthToken), then sends.
    static void CallAPI(const std::string& endPoint, HTTPMethod httpMethod, std::shared_ptr<const Payload> body,
                        std::function<void(ServerResponse)> onComplete, const Headers* sentHeaders = nullptr,
                        ProgressCallback progress = {}, bool isBundleRequest = false, bool useSavedAuthToken = false);

    void Send(OnServerResponse onServerResponse = {}) const;

private:
    friend class ServerAPI;
    static std::shared_ptr<Headers> sharedHeaders();
};

// A JSON object payload from text; throws on text that is no JSON object (for callers' literals).
std::shared_ptr<const Payload> makePayload(std::string_view jsonObjectText);

}  // namespace Ardentix::Networking

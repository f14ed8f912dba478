#include "networking/ServerRequest.h"

#include <stdexcept>

#include "platform/engine/Log.h"
#include "platform/json/JsonFull.h"

namespace Ardentix::Networking {

const char* methodName(HTTPMethod method) {
    switch (method) {
        case HTTPMethod::GET: return "GET";
        case HTTPMethod::POST: return "POST";
        case HTTPMethod::DELETE: return "DELETE";
        case HTTPMethod::PUT: return "PUT";
        case HTTPMethod::HEAD: return "HEAD";
        case HTTPMethod::CREATE: return "CREATE";
        case HTTPMethod::OPTIONS: return "OPTIONS";
        case HTTPMethod::PATCH: return "PATCH";
    }
    return "GET";
}

// --- ServerResponse ---

namespace {
const std::string& emptyText() {
    static const std::string empty;
    return empty;
}
}  // namespace

const std::string& ServerResponse::text() const { return body_ ? *body_ : emptyText(); }

std::span<const std::uint8_t> ServerResponse::serverBytes() const {
    if (!hasBytes_ || !body_) return {};
    return {reinterpret_cast<const std::uint8_t*>(body_->data()), body_->size()};
}

std::string ServerResponse::errorMessage() const {
    if (!data || !data->is_object()) return {};
    return Engine::Json::readString(*data, "Error");
}

void ServerResponse::setText(std::string text) {
    body_ = std::make_shared<const std::string>(std::move(text));
    hasBytes_ = false;
}

void ServerResponse::setBody(std::shared_ptr<const std::string> body, bool bytesToo) {
    body_ = std::move(body);
    hasBytes_ = bytesToo;
}

// --- ServerRequest ---

ServerRequest::ServerRequest(std::string endpoint_) : endpoint(std::move(endpoint_)) {}

ServerRequest::ServerRequest(std::string endpoint_, const Headers& query) : endpoint(std::move(endpoint_)) {
    if (!query.empty()) queryParams = std::make_shared<const Headers>(query);
}

ServerRequest::ServerRequest(std::string endpoint_, HTTPMethod method, std::shared_ptr<const Payload> payload_,
                             std::shared_ptr<const Headers> extraHeaders_, std::shared_ptr<const Headers> queryParams_,
                             ProgressCallback progress_, bool isBundleRequest_)
    : endpoint(std::move(endpoint_)),
      httpMethod(method),
      progress(std::move(progress_)),
      isBundleRequest(isBundleRequest_) {
    if (payload_ && !payload_->empty()) payload = std::move(payload_);
    if (extraHeaders_ && !extraHeaders_->empty()) extraHeaders = std::move(extraHeaders_);
    if (queryParams_ && !queryParams_->empty()) queryParams = std::move(queryParams_);
    if (payload && (method == HTTPMethod::GET || method == HTTPMethod::HEAD || method == HTTPMethod::OPTIONS)) {
        Engine::Log::warning(
            std::string("WARNING: Payloads should not be sent in GET, HEAD, OPTIONS, requests. Attempted to send a payload to: ") +
            methodName(method) + " " + endpoint);
    }
}

std::shared_ptr<Headers> ServerRequest::sharedHeaders() {
    static const std::shared_ptr<Headers> shared = std::make_shared<Headers>();
    return shared;
}

Headers& ServerRequest::headers() { return *sharedHeaders(); }

std::shared_ptr<const Payload> makePayload(std::string_view jsonObjectText) {
    auto doc = Engine::Json::parse(jsonObjectText);
    if (!doc.isObject()) throw std::invalid_argument("payload is no JSON object: " + std::string(jsonObjectText));
    return std::make_shared<const Payload>(std::move(doc.value()));
}

}  // namespace Ardentix::Networking

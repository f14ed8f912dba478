#include "platform/http/FailureText.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/http/Http.h"

namespace Engine::Http {

namespace {
bool mentionsTimeout(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text.find("timeout") != std::string::npos || text.find("timed out") != std::string::npos;
}

std::string errorStatus(long status) { return "the server answered with an error (" + std::to_string(status) + ")"; }

std::string theServerAt(const Request& request) {
    const std::string origin = originOf(request.url());
    return origin.empty() ? std::string("the server") : "the server at " + origin;
}
}  // namespace

std::string originOf(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::string(url.substr(0, std::min<std::size_t>(url.size(), 40)));
    const auto end = url.find_first_of("/?#", scheme + 3);
    return std::string(url.substr(0, end));
}

std::string failureText(long status, const std::string& transportError) {
    if (status >= 400) return errorStatus(status);
    if (mentionsTimeout(transportError)) return "the server did not answer in time";
    return "the connection to the server failed";
}

std::string failureText(const Request& request) {
    switch (request.result()) {
        case Result::Success: return unreadableAnswerText();
        case Result::HttpError: return errorStatus(request.responseCode() >= 400 ? request.responseCode() : 400);
        case Result::InProgress: return theServerAt(request) + " did not answer";
        case Result::NetworkError: break;
    }
    if (request.timedOut())
        return theServerAt(request) + " did not answer within " +
               std::to_string(static_cast<long>(std::lround(request.timeout()))) + " seconds";
    if (mentionsTimeout(request.error())) return theServerAt(request) + " did not answer in time";
    if (request.error().empty()) return theServerAt(request) + " cannot be reached";
    return theServerAt(request) + " cannot be reached (" + request.error() + ")";
}

}  // namespace Engine::Http

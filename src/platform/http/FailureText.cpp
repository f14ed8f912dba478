#include "platform/http/FailureText.h"

#include <algorithm>
#include <cctype>

#include "platform/http/Http.h"

namespace Engine::Http {

namespace {
bool mentionsTimeout(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text.find("timeout") != std::string::npos || text.find("timed out") != std::string::npos;
}
}  // namespace

std::string failureText(long status, const std::string& transportError) {
    if (status >= 400) return "the server answered with an error (" + std::to_string(status) + ")";
    if (mentionsTimeout(transportError)) return "the server did not answer in time";
    return "the connection to the server failed";
}

std::string failureText(const Request& request) {
    switch (request.result()) {
        case Result::Success: return unreadableAnswerText();
        case Result::HttpError: return failureText(request.responseCode() >= 400 ? request.responseCode() : 400, {});
        default: return failureText(0, request.error());
    }
}

}  // namespace Engine::Http

#include "session/PortalRequest.h"

#include <algorithm>
#include <cctype>

#include "platform/engine/Log.h"
#include "platform/http/FailureText.h"

namespace Ardentix::Session {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

std::string origin(std::string_view url) { return Engine::Http::originOf(url); }

}  // namespace

bool isLoopbackHost(std::string_view host) {
    std::string h = lower(host);
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    if (h == "localhost" || h == "::1" || h == "0:0:0:0:0:0:0:1") return true;
    // 127.a.b.c with decimal parts 0..255.
    int parts = 0;
    std::size_t at = 0;
    while (at <= h.size()) {
        const auto dot = h.find('.', at);
        const std::string part = h.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), ::isdigit)) return false;
        const int value = std::stoi(part);
        if (value > 255 || (parts == 0 && value != 127)) return false;
        ++parts;
        if (dot == std::string::npos) break;
        at = dot + 1;
    }
    return parts == 4;
}

std::string portalUrlRefusal(std::string_view url) {
    const std::string why =
        " The portal must be reached over https (plain http only on a loopback address); nothing was sent.";
    const auto sep = url.find("://");
    if (sep == std::string_view::npos) return "Refused the portal address \"" + origin(url) + "\": it has no scheme." + why;
    const std::string scheme = lower(url.substr(0, sep));
    const auto end = url.find_first_of("/?#", sep + 3);
    const std::string_view authority = url.substr(sep + 3, end == std::string_view::npos ? std::string_view::npos : end - sep - 3);
    if (authority.find('@') != std::string_view::npos)
        return "Refused the portal address \"" + scheme + "://…\": it carries user information." + why;
    std::string_view host = authority;
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        host = close == std::string_view::npos ? std::string_view{} : host.substr(0, close + 1);
    } else if (const auto colon = host.find(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    if (host.empty()) return "Refused the portal address \"" + origin(url) + "\": it names no host." + why;
    if (scheme == "https") return {};
    if (scheme == "http" && isLoopbackHost(host)) return {};
    return "Refused the portal address \"" + origin(url) + "\"." + why;
}

std::string segmentEscape(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string failureMessage(const Engine::Http::Request& request, bool readable, std::string_view what) {
    if (request.result() == Engine::Http::Result::Success && readable) return {};
    std::string why = Engine::Http::failureText(request) + ".";
    why.front() = char(std::toupper(static_cast<unsigned char>(why.front())));
    if (what.empty()) return why;
    return std::string(what) + " failed: " + why;
}

PortalRequest::PortalRequest(Engine::Http::Request request, const HeaderDictionary& headers)
    : request_(std::move(request)) {
    refusal_ = portalUrlRefusal(request_.url());
    refused_ = !refusal_.empty();
    if (refused_) {
        Engine::Log::error(refusal_);
        return;
    }
    for (const auto& [name, value] : headers) request_.setHeader(name, value);
    request_.setTimeout(timeOut);
}

PortalRequest PortalRequest::get(std::string url, const HeaderDictionary& headers) {
    return PortalRequest(Engine::Http::Request::get(std::move(url)), headers);
}

PortalRequest PortalRequest::post(std::string url, const Engine::Http::Form& form, const HeaderDictionary& headers) {
    return PortalRequest(Engine::Http::Request::post(std::move(url), form), headers);
}

PortalRequest& PortalRequest::send() {
    if (!refused_) request_.send();
    return *this;
}

std::string PortalRequest::error() const { return refused_ ? refusal_ : request_.error(); }

std::string PortalRequest::failureMessage(bool readable, std::string_view what) const {
    if (refused_) return refusal_;
    return Session::failureMessage(request_, readable, what);
}

}  // namespace Ardentix::Session

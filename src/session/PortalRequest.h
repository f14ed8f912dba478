#pragma once
// Requests to the customer portal. Before anything is sent the URL is checked: the portal is
// reached over https, or over plain http only on a loopback address (the embedded stand-in); any
// other URL is refused with an error log and the request reads as a finished failure, so the
// access token, the password and the company key never travel in the clear. A request that has
// no answer within `timeOut` seconds ends as a failure (timedOut()).
//
//     auto req = Session::PortalRequest::get(url, headers);
//     co_await req.send();
//     if (req.succeeded()) use(req.text());
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "config/WWWExtension.h"
#include "platform/http/Http.h"

namespace Ardentix::Session {

// Why a URL may not be used for portal requests, or empty when it may.
std::string portalUrlRefusal(std::string_view url);
// "localhost", 127.0.0.0/8 or ::1 (brackets allowed).
bool isLoopbackHost(std::string_view host);
// Percent-escaping of one URL path segment or query value: unreserved characters stay, everything
// else (blank, "/", "?", "&", "#", "%", non-ASCII) becomes %XX.
std::string segmentEscape(std::string_view text);

// What a user is told when a request gave no usable answer: Engine::Http::failureText() as a
// sentence ("The server at https://host cannot be reached (…)."), after "<what> failed: " when
// `what` names the operation ("Signing in"). Empty when the request succeeded and `readable` is
// true.
std::string failureMessage(const Engine::Http::Request& request, bool readable, std::string_view what = {});

class PortalRequest {
public:
    // Seconds a portal request may take, as the bundle pipeline's time-out.
    static constexpr double timeOut = 60.0;

    static PortalRequest get(std::string url, const HeaderDictionary& headers);
    static PortalRequest post(std::string url, const Engine::Http::Form& form, const HeaderDictionary& headers);

    PortalRequest(PortalRequest&&) noexcept = default;
    PortalRequest& operator=(PortalRequest&&) noexcept = default;

    // Starts the transfer unless the URL was refused; returns *this for `co_await req.send()`.
    PortalRequest& send();
    bool isDone() const { return refused_ || request_.isDone(); }
    bool refused() const { return refused_; }
    // A response with a status below 400 arrived.
    bool succeeded() const { return !refused_ && request_.result() == Engine::Http::Result::Success; }
    // Whatever body arrived (also with an error status); empty when refused.
    const std::string& text() const { return request_.text(); }
    std::span<const std::uint8_t> bytes() const { return request_.bytes(); }
    // The refusal, or the transport's error text.
    std::string error() const;
    bool timedOut() const { return request_.timedOut(); }
    // The refusal, or failureMessage() above.
    std::string failureMessage(bool readable, std::string_view what = {}) const;
    const Engine::Http::Request& request() const { return request_; }

private:
    PortalRequest(Engine::Http::Request request, const HeaderDictionary& headers);
    Engine::Http::Request request_;
    std::string refusal_;
    bool refused_ = false;
};

}  // namespace Ardentix::Session

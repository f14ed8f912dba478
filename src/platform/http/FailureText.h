#pragma once
// Why a request failed, in words for the user, as a clause that messages put after a colon:
// "The projects could not be loaded: " + failureText(request) + ".". The one place these reasons
// are worded: the server could not be reached or did not answer in time, it answered with an error
// status, or its answer could not be read.
#include <string>
#include <string_view>

namespace Engine::Http {

class Request;

// For a finished request that did not succeed: "the server at https://host did not answer within
// 60 seconds", "the server at https://host cannot be reached (Couldn't connect to server)", "the
// server answered with an error (503)"; "the server at https://host did not answer" for one still
// running; unreadableAnswerText() for one that succeeded (callers use it when the body was not
// what they needed).
std::string failureText(const Request& request);

// The same from a status code and the transport's error text, when no request is at hand (0: no
// response arrived; a transport text that mentions a time-out reads as one).
std::string failureText(long status, const std::string& transportError);

// The text for an answer that arrived but could not be used.
inline const char* unreadableAnswerText() { return "the server's answer could not be read"; }

// "scheme://host[:port]" of a URL, for messages: never its path or query, which may carry a link or
// a key. A URL without a scheme gives its first 40 characters.
std::string originOf(std::string_view url);

}  // namespace Engine::Http

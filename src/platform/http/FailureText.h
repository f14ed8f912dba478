#pragma once
// Why a request failed, in words for the user: "the server did not answer in time", "the
// connection to the server failed" or "the server answered with an error (503)". Messages put it
// after a colon: "The projects could not be loaded: " + failureText(request) + ".".
#include <string>

namespace Engine::Http {

class Request;

// For a finished request that did not succeed; "the server's answer could not be read" for one that
// succeeded (callers use it when the body was not what they needed).
std::string failureText(const Request& request);

// The same from a status code and the transport's error text (0: no response arrived).
std::string failureText(long status, const std::string& transportError);

// The text for an answer that arrived but could not be used.
inline const char* unreadableAnswerText() { return "the server's answer could not be read"; }

}  // namespace Engine::Http

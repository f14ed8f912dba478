#pragma once
// Pieces shared by the transports of this folder only.
#include <chrono>
#include <string_view>

#include "platform/http/Transport.h"

namespace Engine::Http {
long maxRedirects();
}

namespace Engine::Http::Internal {
bool isFileUrl(std::string_view url);
Transport& fileTransport();
Transport& curlTransport();
// Waits up to `timeout` until the network thread has finished a transfer not yet collected by a
// poll; false when no libcurl transfer is running.
bool waitForCurl(std::chrono::microseconds timeout);
// Whether finished libcurl transfers wait for the next poll.
bool curlFinishedWaiting();
}  // namespace Engine::Http::Internal

#pragma once
// The scene component that runs the request pipeline's routines: each request is sent one frame
// after it was asked for, polled once per frame with progress, abandoned after 60 seconds of real
// time, classified and handed to its callback.
#include <string>
#include <utility>
#include <vector>

#include "networking/ServerRequest.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"

namespace Engine::Http {
class Request;
}

namespace Ardentix::Networking {

class ServerAPI : public Engine::Component {
public:
    static constexpr double maxTimeOut = 60.0;

    // Sent with every request, in this order, before the request's own headers.
    static const std::vector<std::pair<std::string, std::string>>& baseHeaders();

    // The component; made on a new scene object "ServerAPI" when none exists. nullptr (with an error
    // logged) when it cannot be had.
    static ServerAPI* Instance();

    // Starts the send routine and returns at once.
    static void SendRequest(const ServerRequest& request, OnServerResponse onServerResponse);

    // The platform request for `request`. Throws std::invalid_argument for CREATE.
    static Engine::Http::Request CreateWebRequest(const std::string& url, const ServerRequest& request);

    // How a finished platform request becomes a response. A successful bundle body is loaded at
    // once when `loadBundle` is set; otherwise only marked (bundleBody) for the caller to load.
    static ServerResponse classify(Engine::Http::Request& webRequest, const ServerRequest& request, bool loadBundle = true);

private:
    Engine::Routine DoSendAPIRequest(ServerRequest request, OnServerResponse onServerResponse);
};

}  // namespace Ardentix::Networking

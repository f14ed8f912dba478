// Sending a request: the entry points of ServerRequest that hand it to the routines of ServerAPI.
// Apart from ServerRequest.cpp so that the request record stays below the component that runs it.
#include "networking/ServerAPI.h"
#include "networking/ServerRequest.h"

namespace Ardentix::Networking {

void ServerRequest::CallAPI(const std::string& endPoint, HTTPMethod httpMethod, std::shared_ptr<const Payload> body,
                            std::function<void(ServerResponse)> onComplete, const Headers* sentHeaders,
                            ProgressCallback progress, bool isBundleRequest, bool useSavedAuthToken) {
    Headers& shared = headers();
    if (!useSavedAuthToken) {
        shared.clear();
        if (sentHeaders) {
            for (const auto& [name, value] : *sentHeaders) shared.emplace(name, value);
        }
    }
    ServerRequest request(endPoint, httpMethod, std::move(body), sharedHeaders(), nullptr, std::move(progress),
                          isBundleRequest);
    request.Send([onComplete = std::move(onComplete)](const ServerResponse& response) {
        if (onComplete) onComplete(response);
    });
}

void ServerRequest::Send(OnServerResponse onServerResponse) const {
    ServerAPI::SendRequest(*this, [cb = std::move(onServerResponse)](const ServerResponse& response) {
        if (cb) cb(response);
    });
}

}  // namespace Ardentix::Networking

#include "networking/ServerAPI.h"

#include <stdexcept>

#include "platform/bundle/ContentBundle.h"
#include "platform/engine/Log.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/http/Http.h"
#include "platform/http/Transport.h"  // Request() needs the complete Transfer type
#include "platform/json/JsonFull.h"

namespace Ardentix::Networking {

namespace {

const char* trueFalse(bool b) { return b ? "True" : "False"; }

// A bundle body that is a JSON object is a message from the server, not a bundle. GLB bytes
// never start with "{", so only text that does is parsed.
bool isJsonObjectBody(const std::string& body) {
    std::size_t i = 0;
    if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r')) ++i;
    if (i >= body.size() || body[i] != '{') return false;
    return Engine::Json::isObjectText(std::string_view(body).substr(i));
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& ServerAPI::baseHeaders() {
    static const std::vector<std::pair<std::string, std::string>> headers = {
        {"Accept", "application/json; charset=UTF-8"},
        {"Content-Type", "application/json; charset=UTF-8"},
        {"Access-Control-Allow-Credentials", "true"},
        {"Access-Control-Allow-Headers", "Accept, X-Access-Token, X-Application-Name, X-Request-Sent-Time"},
        {"Access-Control-Allow-Methods", "GET, POST, DELETE, PUT, OPTIONS, HEAD"},
        {"Access-Control-Allow-Origin", "*"},
    };
    return headers;
}

ServerAPI* ServerAPI::Instance() {
    static Engine::Ref<ServerAPI> instance;
    if (!instance) {
        if (Engine::World::current()) {
            Engine::SceneObject* object = Engine::createObject("ServerAPI");
            if (object) instance = object->addComponent<ServerAPI>();
        }
        if (!instance) Engine::Log::error("ERROR: Unable to create an instance of ServerAPI in the scene");
    }
    return instance.get();
}

void ServerAPI::SendRequest(const ServerRequest& request, OnServerResponse onServerResponse) {
    ServerAPI* api = Instance();
    if (!api) return;
    api->startRoutine(api->DoSendAPIRequest(request, std::move(onServerResponse)));
}

Engine::Http::Request ServerAPI::CreateWebRequest(const std::string& url, const ServerRequest& request) {
    using Engine::Http::Request;
    Request web;
    switch (request.httpMethod) {
        case HTTPMethod::GET: web = Request::get(url); break;
        case HTTPMethod::HEAD: web = Request::head(url); break;
        case HTTPMethod::OPTIONS: web = Request::options(url); break;
        case HTTPMethod::POST:
        case HTTPMethod::PUT:
        case HTTPMethod::PATCH: {
            std::string body = request.payload ? Engine::Json::write(*request.payload) : std::string("null");
            web = Request(methodName(request.httpMethod), url);
            web.setBody(std::move(body));
            break;
        }
        case HTTPMethod::DELETE: web = Request::del(url); break;
        default:
            throw std::invalid_argument(std::string("Unsupported HTTP method: ") + methodName(request.httpMethod));
    }
    for (const auto& [name, value] : baseHeaders()) web.setHeader(name, value);
    if (request.extraHeaders) {
        for (const auto& [name, value] : *request.extraHeaders) web.setHeader(name, value);
    }
    return web;
}

ServerResponse ServerAPI::classify(Engine::Http::Request& web, const ServerRequest& request, bool loadBundle) {
    ServerResponse response;
    response.responseCode = web.responseCode();
    const bool httpError = web.isHttpError();
    const bool networkError = web.isNetworkError();
    if (httpError || networkError || !web.error().empty()) {
        std::string message = std::string("ERROR: An error was encountered in the server response -- isHttpError=") +
                              trueFalse(httpError) + " isNetworkError=" + trueFalse(networkError) +
                              "  error message = " + web.error();
        response.hasError = true;
        response.setText(web.takeBody());
        auto data = std::make_shared<Payload>(Payload::object());
        (*data)["Error"] = message;
        response.data = std::move(data);
        Engine::Log::warning(message);
        return response;
    }
    auto body = std::make_shared<const std::string>(web.takeBody());
    response.hasError = false;
    response.headers = ServerRequest::headers();
    if (request.isBundleRequest) {
        if (isJsonObjectBody(*body)) {
            Engine::Log::warning("Could not get bundle from data");
        } else {
            response.bundleBody = true;
        }
        if (response.bundleBody && loadBundle) {
            std::string error;
            try {
                auto loaded = Engine::Bundle::ContentBundle::loadFromMemory(
                    {reinterpret_cast<const std::uint8_t*>(body->data()), body->size()});
                response.assetBundle = loaded.bundle;
                if (!loaded) error = loaded.error.empty() ? "not a content bundle" : loaded.error;
            } catch (const std::exception& e) {
                response.assetBundle = nullptr;
                error = e.what();
            }
            if (!error.empty()) Engine::Log::warning("Could not get bundle from data: " + error);
        }
    }
    response.setBody(std::move(body), true);
    return response;
}

Engine::Routine ServerAPI::DoSendAPIRequest(ServerRequest request, OnServerResponse onServerResponse) {
    co_await Engine::nextFrame();
    const std::string url = request.endpoint;
    Engine::Http::Request web = CreateWebRequest(url, request);
    const double start = Engine::Time::realtimeSinceStartup();
    web.send();
    while (!web.isDone()) {
        if (request.progress) request.progress(web.downloadProgress());
        co_await Engine::nextFrame();
        // An answer that arrived in the frame the limit passed still counts.
        if (web.isDone()) break;
        if (Engine::Time::realtimeSinceStartup() - start >= maxTimeOut) {
            Engine::Log::error(std::string("ERROR: Exceeded maxTimeOut waiting for a response from ") +
                               methodName(request.httpMethod) + " " + url);
            web = Engine::Http::Request();  // aborts the transfer
            ServerResponse response;
            response.hasError = true;
            response.setText(request.endpoint + "Timed out.");
            if (onServerResponse) onServerResponse(response);
            co_return;
        }
    }
    ServerResponse response = classify(web, request, false);
    web = Engine::Http::Request();
    if (response.bundleBody) {
        // Parsed on a worker thread, so a large bundle holds up no frame; the bytes are shared, not copied.
        auto op = Engine::Bundle::ContentBundle::loadFromMemoryAsync(response.sharedBody(), response.serverBytes());
        co_await *op;
        response.assetBundle = op->bundle();
        if (!response.assetBundle) {
            const std::string& error = op->result().error;
            Engine::Log::warning("Could not get bundle from data: " + (error.empty() ? std::string("not a content bundle") : error));
        }
    }
    if (onServerResponse) onServerResponse(response);
}

}  // namespace Ardentix::Networking

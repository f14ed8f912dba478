#include "session/Company.h"

#include <stdexcept>

#include "config/Config.h"
#include "config/WWWExtension.h"
#include "foundation/Notice.h"
#include "platform/engine/Engine.h"
#include "platform/http/FailureText.h"
#include "platform/json/JsonFull.h"
#include "platform/render/Sprite.h"
#include "platform/render/Texture2D.h"
#include "session/Authentication.h"
#include "session/PortalRequest.h"
#include "session/Project.h"
#include "session/SessionLinks.h"
#include "session/StyleManager.h"

using namespace Ardentix;

namespace {

using Engine::Json::Value;

HeaderDictionary signedIn(const Authentication& authentication) {
    HeaderDictionary headers;
    WWWExtension::setAuthorizationHeader(headers, authentication);
    return headers;
}

// A scalar as text (numbers and booleans in JSON form); none for null; objects and arrays throw.
std::optional<std::string> asText(const Value& value, const char* member) {
    if (value.is_null()) return std::nullopt;
    if (value.is_string()) return value.get<std::string>();
    if (value.is_object() || value.is_array())
        throw std::runtime_error(std::string("\"") + member + "\" is " + Engine::Json::typeName(value) +
                                 ", not a text.");
    return Engine::Json::write(value);
}

bool styleFading() {
    StyleManager* style = StyleManager::instance();
    return style && style->isFading;
}

}  // namespace

Company::Company(std::int32_t id_, std::string name_) : id(id_), name(std::move(name_)) {
    primaryColor = {1.0f, 0.0f, 1.0f, 1.0f};
}

Engine::Routine Company::downloadSettings(Authentication userAuthentication) {
    auto self = shared_from_this();
    co_await downloadLogoStyle(userAuthentication);
    co_await downloadProjects(true, 10, userAuthentication, false);
    co_await Engine::nextFrame();
}

Engine::Routine Company::downloadLogoStyle(Authentication authentication) {
    auto self = shared_from_this();
    auto request = Session::PortalRequest::get(replaceAll(Config::company_logo(), "{id}", std::to_string(id)),
                                               signedIn(authentication));
    co_await request.send();
    auto texture = std::make_shared<Engine::Texture2D>(2, 2);
    texture->setName("company_" + std::to_string(id) + "_logo");
    if (auto decoded = texture->loadImage(request.bytes()); !decoded) {
        Engine::Log::warning("Could not show the company logo: " +
                             (request.succeeded() ? decoded.error : request.error()));
        co_return;
    }
    logo = Engine::Sprite::create(texture, {0.5f, 0.5f}, 100.0f);
    if (Config::activeCompany) activeCompanyLogo = logo;
    applyLogos();
}

Engine::Routine Company::downloadProjects(bool render, int to, Authentication authentication, bool pullToRefresh) {
    auto self = shared_from_this();
    projectBatchDownloaded = false;
    projectPageFailed = false;
    const std::string query = pullToRefresh ? "&from=0&to=" + std::to_string(to)
                                            : "&from=" + std::to_string(projects.size()) + "&to=" + std::to_string(to);
    auto request = Session::PortalRequest::get(Config::project_list() + query, signedIn(authentication));
    co_await request.send();
    if (!request.succeeded()) {
        Engine::Log::warning("The project list could not be downloaded: " + request.error());
        pageFailed(pullToRefresh, Engine::Http::failureText(request.request()));
        co_await Engine::nextFrame();
        co_return;
    }

    Engine::Json::Document answer = Engine::Json::parse(request.text());
    if (!answer.isObject()) {
        Engine::Log::error("Could not read the project list: " +
                           (answer.ok() ? std::string("the answer is no JSON object.") : answer.error()));
        pageFailed(pullToRefresh, Engine::Http::unreadableAnswerText());
        co_return;
    }
    const Value* data = Engine::Json::member(answer.value(), "data");
    if (data && data->is_array()) {
        while (styleFading()) co_await Engine::nextFrame();
        if (pullToRefresh) destroyTiles();
        allProjectsReceived = static_cast<int>(data->size()) != to - static_cast<int>(projects.size());
        for (const Value& projectData : *data) {
            std::shared_ptr<Project> tile;
            try {
                tile = processProject(projectData);
            } catch (const std::exception& e) {
                Engine::Log::error(std::string("Could not read a project of the list: ") + e.what());
                pageFailed(pullToRefresh, Engine::Http::unreadableAnswerText());
                co_return;
            }
            projects.push_back(tile);
            if (!render) continue;
            if (!SessionLinks::catalogueTiles || !SessionLinks::catalogueTiles().host) co_await Engine::nextFrame();
            tile->renderToScreen(pullToRefresh);
            while (!tile->hasFinished()) co_await Engine::nextFrame();
        }
    }
    if (pullToRefresh) {
        co_await Engine::waitSeconds(0.5);
        SessionLinks::call(SessionLinks::endRefresh);
        co_await Engine::waitSeconds(0.5);
    }
    projectBatchDownloaded = true;
    co_await Engine::nextFrame();
}

void Company::pageFailed(bool pullToRefresh, const std::string& reason) {
    projectPageFailed = true;
    // A refresh that fails must not leave the list locked under its spinner.
    if (pullToRefresh) {
        if (ProjectManager* manager = ProjectManager::instance()) manager->endRefresh();
    }
    Notice::post("The projects could not be loaded: " + reason + ". Pull the list down to try again.");
}

std::shared_ptr<Project> Company::processProject(const Value& projectData) {
    if (!projectData.is_object())
        throw std::runtime_error(std::string("a project entry is ") + Engine::Json::typeName(projectData) +
                                 ", not an object.");
    const auto id = static_cast<std::int32_t>(Engine::Json::readInt(projectData, "id"));
    std::optional<std::string> version = GetVersion(&projectData);
    std::optional<std::string> cloneHash;
    if (const Value* hash = Engine::Json::member(projectData, "clone_hash")) cloneHash = asText(*hash, "clone_hash");
    const Value* shots = Engine::Json::member(projectData, "screenshots");
    if (!shots || !shots->is_array())
        throw std::runtime_error("project " + std::to_string(id) + " has no \"screenshots\" array.");
    std::vector<std::string> screenshots;
    for (const Value& shot : *shots) screenshots.push_back(asText(shot, "screenshots").value_or(std::string()));
    return std::make_shared<Project>(id, Engine::Json::readString(projectData, "name"),
                                     Engine::Json::readString(projectData, "description"), std::move(screenshots),
                                     std::move(version), std::move(cloneHash));
}

std::optional<std::string> Company::GetVersion(const Value* projectData) {
    if (!projectData || !projectData->is_object()) return std::string("1.0.0");
    std::optional<std::string> v = std::string("1.0.0");
    if (const Value* version = Engine::Json::member(*projectData, "version", Engine::Json::Case::Ignore))
        v = asText(*version, "version");
    const Value* versions = Engine::Json::member(*projectData, "versions", Engine::Json::Case::Ignore);
    if (!versions) return v;
    if (!versions->is_array()) return std::nullopt;
    if (versions->empty()) throw std::runtime_error("the \"versions\" array of the project is empty.");
    const Value& first = versions->front();
    const Value* firstVersion = Engine::Json::member(first, "version");
    return firstVersion ? asText(*firstVersion, "version") : std::nullopt;
}

void Company::fadeToPrimaryColor() {
    if (StyleManager* style = StyleManager::instance()) style->changeColor(Engine::Color(primaryColor));
}

void Company::applyLogos() {
    if (StyleManager* style = StyleManager::instance()) style->changeLogos(logo);
}

void Company::destroyTiles() {
    for (const auto& tile : projects)
        if (Engine::SceneObject* object = tile->referencedObject.get()) Engine::destroy(object);
    projects.clear();
}


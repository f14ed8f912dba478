#include "session/User.h"

#include <stdexcept>

#include "config/Config.h"
#include "config/WWWExtension.h"
#include "platform/engine/Engine.h"
#include "platform/json/JsonFull.h"
#include "session/Company.h"
#include "session/DataInterface.h"
#include "session/HtmlColor.h"
#include "session/PermissionManager.h"
#include "session/PortalRequest.h"
#include "session/Project.h"
#include "session/SessionHooks.h"
#include "session/SessionLinks.h"

using namespace Ardentix;

namespace {
HeaderDictionary signedIn(const std::optional<Authentication>& authentication) {
    HeaderDictionary headers;
    WWWExtension::setAuthorizationHeader(headers, authentication ? authentication->access_token : std::string());
    return headers;
}
}  // namespace

User::User(std::string email_) : email(std::move(email_)) {}

User::User() {
    if (LoginCache::isCached()) authentication = Authentication();
}

bool User::isCached() const { return LoginCache::isCached(); }

Engine::Routine User::authenticate(std::string access_token, std::function<void(bool)> callback) {
    auto self = shared_from_this();
    if (access_token.empty()) {
        if (callback) callback(false);
        co_return;
    }
    authentication = Authentication(std::move(access_token));
    auto request = Session::PortalRequest::get(Config::authentication_url(), signedIn(authentication));
    co_await request.send();

    bool valid = false;
    lastFailure.clear();
    Engine::Json::Document answer = Engine::Json::parse(request.text());
    const bool envelope = answer.isObject() && Engine::Json::member(answer.value(), "status");
    // A rejected token comes as an envelope (often with 401); anything else is no judgement.
    if (request.refused() || request.request().isNetworkError() || !envelope)
        lastFailure = request.failureMessage(envelope, "Checking the saved sign-in");
    if (answer.isObject()) {
        const Engine::Json::Value* status = Engine::Json::member(answer.value(), "status");
        if (status && status->is_number_integer()) {
            if (status->get<std::int64_t>() == 426) {
                if (SessionHooks::showDepricated) SessionHooks::showDepricated();
                co_return;
            }
            valid = status->get<std::int64_t>() == 200;
        }
    }
    if (!valid && lastFailure.empty()) Engine::Log::info("The portal did not accept the access token.");
    else if (!valid) Engine::Log::warning(lastFailure);
    if (callback) callback(valid);
}

void User::downloadSetting(SettingsCallback callback) {
    Engine::Component* saas = SessionLinks::sessionHost ? SessionLinks::sessionHost() : nullptr;
    if (!saas) {
        Engine::Log::error("SaaS not yet initialized: the settings cannot be downloaded.");
        return;
    }
    saas->startRoutine(downloadAllSettings(std::move(callback)));
}

Engine::Routine User::downloadAllSettings(SettingsCallback callback) {
    auto self = shared_from_this();
    co_await downloadUserSettings();
    if (std::shared_ptr<Company> userCompany = company) {
        co_await userCompany->downloadSettings(authentication.value_or(Authentication(std::string())));
        if (callback) callback(true, "Ok.");
    } else if (callback) {
        callback(false, lastFailure.empty() ? std::string("Login failed.") : lastFailure);
    }
}

Engine::Routine User::downloadUserSettings() {
    auto request = Session::PortalRequest::get(Config::user_style(), signedIn(authentication));
    lastFailure.clear();
    co_await request.send();
    if (request.succeeded()) {
        try {
            Engine::Json::Document answer = Engine::Json::parse(request.text());
            if (!answer.ok()) throw std::runtime_error("the user settings are no JSON: " + answer.error());
            const auto settings = Data::Interface::CompanyData::fromJson(answer.value());
            if (settings.data) {
                const auto& data = *settings.data;
                if (data.company && data.company->primary_color && data.company->name) {
                    company = std::make_shared<Company>(static_cast<std::int32_t>(data.company->id), *data.company->name);
                    if (auto color = parseHtmlColor(*data.company->primary_color)) {
                        company->primaryColor = color->toVec4();
                    } else {
                        Engine::Log::warning("The company colour \"" + *data.company->primary_color +
                                             "\" is no HTML colour; magenta is shown.");
                    }
                    company->fadeToPrimaryColor();
                    if (SessionHooks::setCompanyNameText) SessionHooks::setCompanyNameText(company->name);
                }
                if (data.permissions) PermissionManager::setPermissions(*data.permissions);
            }
        } catch (const std::exception& e) {
            lastFailure = request.failureMessage(false, "Loading your settings");
            Engine::Log::error(std::string(e.what()) + ", in User.downloadAllSettings reading the user settings");
        }
    } else {
        lastFailure = request.failureMessage(true, "Loading your settings");
        Engine::Log::warning("The user settings could not be downloaded: " + request.error());
    }
    co_await Engine::nextFrame();
}

void User::saveAccessToken(std::optional<Authentication> auth) {
    if (auth) authentication = std::move(auth);
    if (!authentication || authentication->access_token.empty()) {
        SessionLinks::call(SessionLinks::hideProcessingScreen);
        return;
    }
    const std::string& token = authentication->access_token;
    LoginCache::write(std::span(reinterpret_cast<const std::uint8_t*>(token.data()), token.size()));
}

void User::logout() {
    auto self = shared_from_this();
    SessionLinks::call(SessionLinks::stopSessionRoutines);
    SessionLinks::call(SessionLinks::stopCatalogueRoutines);
    if (selectedProject && SessionHooks::appModeUnload) SessionHooks::appModeUnload();
    if (company) company->destroyTiles();
    LoginCache::deleteAll();
    company.reset();
    authentication.reset();
    selectedProject.reset();
    PermissionManager::clear();
    SessionLinks::call(SessionLinks::scrollCatalogueToTop);
}


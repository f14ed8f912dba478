#include "session/SaaS.h"

#include <cmath>
#include <stdexcept>

#include "bundles/BundleCache.h"
#include "config/Config.h"
#include "config/Settings.h"
#include "config/WWWExtension.h"
#include "foundation/AnalyticsManager.h"
#include "platform/engine/Engine.h"
#include "platform/json/JsonFull.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Graphic.h"
#include "session/Authentication.h"
#include "session/PortalRequest.h"
#include "session/Project.h"
#include "session/SessionHooks.h"
#include "session/SessionLinks.h"
#include "session/User.h"

namespace Ardentix {

namespace {

void setActive(const Engine::Ref<Engine::SceneObject>& object, bool active) {
    if (object) object->setActive(active);
}

// The envelope's "message" as text, or empty.
std::string messageOf(const Engine::Json::Value& envelope) {
    const Engine::Json::Value* message = Engine::Json::member(envelope, "message");
    if (message && message->is_string()) return message->get<std::string>();
    if (message && !message->is_null()) return Engine::Json::write(*message);
    return {};
}

// The records reach the session controller and its user through these.
[[maybe_unused]] const bool linked = [] {
    SessionLinks::userAuthentication = [] {
        if (SaaS::user && SaaS::user->authentication) return *SaaS::user->authentication;
        return Authentication(std::string());
    };
    SessionLinks::selectProject = [](const std::shared_ptr<Project>& project) {
        if (SaaS::user) SaaS::user->selectedProject = project;
    };
    SessionLinks::showProjectTitle = [](const std::string& name) {
        if (SaaS* saas = SaaS::instance())
            for (const auto& title : saas->projectTitles)
                if (title) title->setText(name);
    };
    SessionLinks::bundlePercentage = [](float percentage) {
        if (SaaS* saas = SaaS::instance()) saas->onAssetBundlePercentage(percentage);
    };
    SessionLinks::hideProcessingScreen = [] {
        if (SaaS* saas = SaaS::instance()) saas->hideProcessingScreen();
    };
    SessionLinks::sessionHost = []() -> Engine::Component* { return SaaS::instance(); };
    SessionLinks::stopSessionRoutines = [] {
        if (SaaS* saas = SaaS::instance()) saas->stopAllRoutines();
    };
    return true;
}();

}  // namespace

SaaS::SaaS() {
    const Settings& settings = Settings::current();
    downloadMarkerURLWintorpe = settings.markerSheetUrlWintorpe;
    downloadMarkerURLOrlanthe = settings.markerSheetUrl;
}

void SaaS::start() {
    setActive(loginCanvas, true);
    setActive(projectCanvas, false);
    if (SessionHooks::unlockScreenRotation) SessionHooks::unlockScreenRotation();
    showProcessingScreen();

    user = std::make_shared<User>();
    if (!user->isCached() || !user->authentication || user->authentication->access_token.empty()) {
        hideProcessingScreen();
        showErrorText(false);
    } else {
        onAccessTokenLoaded(user->authentication->access_token);
    }

    Engine::Ref<SaaS> self(this);
    if (clearBundleCacheToggle)
        clearBundleCacheToggle->onValueChanged.add([self](bool on) {
            if (self) self->toggleClearBundleCache = on;
        });
    if (clearUserCacheToggle)
        clearUserCacheToggle->onValueChanged.add([self](bool on) {
            if (self) self->toggleClearUserCache = on;
        });
}

void SaaS::signIn() {
    allInitialized = false;
    if (!emailField || !passwordField) {
        Engine::Log::error("Could not signIn, the emailField and/or passwordField is not assigned.");
        return;
    }
    signIn(emailField->text(), passwordField->text());
}

void SaaS::signIn(const std::string& email, const std::string& password) { startRoutine(ieSignIn(email, password)); }

Engine::Routine SaaS::ieSignIn(std::string email, std::string password) {
    AnalyticsManager::logEvent("login_button_clicked");
    if (email.empty() || password.empty()) {
        setErrorText("Please enter an email and password.");
        showErrorText(true);
        co_return;
    }
    setErrorText("");
    showProcessingScreen();

    Engine::Http::Form form;
    form.add("email", email).add("password", password);
    HeaderDictionary headers;
    WWWExtension::setApiHeader(headers);
    auto request = Session::PortalRequest::post(Config::authentication_url(), form, headers);
    waitingForSession_ = true;
    co_await request.send();

    // Without a complete answer there is nothing to judge: say why.
    if (request.refused() || request.request().isNetworkError()) {
        setErrorText(request.failureMessage(false));
    } else {
        try {
            Engine::Json::Document answer = Engine::Json::parse(request.text());
            const Engine::Json::Value* status =
                answer.isObject() ? Engine::Json::member(answer.value(), "status") : nullptr;
            if (!status || !status->is_number_integer()) {
                // No envelope, or one without a status: its message, else what was wrong.
                std::string message = answer.isObject() ? messageOf(answer.value()) : std::string();
                setErrorText(message.empty() ? request.failureMessage(false) : message);
            } else if (status->get<std::int64_t>() == 200 && request.succeeded()) {
                const Engine::Json::Value& envelope = answer.value();
                const Engine::Json::Value* data = Engine::Json::member(envelope, "data");
                std::string token;
                if (data && !data->is_null()) {
                    if (data->is_object() || data->is_array())
                        throw std::runtime_error(std::string("Can not convert ") + Engine::Json::typeName(*data) +
                                                 " to String.");
                    token = data->is_string() ? data->get<std::string>() : Engine::Json::write(*data);
                }
                user = std::make_shared<User>(email);
                user->saveAccessToken(Authentication(std::move(token)));
                Engine::Ref<SaaS> self(this);
                user->downloadSetting([self](bool state, const std::string& message) {
                    if (self) self->onUserSettingsDownloaded(state, message);
                });
                SessionLinks::call(SessionLinks::clearProjectList);
                AnalyticsManager::logEvent("signed_in", "email", email);
            } else if (status->get<std::int64_t>() == 426) {
                waitingForSession_ = false;
                if (SessionHooks::showDepricated) SessionHooks::showDepricated();
            } else {
                std::string message = messageOf(answer.value());
                setErrorText(message.empty() ? request.failureMessage(false) : message);
            }
        } catch (const std::exception& e) {
            Engine::Log::exception(std::string(e.what()) + ", in SaaS.ieSignIn judging the sign-in answer");
            setErrorText(e.what());
        }
    }
    if (!errorMessage().empty()) {
        waitingForSession_ = false;
        hideProcessingScreen();
        showErrorText(true);
    }
    co_await Engine::nextFrame();
}

void SaaS::onAccessTokenLoaded(const std::string& access_token) {
    if (!user) user = std::make_shared<User>(std::string());
    std::weak_ptr<User> checked = user;
    Engine::Ref<SaaS> self(this);
    waitingForSession_ = true;
    startRoutine(user->authenticate(access_token, [self, checked](bool valid) {
        SaaS* saas = self.get();
        std::shared_ptr<User> who = checked.lock();
        if (!saas || !who) return;
        if (valid) {
            who->downloadSetting([self](bool state, const std::string& message) {
                if (self) self->onUserSettingsDownloaded(state, message);
            });
        } else {
            saas->waitingForSession_ = false;
            saas->hideProcessingScreen();
            // A portal that could not be asked has not judged the token.
            saas->setErrorText(who->lastFailure.empty() ? std::string("Invalid token.") : who->lastFailure);
            saas->showErrorText(true);
        }
    }));
}

void SaaS::onUserSettingsDownloaded(bool state, const std::string& message) {
    waitingForSession_ = false;
    if (state) {
        showErrorText(false);
        if (SessionHooks::navigateToPanel) SessionHooks::navigateToPanel(1);
        hideProcessingScreen();
    } else {
        setErrorText(message);
        hideProcessingScreen();
        showErrorText(true);
    }
    allInitialized = true;
}

void SaaS::logout() {
    if (user) user->logout();
}

void SaaS::clearCache() {
    std::string description;
    if (toggleClearBundleCache) description = "bundle";
    if (toggleClearUserCache) description += description.empty() ? "user" : " and user";
    if (description.empty()) Engine::Log::info("There are no caches set to be cleared.");
    else Engine::Log::info("Are you sure you want to clear " + description + " cache?");
    if (toggleClearBundleCache) BundleCache::deleteAll();
    if (toggleClearUserCache) LoginCache::deleteAll();
}

bool SaaS::cancelSessionWait() {
    if (!waitingForSession_) return false;
    waitingForSession_ = false;
    Engine::Log::info("Signing in was cancelled.");
    // Stops the sign-in, token check and settings routines, and with them their requests; a
    // half-made session is not kept.
    if (user) user->logout();
    else stopAllRoutines();
    user = std::make_shared<User>();
    hideProcessingScreen();
    setActive(loginCanvas, true);
    setErrorText("");
    showErrorText(false);
    return true;
}

void SaaS::showProcessingScreen() { setActive(processingScreen, true); }

void SaaS::hideProcessingScreen() {
    setActive(processingScreen, false);
    if (percentageText) percentageText->sceneObject().setActive(false);
}

void SaaS::onAssetBundlePercentage(float percentage) {
    if (!percentageText) return;
    percentageText->sceneObject().setActive(true);
    percentageText->setText(std::to_string(std::lround(std::fabs(percentage))) + "%");
}

void SaaS::setErrorText(const std::string& text) {
    errorMessage_ = text;
    if (errorText) errorText->setText(text);
}

void SaaS::showErrorText(bool visible) {
    if (errorText) errorText->sceneObject().setActive(visible);
}

const std::string& SaaS::errorMessage() const { return errorMessage_; }

}  // namespace Ardentix

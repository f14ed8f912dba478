#pragma once
// The signed-in user: e-mail, access token, company with its catalogue, and the opened tile. The
// one instance lives in SaaS::user; its routines run on the SaaS object.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/Routine.h"
#include "session/Authentication.h"

class Company;
namespace Ardentix {
class Project;
}

class User : public std::enable_shared_from_this<User> {
public:
    using SettingsCallback = std::function<void(bool, const std::string&)>;

    explicit User(std::string email);
    // A restored session: the cached token when the cache file exists.
    User();

    std::string email;
    std::optional<Ardentix::Authentication> authentication;
    std::shared_ptr<Ardentix::Project> selectedProject;
    std::shared_ptr<Company> company;

    // Why the last token check or settings download got no usable answer from the portal (it
    // could not be reached, answered with an error or unreadably); empty when it answered.
    std::string lastFailure;

    // The token cache file exists.
    bool isCached() const;
    bool authenticated() const { return authentication.has_value(); }

    // The token check: callback(true) when the portal accepts the token, callback(false) when it
    // is empty, rejected or the answer is unreadable; nothing is reported for an outdated app (426).
    Engine::Routine authenticate(std::string access_token, std::function<void(bool)> callback);
    // Starts downloadAllSettings on the SaaS object.
    void downloadSetting(SettingsCallback callback);
    // User and company settings, permissions, then the company's logo and first page of projects;
    // callback(true, "Ok.") or callback(false, "Login failed.") (or lastFailure, when the portal
    // gave no usable answer).
    Engine::Routine downloadAllSettings(SettingsCallback callback);
    // Keeps the token and writes the token cache.
    void saveAccessToken(std::optional<Ardentix::Authentication> auth);
    void logout();

private:
    Engine::Routine downloadUserSettings();
};

#include "session/TeamManager.h"

#include <algorithm>
#include <cctype>

#include "config/Config.h"
#include "config/WWWExtension.h"
#include "platform/engine/Engine.h"
#include "platform/http/Http.h"
#include "platform/json/JsonFull.h"
#include "platform/system/UrlOpener.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "session/Company.h"
#include "session/PortalRequest.h"
#include "session/Project.h"
#include "session/SaaS.h"
#include "session/StyleManager.h"
#include "session/User.h"

using Ardentix::Authentication;
using Ardentix::SaaS;

namespace {

bool blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

bool styleFading() {
    StyleManager* style = StyleManager::instance();
    return style && style->isFading;
}

bool signedInWithCompany() { return SaaS::user && SaaS::user->company; }

}  // namespace

std::string escapeUrlAddress(std::string_view address) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : address) {
        if (c <= 0x20 || c >= 0x7F || c == '?' || c == '#' || c == '&' || c == '%') {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(char(c));
        }
    }
    return out;
}

TeamUser TeamUser::fromJson(const Engine::Json::Value& value) {
    TeamUser user;
    Engine::Json::Record r(value);
    r.get("id", user.id);
    r.get("project_id", user.project_id);
    r.get("name", user.name);
    r.get("function", user.function);
    r.get("email", user.email);
    r.get("phone_number", user.phone_number);
    r.get("created_at", user.created_at);
    r.get("updated_at", user.updated_at);
    r.get("authorized", user.authorized);
    if (const Engine::Json::Value* code = r.member("activation_code"); code && !code->is_null())
        user.activation_code = Engine::Json::write(*code);
    return user;
}

void ContactItem::setTeamUser(const TeamUser& teamUser) {
    teamContact = teamUser;
    if (nameField) nameField->setText(teamUser.name);
    if (functionField) functionField->setText(teamUser.function);
    if (emailField) emailField->setText(teamUser.email);
    if (phoneField) phoneField->setText(teamUser.phone_number);
}

void ContactItem::clickContactEmail() {
    if (blank(teamContact.email)) return;
    const std::string project =
        SaaS::user && SaaS::user->selectedProject ? SaaS::user->selectedProject->name : std::string();
    Engine::System::openUrl("mailto:" + escapeUrlAddress(teamContact.email) +
                            "?subject=" + Engine::Http::formEscape("About " + project) +
                            "&body=" + Engine::Http::formEscape(""));
}

void ContactItem::clickContactPhonenumber() {
    if (blank(teamContact.phone_number)) return;
    Engine::System::openUrl("tel:" + escapeUrlAddress(teamContact.phone_number));
}

void TeamManager::onEnable() { getTeamContacts(); }

void TeamManager::getTeamContacts() {
    if (!signedInWithCompany()) return;
    if (!SaaS::user->selectedProject) return;
    if (download_) stopRoutine(download_);
    download_ = startRoutine(
        getTeamContactsIE(SaaS::user->authentication.value_or(Authentication(std::string())), false));
}

TeamUser TeamManager::processUser(const Engine::Json::Value& userData) { return TeamUser::fromJson(userData); }

void TeamManager::clearTeamList() {
    teamContacts.clear();
    if (!teamListHolder) return;
    Engine::SceneObject& holder = teamListHolder->sceneObject();
    Engine::SceneObject* keep = pullToRefresh.get();
    for (std::size_t i = 0; i < holder.childCount(); ++i) {
        Engine::SceneObject* child = holder.child(i);
        if (!(keep && (child == keep || keep->isChildOf(child)))) Engine::destroy(child);
    }
}

Engine::Routine TeamManager::getTeamContactsIE(Authentication authentication, bool refresh) {
    clearTeamList();
    teamContactsDownloaded = false;
    const std::int32_t projectId =
        SaaS::user && SaaS::user->selectedProject ? SaaS::user->selectedProject->id : 0;
    Ardentix::HeaderDictionary headers;
    Ardentix::WWWExtension::setAuthorizationHeader(headers, authentication);
    auto request = Ardentix::Session::PortalRequest::get(
        Ardentix::replaceAll(Ardentix::Config::project_team(), "{id}", std::to_string(projectId)), headers);
    co_await request.send();

    if (request.succeeded()) {
        Engine::Json::Document answer = Engine::Json::parse(request.text());
        if (!answer.isObject()) {
            Engine::Log::warning("The project team answer is no JSON object.");
            co_return;
        }
        const Engine::Json::Value* data = Engine::Json::member(answer.value(), "data");
        if (data && data->is_array()) {
            while (styleFading()) co_await Engine::nextFrame();
            for (const Engine::Json::Value& member : *data) {
                if (!contactTemplate || !teamListHolder) break;
                Engine::SceneObject* entry = Engine::instantiate(*contactTemplate, &teamListHolder->sceneObject());
                entry->setActive(true);
                if (auto* contact = entry->getComponent<ContactItem>()) {
                    contact->setTeamUser(TeamUser::fromJson(member));
                    teamContacts.emplace_back(contact);
                }
            }
        }
        if (refresh) {
            co_await Engine::waitSeconds(0.5);
            if (pullToRefresh) pullToRefresh->setActive(false);
            if (teamListScrollRect) {
                teamListScrollRect->setEnabled(true);
                teamListScrollRect->setVerticalNormalizedPosition(1.0f);
            }
            co_await Engine::waitSeconds(0.5);
        }
        teamContactsDownloaded = true;
    } else {
        Engine::Log::warning("The project team could not be downloaded: " + request.error());
    }
    if (teamListEmptyMessage) teamListEmptyMessage->setActive(teamContacts.empty());
    download_ = {};
    co_await Engine::nextFrame();
}

void TeamManager::update() {
    if (!signedInWithCompany() || !teamListHolder) return;
    const float y = teamListHolder->anchoredPosition().y;
    const float fill = y * -0.02f;
    if (pullToRefreshImage) {
        pullToRefreshImage->setFillAmount(fill);
        // Scrolled away from the top the content sits above its rest point (fill below 0):
        // the indicator stays collapsed instead of turning inside out.
        if (fill <= 1.0f) pullToRefreshImage->transform().setLocalScale(glm::vec3(std::max(fill, 0.0f)));
    }
    if (y < -50.0f) {
        if (pullToRefreshImage) pullToRefreshImage->transform().setLocalScale(glm::vec3(1.0f));
        if (pullToRefresh) pullToRefresh->setActive(true);
        if (teamListScrollRect) teamListScrollRect->setEnabled(false);
        teamListHolder->setAnchoredPosition({teamListHolder->anchoredPosition().x, -50.0f});
        if (download_) stopRoutine(download_);
        download_ = startRoutine(
            getTeamContactsIE(SaaS::user->authentication.value_or(Authentication(std::string())), true));
    }
}

#pragma once
// The selected project's team: contact entries with mail and phone actions, rebuilt whenever the
// team panel is shown and on pull to refresh.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/SingletonComponent.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"
#include "platform/json/Json.h"
#include "session/Authentication.h"

namespace Engine {
class SceneObject;
namespace UI {
class Image;
class RectTransform;
class ScrollRect;
class Text;
}  // namespace UI
}  // namespace Engine

// One member of a project team as the portal lists it.
struct TeamUser {
    std::int64_t id = 0;
    std::int64_t project_id = 0;
    std::string name, function, email, phone_number, created_at, updated_at;
    bool authorized = false;
    std::optional<std::string> activation_code;  // compact JSON text when present

    // Members matched by name; members of another type keep their defaults.
    static TeamUser fromJson(const Engine::Json::Value& value);
};

// One contact entry of the team list.
class ContactItem : public Engine::Component {
public:
    ContactItem() = default;
    ContactItem(const ContactItem&) = default;

    TeamUser teamContact;
    Engine::Ref<Engine::UI::Text> nameField, functionField, emailField, phoneField;

    void setTeamUser(const TeamUser& teamUser);
    // "mailto:" the contact with the subject "About <selected project>".
    void clickContactEmail();
    // "tel:" the contact's number.
    void clickContactPhonenumber();
};

class TeamManager : public Ardentix::Util::SingletonComponent<TeamManager> {
public:
    Engine::Ref<Engine::SceneObject> teamListEmptyMessage;
    Engine::Ref<Engine::UI::RectTransform> teamListHolder;
    // Carries a ContactItem.
    Engine::Ref<Engine::SceneObject> contactTemplate;
    Engine::Ref<Engine::SceneObject> teamList;
    Engine::Ref<Engine::UI::ScrollRect> teamListScrollRect;
    Engine::Ref<Engine::UI::Image> pullToRefreshImage;
    Engine::Ref<Engine::SceneObject> pullToRefresh;

    std::vector<Engine::Ref<ContactItem>> teamContacts;
    bool teamContactsDownloaded = false;

    // Downloads the list when a user with a company exists.
    void getTeamContacts();
    Engine::Routine getTeamContactsIE(Ardentix::Authentication authentication, bool refresh);
    // One member of the list (TeamUser::fromJson).
    static TeamUser processUser(const Engine::Json::Value& userData);
    void clearTeamList();
    // Pull to refresh, while a user with a company exists.
    void update() override;
    // The team panel became active.
    void onEnable() override;

private:
    Engine::RoutineHandle download_;
};

// Escaping of a mail address or phone number placed before the query of a mailto: or tel: URL:
// "?", "#", "&", "%", blanks and control or non-ASCII bytes become %XX.
std::string escapeUrlAddress(std::string_view address);

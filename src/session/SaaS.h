#pragma once
// The session controller: restores and checks the cached access token or signs in with e-mail and
// password, downloads the user's settings and hands over to the catalogue; sign-out, cache
// clearing and the busy overlay. The signed-in state is the one User in SaaS::user.
#include <memory>
#include <string>
#include <vector>

#include "foundation/SingletonComponent.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

namespace Engine {
class SceneObject;
namespace UI {
class InputField;
class Text;
class Toggle;
}  // namespace UI
}  // namespace Engine

class User;

namespace Ardentix {

class SaaS : public Util::SingletonComponent<SaaS> {
public:
    SaaS();

    // --- set in the scene ---
    Engine::Ref<Engine::SceneObject> loginCanvas, projectCanvas;
    Engine::Ref<Engine::UI::InputField> emailField, passwordField;
    Engine::Ref<Engine::SceneObject> processingScreen;
    Engine::Ref<Engine::UI::Text> percentageText;
    std::vector<Engine::Ref<Engine::UI::Text>> projectTitles;
    Engine::Ref<Engine::UI::Text> errorText;
    Engine::Ref<Engine::UI::Toggle> clearBundleCacheToggle, clearUserCacheToggle;
    // The printable AR marker sheets of the client-firm and the main edition (from the settings).
    std::string downloadMarkerURLWintorpe, downloadMarkerURLOrlanthe;

    // --- run time ---
    // A settings download has reported (whatever its outcome); cleared by the sign-in button.
    bool allInitialized = false;
    bool toggleClearBundleCache = true;
    bool toggleClearUserCache = true;

    static inline std::shared_ptr<User> user;

    // The sign-in button: signs in with the two fields' texts.
    void signIn();
    void signIn(const std::string& email, const std::string& password);
    // Checks the token with the portal, then downloads the settings.
    void onAccessTokenLoaded(const std::string& access_token);
    void onUserSettingsDownloaded(bool state, const std::string& message);
    void logout();
    void clearCache();
    void showProcessingScreen();
    void hideProcessingScreen();
    // The busy screen's Cancel while signing in, checking a restored token or downloading the
    // user's settings: stops that, drops the half-made session and shows the sign-in screen.
    // False when no such wait runs (the busy screen waits for something else).
    bool cancelSessionWait();
    bool waitingForSession() const { return waitingForSession_; }
    // "<|percentage| without decimals>%" in percentageText.
    void onAssetBundlePercentage(float percentage);

    Engine::Routine ieSignIn(std::string email, std::string password);

    void start() override;

    // errorText's text and visibility.
    void setErrorText(const std::string& text);
    void showErrorText(bool visible);
    // The last text given to errorText (also without an errorText object).
    const std::string& errorMessage() const;

private:
    std::string errorMessage_;
    bool waitingForSession_ = false;
};

}  // namespace Ardentix

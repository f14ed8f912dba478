// Sign-in outcomes, the token check with the enciphered token cache, the settings download and
// clearing the caches.
#include "SessionFixture.h"

#include "bundles/BundleCache.h"
#include "foundation/BundleEncryption.h"
#include "platform/files/Files.h"

using Engine::Http::ScriptedReply;
using Engine::LogKind;
using namespace SessionTests;

namespace {

// Drives the sign-in screen against a scripted portal and checks what the user sees, what goes
// over the wire and what stays on disk. One fixture builds the scene with no token cached and
// signs in through the form; the other leaves the scene unbuilt so that a token can be cached
// first and checked at start. On both paths an accepted token leads to the settings request, which
// yields the company, the permissions and the first panel. Rules must be registered before the
// frames that send the requests, since the tests step the world by hand and answers arrive during
// those frames.
const std::string kAuthorize = kApi + "authorize";
const std::string kUser = kApi + "user";

// `company` is pasted in as raw JSON between two members, so a non-empty fragment must end with
// its own comma; an empty one leaves settings without a company member.
std::string userSettings(const std::string& company) {
    return R"({"status":200,"message":"OK","data":{"user":{"id":1,"name":"Demo","email":"demo@x.test","company_id":7},)" +
           company + R"("permissions":["lc.project.view","project.view"]}})";
}
const std::string kCompany = R"("company":{"id":7,"name":"Orlanthe Bouw","primary_color":"#1E88E5"},)";

class SignIn : public SessionFixture {
protected:
    // A member, so it is constructed before the constructor body builds the scene and runs the
    // first frame.
    Engine::Http::ScriptedTransport http;

    SignIn() {
        buildScene();
        frames(1);  // SaaS starts: no cached token, the sign-in screen waits
    }
    // Calls signIn directly and steps no frame, so a test can look at the state between the press
    // and the answer.
    void pressSignIn(const std::string& mail, const std::string& pass) {
        email->setText(mail);
        password->setText(pass);
        saas->signIn();
    }
    // The settings answers after a valid token: the company, its logo and an empty first page.
    void serveSettings(const std::string& settings = userSettings(kCompany)) {
        http.on("GET", kUser, ScriptedReply::ok(settings));
        // The 7 in the path matches the company id in kCompany and userSettings; change them
        // together, or the logo request finds no rule.
        http.on("GET", kPortal + "/uploads/company_7/logo.png", ScriptedReply::ok(png(4, 2)));
        http.on("GET", kApi + "project/list*", ScriptedReply::ok(projectPage(12, 0)));
    }
};

// Plays one failing answer after another into the same scene. A case passes when its message
// replaces the former one, the busy screen is gone, no token is cached and the settings were not
// asked for.
TEST_F(SignIn, EveryAnswerOfThePortalEndsWithItsMessage) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        std::string shown;
    };
    // Success needs the number 200 as status and a string as data. The text "200" counts as a
    // rejection and shows the envelope's message; without a message the general text appears. An
    // error code is named only when the body is no envelope: the 502 page gives "(502)", while the
    // 401 with JSON gives the portal's own words.
    const std::vector<Case> cases = {
        {"no JSON object", ScriptedReply::ok("<html>gateway</html>"), "The server's answer could not be read."},
        {"array body", ScriptedReply::ok(R"([{"status":200}])"), "The server's answer could not be read."},
        {"network error", ScriptedReply::failure(),
         "The server at https://portal.test cannot be reached (Cannot connect to destination host)."},
        {"error status, no envelope", ScriptedReply::code(502, "<html>bad gateway</html>"),
         "The server answered with an error (502)."},
        {"status as text", ScriptedReply::ok(R"({"status":"200","message":"Status is text","data":"tok"})"),
         "Status is text"},
        {"no status, no message", ScriptedReply::ok(R"({"data":"tok"})"), "The server's answer could not be read."},
        {"rejected", ScriptedReply::code(401, R"({"status":401,"message":"Invalid email address or password."})"),
         "Invalid email address or password."},
        {"status 200, object data", ScriptedReply::ok(R"({"status":200,"message":"OK","data":{"token":"t"}})"),
         "Can not convert Object to String."},
        {"status 200, array data", ScriptedReply::ok(R"({"status":200,"message":"OK","data":["t"]})"),
         "Can not convert Array to String."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rules and recorded requests carry over between rounds because the scene is shared.
        // Clearing both ties the settings count below, and the last request read after the loop,
        // to a single case.
        http.clearRules();
        http.clearRequests();
        http.on("POST", kAuthorize, c.reply);
        pressSignIn("demo@x.test", "pa ss&word");
        // Checked before any frame runs: the busy screen must appear within signIn itself, not
        // with the answer.
        EXPECT_TRUE(visible(busy));
        frames(3);
        EXPECT_EQ(errorText->text(), c.shown);
        EXPECT_TRUE(errorShown());
        EXPECT_FALSE(visible(busy));
        EXPECT_FALSE(LoginCache::isCached());
        EXPECT_EQ(http.count(kUser), 0u);
    }
    // The form and its headers; no token is sent with it.
    const auto* post = http.last();
    ASSERT_NE(post, nullptr);
    // Form encoding, traced: "@" becomes %40, the space becomes "+", and the "&" inside the
    // password becomes %26. Left as it is, that "&" would end the password at "pa ss" and start
    // another field.
    EXPECT_EQ(post->body, "email=demo%40x.test&password=pa+ss%26word");
    EXPECT_EQ(*post->header("Accept"), "application/json");
    EXPECT_EQ(*post->header("x-identity-key"), kIdentity);
    EXPECT_EQ(post->header("Authorization"), nullptr);
    // Events pile up over the rounds, so the front one stems from the first press.
    EXPECT_EQ(events.front().name, "login_button_clicked");
    // A body that throws while being judged is logged as an exception; the password never is.
    EXPECT_TRUE(log.containsText("Can not convert Array to String."));
    EXPECT_FALSE(log.containsText("pa ss&word"));
}

TEST_F(SignIn, EmptyFieldsAskForBothAndSendNothing) {
    // Any request would get an answer here, so the empty request list below comes from the empty
    // password and not from a missing rule.
    http.otherwise(ScriptedReply::ok("{}"));
    pressSignIn("demo@x.test", "");
    frames(2);
    EXPECT_EQ(errorText->text(), "Please enter an email and password.");
    EXPECT_TRUE(errorShown());
    EXPECT_TRUE(http.requests().empty());
    EXPECT_FALSE(saas->allInitialized);
}

// Status 426 takes its own path: the notice is raised once, and the envelope's "Update the app."
// does not reach the error text as a 401's message would.
TEST_F(SignIn, OutdatedAppShowsTheNoticeAndNothingElse) {
    http.on("POST", kAuthorize, ScriptedReply::code(426, R"({"status":426,"message":"Update the app."})"));
    pressSignIn("demo@x.test", "secret");
    frames(3);
    EXPECT_EQ(depricatedShown, 1);
    EXPECT_EQ(errorText->text(), "");
    EXPECT_TRUE(panels.empty());
    EXPECT_EQ(http.count(kUser), 0u);
}

TEST_F(SignIn, SuccessCachesTheTokenEncipheredAndDownloadsTheSettings) {
    http.on("POST", kAuthorize, ScriptedReply::ok(R"({"status":200,"message":"Signed in.","data":"tok-123"})"));
    serveSettings();
    pressSignIn("demo@x.test", "secret");
    // Sign-in, settings and logo are separate requests, so the wait is on the end state with a
    // limit of 200 frames and not on a fixed count.
    ASSERT_TRUE(stepUntil([&] { return saas->allInitialized; }, 200));

    EXPECT_EQ(panels, std::vector<int>{1});
    EXPECT_FALSE(errorShown());
    EXPECT_FALSE(visible(busy));
    ASSERT_NE(Ardentix::SaaS::user, nullptr);
    EXPECT_EQ(Ardentix::SaaS::user->email, "demo@x.test");
    ASSERT_NE(Ardentix::SaaS::user->company, nullptr);
    EXPECT_EQ(Ardentix::SaaS::user->company->name, "Orlanthe Bouw");
    EXPECT_TRUE(Ardentix::PermissionManager::hasPermission("lc.project.view"));
    // Request 0 is the sign-in form, which carries no token; request 1 is the first one sent after
    // it and must bear the token just received.
    EXPECT_EQ(*http.requests().at(1).header("Authorization"), "Bearer tok-123");

    // The cache holds the enciphered token only; it deciphers with the key to the token.
    const auto file = Engine::Files::readAll(LoginCache::getCacheFile());
    ASSERT_TRUE(file.ok());
    // The seven bytes of "tok-123" take up 16 on disk, so the size alone already tells the file
    // from the plain token.
    EXPECT_EQ(file.data.size(), 16u);
    EXPECT_EQ(std::string(file.data.begin(), file.data.end()).find("tok-123"), std::string::npos);
    const auto plain = Ardentix::BundleEncryption::DecryptAssetBundle(file.data, kKey);
    EXPECT_EQ(std::string(plain.begin(), plain.end()), "tok-123");
    // A newly made Authentication has the token without being handed it.
    EXPECT_EQ(Ardentix::Authentication().access_token, "tok-123");
    EXPECT_FALSE(log.containsText("tok-123"));

    // Searched by name because other events, such as the button click, are recorded too.
    const auto signedIn = std::find_if(events.begin(), events.end(), [](const auto& e) { return e.name == "signed_in"; });
    ASSERT_NE(signedIn, events.end());
    EXPECT_EQ(signedIn->parameter, "email");
    EXPECT_EQ(signedIn->identifier, "demo@x.test");

    // Sign-out forgets the token, the company and the permissions.
    saas->logout();
    EXPECT_FALSE(LoginCache::isCached());
    // The user object outlives sign-out and only loses its company, so code holding SaaS::user may
    // still dereference it here.
    EXPECT_EQ(Ardentix::SaaS::user->company, nullptr);
    EXPECT_FALSE(Ardentix::SaaS::user->authenticated());
    EXPECT_FALSE(Ardentix::PermissionManager::hasPermission("lc.project.view"));
}

TEST_F(SignIn, SettingsWithoutCompanyFailTheLogin) {
    http.on("POST", kAuthorize, ScriptedReply::ok(R"({"status":200,"message":"Signed in.","data":"tok-9"})"));
    // The company is present, but its colour is null, and that is enough to fail the login.
    serveSettings(userSettings(R"("company":{"id":7,"name":"No colour","primary_color":null},)"));
    pressSignIn("demo@x.test", "secret");
    // allInitialized also becomes true when the login fails, so it marks the end of the attempt
    // and not its success; the error text and the empty panel list tell the two apart.
    ASSERT_TRUE(stepUntil([&] { return saas->allInitialized; }, 200));
    EXPECT_EQ(errorText->text(), "Login failed.");
    EXPECT_TRUE(errorShown());
    EXPECT_FALSE(visible(busy));
    EXPECT_TRUE(panels.empty());
    EXPECT_TRUE(LoginCache::isCached());  // the token is kept
    EXPECT_EQ(http.count(kApi + "project/list"), 0u);
}

// A scene whose SaaS starts with a token already cached.
class RestoredSession : public SessionFixture {
protected:
    Engine::Http::ScriptedTransport http;
    // Writes the token under `key`, then puts kKey back so that the scene reads with the usual
    // key; passing another key therefore gives a file the scene cannot decipher. Call it before
    // buildScene, because the saved token is looked up when the scene starts. It returns void
    // because ASSERT_TRUE needs that.
    void cache(const std::string& token, const std::string& key = kKey) {
        Ardentix::BundleBehaviour::Instance()->encryptionKey = key;
        ASSERT_TRUE(LoginCache::write(std::span(reinterpret_cast<const std::uint8_t*>(token.data()), token.size())));
        Ardentix::BundleBehaviour::Instance()->encryptionKey = kKey;
    }
};

TEST_F(RestoredSession, TheCachedTokenIsCheckedWithThePortal) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        bool valid;
        std::string shown = "Invalid token.";  // when not valid
    };
    const std::vector<Case> cases = {
        {"accepted", ScriptedReply::ok(R"({"status":200,"message":"Token is valid.","data":"cached-token"})"), true},
        {"rejected", ScriptedReply::code(401, R"({"status":401,"message":"Unauthenticated."})"), false},
        {"status as text", ScriptedReply::ok(R"({"status":"200"})"), false},
        // Without a judgement from the portal the user is told what went wrong instead.
        {"unreadable", ScriptedReply::ok("<html/>"), false,
         "Checking the saved sign-in failed: The server's answer could not be read."},
        {"network error", ScriptedReply::failure(), false,
         "Checking the saved sign-in failed: The server at https://portal.test cannot be reached (Cannot connect to "
         "destination host)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restartWorld();  // a fresh main scene per case
        http.clearRules();
        http.clearRequests();
        http.on("GET", kAuthorize, c.reply);
        http.on("GET", kUser, ScriptedReply::ok(userSettings(kCompany)));
        http.on("GET", kPortal + "/uploads/*", ScriptedReply::ok(png(2, 2)));
        http.on("GET", kApi + "project/list*", ScriptedReply::ok(projectPage(12, 0)));
        cache("cached-token");
        panels.clear();
        buildScene();
        // An accepted token leaves the error text empty and so ends the wait through
        // allInitialized; for the others a message is enough to end it.
        ASSERT_TRUE(stepUntil([&] { return saas->allInitialized || !errorText->text().empty(); }, 200));
        ASSERT_GE(http.requests().size(), 1u);
        EXPECT_EQ(*http.requests().front().header("Authorization"), "Bearer cached-token");
        // Compares two truths: the settings are requested exactly once for a valid token, and not
        // once for an invalid one.
        EXPECT_EQ(http.count(kUser) == 1, c.valid);
        EXPECT_EQ(errorText->text(), c.valid ? "" : c.shown);
        EXPECT_EQ(panels.size(), c.valid ? 1u : 0u);
        EXPECT_FALSE(visible(busy));
        EXPECT_TRUE(LoginCache::isCached());  // kept either way
        // The user is static and would otherwise carry over into the next round's fresh scene.
        Ardentix::SaaS::user.reset();
    }
}

// The check of a saved token treats 426 as the sign-in form does: the notice once, no error text
// and no settings request.
TEST_F(RestoredSession, OutdatedAppStopsTheCheck) {
    http.on("GET", kAuthorize, ScriptedReply::code(426, R"({"status":426,"message":"Update."})"));
    cache("cached-token");
    buildScene();
    frames(5);
    EXPECT_EQ(depricatedShown, 1);
    EXPECT_EQ(http.count(kUser), 0u);
    EXPECT_EQ(errorText->text(), "");
}

TEST_F(RestoredSession, ACacheUnderAnotherKeyOrAnEmptyTokenWaitsForSignIn) {
    http.otherwise(ScriptedReply::ok("{}"));
    cache("cached-token", "fedcba9876543210");
    buildScene();
    frames(3);
    EXPECT_TRUE(http.requests().empty());
    EXPECT_FALSE(visible(busy));
    EXPECT_FALSE(errorShown());
    EXPECT_TRUE(log.containsText("does not decipher"));

    // Hands over an empty token directly, as if the cache had yielded one. It is refused on the
    // spot, without asking the portal.
    saas->onAccessTokenLoaded("");
    frames(1);
    EXPECT_EQ(errorText->text(), "Invalid token.");
    EXPECT_TRUE(http.requests().empty());
}

TEST_F(SignIn, APortalOutsideHttpsOrLoopbackIsRefused) {
    http.otherwise(ScriptedReply::ok(R"({"status":200,"data":"t"})"));
    // Changed after the scene was built, so the refusal shows that the address is judged when
    // signing in.
    Ardentix::Config::domain = "http://portal.example.com";
    pressSignIn("demo@x.test", "secret");
    frames(2);
    EXPECT_TRUE(http.requests().empty());
    EXPECT_NE(errorText->text().find("must be reached over https"), std::string::npos) << errorText->text();
    EXPECT_TRUE(log.contains(LogKind::Error, errorText->text()));

    struct Case {
        const char* url;
        bool allowed;
    };
    for (const Case& c : std::vector<Case>{{"https://portal.test/api", true},
                                           {"http://127.0.0.1:8080/api", true},
                                           {"http://localhost/api", true},
                                           {"http://[::1]:9/api", true},
                                           {"HTTP://127.9.0.1/x", true},
                                           {"http://127.0.0.1.example.com/api", false},
                                           {"http://127.0.0.1@example.com/api", false},
                                           {"http://10.0.0.1/api", false},
                                           {"ftp://portal.test/api", false},
                                           {"/api/v2/authorize", false}}) {
        // An empty result means allowed; otherwise it holds the reason.
        EXPECT_EQ(Ardentix::Session::portalUrlRefusal(c.url).empty(), c.allowed) << c.url;
    }
}

TEST_F(SignIn, ClearingNamesTheChosenCachesAndDeletesThem) {
    struct Case {
        bool bundle, user;
        std::string line;
    };
    for (const Case& c : std::vector<Case>{{false, false, "There are no caches set to be cleared."},
                                           {false, true, "Are you sure you want to clear user cache?"},
                                           {true, false, "Are you sure you want to clear bundle cache?"},
                                           {true, true, "Are you sure you want to clear bundle and user cache?"}}) {
        SCOPED_TRACE(c.line);
        const std::string token = "t";
        // Both caches are filled anew in each round, since an earlier round may have deleted them
        // and an unchosen cache must be seen to survive.
        ASSERT_TRUE(LoginCache::write(std::span(reinterpret_cast<const std::uint8_t*>(token.data()), 1)));
        Ardentix::BundleCache::write("https://portal.test/b", "1", "B", std::vector<std::uint8_t>{1, 2, 3});
        saas->toggleClearBundleCache = c.bundle;
        saas->toggleClearUserCache = c.user;
        log.clear();
        saas->clearCache();
        EXPECT_TRUE(log.contains(LogKind::Info, c.line));
        // No frame is stepped after clearCache, so despite the question in the logged line the
        // deletion happens within the call.
        EXPECT_EQ(LoginCache::isCached(), !c.user);
        EXPECT_EQ(Ardentix::BundleCache::isCached("https://portal.test/b", "1"), !c.bundle);
    }
}

}  // namespace

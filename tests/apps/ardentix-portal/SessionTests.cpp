// Sign-in, token check, user settings and the authorisation every route applies.
#include "PortalTestSupport.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace PortalTesting {
namespace {

// Talks to a running portal over HTTP and checks which credential opens which route. The sign-in
// form turns an e-mail and password into a bearer token, and that token together with the identity
// key opens the signed-in routes; company and model service routes take keys of their own. Many
// checks compare the HTTP status with the status repeated in the JSON body. Server, content,
// options and clock are shared through the fixture: a test that edits the accounts file restarts
// the server afterwards, and token expiry is reached by moving the clock.
class SessionTest : public PortalTest {};

// The same path does both jobs: a POST signs in and puts the token in data, a GET checks the token
// and echoes it back.
TEST_F(SessionTest, SignInIssuesATokenThatTheTokenCheckAccepts) {
    auto res = client().Post("/api/v2/authorize", signInHeaders(),
                             httplib::Params{{"email", content.demoEmail}, {"password", content.demoPassword}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    auto body = parse(res);
    ASSERT_TRUE(body["status"].is_number_integer());
    EXPECT_EQ(body["status"].get<int>(), 200);
    ASSERT_TRUE(body["data"].is_string());
    const std::string token = body["data"].get<std::string>();
    EXPECT_EQ(token.size(), 64u);

    auto check = client().Get("/api/v2/authorize", signedInHeaders(token));
    ASSERT_TRUE(check);
    EXPECT_EQ(check->status, 200);
    EXPECT_EQ(parse(check)["status"], 200);
    EXPECT_EQ(parse(check)["data"], token);

    // Two sign-ins give two different tokens, both valid.
    const std::string second = signIn();
    // The first token is checked again after the second sign-in, which shows that a new session
    // does not end an earlier one.
    EXPECT_NE(second, token);
    EXPECT_EQ(client().Get("/api/v2/authorize", signedInHeaders(token))->status, 200);
}

TEST_F(SessionTest, DemoAccountComesFromTheContent) {
    auto demo = server->demoAccount();
    ASSERT_TRUE(demo);
    EXPECT_EQ(demo->email, content.demoEmail);
    EXPECT_EQ(demo->password, content.demoPassword);
}

// Each refused case spoils one thing and leaves the rest valid, so its status points at a single
// cause: 401 for a credential that is wrong or an identity key that is absent, 422 for a form
// field that is missing or empty, 426 for an outdated identity key.
TEST_F(SessionTest, SignInFailuresCarryStatusAndMessage) {
    struct Case {
        const char* what;
        httplib::Headers headers;
        httplib::Params form;
        int status;
    };
    // The wrong identity key keeps the length of the real one and changes the first character
    // alone, so a check of length or presence would not catch it.
    const std::vector<Case> cases = {
        {"wrong password", signInHeaders(), {{"email", content.demoEmail}, {"password", "nope"}}, 401},
        {"unknown e-mail", signInHeaders(), {{"email", "who@x.test"}, {"password", content.demoPassword}}, 401},
        {"e-mail in other case", signInHeaders(), {{"email", "DEMO@ardentix.test"}, {"password", content.demoPassword}}, 200},
        {"no password", signInHeaders(), {{"email", content.demoEmail}}, 422},
        {"empty e-mail", signInHeaders(), {{"email", ""}, {"password", content.demoPassword}}, 422},
        {"no identity key",
         {{"Accept", "application/json"}},
         {{"email", content.demoEmail}, {"password", content.demoPassword}},
         401},
        {"wrong identity key",
         {{"x-identity-key", "X" + content.identityKey.substr(1)}},
         {{"email", content.demoEmail}, {"password", content.demoPassword}},
         401},
        {"outdated identity key",
         {{"x-identity-key", content.outdatedIdentityKey}},
         {{"email", content.demoEmail}, {"password", content.demoPassword}},
         426},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto res = client().Post("/api/v2/authorize", c.headers, c.form);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        auto body = parse(res);
        // Indexing a JSON array or string by key throws, so the shape is settled first. After that
        // a missing message reads as null and fails the is_string() check.
        ASSERT_TRUE(body.is_object()) << res->body;
        EXPECT_EQ(body["status"], c.status);
        ASSERT_TRUE(body["message"].is_string());
        EXPECT_FALSE(body["message"].get<std::string>().empty());
        // contains() is used because body["data"] on a non-const object would insert a null entry.
        // A token may appear only in the 200 case.
        EXPECT_EQ(body.contains("data"), c.status == 200);
    }
}

TEST_F(SessionTest, SignInAcceptsAMultipartForm) {
    httplib::MultipartFormDataItems form = {{"email", content.demoEmail, "", ""}, {"password", content.demoPassword, "", ""}};
    auto res = client().Post("/api/v2/authorize", signInHeaders(), form);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_TRUE(parse(res)["data"].is_string());
}

TEST_F(SessionTest, TokenCheckRejectsBadTokensAndOutdatedApps) {
    const std::string token = signIn();
    auto outdated = signedInHeaders(token);
    // Headers is a multimap: emplace() alone would send the outdated key beside the current one,
    // so the current one is removed first.
    outdated.erase("x-identity-key");
    outdated.emplace("x-identity-key", content.outdatedIdentityKey);
    EXPECT_EQ(client().Get("/api/v2/authorize", outdated)->status, 426);
    EXPECT_EQ(parse(client().Get("/api/v2/authorize", outdated))["status"], 426);
    // The real token with one more character, 65 in all, must fail, so a match on the first 64 is
    // not enough.
    EXPECT_EQ(client().Get("/api/v2/authorize", signedInHeaders(token + "0"))->status, 401);
    EXPECT_EQ(client().Get("/api/v2/authorize", signedInHeaders(""))->status, 401);

    // Tokens expire after the content's lifetime (one hour in the fixture).
    clock->fetch_add(3599);
    // At 3599 seconds the token has one second left. The next step makes it 3601, past the 3600 of
    // the lifetime, and the 401 there also shows that this successful check did not extend the
    // token.
    EXPECT_EQ(client().Get("/api/v2/authorize", signedInHeaders(token))->status, 200);
    clock->fetch_add(2);
    EXPECT_EQ(client().Get("/api/v2/authorize", signedInHeaders(token))->status, 401);
}

TEST_F(SessionTest, TokensAndAccountsSurviveARestartAndPasswordsAreNotStoredInTheClear) {
    const std::string token = signIn();
    restartServer();
    // The token from before the restart is used without a new sign-in, so the server must
    // recognise it from stored state, although that state may not hold the token as text.
    EXPECT_EQ(client().Get("/api/v2/authorize", signedInHeaders(token))->status, 200);

    // The state file holds neither the password nor the token.
    std::ifstream in(options.statePath, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Recent writes can still sit in the -wal file beside the main one, so both are searched as
    // one string. If there is no such file, the append adds nothing.
    std::ifstream wal(options.statePath + "-wal", std::ios::binary);
    bytes.append((std::istreambuf_iterator<char>(wal)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find(content.demoPassword), std::string::npos);
    EXPECT_EQ(bytes.find(token), std::string::npos);
}

TEST_F(SessionTest, ChangedContentPasswordReplacesTheOldOneOnStart) {
    auto accounts = Json::parse(std::ifstream(contentDir.file("accounts.json")));
    accounts[0]["password"] = "new-password-9";
    // The temporary stream is flushed and closed at the end of this statement, so the restarted
    // server reads the complete file.
    std::ofstream(contentDir.file("accounts.json")) << accounts.dump();
    restartServer();
    auto old = client().Post("/api/v2/authorize", signInHeaders(),
                             httplib::Params{{"email", content.demoEmail}, {"password", content.demoPassword}});
    EXPECT_EQ(old->status, 401);
    auto fresh = client().Post("/api/v2/authorize", signInHeaders(),
                               httplib::Params{{"email", content.demoEmail}, {"password", "new-password-9"}});
    EXPECT_EQ(fresh->status, 200);
}

TEST_F(SessionTest, UserSettingsHoldUserCompanyAndPermissions) {
    auto res = client().Get("/api/v2/user", signedInHeaders(signIn()));
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    auto body = parse(res);
    const auto& data = body["data"];
    EXPECT_EQ(data["user"]["email"], content.demoEmail);
    EXPECT_TRUE(data["user"]["id"].is_number_integer());
    EXPECT_TRUE(data["user"]["company_id"].is_number_integer());
    EXPECT_EQ(data["company"]["id"], content.companyId);
    EXPECT_EQ(data["company"]["name"], "Orlanthe Bouw");
    EXPECT_EQ(data["company"]["primary_color"], "#1E88E5");
    EXPECT_FALSE(data["company"].contains("apikey"));
    EXPECT_EQ(data["permissions"], Json::array({"lc.project.view", "project.view"}));

    auto limited = client().Post("/api/v2/authorize", signInHeaders(),
                                 httplib::Params{{"email", content.limitedEmail}, {"password", content.limitedPassword}});
    const std::string token = parse(limited)["data"].get<std::string>();
    // An account with no permissions must get an empty array; a null or absent field would not be
    // equal to it.
    EXPECT_EQ(parse(client().Get("/api/v2/user", signedInHeaders(token)))["data"]["permissions"], Json::array());
}

// Every protected route refuses a missing or wrong credential with 401, an outdated app with 426.
TEST_F(SessionTest, AuthorisationFailuresTable) {
    const std::string token = signIn();
    const std::string p = std::to_string(content.projectId);
    // These routes need both the bearer token and the identity key. The first request of the loop
    // sends both and must get 200, so a later refusal of the same route comes from the changed
    // credential and not from a bad path.
    const std::vector<std::string> signedInRoutes = {
        "/api/v2/authorize",
        "/api/v2/user",
        "/api/v2/project/list?platform=android&from=0&to=10",
        "/api/v2/project/" + p + "/screenshot/main.png?platform=android",
        "/api/v2/project/" + p + "/download?platform=android&version=1.0.0",
        "/api/v2/project/" + p + "/contents",
        "/api/v2/project/" + p + "/contents/view/" + content.pdfFile,
        "/api/v2/project/" + p + "/contents/download/" + content.floorPlanFile,
        "/api/v2/project/" + p + "/team",
        "/api/v2/project/" + p + "/libraries?platform=android",
        "/api/v2/project/" + p + "/floors",
    };
    httplib::Headers noToken = signInHeaders();
    // Another first character: a token that already starts with the replacement would stay valid.
    httplib::Headers wrongToken = signedInHeaders(std::string(1, token[0] == 'f' ? 'e' : 'f') + token.substr(1));
    // The token is good in this set and in outdated; the missing key gives 401, the old key 426.
    httplib::Headers noIdentity = {{"Authorization", "Bearer " + token}};
    httplib::Headers outdated = {{"Authorization", "Bearer " + token}, {"x-identity-key", content.outdatedIdentityKey}};
    httplib::Headers basic = signInHeaders();
    basic.emplace("Authorization", "Basic " + token);
    for (const auto& route : signedInRoutes) {
        SCOPED_TRACE(route);
        EXPECT_EQ(client().Get(route, signedInHeaders(token))->status, 200);
        EXPECT_EQ(client().Get(route, noToken)->status, 401);
        EXPECT_EQ(client().Get(route, wrongToken)->status, 401);
        EXPECT_EQ(client().Get(route, basic)->status, 401);
        EXPECT_EQ(client().Get(route, noIdentity)->status, 401);
        EXPECT_EQ(client().Get(route, outdated)->status, 426);
        auto body = parse(client().Get(route, noToken));
        EXPECT_EQ(body["status"], 401);
        EXPECT_TRUE(body["message"].is_string());
    }
    // Saving a layout is a signed-in form post.
    const httplib::Params layout{{"configuration_json", R"({"floorIds":{}})"}};
    EXPECT_EQ(client().Post("/api/v2/project/" + p + "/floors/save", noToken, layout)->status, 401);
    EXPECT_EQ(client().Post("/api/v2/project/" + p + "/floors/save", signedInHeaders(token), layout)->status, 200);

    // Item bundles are requested with the bearer token alone.
    const std::string item = "/api/v2/project/" + p + "/library/" + std::to_string(content.libraryId) + "/item/" +
                             std::to_string(content.itemId) + "/download?platform=android";
    // noIdentity is refused with 401 by every route in the loop above and accepted here.
    EXPECT_EQ(client().Get(item, noIdentity)->status, 200);
    EXPECT_EQ(client().Get(item, {{"Authorization", "Bearer nope"}})->status, 401);
    EXPECT_EQ(client().Get(item, httplib::Headers{})->status, 401);

    // Company-level routes take the company key only.
    const std::string company = std::to_string(content.companyId);
    for (const auto& route :
         {"/api/v2/company/" + company + "/demo", "/api/v2/company/" + company + "/demo/download?platform=android"}) {
        SCOPED_TRACE(route);
        EXPECT_EQ(client().Get(route, {{"x-api-key", content.companyApiKey}})->status, 200);
        EXPECT_EQ(client().Get(route, {{"x-api-key", content.companyApiKey + "x"}})->status, 401);
        EXPECT_EQ(client().Get(route, signedInHeaders(token))->status, 401);
    }

    // Model service routes take the model key as bearer token.
    const std::vector<std::string> serviceRoutes = {
        servicePath("v2/material/infoV2?names[]=Oak_Floor"),
        servicePath("v2/material/textures?id[]=812&compression=PNG"),
        servicePath("v2/project/0/model/0/1.0.0/changes"),
    };
    for (const auto& route : serviceRoutes) {
        SCOPED_TRACE(route);
        EXPECT_EQ(client().Get(route, modelHeaders(content.projectModel.key))->status, 200);
        EXPECT_EQ(client().Get(route, modelHeaders(content.projectModel.key + "x"))->status, 401);
        // The user's token opens the signed-in routes, but here it is no substitute for the
        // model's key.
        EXPECT_EQ(client().Get(route, modelHeaders(token))->status, 401);
        EXPECT_EQ(client().Get(route, httplib::Headers{{"Accept", "Application/json"}})->status, 401);
    }
    // These two routes are posts, so they stand outside the GET loop. Only the refusal of a wrong
    // key is tested.
    EXPECT_EQ(
        client()
            .Post(servicePath("v2/project/0/model/0/0/metadata"), modelHeaders("wrong"), "", "application/x-www-form-urlencoded")
            ->status,
        401);
    EXPECT_EQ(client()
                  .Post(servicePath("v2/project/0/model/0/0/metadata/update"), modelHeaders("wrong"),
                        httplib::Params{{"metadata", "{}"}})
                  ->status,
              401);
}

TEST_F(SessionTest, WrongMethodsAnswer405AndUnknownPaths404) {
    const std::string token = signIn();
    struct Case {
        std::string method, path;
        int status;
    };
    // A 405 row names a path that exists under another method; a 404 row names one that no route
    // matches. The infoV2 row carries a user's token, which a GET of that route answers with 401,
    // so the 405 shows that the method is judged before the credential.
    const std::vector<Case> cases = {
        {"DELETE", "/api/v2/authorize", 405},           {"PUT", "/api/v2/user", 405},
        {"POST", "/api/v2/project/list", 405},          {"GET", "/api/v2/project/12/floors/save", 405},
        {"POST", "/lumeo/api/v2/material/infoV2", 405}, {"GET", "/lumeo/api/v2/project/0/model/0/0/metadata", 405},
        {"GET", "/api/v2/nothing-here", 404},           {"GET", "/api/v2/project/12/unknown", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path);
        httplib::Request req;
        req.method = c.method;
        req.path = c.path;
        req.headers = signedInHeaders(token);
        if (c.method != "GET") {
            req.body = "x=1";
            req.set_header("Content-Type", "application/x-www-form-urlencoded");
        }
        auto res = client().send(req);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        if (c.status == 405) {
            // A 405 has to name the methods that do work in Allow; only the presence of a value is
            // checked.
            EXPECT_FALSE(res->get_header_value("Allow").empty());
        }
    }
}

}  // namespace
}  // namespace PortalTesting

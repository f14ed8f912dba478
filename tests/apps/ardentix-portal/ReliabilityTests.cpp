// What a real portal does with abuse and odd requests: failed sign-ins are throttled per account
// and per client, large form bodies are read up to the server's own limit, and parameters that are
// no UTF-8 are refused as such instead of failing inside a handler.
#include "PortalTestSupport.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace PortalTesting {
namespace {

class PortalReliabilityTest : public PortalTest {
protected:
    httplib::Result signInWith(const std::string& email, const std::string& password) {
        return client().Post("/api/v2/authorize", signInHeaders(), httplib::Params{{"email", email}, {"password", password}});
    }
};

TEST_F(PortalReliabilityTest, FailedSignInsAreThrottledPerAccountAndPerClient) {
    options.signInLimits = {.perAccount = 5, .perClient = 8, .windowSeconds = 900, .lockSeconds = 60};
    restartServer();
    struct Step {
        const char* what;
        std::int64_t advance;  // seconds the clock moves first
        std::string email, password;
        int status;
        std::string retryAfter;  // "" when no such header
    };
    const std::string me = content.demoEmail, right = content.demoPassword;
    const Step steps[] = {
        {"below the limit", 0, me, "wrong-1", 401, ""},
        {"below the limit", 1, me, "wrong-2", 401, ""},
        {"below the limit", 1, me, "wrong-3", 401, ""},
        {"below the limit", 1, me, "wrong-4", 401, ""},
        {"the failure that reaches the limit", 1, me, "wrong-5", 401, ""},
        {"at the limit even the right password waits", 0, me, right, 429, "60"},
        {"any case of the address is the same account", 20, "DEMO@ardentix.test", right, 429, "40"},
        {"after the wait", 40, me, right, 200, ""},
        {"a success clears the account's count", 0, me, "wrong-6", 401, ""},
        {"another account is not locked by mine", 0, "nobody@ardentix.test", "x", 401, ""},
        // The client has now failed 7 times over two accounts; its 8th failure locks it for any account.
        {"the client's limit", 0, "other@ardentix.test", "x", 401, ""},
        {"a locked client waits for every account", 0, me, right, 429, "60"},
        {"after the client's wait", 61, me, right, 200, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.what) + " (" + s.email + ")");
        *clock += s.advance;
        auto res = signInWith(s.email, s.password);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, s.status) << res->body;
        EXPECT_EQ(res->has_header("Retry-After") ? res->get_header_value("Retry-After") : "", s.retryAfter);
        const Json body = parse(res);
        EXPECT_EQ(body["status"], s.status);
        if (s.status == 429) {
            EXPECT_EQ(body["message"], "Too many failed sign-ins. Try again in " + s.retryAfter + " seconds.");
        }
    }
}

TEST_F(PortalReliabilityTest, FormBodiesUpToThePayloadLimitAreRead) {
    const auto headers = signedInHeaders(signIn());
    const std::string base = "/api/v2/project/" + std::to_string(content.projectId);
    // A layout of many placed items: well over the 8 KiB a form is cut at by default.
    std::string items;
    for (int i = 0; i < 600; ++i)
        items += std::string(i ? "," : "") + R"({"position":{"x":)" + std::to_string(i) + R"(,"y":0,"z":2},"rotation":{"x":0,"y":0,"z":0,"w":1}})";
    const std::string layout = R"({"floorIds":{"21":{"libraryItems":{"55":[)" + items + "]}}}}";
    ASSERT_GT(layout.size(), 40'000u);
    auto save = client().Post(base + "/floors/save", headers, httplib::Params{{"configuration_json", layout}});
    ASSERT_TRUE(save);
    EXPECT_EQ(save->status, 200) << save->body.substr(0, 200);
    EXPECT_EQ(server->savedFloorsConfiguration(content.projectId), layout);
    // Form fields still arrive decoded ("+" and %XX), and query parameters beside them.
    auto odd = client().Post(base + "/floors/save?platform=android", headers, "configuration_json=%7B%22floorIds%22%3A%7B%7D%7D",
                             "application/x-www-form-urlencoded");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->status, 200) << odd->body;
    EXPECT_EQ(server->savedFloorsConfiguration(content.projectId), R"({"floorIds":{}})");
}

TEST_F(PortalReliabilityTest, ParametersThatAreNoUtf8AreRefusedWith422) {
    const std::string key = content.projectModel.key;
    struct Case {
        const char* what;
        std::function<httplib::Result()> send;
        bool service;
    };
    const Case cases[] = {
        {"texture compression", [&] { return client().Get(servicePath("v2/material/textures?id[]=812&compression=%c0"), modelHeaders(key)); }, true},
        {"material name", [&] { return client().Get(servicePath("v2/material/infoV2?names[]=%ff%fe"), modelHeaders(key)); }, true},
        {"sign-in form", [&] { return client().Post("/api/v2/authorize", signInHeaders(), "email=%c3%28&password=x",
                                                    "application/x-www-form-urlencoded"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto res = c.send();
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 422) << res->body;
        const Json body = parse(res);
        EXPECT_EQ(body["message"], "Request parameters must be UTF-8 text.");
        EXPECT_EQ(body.contains("status"), !c.service);
    }
    // Valid non-ASCII text still goes through.
    auto res = client().Get(servicePath("v2/material/infoV2?names[]=Caf%C3%A9"), modelHeaders(key));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

}  // namespace
}  // namespace PortalTesting

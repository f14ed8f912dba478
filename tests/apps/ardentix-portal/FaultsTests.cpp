// Fault rules: parsing, each kind against real requests, and changing them at run time.
#include <chrono>

#include "PortalTestSupport.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace PortalTesting {
namespace {

using Ardentix::Portal::FaultKind;
using Ardentix::Portal::FaultRule;
using Ardentix::Portal::parseFaultRule;

TEST(FaultRuleParsing, Table) {
    // In rows with ok set to false, the route, kind and arg are fillers that are not compared.
    struct Case {
        std::string text;
        bool ok;
        std::string route;
        FaultKind kind;
        long arg;
    };
    // The number is optional for truncate, garbage and close, where arg becomes 0, but status
    // needs one. A method such as POST stays part of the route text. Text without a colon, an
    // empty route, an unknown kind, a word in place of the number and the status 42 are all
    // refused.
    const std::vector<Case> cases = {
        {"/api/v2/user:delay:250", true, "/api/v2/user", FaultKind::Delay, 250},
        {"*/download:status:503", true, "*/download", FaultKind::Status, 503},
        {"*/textures:truncate", true, "*/textures", FaultKind::Truncate, 0},
        {"*/textures:truncated:10", true, "*/textures", FaultKind::Truncate, 10},
        {"/api/v2/*:garbage", true, "/api/v2/*", FaultKind::Garbage, 0},
        {"POST /api/v2/authorize:close", true, "POST /api/v2/authorize", FaultKind::Close, 0},
        {"*infoV2*:fail-first:3", true, "*infoV2*", FaultKind::FailFirst, 3},
        {"*:status", false, "", FaultKind::Status, 0},
        {"*:delay:soon", false, "", FaultKind::Delay, 0},
        {"*:explode", false, "", FaultKind::Status, 0},
        {":close", false, "", FaultKind::Close, 0},
        {"*:status:42", false, "", FaultKind::Status, 0},
        {"nocolon", false, "", FaultKind::Status, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        auto rule = parseFaultRule(c.text, &error);
        ASSERT_EQ(rule.has_value(), c.ok) << error;
        // A refused rule must explain itself in the error text. The loop moves on here because the
        // optional is empty and must not be dereferenced below.
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(rule->route, c.route);
        EXPECT_EQ(rule->kind, c.kind);
        EXPECT_EQ(rule->arg, c.arg);
        // Formats the rule and parses it again. Only the route is compared after this round trip,
        // not the kind or the number.
        EXPECT_EQ(parseFaultRule(Ardentix::Portal::formatFaultRule(*rule))->route, c.route);
    }
}

TEST(FaultRuleParsing, GlobMatch) {
    using Ardentix::Portal::globMatch;
    // A star also spans slashes: here it takes "/api/v2/project/12".
    EXPECT_TRUE(globMatch("*/download", "/api/v2/project/12/download"));
    EXPECT_TRUE(globMatch("/api/v2/project/1?/team", "/api/v2/project/12/team"));
    // A question mark stands for exactly one character, so it can't cover the two digits of 12,
    // while "1?" above can.
    EXPECT_FALSE(globMatch("/api/v2/project/?/team", "/api/v2/project/12/team"));
    // The pattern has to cover the whole text, so the trailing "/x" spoils the match.
    EXPECT_FALSE(globMatch("*/download", "/api/v2/project/12/download/x"));
    EXPECT_TRUE(globMatch("*", ""));
}

class FaultsTest : public PortalTest {
protected:
    // Adds a rule to the running server, so it applies without a restart. The ASSERT leaves only
    // this helper: with bad text the calling test goes on without the rule, though it is already
    // marked as failed.
    void rule(const std::string& text) {
        auto parsed = parseFaultRule(text);
        ASSERT_TRUE(parsed) << text;
        server->addFault(*parsed);
    }
};

TEST_F(FaultsTest, DelayHoldsTheAnswer) {
    const auto headers = signedInHeaders(signIn());
    rule("/api/v2/user:delay:300");
    // Signing in is done before the timer starts, so the measured time covers just the delayed
    // request. The steady clock can't jump when the system time is changed.
    const auto start = std::chrono::steady_clock::now();
    auto res = client().Get("/api/v2/user", headers);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // Only a lower bound is checked, so a slow machine can't make this fail.
    EXPECT_GE(elapsed, std::chrono::milliseconds(300));
}

TEST_F(FaultsTest, StatusReplacesTheAnswerOnMatchingRoutesOnly) {
    const auto headers = signedInHeaders(signIn());
    // The rule has no query part, yet it must match the request below that ends in
    // "?from=0&to=10". A glob covers its whole text, so the query can't be part of what is
    // matched.
    rule("*/project/list:status:503");
    auto res = client().Get("/api/v2/project/list?from=0&to=10", headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
    EXPECT_EQ(parse(res)["status"], 503);
    EXPECT_EQ(client().Get("/api/v2/user", headers)->status, 200);
}

TEST_F(FaultsTest, MethodLimitsARule) {
    rule("POST /api/v2/authorize:status:500");
    EXPECT_EQ(client()
                  .Post("/api/v2/authorize", signInHeaders(),
                        httplib::Params{{"email", content.demoEmail}, {"password", content.demoPassword}})
                  ->status,
              500);
    EXPECT_EQ(client().Get("/api/v2/authorize", signInHeaders())->status, 401);  // not faulted: no token
}

TEST_F(FaultsTest, TruncatedBodyEndsEarly) {
    const auto headers = signedInHeaders(signIn());
    const std::string path = "/api/v2/project/12/download?platform=android&version=1.0.0";
    // The expected bytes are generated by the same fixture code that names the version, so the cut
    // can be checked exactly.
    const std::string full = Ardentix::Portal::FixtureContent::bundleBytes(12, "1.0.0");
    rule("*/download:truncate");
    std::string received;
    // The bytes are gathered in a receiver because the request as a whole fails, and a failed
    // result has no response to read a body from. Returning true tells the client to carry on.
    auto res = client().Get(path, headers, [&](const char* data, std::size_t size) {
        received.append(data, size);
        return true;
    });
    EXPECT_FALSE(res);  // the connection closed before the announced length
    // A truncate rule without a number sends half of the body, rounded down: 101 bytes would end
    // after 50.
    EXPECT_EQ(received, full.substr(0, full.size() / 2));
}

TEST_F(FaultsTest, GarbageBodyIsNotTheAnswer) {
    const auto headers = signedInHeaders(signIn());
    rule("/api/v2/user:garbage");
    auto res = client().Get("/api/v2/user", headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // With exceptions switched off, the parser returns a discarded value for text that is not
    // JSON. The status stays 200, so a client can notice this fault only by reading the body.
    EXPECT_TRUE(Json::parse(res->body, nullptr, false).is_discarded());
}

TEST_F(FaultsTest, CloseAnswersNothing) {
    rule("/api/v2/authorize:close");
    auto res = client().Post("/api/v2/authorize", signInHeaders(),
                             httplib::Params{{"email", content.demoEmail}, {"password", content.demoPassword}});
    EXPECT_FALSE(res);
    // The server stays up for other routes.
    EXPECT_EQ(client().Get("/api/v2/user", signInHeaders())->status, 401);
}

TEST_F(FaultsTest, FailFirstFailsOnlyTheFirstRequests) {
    // The star covers "/lumeo/api/v2", so model service routes can be faulted in the same way as
    // portal routes.
    rule("*/material/infoV2:fail-first:2");
    std::vector<int> statuses;
    // Every pass uses a new client and so a new connection; the count of failed requests therefore
    // has to live in the server. With a limit of 2, requests one and two get 503 and the next two
    // are answered normally.
    for (int i = 0; i < 4; ++i)
        statuses.push_back(
            client().Get(servicePath("v2/material/infoV2?names[]=Brick"), modelHeaders(content.projectModel.key))->status);
    EXPECT_EQ(statuses, (std::vector<int>{503, 503, 200, 200}));
}

TEST_F(FaultsTest, AdminRouteChangesRulesAtRunTime) {
    const httplib::Headers admin{{"x-admin-key", "admin-test-key"}};
    // A rule may be given as text or as an object with route, kind and arg; this request mixes
    // both forms.
    auto set = client().Post("/admin/faults", admin,
                             R"({"rules":["/api/v2/user:status:418", {"route":"*/team","kind":"status","arg":502}]})",
                             "application/json");
    ASSERT_EQ(set->status, 200) << set->body;
    EXPECT_EQ(parse(set)["rules"].size(), 2u);
    // Signing in still works here because neither rule matches the authorize route.
    const auto headers = signedInHeaders(signIn());
    EXPECT_EQ(client().Get("/api/v2/user", headers)->status, 418);
    EXPECT_EQ(client().Get("/api/v2/project/12/team", headers)->status, 502);

    // Adding keeps the others; a bad rule changes nothing.
    EXPECT_EQ(
        client().Post("/admin/faults", admin, R"({"rules":["*/floors:status:500"],"replace":false})", "application/json")->status,
        200);
    EXPECT_EQ(server->faults().size(), 3u);
    // The first body is valid JSON with an unknown kind and the second is no JSON at all. Both get
    // 422, and the count of three rules below shows that the list was left alone.
    EXPECT_EQ(client().Post("/admin/faults", admin, R"({"rules":["*:explode"]})", "application/json")->status, 422);
    EXPECT_EQ(client().Post("/admin/faults", admin, "not json", "application/json")->status, 422);
    EXPECT_EQ(server->faults().size(), 3u);

    // Admin routes themselves are never faulted, and need the key.
    EXPECT_EQ(client().Post("/admin/faults", admin, R"({"rules":["*:status:500"]})", "application/json")->status, 200);
    // The rule just set matches every path, so a normal answer here shows that admin routes are
    // exempt. Without that, such a rule could not be removed over HTTP.
    EXPECT_EQ(client().Get("/admin/faults", admin)->status, 200);
    EXPECT_EQ(client().Get("/admin/faults", {{"x-admin-key", "nope"}})->status, 401);
    // This route gave 418 before, so the 500 shows that the new rule now decides. The headers from
    // the earlier sign-in are reused because signing in would be faulted too.
    EXPECT_EQ(client().Get("/api/v2/user", headers)->status, 500);
    auto cleared = client().Delete("/admin/faults", admin);
    ASSERT_EQ(cleared->status, 200);
    EXPECT_TRUE(server->faults().empty());
    EXPECT_EQ(client().Get("/admin/faults", {{"x-admin-key", "nope"}})->status, 401);
    EXPECT_EQ(client().Get("/api/v2/user", headers)->status, 200);
}

TEST_F(FaultsTest, AdminRoutesAreAbsentWithoutAnAdminKey) {
    // The server takes its options when it is constructed, so the change needs a restart to have
    // an effect.
    options.adminKey.clear();
    restartServer();
    // Sends an empty key, which equals the cleared setting, and must still get 404. An empty
    // setting means that the routes don't exist, not that an empty key opens them.
    EXPECT_EQ(client().Get("/admin/faults", {{"x-admin-key", ""}})->status, 404);
    EXPECT_EQ(client().Post("/admin/faults", {}, R"({"rules":[]})", "application/json")->status, 404);
}

TEST_F(FaultsTest, StartupRulesFromOptions) {
    // Rules given in the options must hold from the first request, without a call to addFault. The
    // rule spares the authorize route, so the sign-in below succeeds.
    options.faults = {*parseFaultRule("*/floors:status:504")};
    restartServer();
    EXPECT_EQ(client().Get("/api/v2/project/12/floors", signedInHeaders(signIn()))->status, 504);
}

}  // namespace
}  // namespace PortalTesting

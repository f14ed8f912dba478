/*
 * Runs a real portal server inside the test process and gives the tests HTTP clients and headers
 * for it. SetUp writes the content first, then fills the options, then starts the server, because
 * the server takes a copy of those settings. Tests that change an option have to restart the
 * server; the folders and the clock stay the same, so saved state carries over.
 */
#include "PortalTestSupport.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace PortalTesting {

void PortalTest::SetUp() {
    content = Ardentix::Portal::writeContentFixture(contentDir.path(), fixtureOptions());
    options.contentDir = contentDir.path();
    options.statePath = stateDir.file("state.sqlite");
    options.adminKey = "admin-test-key";
    auto now = clock;
    // The lambda shares ownership of the clock, so the server can read it without holding a
    // pointer to the fixture.
    options.clock = [now] { return now->load(); };
    startServer();
}

void PortalTest::TearDown() {
    if (server) server->stop();
    server.reset();
}

void PortalTest::startServer() {
    server = std::make_unique<Ardentix::Portal::PortalServer>(options);
    const int port = server->start();
    ASSERT_GT(port, 0) << server->lastError();
}

void PortalTest::restartServer() {
    server->stop();
    // Destroys the old server before the new one is made, so that two servers never use the same
    // state file at once.
    server.reset();
    startServer();
}

httplib::Client PortalTest::client() const {
    // Asks the server for its URL on every call, since the port can change with a restart.
    httplib::Client c(server->portalBaseUrl());
    c.set_connection_timeout(5);
    c.set_read_timeout(10);
    return c;
}

httplib::Client PortalTest::serviceClient() const { return client(); }

httplib::Headers PortalTest::signInHeaders() const {
    return {{"Accept", "application/json"}, {"x-identity-key", content.identityKey}};
}

httplib::Headers PortalTest::signedInHeaders(const std::string& token) const {
    auto headers = signInHeaders();
    headers.emplace("Authorization", "Bearer " + token);
    return headers;
}

httplib::Headers PortalTest::modelHeaders(const std::string& key) const {
    return {{"Authorization", "Bearer " + key}, {"Accept", "Application/json"}};
}

std::string PortalTest::signIn() {
    auto res = client().Post("/api/v2/authorize", signInHeaders(),
                             httplib::Params{{"email", content.demoEmail}, {"password", content.demoPassword}});
    EXPECT_TRUE(res) << "no answer to sign-in";
    if (!res) return {};
    EXPECT_EQ(res->status, 200) << res->body;
    auto body = Json::parse(res->body, nullptr, false);
    // Returns an empty token after recording a failure, so the calling test goes on.
    if (!body.is_object() || !body.contains("data") || !body["data"].is_string()) {
        ADD_FAILURE() << "sign-in answer without a token: " << res->body;
        return {};
    }
    return body["data"].get<std::string>();
}

Json PortalTest::parse(const httplib::Result& result) {
    // No answer gives a null value and a body that isn't JSON gives a discarded one, so neither
    // case throws.
    if (!result) return Json();
    return Json::parse(result->body, nullptr, false);
}

}  // namespace PortalTesting

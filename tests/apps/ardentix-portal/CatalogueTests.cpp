// Logo, paged project list, screenshots, project and demo downloads, company details.
#include "PortalTestSupport.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace PortalTesting {
namespace {

// Every test here runs against a fixture with 25 projects, whose ids run upwards from 12, so the
// expected counts and ids below depend on that number.
class CatalogueTest : public PortalTest {
protected:
    // 25 is not a multiple of ten, so pages of ten give two full pages and a last one of five.
    // Changing it breaks the counts in the paging cases.
    Ardentix::Portal::FixtureOptions fixtureOptions() const override {
        Ardentix::Portal::FixtureOptions o;
        o.projectCount = 25;
        return o;
    }
};

TEST_F(CatalogueTest, ProjectListPagesHonourFromAndTo) {
    const auto headers = signedInHeaders(signIn());
    struct Case {
        // Appended after the platform parameter, so a non-empty query must start with an
        // ampersand.
        std::string query;
        int status;
        std::size_t count;
        // Compared only when count is above zero; the empty and rejected cases leave it at 0.
        std::int64_t firstId;
    };
    // The range is half-open and counts positions, not ids: from=10 skips ids 12 to 21 and starts
    // at 22, and from=20 finds only 32 to 36. A range that starts past the end or has equal bounds
    // is an empty 200, while reversed, negative or non-numeric bounds give 422. With no bounds the
    // whole list comes back.
    const std::vector<Case> cases = {
        {"&from=0&to=10", 200, 10, 12},  {"&from=10&to=20", 200, 10, 22},
        {"&from=20&to=30", 200, 5, 32},  {"&from=25&to=35", 200, 0, 0},
        {"&from=40&to=50", 200, 0, 0},   {"&from=3&to=3", 200, 0, 0},
        {"&from=0&to=100", 200, 25, 12}, {"", 200, 25, 12},
        {"&from=5&to=2", 422, 0, 0},     {"&from=-1&to=10", 422, 0, 0},
        {"&from=zero&to=10", 422, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto res = client().Get("/api/v2/project/list?platform=android" + c.query, headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        auto body = parse(res);
        // The JSON body repeats the HTTP status, for rejected requests too.
        EXPECT_EQ(body["status"], c.status);
        if (c.status != 200) continue;
        ASSERT_TRUE(body["data"].is_array());
        ASSERT_EQ(body["data"].size(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(body["data"][0]["id"], c.firstId);
        }
    }
}

TEST_F(CatalogueTest, ProjectRecordsCarryTheMembersTheTilesRead) {
    auto body = parse(client().Get("/api/v2/project/list?platform=android&from=0&to=1", signedInHeaders(signIn())));
    const auto& project = body["data"][0];
    EXPECT_EQ(project["id"], content.projectId);
    EXPECT_EQ(project["name"], "Villa Nova");
    EXPECT_TRUE(project["description"].is_string());
    EXPECT_EQ(project["clone_hash"], content.cloneHash);
    // Compares the whole array, so an extra screenshot in the fixture fails this too.
    EXPECT_EQ(project["screenshots"], Json::array({"main.png"}));
    ASSERT_TRUE(project["versions"].is_array());
    EXPECT_EQ(project["versions"][0]["version"], "1.0.0");
    // Only the type is fixed here; either boolean value passes.
    EXPECT_TRUE(project["versions"][0]["has_data"].is_boolean());
}

TEST_F(CatalogueTest, ScreenshotsAndBundlesByVersion) {
    const auto headers = signedInHeaders(signIn());
    const std::string p = "/api/v2/project/" + std::to_string(content.projectId);

    auto shot = client().Get(p + "/screenshot/main.png?platform=android", headers);
    ASSERT_EQ(shot->status, 200);
    EXPECT_EQ(shot->body, "PNG screenshot of project 12");
    EXPECT_EQ(shot->get_header_value("Content-Type"), "image/png");

    for (const auto& version : content.versions) {
        // The expected bytes are built from the same project id and version as the request.
        auto bundle = client().Get(p + "/download?platform=android&version=" + version, headers);
        ASSERT_EQ(bundle->status, 200) << version;
        EXPECT_EQ(bundle->body, Ardentix::Portal::FixtureContent::bundleBytes(content.projectId, version));
    }
    struct Case {
        std::string path;
        int status;
    };
    // Leaving out the version is a 422, but a version, platform or project that doesn't exist is a
    // 404. Names that climb directories get the same 404, whether written plainly or
    // percent-encoded: %2E%2E decodes to two dots and %2F to a slash.
    const std::vector<Case> failures = {
        {p + "/download?platform=android&version=9.9.9", 404},
        {p + "/download?platform=android", 422},
        {p + "/download?platform=ios&version=1.0.0", 404},
        {p + "/download?platform=android&version=..", 404},
        {p + "/download?platform=android&version=../../12/versions/1.0.0", 404},
        {"/api/v2/project/999/download?platform=android&version=1.0.0", 404},
        {p + "/screenshot/missing.png", 404},
        {p + "/screenshot/..%2F..%2F..%2Fcompany.json", 404},
        {p + "/screenshot/%2E%2E", 404},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.path);
        auto res = client().Get(c.path, headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        // Download and screenshot failures must also carry a JSON body with the status, not just
        // the HTTP code.
        EXPECT_EQ(parse(res)["status"], c.status);
    }
}

TEST_F(CatalogueTest, LogoIsServedForTheCompanyOnly) {
    auto logo = client().Get("/uploads/company_" + std::to_string(content.companyId) + "/logo.png", signedInHeaders(signIn()));
    ASSERT_EQ(logo->status, 200);
    EXPECT_EQ(logo->body, "PNG logo of company 7");
    // Another company's id answers 404; this request sends no sign-in headers.
    EXPECT_EQ(client().Get("/uploads/company_8/logo.png")->status, 404);
}

TEST_F(CatalogueTest, DemoDownloadAndCompanyDetailsByCompanyKey) {
    // These routes are called with the company key alone, without signing in.
    const httplib::Headers key{{"x-api-key", content.companyApiKey}};
    const std::string company = "/api/v2/company/" + std::to_string(content.companyId);
    auto demo = client().Get(company + "/demo/download?platform=android", key);
    ASSERT_EQ(demo->status, 200);
    EXPECT_EQ(demo->body, Ardentix::Portal::FixtureContent::demoBundleBytes());

    auto details = parse(client().Get(company + "/demo", key));
    EXPECT_EQ(details["status"], 200);
    EXPECT_EQ(details["data"]["company_name"], "Orlanthe Bouw B.V.");
    EXPECT_EQ(details["data"]["postal_code"], "1011 AB");
    EXPECT_EQ(details["data"]["website"], "www.orlanthe.test");

    // The key is valid for its own company, yet asking for company 8 with it yields 404.
    EXPECT_EQ(client().Get("/api/v2/company/8/demo", key)->status, 404);
}

}  // namespace
}  // namespace PortalTesting

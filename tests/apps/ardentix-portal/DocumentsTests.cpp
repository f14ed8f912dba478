// Project documents, temporary links, document downloads and the project team.
#include "PortalTestSupport.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace PortalTesting {
namespace {

// Shares the fixture project's path and a way to get temporary links: a signed-in request to the
// view route returns a link, which the tests then fetch under the same project path.
class DocumentsTest : public PortalTest {
protected:
    std::string base() const { return "/api/v2/project/" + std::to_string(content.projectId); }
    // Uses EXPECT because GoogleTest's fatal ASSERT checks need a function that returns void. When
    // the answer holds no string the result is empty, so check for that before building a path
    // from it.
    std::string link(const std::string& token, const std::string& filename) {
        auto res = client().Get(base() + "/contents/view/" + filename, signedInHeaders(token));
        EXPECT_EQ(res->status, 200) << res->body;
        auto body = parse(res);
        EXPECT_TRUE(body["data"].is_string());
        return body["data"].is_string() ? body["data"].get<std::string>() : std::string();
    }
};

TEST_F(DocumentsTest, DocumentListHasTheRecordsTheAppReads) {
    auto body = parse(client().Get(base() + "/contents", signedInHeaders(signIn())));
    EXPECT_EQ(body["status"], 200);
    ASSERT_TRUE(body["data"].is_array());
    ASSERT_EQ(body["data"].size(), 2u);
    const auto& plan = body["data"][0];
    EXPECT_TRUE(plan["id"].is_number_integer());
    EXPECT_EQ(plan["project_id"], content.projectId);
    EXPECT_EQ(plan["filename"], content.floorPlanFile);
    EXPECT_EQ(plan["type"], "floorplan");

    // A project without documents has an empty list.
    auto other = parse(client().Get("/api/v2/project/13/contents", signedInHeaders(signIn())));
    EXPECT_EQ(other["data"], Json::array());
}

TEST_F(DocumentsTest, TemporaryLinkWorksOnceWithoutHeaders) {
    const std::string token = signIn();
    const std::string tmp = link(token, content.pdfFile);
    ASSERT_FALSE(tmp.empty());

    auto first = client().Get(base() + "/contents/" + tmp);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->body, "%PDF-1.4 brochure");
    EXPECT_EQ(first->get_header_value("Content-Type"), "application/pdf");

    // A used link answers 410 while a made-up one answers 404 below, so the server has to remember
    // links that are spent.
    auto second = client().Get(base() + "/contents/" + tmp);
    EXPECT_EQ(second->status, 410);
    EXPECT_EQ(parse(second)["status"], 410);

    // A link is bound to its project, and made-up links are unknown.
    const std::string other = link(token, content.pdfFile);
    // The refused try under project 13 must not use the link up: the next request still gets 200
    // with it.
    EXPECT_EQ(client().Get("/api/v2/project/13/contents/" + other)->status, 404);
    EXPECT_EQ(client().Get(base() + "/contents/" + other)->status, 200);
    EXPECT_EQ(client().Get(base() + "/contents/0123456789abcdef")->status, 404);
}

TEST_F(DocumentsTest, TemporaryLinkExpires) {
    const std::string tmp = link(signIn(), content.floorPlanFile);
    // Moves the server's clock 301 seconds ahead, so the test needs no sleep. The link has not
    // been fetched yet, so the 410 comes from its age and not from earlier use.
    clock->fetch_add(301);
    EXPECT_EQ(client().Get(base() + "/contents/" + tmp)->status, 410);
}

TEST_F(DocumentsTest, LinksAndDownloadsOnlyForListedDocuments) {
    const auto headers = signedInHeaders(signIn());
    auto plan = client().Get(base() + "/contents/download/" + content.floorPlanFile, headers);
    ASSERT_EQ(plan->status, 200);
    EXPECT_EQ(plan->body, "PNG plan of the ground floor");
    // Each name is tried on both routes, so that no link can be had for a file the download
    // refuses. The last two try to climb out of the documents folder, one plainly and one
    // percent-encoded.
    for (const std::string file : {"unlisted.pdf", "missing.pdf", "..", "%2E%2E%2Fproject.json"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(client().Get(base() + "/contents/download/" + file, headers)->status, 404);
        EXPECT_EQ(client().Get(base() + "/contents/view/" + file, headers)->status, 404);
    }
    EXPECT_EQ(client().Get("/api/v2/project/999/contents", headers)->status, 404);
}

TEST_F(DocumentsTest, TeamList) {
    auto body = parse(client().Get(base() + "/team", signedInHeaders(signIn())));
    EXPECT_EQ(body["status"], 200);
    ASSERT_EQ(body["data"].size(), 1u);
    const auto& member = body["data"][0];
    EXPECT_EQ(member["name"], "Anna de Vries");
    // From here on only the types are checked, so the fixture's values may change without touching
    // this test.
    EXPECT_TRUE(member["id"].is_number_integer());
    EXPECT_TRUE(member["authorized"].is_boolean());
    EXPECT_TRUE(member["phone_number"].is_string());
}

}  // namespace
}  // namespace PortalTesting

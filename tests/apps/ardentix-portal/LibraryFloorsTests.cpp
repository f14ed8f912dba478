// Libraries, library item downloads, floors and the saved floor layout.
#include "PortalTestSupport.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace PortalTesting {
namespace {

// Shares the project path and the item download path, so that the tests can vary the library and
// item ids while the rest of the URL stays fixed.
class LibraryFloorsTest : public PortalTest {
protected:
    std::string base() const { return "/api/v2/project/" + std::to_string(content.projectId); }
    // Appends the platform query itself. A test that needs the form without a query has to build
    // the path by hand.
    std::string itemPath(std::int64_t library, std::int64_t item) const {
        return base() + "/library/" + std::to_string(library) + "/item/" + std::to_string(item) + "/download?platform=android";
    }
};

TEST_F(LibraryFloorsTest, LibrariesHoldTheirItems) {
    auto res = client().Get(base() + "/libraries?platform=android", signedInHeaders(signIn()));
    ASSERT_EQ(res->status, 200);
    auto body = parse(res);
    ASSERT_TRUE(body["data"].is_array());
    ASSERT_EQ(body["data"].size(), 1u);
    const auto& library = body["data"][0];
    EXPECT_EQ(library["id"], content.libraryId);
    EXPECT_EQ(library["name"], "Woonkamer");
    EXPECT_TRUE(library["hash"].is_number_integer());
    EXPECT_EQ(library["pivot"]["project_id"], content.projectId);
    EXPECT_EQ(library["pivot"]["library_id"], content.libraryId);
    // The library must carry its items as full objects in "items"; the bare id list must not show
    // up in the answer.
    EXPECT_FALSE(library.contains("item_ids"));
    ASSERT_EQ(library["items"].size(), 1u);
    const auto& item = library["items"][0];
    EXPECT_EQ(item["id"], content.itemId);
    EXPECT_EQ(item["name"], "Chair_Oak");
    EXPECT_EQ(item["key"], content.itemModel.key);
    EXPECT_EQ(item["versions"][0]["version"], "1.0.0");
    EXPECT_TRUE(item["external_id"].is_number_integer());
}

TEST_F(LibraryFloorsTest, ItemBundlesOnlyThroughTheirProjectAndLibrary) {
    // Sends the token alone, without the Accept and identity headers that signedInHeaders() adds,
    // so this also shows that downloads work without them.
    const httplib::Headers auth{{"Authorization", "Bearer " + signIn()}};
    auto bundle = client().Get(itemPath(content.libraryId, content.itemId), auth);
    ASSERT_EQ(bundle->status, 200);
    EXPECT_EQ(bundle->body, Ardentix::Portal::FixtureContent::itemBundleBytes(content.itemId));
    // Without the platform query (the second URL form) too.
    auto plain = client().Get(
        base() + "/library/" + std::to_string(content.libraryId) + "/item/" + std::to_string(content.itemId) + "/download", auth);
    EXPECT_EQ(plain->status, 200);

    // The item id is one the fixture knows, but it is asked for through the wrong library. The
    // library in the path must be checked too, not just the item.
    EXPECT_EQ(client().Get(itemPath(content.libraryId, content.otherItemId), auth)->status, 404);
    EXPECT_EQ(client().Get(itemPath(4, content.otherItemId), auth)->status, 404);  // library 4 not offered
    EXPECT_EQ(client().Get(itemPath(content.libraryId, 999), auth)->status, 404);
    // The project counts as well: under project 13 the path gives 404 even with a valid token.
    EXPECT_EQ(client().Get("/api/v2/project/13/library/3/item/55/download", auth)->status, 404);
}

TEST_F(LibraryFloorsTest, FloorsList) {
    auto body = parse(client().Get(base() + "/floors", signedInHeaders(signIn())));
    EXPECT_EQ(body["status"], 200);
    ASSERT_EQ(body["data"].size(), 2u);
    const auto& floor = body["data"][0];
    EXPECT_EQ(floor["id"], 21);
    EXPECT_EQ(floor["content_id"], content.floorPlanDocumentId);
    EXPECT_EQ(floor["plan_width"], 594);
    // A floor may have no plan document. The field is then present and null, so readers must allow
    // for null here.
    EXPECT_TRUE(body["data"][1]["content_id"].is_null());
}

TEST_F(LibraryFloorsTest, SavedLayoutIsStoredPerProjectAndSurvivesARestart) {
    const auto headers = signedInHeaders(signIn());
    // The layout maps a floor id to its library items, and each item id to a list of placements,
    // so one item can stand on a floor several times. The rotation is a quaternion: y and w of
    // 0.7071 are the sine and cosine of 45 degrees, which makes a quarter turn about the y axis.
    const std::string layout =
        R"({"floorIds":{"21":{"libraryItems":{"55":[{"position":{"x":1.5,"y":0,"z":2},"rotation":{"x":0,"y":0.7071,"z":0,"w":0.7071}}]}}}})";
    auto save = client().Post(base() + "/floors/save", headers, httplib::Params{{"configuration_json", layout}});
    ASSERT_EQ(save->status, 200) << save->body;
    EXPECT_EQ(parse(save)["status"], 200);

    // Readable through the inspection route (admin key) and the C++ API.
    auto inspect = client().Get("/admin/projects/12/floors-configuration", {{"x-admin-key", "admin-test-key"}});
    ASSERT_EQ(inspect->status, 200);
    // Compared as text, so the layout has to come back character for character and without the
    // status envelope. Parsing and writing it again could change the spacing or the number format.
    EXPECT_EQ(inspect->body, layout);
    EXPECT_EQ(server->savedFloorsConfiguration(content.projectId), layout);
    EXPECT_FALSE(server->savedFloorsConfiguration(13).has_value());
    EXPECT_EQ(client().Get("/admin/projects/12/floors-configuration", {{"x-admin-key", "wrong"}})->status, 401);
    // With the right key, a project that has no saved layout answers 404; with a wrong key the
    // answer above is 401.
    EXPECT_EQ(client().Get("/admin/projects/13/floors-configuration", {{"x-admin-key", "admin-test-key"}})->status, 404);
    // And by the signed-in user, as the envelope's data.
    auto mine = client().Get(base() + "/floors/saved", headers);
    ASSERT_EQ(mine->status, 200);
    EXPECT_EQ(parse(mine)["data"], Json::parse(layout));
    // Without a token the layout must not be served. Only "not 200" is asked for, so the exact
    // refusal is left open.
    EXPECT_NE(client().Get(base() + "/floors/saved", httplib::Headers{})->status, 200);

    // Bad layouts are refused and the saved one stays.
    for (const std::string bad : {"not json", "[1,2]", R"({"floors":{}})", R"({"floorIds":[]})"}) {
        SCOPED_TRACE(bad);
        auto res = client().Post(base() + "/floors/save", headers, httplib::Params{{"configuration_json", bad}});
        EXPECT_EQ(res->status, 422);
        EXPECT_EQ(parse(res)["status"], 422);
    }
    // A form without the configuration_json field is refused like a bad layout, even though the
    // value itself would be valid.
    EXPECT_EQ(client().Post(base() + "/floors/save", headers, httplib::Params{{"other", layout}})->status, 422);
    EXPECT_EQ(client().Post("/api/v2/project/999/floors/save", headers, httplib::Params{{"configuration_json", layout}})->status,
              404);
    // Checked after all the refused saves together, so none of them may have written anything.
    EXPECT_EQ(server->savedFloorsConfiguration(content.projectId), layout);

    // The new server gets the same options and so the same state file. The layout can only come
    // from there, since the old server object is gone.
    restartServer();
    EXPECT_EQ(server->savedFloorsConfiguration(content.projectId), layout);

    // A later save replaces the layout.
    const std::string empty = R"({"floorIds":{"21":{"libraryItems":{}}}})";
    EXPECT_EQ(
        client().Post(base() + "/floors/save", signedInHeaders(signIn()), httplib::Params{{"configuration_json", empty}})->status,
        200);
    EXPECT_EQ(server->savedFloorsConfiguration(content.projectId), empty);
    EXPECT_EQ(parse(client().Get(base() + "/floors/saved", signedInHeaders(signIn())))["data"], Json::parse(empty));
}

}  // namespace
}  // namespace PortalTesting

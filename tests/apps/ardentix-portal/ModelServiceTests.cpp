// The model service: material definitions, textures, metadata and saved changes.
#include "PortalTestSupport.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace PortalTesting {
namespace {

// Sends requests to the model service with a model's key as the bearer token. The key decides
// which model answers, which is why the paths can carry 0 where an id belongs.
class ModelServiceTest : public PortalTest {
protected:
    httplib::Result get(const std::string& rest, const std::string& key, httplib::Headers extra = {}) {
        auto headers = modelHeaders(key);
        // The headers are a multimap, so this adds entries and replaces none. A name that
        // modelHeaders() already sets would be sent twice.
        headers.insert(extra.begin(), extra.end());
        return client().Get(servicePath(rest), headers);
    }
    httplib::Result post(const std::string& rest, const std::string& key, const httplib::Params& form) {
        return client().Post(servicePath(rest), modelHeaders(key), form);
    }
};

// The base URL ends in a slash because the rest of each path is appended without one.
TEST_F(ModelServiceTest, BaseUrlEndsInApi) { EXPECT_EQ(server->modelServiceBaseUrl(), server->portalBaseUrl() + "/lumeo/api/"); }

TEST_F(ModelServiceTest, MaterialInfoByRepeatedNames) {
    // Four names give two records: Missing is unknown and left out, the second Brick is not
    // repeated, and the order of the request is kept.
    auto res = get("v2/material/infoV2?names[]=Brick&names[]=Missing&names[]=Oak_Floor&names[]=Brick", content.projectModel.key);
    ASSERT_EQ(res->status, 200);
    auto body = parse(res);
    ASSERT_TRUE(body["data"].is_array());
    ASSERT_EQ(body["data"].size(), 2u);
    EXPECT_EQ(body["data"][0]["name"], "Brick");
    EXPECT_EQ(body["data"][1]["name"], "Oak_Floor");
    const auto& texture = body["data"][1]["properties"][2];
    EXPECT_EQ(texture["name"], "albedotexture");
    EXPECT_TRUE(texture["media"].is_array());
    EXPECT_TRUE(texture["media"][0]["compressions"].is_array());

    // The rest of a split URL starts with "&".
    auto split = parse(get("v2/material/infoV2?&names[]=Fabric_Blue", content.itemModel.key));
    ASSERT_EQ(split["data"].size(), 1u);
    EXPECT_EQ(split["data"][0]["name"], "Fabric_Blue");
    // Asking for no names is not an error; it gives an empty list.
    EXPECT_EQ(parse(get("v2/material/infoV2", content.itemModel.key))["data"], Json::array());
}

TEST_F(ModelServiceTest, TexturesInEachCompression) {
    const std::string key = content.projectModel.key;
    // The body and type are compared only in rows with status 200; the other rows leave them
    // empty.
    struct Case {
        std::string query;
        int status;
        std::string body;
        std::string type;
    };
    // A missing or malformed id or compression gives 422, as does ".." as a compression name,
    // while a well-formed request for something that isn't there gives 404. Asking for 812 and 813
    // together as JPG gives 404, although 813 alone has one. JPG and JPEG name the same data.
    const std::vector<Case> cases = {
        {"id[]=812&compression=ETC2", 200, std::string(Ardentix::Portal::etcDataSize(8, 8, true), '\x2A'),
         "application/octet-stream"},
        {"id[]=812&compression=ETC", 200, std::string(Ardentix::Portal::etcDataSize(8, 8, true), '\x15'),
         "application/octet-stream"},
        {"id[]=812&compression=PNG", 200, "PNG texture 812", "image/png"},
        {"id[]=813&compression=JPG", 200, "JPEG texture 813", "image/jpeg"},
        {"id[]=813&compression=JPEG", 200, "JPEG texture 813", "image/jpeg"},
        {"id[]=813&compression=ETC2", 200, std::string(8, '\x33'), "application/octet-stream"},
        {"id[]=813&compression=ETC", 404, "", ""},
        {"id[]=812&id[]=813&compression=JPG", 404, "", ""},
        {"id[]=999&compression=PNG", 404, "", ""},
        {"id[]=812&compression=DXT1", 404, "", ""},
        {"id[]=812", 422, "", ""},
        {"compression=ETC2", 422, "", ""},
        {"id[]=abc&compression=PNG", 422, "", ""},
        {"id[]=812&compression=..", 422, "", ""},
        {"id[]=814&compression=ETC2", 500, "", ""},  // block data that does not match its media record
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto res = get("v2/material/textures?" + c.query, key);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(res->body, c.body);
            EXPECT_EQ(res->get_header_value("Content-Type"), c.type);
        } else {
            // Errors are JSON with a message, even on a route that otherwise answers with raw
            // bytes.
            EXPECT_TRUE(parse(res)["message"].is_string());
        }
    }
    // The mip chain of an 8 x 8 texture: 8x8, 4x4, 2x2, 1x1 blocks of 8 bytes.
    EXPECT_EQ(Ardentix::Portal::etcDataSize(8, 8, true), 4u * 8 + 8 + 8 + 8);
    EXPECT_EQ(Ardentix::Portal::etcDataSize(8, 8, false), 32u);
}

TEST_F(ModelServiceTest, MetadataDownloadByElementsAndUpdate) {
    const std::string key = content.projectModel.key;
    // The zeros stand in for the project and model ids, and the key alone picks the model.
    const std::string path = "v2/project/0/model/0/0/metadata";
    // An empty form selects no elements by name and gets all of them.
    auto all = parse(post(path, key, {}));
    ASSERT_TRUE(all["data"].is_object());
    EXPECT_EQ(all["data"].size(), 2u);
    EXPECT_EQ(all["data"]["wall-17"]["Area"], 12.5);

    // The field is repeated once for each element. The unknown one is left out of the answer
    // without an error.
    auto some = parse(post(path, key, {{"elements[]", "door-2"}, {"elements[]", "unknown"}}));
    ASSERT_EQ(some["data"].size(), 1u);
    EXPECT_EQ(some["data"]["door-2"]["Width"], 930);

    // Library items read their pivot.
    auto pivot = parse(post(path, content.itemModel.key, {{"elements[]", "LibraryItem"}}));
    EXPECT_EQ(pivot["data"]["LibraryItem"]["Pivot"], "0.5 0 0.25");

    // Updates are merged over the content and survive a restart.
    const std::string update = R"({"door-2":{"Width":1000,"Note":"{\"raw\":true}"},"new-element":{"Flag":false}})";
    auto res = post(path + "/update", key, {{"metadata", update}});
    ASSERT_EQ(res->status, 200) << res->body;
    // An empty update is valid and must not wipe the one stored just before.
    EXPECT_EQ(post(path + "/update", key, {{"metadata", "{}"}})->status, 200);
    // Restarting before the first read means that the merged values below must come from the state
    // file, not from memory.
    restartServer();
    auto merged = parse(post(path, key, {}));
    EXPECT_EQ(merged["data"]["door-2"]["Width"], 1000);
    // The number must come back as an integer; after storage as a floating-point value it could
    // return as 1000.0.
    EXPECT_TRUE(merged["data"]["door-2"]["Width"].is_number_integer());
    // Painted was not in the update, so its survival shows that the merge works property by
    // property and doesn't replace the whole element.
    EXPECT_EQ(merged["data"]["door-2"]["Painted"], true);
    EXPECT_EQ(merged["data"]["door-2"]["Note"], "{\"raw\":true}");
    EXPECT_EQ(merged["data"]["new-element"]["Flag"], false);
    EXPECT_EQ(merged["data"]["wall-17"]["FireRating"], "EI30");
    // Edits belong to their model.
    EXPECT_FALSE(parse(post(path, content.itemModel.key, {}))["data"].contains("door-2"));

    // Bad updates store nothing.
    for (const std::string bad : {"not json", "[]", R"({"door-2":5})", R"({"door-2":{"Width":1}, "x":"y"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(post(path + "/update", key, {{"metadata", bad}})->status, 422);
    }
    EXPECT_EQ(post(path + "/update", key, {})->status, 422);
    EXPECT_EQ(parse(post(path, key, {}))["data"]["door-2"]["Width"], 1000);

    // The ids in the path are 0 or the model's own.
    EXPECT_EQ(post("v2/project/12/model/501/0/metadata", key, {})->status, 200);
    // A model id other than 0 has to be the one the key belongs to: 501 is accepted above and 777
    // is not.
    EXPECT_EQ(post("v2/project/0/model/777/0/metadata", key, {})->status, 404);
}

TEST_F(ModelServiceTest, ChangesByCloneHashVersionOrDefault) {
    const std::string key = content.projectModel.key;
    // Returns a copy, so the value outlives the parsed body passed in as a temporary. Use it only
    // on answers that hold a change, because looking up a missing key in a const Json object is
    // undefined.
    auto objectOf = [](const Json& body) { return body["data"]["model_changes"][0]["name"]; };
    EXPECT_EQ(objectOf(parse(get("v2/project/0/model/0/1.0.0/changes", key))), "Default_Object");
    // Version 1.1.0 has changes of its own, while 1.0.0 above falls back to the default ones.
    EXPECT_EQ(objectOf(parse(get("v2/project/0/model/0/1.1.0/changes", key))), "Version_Object");
    EXPECT_EQ(objectOf(parse(get("v2/project/0/model/0/1.0.0/changes", key, {{"clone-hash", content.cloneHash}}))),
              "Clone_Object");
    // A blank header counts as none; an unknown clone has no changes.
    EXPECT_EQ(objectOf(parse(get("v2/project/0/model/0/1.0.0/changes", key, {{"clone-hash", "  "}}))), "Default_Object");
    auto none = get("v2/project/0/model/0/1.0.0/changes", key, {{"clone-hash", "unknown"}});
    ASSERT_EQ(none->status, 200);
    // An unknown clone must not fall back to the default changes. Comparing the dumped text also
    // makes sure that the value is an empty array and not null or an empty object.
    EXPECT_EQ(parse(none)["data"].dump(), "[]");

    const auto full = parse(get("v2/project/0/model/0/1.0.0/changes", key))["data"];
    EXPECT_TRUE(full["id"].is_number_integer());
    EXPECT_TRUE(full["materials"].is_array());
    EXPECT_EQ(full["design_options"][0]["set_id"], "kitchen");
    EXPECT_EQ(full["model_changes"][0]["heightOffset"], 250);

    // Library changes are served to library item models only, and the other way round.
    auto library = parse(get("v2/library/0/model/0/1.0.0/changes", content.itemModel.key));
    EXPECT_EQ(library["data"]["materials"][0]["Id"], "Fabric_Blue");
    // The key is valid in both cases below, but its model is of the other kind, so the route
    // answers 404.
    EXPECT_EQ(get("v2/library/0/model/0/1.0.0/changes", key)->status, 404);
    EXPECT_EQ(get("v2/project/0/model/0/1.0.0/changes", content.itemModel.key)->status, 404);
}

TEST_F(ModelServiceTest, ModelWithoutSavedChangesAnswersAnEmptyArray) {
    // The server is already running at this point, so the test relies on the changes file being
    // looked up when a request needs it.
    std::filesystem::remove(contentDir.file("models/501/changes.json"));
    auto res = get("v2/project/0/model/0/1.0.0/changes", content.projectModel.key);
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(parse(res)["data"].dump(), "[]");
}

}  // namespace
}  // namespace PortalTesting

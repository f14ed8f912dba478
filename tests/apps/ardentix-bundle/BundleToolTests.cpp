// ardentix-bundle: pack a glTF model with a description, inspect it back, read a bundle cache.
#include "BundleTool.h"

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "GltfFixture.h"
#include "bundles/BundleCache.h"
#include "foundation/BundleEncryption.h"
#include "platform/bundle/ContentBundle.h"
#include "platform/engine/Engine.h"
#include "platform/files/Files.h"
#include "platform/json/JsonFull.h"
#include "platform/physics/Collider.h"
#include "platform/render/Renderer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace Ardentix::BundleTool;
using Engine::Json::Value;

namespace {

// Binary mode keeps the bytes as they are. The string's length decides how much is written, so
// zero bytes inside a buffer do not cut it short.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// A right-handed glTF: "House" (translated along z, turned about y) with a child "Wall" that
// draws one counter-clockwise triangle; a second root "Wall" makes the plain name ambiguous.
void writeModel(const TestSupport::TempDir& dir, const std::string& bufferUri = "house.bin") {
    // Seen from +z the corners (0,0,0), (1,0,0), (0,1,0) run counter-clockwise, which agrees with
    // the normals along +z.
    float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    float normals[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    // Only the first three indices are used. The fourth fills the buffer up to 36 + 36 + 8 = 80
    // bytes, while the index view covers just 6 bytes.
    std::uint16_t indices[4] = {0, 1, 2, 0};
    // The three arrays are appended in the order the buffer views expect: positions at 0, normals
    // at 36, indices at 72.
    std::string bin(reinterpret_cast<const char*>(positions), sizeof positions);
    bin.append(reinterpret_cast<const char*>(normals), sizeof normals);
    bin.append(reinterpret_cast<const char*>(indices), sizeof indices);
    // The buffer is written under this name whatever bufferUri says; the argument changes only
    // what the document refers to.
    writeFile(dir.file("house.bin"), bin);
    // The scene lists nodes 0 and 2 as roots, and node 1 is the child of node 0. The rotation is
    // 45 degrees about y: sin 22.5 is 0.3827 and cos 22.5 is 0.9239.
    nlohmann::json doc = {
        {"asset", {{"version", "2.0"}, {"generator", "test"}}},
        {"scene", 0},
        {"scenes", {{{"name", "Scene"}, {"nodes", {0, 2}}}}},
        {"nodes",
         {{{"name", "House"}, {"children", {1}}, {"translation", {1, 2, 3}}, {"rotation", {0, 0.38268343, 0, 0.9238795}}},
          {{"name", "Wall"}, {"mesh", 0}, {"extras", {{"tag", "FromModel"}}}},
          {{"name", "Wall"}}}},
        {"meshes", {{{"name", "Tri"}, {"primitives", {{{"attributes", {{"POSITION", 0}, {"NORMAL", 1}}}, {"indices", 2}, {"material", 0}}}}}}},
        {"materials", {{{"name", "Brick_Red"}, {"pbrMetallicRoughness", {{"baseColorFactor", {0.7, 0.2, 0.1, 1}}}}}}},
        {"accessors",
         {{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}, {"min", {0, 0, 0}}, {"max", {1, 1, 0}}},
          {{"bufferView", 1}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}},
          {{"bufferView", 2}, {"componentType", 5123}, {"count", 3}, {"type", "SCALAR"}}}},
        {"bufferViews",
         {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 36}},
          {{"buffer", 0}, {"byteOffset", 36}, {"byteLength", 36}},
          {{"buffer", 0}, {"byteOffset", 72}, {"byteLength", 6}}}},
        {"buffers", {{{"uri", bufferUri}, {"byteLength", bin.size()}}}},
    };
    writeFile(dir.file("house.gltf"), doc.dump(2));
}

// Selects nodes by path or by plain name; "House" is unique, but the wall needs its path because
// two nodes are called "Wall". It also holds a reference to another node and an integer too large
// for 32 bits, both of which must survive packing.
const char* kDescription = R"({
  "scenes": { "Scene": "Model_501" },
  "nodes": {
    "House/Wall": { "layer": "ToolTestWalls", "tag": "Wall", "active": false,
                    "components": [ { "type": "BoxCollider", "center": [0, 0.5, 0], "size": [1, 1, 0.2] },
                                    { "type": "MeshCollider", "convex": true } ] },
    "House": { "components": [ { "type": "LumeoBehaviourv2",
                 "materialRefs": [ { "key": "Brick_Red", "objects": [ { "$node": "House/Wall" } ] } ],
                 "libraryItem": false, "hash": 1234567890123 } ] }
  },
  "materials": { "Brick_Red": { "shader": "Orlanthe/ColorTexture" } },
  "meta": { "key": "5f1c0a", "modelId": "501", "projectId": 12 }
})";

// Gives each test its own folder, so inputs and packed bundles of one test cannot be seen by
// another.
class BundleToolTest : public ::testing::Test {
protected:
    TestSupport::LogCapture log;
    TestSupport::TempDir dir;

    // Builds only paths. The model and the description must be written to the folder before pack
    // is called with them.
    PackOptions options() {
        PackOptions o;
        o.input = dir.file("house.gltf");
        o.description = dir.file("house.json");
        o.output = dir.file("out/house.bundle");
        return o;
    }
};

}  // namespace

// Packs the model, reads the bundle back and compares its description piece by piece, then packs
// the result again to show that a bundle can serve as input too.
TEST_F(BundleToolTest, PackThenInspectRoundTripsTheModel) {
    writeModel(dir);
    writeFile(dir.file("house.json"), kDescription);
    std::string error;
    ASSERT_TRUE(pack(options(), error)) << error;
    GltfTest::keepBundle(options().output);

    Engine::Bundle::BundleData data;
    ASSERT_TRUE(readBundle(dir.file("out/house.bundle"), data, error)) << error;
    Value d = describe(data);
    ASSERT_EQ(d["scenes"].size(), 1u);
    const Value& scene = d["scenes"][0];
    EXPECT_EQ(scene["name"], "Model_501");
    EXPECT_EQ(scene["path"], "scenes/Model_501");
    // Metadata values are kept as text: the number 12 for projectId comes back as "12".
    EXPECT_EQ(scene["metadata"], (Value{{"key", "5f1c0a"}, {"modelId", "501"}, {"projectId", "12"}}));
    // The model's two roots are gathered under a model root named after the file.
    ASSERT_EQ(scene["nodes"].size(), 2u);
    const Value& modelRoot = scene["nodes"][0];
    EXPECT_EQ(modelRoot["name"], "house");
    ASSERT_EQ(modelRoot["children"].size(), 2u);
    const Value& house = modelRoot["children"][0];
    EXPECT_EQ(house["name"], "House");
    // Mirrored into bundle coordinates: z negated, rotation (x, y, z, w) -> (-x, -y, z, w).
    EXPECT_EQ(house["position"], (Value{1, 2, -3}));
    // Index 1 is y and index 3 is w. Only x and y change sign, so the turn about y is reversed
    // while w stays positive.
    EXPECT_NEAR(house["rotation"][1].get<double>(), -0.38268343, 1e-6);
    EXPECT_NEAR(house["rotation"][3].get<double>(), 0.9238795, 1e-6);
    // 1 is the place of House/Wall in the model's node array.
    EXPECT_EQ(house["components"][0]["materialRefs"][0]["objects"], (Value{1}));  // "$node" resolved
    // The value is beyond 32 bits, so it would not match if it were narrowed on the way.
    EXPECT_EQ(house["components"][0]["hash"], 1234567890123);
    const Value& wall = house["children"][0];
    EXPECT_EQ(wall["name"], "Wall");
    EXPECT_EQ(wall["mesh"], "Tri");
    EXPECT_EQ(wall["layer"], "ToolTestWalls");
    // The model's own extras say "FromModel"; the description takes precedence.
    EXPECT_EQ(wall["tag"], "Wall");
    EXPECT_EQ(wall["active"], false);
    // (Member order inside extras is not kept.)
    EXPECT_EQ(nlohmann::json::parse(Engine::Json::write(wall["components"])),
              nlohmann::json::parse(R"([{"type":"BoxCollider","center":[0,0.5,0],"size":[1,1,0.2]},
                                        {"type":"MeshCollider","convex":true}])"));
    // The second root keeps its name, so two nodes called "Wall" stay in the bundle. Names have to
    // be unique only where a description refers to them.
    EXPECT_EQ(modelRoot["children"][1]["name"], "Wall");
    // The metadata node stands beside the model root in the scene and not under it, so it is not
    // part of the model.
    EXPECT_EQ(scene["nodes"][1]["name"], "lumeo::meta");
    EXPECT_EQ(d["materials"][0]["name"], "Brick_Red");
    EXPECT_EQ(d["materials"][0]["shader"], "Orlanthe/ColorTexture");
    EXPECT_EQ(d["materials"][0]["_Color"], (Value{0.7, 0.2, 0.1, 1}));
    EXPECT_EQ(d["meshes"][0]["primitives"][0]["triangles"], 1);

    // Geometry mirrored with the winding reversed, so the face still points the same way.
    const auto& prim = data.meshes[0].primitives[0];
    // Swapping the last two indices turns 0, 1, 2 into 0, 2, 1. The filler index from the buffer
    // is not read.
    EXPECT_EQ(prim.indices, (std::vector<std::uint32_t>{0, 2, 1}));
    EXPECT_EQ(prim.normals[0], glm::vec3(0, 0, -1));
    // Works out the face normal from the winding: the corners have z = 0 and did not move, so
    // (0,1,0) x (1,0,0) gives (0,0,-1), the same as the mirrored vertex normal.
    glm::vec3 n = glm::normalize(glm::cross(prim.positions[prim.indices[1]] - prim.positions[prim.indices[0]],
                                            prim.positions[prim.indices[2]] - prim.positions[prim.indices[0]]));
    EXPECT_EQ(n, prim.normals[0]);

    std::string text = describeText(data);
    EXPECT_NE(text.find("scene Model_501  path scenes/Model_501"), std::string::npos) << text;
    EXPECT_NE(text.find("+ BoxCollider"), std::string::npos) << text;
    EXPECT_NE(text.find("modelId = 501"), std::string::npos) << text;

    // Packing the bundle again (already in engine coordinates) changes nothing.
    PackOptions again;
    // No description is given this time; all that it added before must now come from the bundle
    // itself.
    again.input = dir.file("out/house.bundle");
    again.output = dir.file("again.bundle");
    // A second conversion would mirror the model back, turning the z of -3 into 3 again.
    again.convertCoordinates = false;
    ASSERT_TRUE(pack(again, error)) << error;
    GltfTest::keepBundle(again.output);
    Engine::Bundle::BundleData second;
    ASSERT_TRUE(readBundle(again.output, second, error)) << error;
    Value d2 = describe(second);
    // The generator may differ between the two bundles, so it is made equal before everything else
    // is compared.
    d["generator"] = d2["generator"];
    EXPECT_EQ(d2, d);
}

// Loads the packed bundle through the engine, to check that the described components become real
// colliders, layers and materials and not just matching JSON.
TEST_F(BundleToolTest, PackedBundleLoadsWithColliders) {
    writeModel(dir);
    writeFile(dir.file("house.json"), kDescription);
    std::string error;
    ASSERT_TRUE(pack(options(), error)) << error;
    auto bytes = Engine::Files::readAll(dir.file("out/house.bundle"));
    Engine::World world;
    auto loaded = Engine::Bundle::ContentBundle::loadFromMemory(bytes.data, "house");
    ASSERT_TRUE(loaded) << loaded.error;
    auto op = loaded.bundle->loadSceneAsync("Model_501");
    // Loading finishes over several frames, so the world is stepped until it is done. The limit of
    // 10 turns a load that never ends into a failed assertion.
    for (int i = 0; i < 10 && !op->isDone(); ++i) world.step(0.016);
    ASSERT_TRUE(op->succeeded());
    // From the model root through House to the wall, the same nesting that the inspection test
    // sees.
    Engine::SceneObject* wall = op->scene()->root(0)->child(0)->child(0);
    EXPECT_FALSE(wall->activeSelf());
    // Compared through the layer's name, so the test does not depend on which number the name has.
    EXPECT_EQ(wall->layer(), Engine::Layers::nameToLayer("ToolTestWalls"));
    auto* box = wall->getComponent<Engine::BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->center(), glm::vec3(0, 0.5f, 0));
    EXPECT_EQ(box->size(), glm::vec3(1, 1, 0.2f));
    auto* meshCollider = wall->getComponent<Engine::MeshCollider>();
    ASSERT_NE(meshCollider, nullptr);
    EXPECT_TRUE(meshCollider->convex());
    auto* renderer = wall->getComponent<Engine::MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    // The description names no mesh for this collider, so it must share the one the wall draws
    // with.
    EXPECT_EQ(meshCollider->sharedMesh(), wall->getComponent<Engine::MeshFilter>()->sharedMesh());
    ASSERT_EQ(renderer->sharedMaterials().size(), 1u);
    EXPECT_EQ(renderer->sharedMaterial()->name(), "Brick_Red");
    EXPECT_EQ(renderer->sharedMaterial()->shader()->name(), "Orlanthe/ColorTexture");
    // The colour comes from the model's base colour factor, although the description chose the
    // shader.
    EXPECT_FLOAT_EQ(renderer->sharedMaterial()->getColor("_Color").r, 0.7f);
}

TEST_F(BundleToolTest, BadInputIsRefusedAndNothingIsWritten) {
    // Each case changes either the description or the buffer reference and leaves the other valid.
    // The message is a fragment to look for in the error, so the rest of its wording may change.
    struct Case {
        const char* what;
        std::string description;
        std::string bufferUri;
        const char* message;
    } cases[] = {
        {"ambiguous name", R"({"nodes": {"Wall": {"tag": "X"}}})", "house.bin", "not unique"},
        {"unknown path", R"({"nodes": {"House/Roof": {"tag": "X"}}})", "house.bin", "no node at path 'House/Roof'"},
        {"unknown node", R"({"nodes": {"Roof": {"tag": "X"}}})", "house.bin", "no node named 'Roof'"},
        {"bad layer", R"({"nodes": {"House": {"layer": 40}}})", "house.bin", "layer must be"},
        {"unknown member", R"({"lights": {}})", "house.bin", "unknown member 'lights'"},
        {"unresolved reference", R"({"nodes": {"House": {"components": [{"type": "T", "o": {"$node": "Nope"}}]}}})",
         "house.bin", "no node named 'Nope'"},
        {"component without type", R"({"nodes": {"House": {"components": [{"size": 1}]}}})", "house.bin", "\"type\""},
        {"not json", "{", "house.bin", "house.json"},
        {"buffer outside the folder", "{}", "../outside.bin", "outside its folder"},
    };
    // The file outside the folder really exists and has the 80 bytes the model asks for, so that
    // case can fail only because of where the file lies.
    writeFile(dir.file("../outside.bin"), std::string(80, '\0'));
    for (const Case& c : cases) {
        // Removes a bundle left by an earlier case, so that the check below speaks for this pack
        // alone.
        std::remove(dir.file("out/house.bundle").c_str());
        // Both inputs are written again for each case, since the previous one left its own
        // versions behind.
        writeModel(dir, c.bufferUri);
        writeFile(dir.file("house.json"), c.description);
        std::string error;
        EXPECT_FALSE(pack(options(), error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        // A refusal must come before the output is created, or a partial bundle would be left at
        // the target path.
        EXPECT_FALSE(Engine::Files::exists(dir.file("out/house.bundle"))) << c.what;
    }
    // This file lies beside the temporary folder and not in it, so it is removed by hand.
    std::remove(dir.file("../outside.bin").c_str());
}

// Builds a cache folder by hand, with files named by hash: a .bndl for the bundle and a .abc for
// its record. It then checks listing and reading with the right key, a wrong key and a malformed
// hash.
TEST_F(BundleToolTest, CacheListingAndDecipheringReadOnly) {
    const std::string key = "0123456789abcdef";
    Engine::Bundle::BundleModel model;
    // One scene with one root node is enough content here, since the bytes are only compared and
    // not loaded.
    int s = model.addScene("Model_7");
    model.addRoot(s, Engine::Bundle::NodeDesc{"Root"});
    auto bundle = Engine::Bundle::BundleWriter::write(model);
    ASSERT_FALSE(bundle.empty());

    Ardentix::BundleCache record;
    record.url = "https://portal.test/api/v2/project/7/download";
    record.version = "3";
    record.name = "Villa";
    // The hash comes from the URL and the version, and its decimal form becomes the name of both
    // files.
    record.hashCode = Ardentix::BundleCache::hash(Ardentix::BundleCache::cacheKey(record.url, record.version));
    std::string hash = std::to_string(record.hashCode);
    std::string json = record.toJson();
    auto encBundle = Ardentix::BundleEncryption::EncryptAssetBundle(bundle, key);
    // The record is encrypted like the bundle. The span only views the bytes of the JSON text, so
    // that string must stay alive and unchanged during the call.
    auto encRecord = Ardentix::BundleEncryption::EncryptAssetBundle(
        std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()), key);
    ASSERT_TRUE(encBundle && encRecord);
    ASSERT_TRUE(Engine::Files::writeAll(dir.file(hash + ".bndl"), encBundle.data));
    ASSERT_TRUE(Engine::Files::writeAll(dir.file(hash + ".abc"), encRecord.data));
    // The same encrypted bundle under another number and without a .abc file, to stand for an
    // entry whose record is lost.
    ASSERT_TRUE(Engine::Files::writeAll(dir.file("42.bndl"), encBundle.data));  // no record

    auto entries = listCache(dir.path(), key);
    // Three files give two entries, because a bundle and its record are listed as one.
    ASSERT_EQ(entries.size(), 2u);
    // The order of the listing is left open, so each entry is picked by its hash.
    const CacheEntry& villa = entries[0].hash == hash ? entries[0] : entries[1];
    const CacheEntry& orphan = entries[0].hash == hash ? entries[1] : entries[0];
    EXPECT_EQ(villa.record, CacheEntry::Record::Present);
    EXPECT_EQ(villa.name, "Villa");
    EXPECT_EQ(villa.url, record.url);
    EXPECT_EQ(villa.version, "3");
    EXPECT_EQ(orphan.record, CacheEntry::Record::Missing);
    // Without a record the number can still be read from the file name, 42.bndl.
    EXPECT_EQ(orphan.hashCode, 42);
    EXPECT_NE(cacheListText(entries).find("name \"Villa\""), std::string::npos);

    std::vector<std::uint8_t> plain;
    std::string error;
    ASSERT_TRUE(readCachedBundle(dir.path(), hash, key, plain, error)) << error;
    // Deciphering must give back exactly the bytes that were encrypted.
    EXPECT_EQ(plain, bundle);

    // A wrong key reads nothing, and deletes nothing either.
    auto wrong = listCache(dir.path(), "fedcba9876543210");
    // Entries are found by their file names, so both are still listed when the key does not fit;
    // only the content of the record is out of reach.
    EXPECT_EQ(wrong.size(), 2u);
    for (const auto& e : wrong) {
        if (e.hash == hash) {
            EXPECT_EQ(e.record, CacheEntry::Record::Undecipherable);
        }
    }
    // Reading fails the same way, and the two checks that follow show that the failure leaves both
    // files in place.
    EXPECT_FALSE(readCachedBundle(dir.path(), hash, "fedcba9876543210", plain, error));
    EXPECT_TRUE(Engine::Files::exists(dir.file(hash + ".bndl")));
    EXPECT_TRUE(Engine::Files::exists(dir.file(hash + ".abc")));

    // The hash must be a number: it names a file in the folder.
    EXPECT_FALSE(readCachedBundle(dir.path(), "../" + hash, key, plain, error));
    // The message shows that the text was refused as a hash, and not that a file was looked for
    // and not found.
    EXPECT_NE(error.find("not a cache hash"), std::string::npos);
}

// Packing glTF as modellers have it: strips and fans, several roots, units, unnamed nodes, normals
// that need repair, content the bundle drops, and input that is refused with a message naming it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "BundleTool.h"
#include "GltfFixture.h"
#include "platform/files/Files.h"
#include "platform/json/JsonFull.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace Ardentix::BundleTool;
using GltfTest::Gltf;

namespace {

// Each test gets a fresh folder and an empty warning list. A test builds a Gltf, then either
// packed() writes, packs and reads it back, or refusal() expects pack to fail; warned() searches
// what the last packed() call reported.
class GltfImport : public ::testing::Test {
protected:
    TestSupport::LogCapture log;
    TestSupport::TempDir dir;
    // Filled only through packed(), as refusal() hands pack no list. The unit test packs twice and
    // expects the second list to lack the first one's warning, so pack has to start the list
    // afresh.
    std::vector<std::string> warnings;

    // Packs `gltf` (written as `name`) with an optional description; the bundle read back.
    Engine::Bundle::BundleData packed(const Gltf& gltf, const std::string& name, const std::string& description = {},
                                      double metresPerUnit = 1.0) {
        PackOptions o;
        o.input = gltf.write(dir.path(), name);
        // With no description text the option stays unset, so pack runs on the glTF alone.
        if (!description.empty()) {
            o.description = dir.file(name + ".json");
            // The stream is a temporary, closed at the end of this statement, so the text is on
            // disk before pack opens the file.
            std::ofstream(o.description) << description;
        }
        o.output = dir.file(name + ".bundle");
        o.metresPerUnit = metresPerUnit;
        std::string error;
        Engine::Bundle::BundleData data;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns
        // void. After a failure the test goes on with whatever data holds.
        EXPECT_TRUE(pack(o, error, &warnings)) << error;
        EXPECT_TRUE(readBundle(o.output, data, error)) << error;
        GltfTest::keepBundle(o.output);
        return data;
    }
    // The error of packing `gltf`; nothing may be written.
    std::string refusal(const Gltf& gltf, const std::string& name, const std::string& description = {}) {
        PackOptions o;
        o.input = gltf.write(dir.path(), name);
        if (!description.empty()) {
            o.description = dir.file(name + ".json");
            std::ofstream(o.description) << description;
        }
        o.output = dir.file(name + ".bundle");
        // Names are reused: the test with several roots packs "Spheres" successfully and then
        // expects refusals under the same name. Without this removal the earlier bundle would
        // still be there and the check that nothing was written would fail.
        std::remove(o.output.c_str());
        std::string error;
        EXPECT_FALSE(pack(o, error)) << name;
        EXPECT_FALSE(Engine::Files::exists(o.output)) << name;
        return error;
    }
    // Matches part of a message, so wording around the tested words may change without breaking a
    // test.
    bool warned(const std::string& part) const {
        for (const auto& w : warnings)
            if (w.find(part) != std::string::npos) return true;
        return false;
    }
};

// Every triangle faces the way its normals say (the bundle's clockwise-front convention).
void expectFacesAlongNormals(const Engine::Bundle::PrimitiveData& p) {
    // Written as t + 2 < size so that an empty list or a leftover index or two cannot cause a read
    // past the end. Six indices give t = 0 and t = 3.
    for (std::size_t t = 0; t + 2 < p.indices.size(); t += 3) {
        const glm::vec3 a = p.positions[p.indices[t]], b = p.positions[p.indices[t + 1]], c = p.positions[p.indices[t + 2]];
        // Corners (0,0,0), (0,1,0), (1,0,0) run clockwise seen from -Z with +X to the right, and
        // their cross product is (0,0,-1), towards that viewer. A triangle without area normalizes
        // to NaN, and NaN fails the comparison too.
        const glm::vec3 face = glm::normalize(glm::cross(b - a, c - a));
        // The first corner's normal stands for the whole triangle, which suits flat shapes such as
        // the quad but not smoothly shaded ones.
        EXPECT_GT(glm::dot(face, p.normals[p.indices[t]]), 0.99f) << "triangle " << t / 3;
    }
}

}  // namespace

TEST_F(GltfImport, StripsAndFansBecomeTriangleListsFacingTheirNormals) {
    // Modes 5 and 6 are glTF's triangle strip and fan. The strip 0, 1, 3, 2 holds the triangles
    // 0-1-3 and 1-2-3; the second one has to be reordered, since reading 1, 3, 2 straight off the
    // strip would face it backwards. The fan 0, 1, 2, 3 holds 0-1-2 and 0-2-3. Four indices
    // therefore become six either way.
    for (const auto& [mode, order] : {std::pair{5, std::vector<std::uint16_t>{0, 1, 3, 2}},  // strip
                                      std::pair{6, std::vector<std::uint16_t>{0, 1, 2, 3}}}) {
        SCOPED_TRACE(mode == 5 ? "strip" : "fan");
        Gltf gltf;
        const GltfTest::Quad q = GltfTest::addQuad(gltf);
        const int indices = gltf.indices(order);
        gltf.add("meshes", R"({"name": "Quad", "primitives": [{"attributes": {"POSITION": )" + std::to_string(q.positions) +
                               R"(, "NORMAL": )" + std::to_string(q.normals) + R"(}, "indices": )" +
                               std::to_string(indices) + R"(, "mode": )" + std::to_string(mode) + "}]}");
        gltf.add("nodes", R"({"name": "Quad", "mesh": 0})");
        gltf.add("scenes", R"({"nodes": [0]})");
        const auto data = packed(gltf, mode == 5 ? "strip" : "fan");
        ASSERT_EQ(data.meshes.size(), 1u);
        const auto& p = data.meshes[0].primitives.at(0);
        EXPECT_EQ(p.indices.size(), 6u);
        EXPECT_EQ(p.normals[0], glm::vec3(0, 0, -1));  // mirrored into bundle coordinates
        // The index count alone would pass with a triangle turned over, so the winding is checked
        // against the normals as well.
        expectFacesAlongNormals(p);
    }
}

TEST_F(GltfImport, SeveralRootsGoUnderOneModelRootAndUnnamedNodesAreAddressedByIndex) {
    // The scene lists nodes 0, 1 and 2 as roots, and node 3 hangs below node 2. Three of the four
    // have no name, so they can only be reached by number.
    Gltf gltf;
    const GltfTest::Quad q = GltfTest::addQuad(gltf);
    gltf.add("meshes", R"({"primitives": [{"attributes": {"POSITION": )" + std::to_string(q.positions) + R"(}, "indices": )" +
                           std::to_string(q.indices) + "}]}");
    gltf.add("nodes", R"({"mesh": 0, "translation": [2, 0, 0]})");   // 0: unnamed
    gltf.add("nodes", R"({"name": "Camera"})");                        // 1: an empty root
    gltf.add("nodes", R"({"children": [3]})");                         // 2: unnamed, with a child
    gltf.add("nodes", R"({"mesh": 0})");                               // 3: unnamed
    gltf.add("scenes", R"({"name": "Scene", "nodes": [0, 1, 2]})");
    // The number after # is the index in the glTF node list, not the position among siblings:
    // "#2/#3" is node 3 as a child of node 2. "Spheres" addresses the root that packing adds, and
    // the $node entry has to come out as a plain node index.
    const std::string description = R"({
      "nodes": { "#0": { "tag": "First" }, "#2/#3": { "tag": "Inner" },
                 "Spheres": { "components": [ { "type": "LumeoBehaviourv2",
                              "materialRefs": [ { "key": "x", "objects": [ { "$node": "#3" } ] } ] } ] } },
      "meta": { "modelId": "7" } })";
    const auto data = packed(gltf, "Spheres", description);
    ASSERT_EQ(data.scenes.size(), 1u);
    const auto& roots = data.scenes[0].roots;
    ASSERT_EQ(roots.size(), 2u);
    // Scene roots are indices into the bundle's node list. The added root must be stored behind
    // the input nodes, or 0 to 3 would no longer mean the same nodes.
    const auto& root = data.nodes[static_cast<std::size_t>(roots[0])];
    // The name comes from the input file, not from the scene, which is called "Scene".
    EXPECT_EQ(root.name, "Spheres");
    EXPECT_EQ(root.children, (std::vector<int>{0, 1, 2}));  // input node indices kept
    EXPECT_EQ(data.nodes[static_cast<std::size_t>(roots[1])].name, "lumeo::meta");
    EXPECT_EQ(data.nodes[0].tag, "First");
    EXPECT_EQ(data.nodes[3].tag, "Inner");
    ASSERT_EQ(root.components.size(), 1u);
    // The object {"$node": "#3"} has been replaced by the number 3.
    EXPECT_EQ(root.components[0].fields->at("materialRefs").at(0).at("objects").at(0), 3);

    // Addressing faults name the way out.
    struct Case {
        // Spliced into a JSON string as it stands, so a key may not contain quotes or backslashes.
        const char* key;
        const char* message;
    } cases[] = {
        {"#9", "no node #9"},
        {"Node_0", "addressed by index"},
        {"#2/#0", "no node at path '#2/#0'"},
    };
    // The three keys fail for different reasons: 9 is past the last node, "Node_0" is a made-up
    // name for an unnamed node, and "#2/#0" names a node that exists but is not a child of node 2.
    for (const Case& c : cases)
        EXPECT_NE(refusal(gltf, "Spheres", std::string(R"({"nodes": {")") + c.key + R"(": {"tag": "X"}}})").find(c.message),
                  std::string::npos)
            << c.key;
}

TEST_F(GltfImport, UnitsAreWrittenInMetresAndImplausibleSizesAreWarnedAbout) {
    // A 10 m wide, 6 m tall house modelled in millimetres.
    Gltf gltf;
    // One triangle with corners at (0,0), (10000,0) and (0,6000). The primitive has no index list,
    // so this also packs unindexed geometry.
    const int positions = gltf.floats({0, 0, 0, 10000, 0, 0, 0, 6000, 0}, 3, true);
    gltf.add("meshes", R"({"primitives": [{"attributes": {"POSITION": )" + std::to_string(positions) + "}}]}");
    gltf.add("nodes", R"({"name": "House", "mesh": 0, "translation": [1000, 0, 0]})");
    gltf.add("scenes", R"({"nodes": [0]})");

    packed(gltf, "house-mm");
    // Either way of printing the size is accepted. The failure text tests for an empty list first,
    // since warnings[0] would then not exist.
    EXPECT_TRUE(warned("10000.00 x 6000.00") || warned("10000 x 6000")) << (warnings.empty() ? "" : warnings[0]);
    EXPECT_TRUE(warned("--unit"));

    // The same model at 0.001 metres per unit. Node translations and vertex positions both have to
    // shrink: 1000 becomes 1 and 10000 becomes 10. Scaling only one of them would leave the house
    // the right size in the wrong place, or the reverse.
    const auto data = packed(gltf, "house-mm", {}, 0.001);
    EXPECT_FALSE(warned("--unit"));
    EXPECT_FLOAT_EQ(data.nodes[0].position.x, 1.0f);
    EXPECT_FLOAT_EQ(data.meshes[0].primitives[0].positions[1].x, 10.0f);
    EXPECT_FLOAT_EQ(data.meshes[0].primitives[0].positions[2].y, 6.0f);

    double metres = 0;
    std::string error;
    // A unit is a known name or a positive number of metres. Unknown names and negative numbers
    // are refused.
    EXPECT_TRUE(parseUnit("mm", metres, error));
    EXPECT_DOUBLE_EQ(metres, 0.001);
    EXPECT_TRUE(parseUnit("ft", metres, error));
    EXPECT_DOUBLE_EQ(metres, 0.3048);
    EXPECT_TRUE(parseUnit("0.5", metres, error));
    EXPECT_DOUBLE_EQ(metres, 0.5);
    EXPECT_FALSE(parseUnit("yards", metres, error));
    EXPECT_FALSE(parseUnit("-1", metres, error));
}

TEST_F(GltfImport, ZeroLengthNormalsAreRebuiltAndTexturesTurnToTheBundleConvention) {
    Gltf gltf;
    const GltfTest::Quad q = GltfTest::addQuad(gltf);
    // The first normal (0,0,2) only needs shortening. The second and fourth have no direction to
    // keep and must be worked out from the triangles around them.
    const int normals = gltf.floats({0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0}, 3);  // one too long, two zero
    gltf.add("meshes", R"({"primitives": [{"attributes": {"POSITION": )" + std::to_string(q.positions) + R"(, "NORMAL": )" +
                           std::to_string(normals) + R"(, "TEXCOORD_0": )" + std::to_string(q.uvs) + R"(}, "indices": )" +
                           std::to_string(q.indices) + "}]}");
    gltf.add("nodes", R"({"name": "Quad", "mesh": 0})");
    gltf.add("scenes", R"({"nodes": [0]})");
    const auto data = packed(gltf, "normals");
    const auto& p = data.meshes[0].primitives[0];
    // After repair and the mirrored Z axis all four are (0,0,-1), within rounding.
    for (const auto& n : p.normals) EXPECT_NEAR(glm::distance(n, glm::vec3(0, 0, -1)), 0.0f, 1e-6f);
    // The count covers the two zero normals; shortening the long one is not reported here.
    EXPECT_TRUE(warned("2 normal(s) of zero length rebuilt"));
    // Bottom-left corner: glTF v = 1 (bottom of the image) becomes v = 0.
    EXPECT_EQ(p.uvs[0], glm::vec2(0, 0));
    // The opposite corner has glTF v = 0, which becomes 1 - 0 = 1, while u stays 1. Checking both
    // corners shows that v is turned and u is not.
    EXPECT_EQ(p.uvs[2], glm::vec2(1, 1));
}

TEST_F(GltfImport, NormalizedByteTextureCoordinatesAreRead) {
    Gltf gltf;
    const GltfTest::Quad q = GltfTest::addQuad(gltf);
    // A normalized byte stands for value / 255, so 0 and 255 give exactly 0 and 1 and the results
    // can be compared without a tolerance.
    const int uvs = gltf.normalizedBytes2({0, 255, 255, 255, 255, 0, 0, 0});
    gltf.add("meshes", R"({"primitives": [{"attributes": {"POSITION": )" + std::to_string(q.positions) + R"(, "TEXCOORD_0": )" +
                           std::to_string(uvs) + R"(}, "indices": )" + std::to_string(q.indices) + "}]}");
    gltf.add("nodes", R"({"name": "Quad", "mesh": 0})");
    gltf.add("scenes", R"({"nodes": [0]})");
    const auto data = packed(gltf, "byte-uvs");
    const auto& uv = data.meshes[0].primitives[0].uvs;
    ASSERT_EQ(uv.size(), 4u);
    EXPECT_EQ(uv[0], glm::vec2(0, 0));  // glTF (0, 1), turned
    EXPECT_EQ(uv[2], glm::vec2(1, 1));
}

TEST_F(GltfImport, DroppedContentIsNamed) {
    Gltf gltf;
    const GltfTest::Quad q = GltfTest::addQuad(gltf);
    // The morph target borrows the quad's normals as its offsets. It only has to be present, since
    // the bundle leaves it out.
    gltf.add("meshes", R"({"primitives": [{"attributes": {"POSITION": )" + std::to_string(q.positions) + R"(}, "indices": )" +
                           std::to_string(q.indices) + R"(, "material": 0, "targets": [{"POSITION": )" +
                           std::to_string(q.normals) + "}]}]}");
    gltf.add("materials", R"({"name": "Glow", "emissiveFactor": [1, 0.5, 0],
                               "extensions": {"KHR_materials_clearcoat": {"clearcoatFactor": 1}}})");
    gltf.add("nodes", R"({"name": "Quad", "mesh": 0})");
    gltf.add("nodes", R"({"name": "Eye", "camera": 0})");
    gltf.add("cameras", R"({"type": "perspective", "perspective": {"yfov": 0.8, "znear": 0.1}})");
    // An animation without channels still counts as dropped content.
    gltf.add("animations", R"({"channels": [], "samplers": []})");
    // Listed as used, not as required, so packing goes on with a warning. An unsupported extension
    // under extensionsRequired is refused, as the next test shows.
    gltf.set("extensionsUsed", R"(["KHR_materials_clearcoat"])");
    gltf.add("scenes", R"({"nodes": [0, 1]})");
    packed(gltf, "dropped");
    for (const char* kind : {"morph targets", "emission", "camera(s) dropped", "animation(s) dropped", "KHR_materials_clearcoat"})
        EXPECT_TRUE(warned(kind)) << kind;
}

TEST_F(GltfImport, FaultsAreRefusedNamingTheMember) {
    struct Case {
        const char* what;
        // Runs on a finished, valid model, so the one change is the only reason to refuse it.
        std::function<void(Gltf&)> change;
        std::string message;
    };
    // add() appends and set() replaces the whole member. That is why the faulty mesh is number 1,
    // behind the valid mesh 0, while the faulty material is number 0. No node draws that mesh and
    // no primitive uses that material, yet both are refused.
    const Case cases[] = {
        {"lines", [](Gltf& g) { g.add("meshes", R"({"name": "Edges", "primitives": [{"attributes": {"POSITION": 0}, "mode": 1}]})"); },
         "mesh 1 ('Edges') primitive 0 is LINES (mode 1)"},
        {"required extension",
         [](Gltf& g) { g.set("extensionsRequired", R"(["KHR_draco_mesh_compression"])"); },
         "requires the glTF extension(s) KHR_draco_mesh_compression"},
        {"scene not an index", [](Gltf& g) { g.set("scene", R"("0")"); }, "'scene' must be the index of a scene"},
        {"scene out of range", [](Gltf& g) { g.set("scene", "3"); }, "'scene' is 3"},
        {"numeric scene name", [](Gltf& g) { g.set("scenes", R"([{"name": 5, "nodes": [0]}])"); }, "scenes[0].name must be a string"},
        {"no scenes", [](Gltf& g) { g.set("scenes", "[]"); }, "no scene"},
        {"pbr not an object",
         [](Gltf& g) { g.add("materials", R"({"name": "M", "pbrMetallicRoughness": [1, 0, 0]})"); },
         "materials[0].pbrMetallicRoughness must be an object"},
        {"missing buffer file", [](Gltf& g) { g.set("buffers", R"([{"uri": "gone.bin", "byteLength": 4}])"); },
         "refers to 'gone.bin', which is not in the model's folder"},
        {"buffer outside", [](Gltf& g) { g.set("buffers", R"([{"uri": "../x.bin", "byteLength": 4}])"); },
         "outside its folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Gltf gltf;
        const GltfTest::Quad q = GltfTest::addQuad(gltf);
        gltf.add("meshes", R"({"primitives": [{"attributes": {"POSITION": )" + std::to_string(q.positions) + "}}]}");
        gltf.add("nodes", R"({"name": "Quad", "mesh": 0})");
        gltf.add("scenes", R"({"nodes": [0]})");
        c.change(gltf);
        const std::string error = refusal(gltf, "fault");
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // The input file has to be named as well as the member.
        EXPECT_NE(error.find("fault.gltf"), std::string::npos) << error;
    }
}

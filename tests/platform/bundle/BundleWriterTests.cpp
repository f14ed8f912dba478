/*
 * Builds bundle descriptions in memory, has BundleWriter turn them into GLB bytes and checks those
 * bytes in two ways. Scenes, nodes, meshes and materials are read back through tinygltf, a parser
 * independent of the writer, while the framing checks read the header words and the JSON chunk
 * directly. Several tests start from one sample description, which is built anew on each call, so
 * a test can alter its copy freely. Refusals are checked by spoiling one part of that sample and
 * expecting empty output together with a reason.
 */
#include "lumeo/MetaObjectName.h"
#include "platform/bundle/BundleWriter.h"

#include <cstring>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

using namespace Engine::Bundle;
using Json = nlohmann::json;

namespace {

// The four callbacks below take the place of tinygltf's own file access. With exists, read and
// write refused, a parse that succeeds must have found everything in the bytes it was given.
bool refuseExists(const std::string&, void*) { return false; }
std::string keepPath(const std::string& path, void*) { return path; }
// The error pointer may be null, so the reason is stored only when there is somewhere to put it;
// the false result is what makes the read fail.
bool refuseRead(std::vector<unsigned char>*, std::string* err, const std::string&, void*) {
    if (err) *err = "file access refused";
    return false;
}
bool refuseWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

// The checks are EXPECT rather than ASSERT because gtest's fatal macros need a function returning
// void. After a failed parse the caller still receives the model, so tests assert sizes before
// they index into it.
tinygltf::Model parse(const std::vector<std::uint8_t>& glb) {
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks({refuseExists, keepPath, refuseRead, refuseWrite, nullptr});
    tinygltf::Model model;
    std::string err, warn;
    bool ok = loader.LoadBinaryFromMemory(&model, &err, &warn, glb.data(), static_cast<unsigned>(glb.size()));
    EXPECT_TRUE(ok) << err;
    EXPECT_EQ(warn, "");
    return model;
}

// Copying the bytes avoids a misaligned read, since the offset need not suit a 32-bit type. The
// value is taken in host byte order, which matches GLB on a little-endian host. Four bytes must
// exist from the offset on.
std::uint32_t read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// The JSON text starts at byte 20, after the 12-byte file header and the chunk's own length and
// type words. The length includes padding spaces, which the JSON parser skips.
Json jsonChunk(const std::vector<std::uint8_t>& glb) {
    std::uint32_t length = read32(glb, 12);
    return Json::parse(std::string(reinterpret_cast<const char*>(glb.data() + 20), length));
}

// A unit square in the z = 0 plane, made of two triangles that share the diagonal from vertex 0 to
// vertex 2. With four vertices the valid indices are 0 to 3, and the uvs need eight numbers; the
// refusal cases rely on both.
Primitive quad(int material) {
    Primitive p;
    p.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    p.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    p.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
    p.indices = {0, 1, 2, 0, 2, 3};
    p.material = material;
    return p;
}

// Two scenes; the first has a model root with a mesh child and components, and the metadata node.
BundleModel sampleModel() {
    BundleModel model;
    int mat = model.addMaterial({"Oak_Floor", {0.5f, 0.25f, 1.f, 1.f}, "Orlanthe/ColorTexture"});
    int mesh = model.addMesh({"Quad", {quad(mat)}});
    int house = model.addScene("House");
    int garden = model.addScene("Garden");

    // Nodes are numbered in the order they are added, so this root is node 0 and the wall is node
    // 1. The refusal cases address them by these numbers.
    NodeDesc root;
    root.name = "Building";
    int rootIndex = model.addRoot(house, root);
    NodeDesc wall;
    wall.name = "Wall_1";
    wall.mesh = mesh;
    wall.translation = {1.5f, 0.f, -2.f};
    wall.rotation = {0.f, 0.70710677f, 0.f, 0.70710677f};
    wall.scale = {2.f, 3.f, 0.1f};
    wall.layer = 9;
    wall.tag = "Wall";
    wall.active = false;
    wall.components.push_back({"ObjectInformationBehaviour", R"({"name":"Wall","identifier":"w-1","category":"Walls"})"});
    wall.components.push_back({"MeshCollider", ""});
    int wallIndex = model.addChild(rootIndex, wall);
    // The component names the wall by node index, which is known only after addChild, so it is
    // added to the stored root rather than to the local description. The root is reached by index
    // because adding nodes can move the vector's elements.
    model.nodes[static_cast<std::size_t>(rootIndex)].components.push_back(
        {"LumeoBehaviourv2", R"({"materialRefs":[{"key":"Oak_Floor","objects":[)" + std::to_string(wallIndex) +
                                 R"(]}],"libraryItem":false})"});
    model.addMetaNode(house, Ardentix::Lumeo::kMetaObjectName, {{"key", "abc123"}, {"modelId", "501"}, {"modelVersion", "1"}});

    NodeDesc shed;
    shed.name = "Shed";
    shed.mesh = mesh;
    shed.extrasJson = R"({"note":"kept"})";
    model.addRoot(garden, shed);
    return model;
}

}  // namespace

TEST(BundleWriter, WrittenBundleParsesWithScenesNodesMeshesAndExtras) {
    std::string error;
    auto glb = BundleWriter::write(sampleModel(), &error);
    ASSERT_FALSE(glb.empty()) << error;
    tinygltf::Model m = parse(glb);

    ASSERT_EQ(m.scenes.size(), 2u);
    EXPECT_EQ(m.scenes[0].name, "House");
    EXPECT_EQ(m.scenes[1].name, "Garden");
    EXPECT_EQ(m.defaultScene, 0);
    // The two roots are the building and the metadata node, in the order they were added to the
    // scene.
    ASSERT_EQ(m.scenes[0].nodes.size(), 2u);

    const auto& root = m.nodes[static_cast<std::size_t>(m.scenes[0].nodes[0])];
    EXPECT_EQ(root.name, "Building");
    ASSERT_EQ(root.children.size(), 1u);
    const auto& wall = m.nodes[static_cast<std::size_t>(root.children[0])];
    EXPECT_EQ(wall.name, "Wall_1");
    EXPECT_EQ(wall.translation, (std::vector<double>{1.5, 0, -2}));
    ASSERT_EQ(wall.rotation.size(), 4u);
    EXPECT_FLOAT_EQ(static_cast<float>(wall.rotation[1]), 0.70710677f);
    // The description holds 0.1f, yet the parsed double must equal 0.1 exactly. The writer
    // therefore has to print the short decimal form; widening the float first would give about
    // 0.1000000015 and fail here.
    EXPECT_EQ(wall.scale, (std::vector<double>{2, 3, 0.1}));
    EXPECT_EQ(wall.extras.Get("layer").GetNumberAsInt(), 9);
    EXPECT_EQ(wall.extras.Get("tag").Get<std::string>(), "Wall");
    EXPECT_FALSE(wall.extras.Get("active").Get<bool>());
    const auto& components = wall.extras.Get("components");
    ASSERT_EQ(components.ArrayLen(), 2u);
    EXPECT_EQ(components.Get(0).Get("type").Get<std::string>(), "ObjectInformationBehaviour");
    EXPECT_EQ(components.Get(0).Get("identifier").Get<std::string>(), "w-1");
    EXPECT_EQ(components.Get(1).Get("type").Get<std::string>(), "MeshCollider");

    // Defaults are left out; object references are node indices.
    EXPECT_FALSE(root.extras.Has("layer"));
    EXPECT_FALSE(root.extras.Has("active"));
    const auto& lumeo = root.extras.Get("components").Get(0);
    // The reference was written as plain JSON inside a component, so it stays right only if the
    // writer keeps the node numbering of the description. Here both sides are 1.
    EXPECT_EQ(lumeo.Get("materialRefs").Get(0).Get("objects").Get(0).GetNumberAsInt(), root.children[0]);

    // Mesh: one primitive with indexed positions, normals and uvs, 16-bit indices, min/max bounds.
    ASSERT_EQ(m.meshes.size(), 1u);
    const auto& prim = m.meshes[0].primitives[0];
    const auto& pos = m.accessors[static_cast<std::size_t>(prim.attributes.at("POSITION"))];
    EXPECT_EQ(pos.count, 4u);
    EXPECT_EQ(pos.maxValues, (std::vector<double>{1, 1, 0}));
    EXPECT_EQ(m.accessors[static_cast<std::size_t>(prim.attributes.at("TEXCOORD_0"))].count, 4u);
    const auto& idx = m.accessors[static_cast<std::size_t>(prim.indices)];
    EXPECT_EQ(idx.count, 6u);
    EXPECT_EQ(idx.componentType, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
    const auto& view = m.bufferViews[static_cast<std::size_t>(idx.bufferView)];
    // The indices are read from the start of the buffer view and must be the quad's 0, 1, 2, 0, 2,
    // 3, which puts 2 at position 2 and 3 at position 5.
    const auto* indices = reinterpret_cast<const std::uint16_t*>(m.buffers[0].data.data() + view.byteOffset);
    EXPECT_EQ(indices[2], 2);
    EXPECT_EQ(indices[5], 3);
    // The same mesh is shared by two nodes and stored once.
    EXPECT_EQ(m.nodes[static_cast<std::size_t>(m.scenes[1].nodes[0])].mesh, 0);
    // A node's free extras JSON ends up as ordinary members of the node's extras object.
    EXPECT_EQ(m.nodes[static_cast<std::size_t>(m.scenes[1].nodes[0])].extras.Get("note").Get<std::string>(), "kept");

    ASSERT_EQ(m.materials.size(), 1u);
    EXPECT_EQ(m.materials[0].name, "Oak_Floor");
    EXPECT_EQ(m.materials[0].pbrMetallicRoughness.baseColorFactor, (std::vector<double>{0.5, 0.25, 1, 1}));
    EXPECT_EQ(m.materials[0].extras.Get("shader").Get<std::string>(), "Orlanthe/ColorTexture");
}

// The metadata is stored purely in node names: a key node such as "modelId" has a single child
// named "501". Collecting the pairs in child order also checks that the order of the entries is
// kept.
TEST(BundleWriter, MetaNodeHasKeyChildrenWithOneValueGrandchildEach) {
    auto glb = BundleWriter::write(sampleModel());
    tinygltf::Model m = parse(glb);
    const auto& meta = m.nodes[static_cast<std::size_t>(m.scenes[0].nodes[1])];
    EXPECT_EQ(meta.name, "lumeo::meta");
    std::vector<std::pair<std::string, std::string>> entries;
    for (int child : meta.children) {
        const auto& key = m.nodes[static_cast<std::size_t>(child)];
        ASSERT_EQ(key.children.size(), 1u);
        const auto& value = m.nodes[static_cast<std::size_t>(key.children[0])];
        EXPECT_TRUE(value.children.empty());
        entries.emplace_back(key.name, value.name);
    }
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{
                           {"key", "abc123"}, {"modelId", "501"}, {"modelVersion", "1"}}));
}

TEST(BundleWriter, GlbFramingIsPaddedAndSized) {
    BundleModel model = sampleModel();
    model.nodes[0].name = "B";  // vary the JSON length so padding is exercised
    // Each pass makes the name, and with it the JSON, one byte longer. Four consecutive lengths
    // cover every remainder modulo 4, so padding of 0, 1, 2 and 3 bytes is each met once.
    for (int extra = 0; extra < 4; ++extra) {
        model.nodes[0].name += "x";
        auto glb = BundleWriter::write(model);
        // The smallest file with both chunks has 28 bytes: 12 for the header and 8 for each of the
        // two chunk headers.
        ASSERT_GE(glb.size(), 28u);
        EXPECT_EQ(std::memcmp(glb.data(), "glTF", 4), 0);
        EXPECT_EQ(read32(glb, 4), 2u);
        EXPECT_EQ(read32(glb, 8), glb.size());
        std::uint32_t jsonLength = read32(glb, 12);
        EXPECT_EQ(read32(glb, 16), 0x4E4F534Au);
        EXPECT_EQ(jsonLength % 4, 0u);
        std::string text(reinterpret_cast<const char*>(glb.data() + 20), jsonLength);
        std::size_t end = text.find_last_of('}');
        // Only spaces may follow the closing brace. When no padding was needed the search starts
        // at the end of the text and finds nothing, which passes too.
        EXPECT_EQ(text.find_first_not_of(' ', end + 1), std::string::npos);
        std::size_t binAt = 20 + jsonLength;
        std::uint32_t binLength = read32(glb, binAt);
        EXPECT_EQ(read32(glb, binAt + 4), 0x004E4942u);
        EXPECT_EQ(binLength % 4, 0u);
        EXPECT_EQ(binAt + 8 + binLength, glb.size());
        // The buffer length declared in the JSON must equal the BIN chunk length exactly,
        // including any padding.
        EXPECT_EQ(jsonChunk(glb)["buffers"][0]["byteLength"].get<std::size_t>(), binLength);
    }
}

// With 70000 vertices the last index is 69999, above the 65535 that 16 bits can hold, so the
// writer has to switch to 32-bit indices. The node is added without a scene, so the document must
// have none.
TEST(BundleWriter, BundleWithoutScenesAndWideIndices) {
    BundleModel model;
    Primitive big;
    const std::uint32_t vertices = 70000;
    for (std::uint32_t i = 0; i < vertices; ++i) {
        big.positions.insert(big.positions.end(), {float(i), 0.f, 0.f});
    }
    big.indices = {0, 1, vertices - 1};
    int mesh = model.addMesh({"Big", {big}});
    NodeDesc node;
    node.name = "Loose";
    node.mesh = mesh;
    model.addNode(node);
    auto glb = BundleWriter::write(model);
    ASSERT_FALSE(glb.empty());
    tinygltf::Model m = parse(glb);
    EXPECT_TRUE(m.scenes.empty());
    EXPECT_FALSE(jsonChunk(glb).contains("scene"));
    ASSERT_EQ(m.nodes.size(), 1u);
    const auto& idx = m.accessors[static_cast<std::size_t>(m.meshes[0].primitives[0].indices)];
    EXPECT_EQ(idx.componentType, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT);

    // A bundle with nothing at all is still a valid glTF file without BIN chunk.
    auto empty = BundleWriter::write(BundleModel{});
    ASSERT_FALSE(empty.empty());
    // The total is the 12-byte header, one 8-byte chunk header and the JSON, which leaves no room
    // for a BIN chunk.
    EXPECT_EQ(read32(empty, 8), 20 + read32(empty, 12));
    parse(empty);
}

TEST(BundleWriter, InvalidDescriptionsAreRefusedWithReason) {
    struct Case {
        const char* what;
        std::function<void(BundleModel&)> spoil;
        const char* message;
    };
    // Each case changes one thing in the sample, where node 0 has node 1 as its child and the last
    // node is a root of the second scene. Index 4 is one past the quad's last vertex, and removing
    // one uv number leaves seven for four vertices. A component's fields may not hold "type"
    // because the writer puts the type name beside them in the same object.
    const std::vector<Case> cases = {
        {"child out of range", [](BundleModel& m) { m.nodes[0].children.push_back(99); }, "out of range"},
        {"two parents", [](BundleModel& m) { m.nodes.back().children.push_back(1); }, "more than one parent"},
        {"cycle", [](BundleModel& m) { m.nodes[1].children.push_back(0); }, "cycle"},
        {"scene lists a child", [](BundleModel& m) { m.scenes[1].nodes.push_back(1); }, "that has a parent"},
        {"index past vertices", [](BundleModel& m) { m.meshes[0].primitives[0].indices[0] = 4; }, "index out of range"},
        {"uv count", [](BundleModel& m) { m.meshes[0].primitives[0].uvs.pop_back(); }, "uv count"},
        {"material index", [](BundleModel& m) { m.meshes[0].primitives[0].material = 3; }, "material index"},
        {"layer", [](BundleModel& m) { m.nodes[0].layer = 32; }, "layer"},
        {"component json", [](BundleModel& m) { m.nodes[0].components[0].fieldsJson = "{oops"; }, "not a JSON object"},
        {"component type in fields", [](BundleModel& m) { m.nodes[0].components[0].fieldsJson = R"({"type":"X"})"; },
         "may not contain"},
        {"extras not an object", [](BundleModel& m) { m.nodes[0].extrasJson = "[1]"; }, "not a JSON object"},
    };
    for (const Case& c : cases) {
        // A fresh sample for each case keeps one case's damage out of the next.
        BundleModel model = sampleModel();
        c.spoil(model);
        std::string error;
        EXPECT_TRUE(BundleWriter::write(model, &error).empty()) << c.what;
        // The message is matched as a part of the error text, so the writer may add details such
        // as an index around it.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

// Bundles written with BundleWriter, loaded back into scene objects.
#include "lumeo/MetaObjectName.h"
#include "platform/bundle/ContentBundle.h"

#include <cstring>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/bundle/BundleData.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/bundle/ComponentReaders.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/render/Renderer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/Numbered.h"

using namespace Engine;
using namespace Engine::Bundle;

namespace {

// No normals or uvs are given. Two of these in one mesh let the tests see how primitives are
// joined.
Primitive triangle(int material) {
    Primitive p;
    p.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    p.indices = {0, 1, 2};
    p.material = material;
    return p;
}

// One scene: a root with two children (one inactive, with layer, tag and components), a second
// root, and the metadata node; plus a second scene.
BundleModel sampleModel() {
    // Node numbers follow the order of the add calls: Villa is 0, Wall 1, Hidden 2 and Second 3.
    // The component JSON below refers to nodes by these numbers, so adding a node earlier would
    // silently change what the references mean.
    BundleModel m;
    int mat = m.addMaterial({"Brick_Red", {0.7f, 0.2f, 0.1f, 1.f}, "Orlanthe/ColorTexture"});
    int glass = m.addMaterial({"Glass", {0.5f, 0.5f, 1.f, 0.3f}, ""});
    int mesh = m.addMesh({"Tri", {triangle(mat), triangle(glass)}});
    int scene = m.addScene("Model_501");
    m.addScene("Other");
    NodeDesc root;
    root.name = "Villa";
    root.translation = {1, 2, 3};
    int r = m.addRoot(scene, root);
    NodeDesc wall;
    wall.name = "Wall";
    wall.mesh = mesh;
    wall.translation = {2.5f, 1.4f, 0};
    wall.rotation = {0, 0.70710677f, 0, 0.70710677f};
    wall.scale = {5, 2.8f, 0.2f};
    wall.layer = 9;
    wall.tag = "LoaderTestWall";
    // Node 3 is added later than this one, so the reference points forward. The hash is larger
    // than 32 bits can hold and shows whether wide integers survive the round trip.
    wall.components.push_back({"TestLink", R"({"target": 3, "others": [0, null, 3], "hash": 1234567890123})"});
    wall.components.push_back({"BoxCollider", R"({"center": [0, 0.5, 0], "size": [1, 2, 0.5]})"});
    wall.components.push_back({"MeshCollider", R"({"convex": true})"});
    int w = m.addChild(r, wall);
    NodeDesc hidden;
    hidden.name = "Hidden";
    hidden.active = false;
    m.addChild(r, hidden);
    NodeDesc second;
    second.name = "Second";
    second.components.push_back({"NoSuchComponent", "{}"});
    int secondIndex = m.addRoot(scene, second);
    m.addMetaNode(scene, Ardentix::Lumeo::kMetaObjectName, {{"key", "abc"}, {"modelId", "501"}});
    // The copy is added after the metadata nodes although its parent is node 3, so the node list
    // is not in depth-first order. It uses the wall's mesh index to show that both objects share
    // one mesh.
    NodeDesc copy;
    copy.name = "WallCopy";
    copy.mesh = mesh;
    m.addChild(secondIndex, copy);
    (void)w;
    return m;
}

std::vector<std::uint8_t> write(const BundleModel& m) {
    // The expectation prints the writer's reason here; otherwise an invalid description would show
    // up only later, as a confusing load error.
    std::string error;
    auto bytes = BundleWriter::write(m, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    return bytes;
}

// Steps frames until the operation is done; the number of frames it took.
int framesUntilDone(World& world, const AsyncOperation& op, int limit = 1000) {
    // The limit keeps an operation that never completes from hanging the test. Reaching it is not
    // reported, so callers check the operation afterwards. An operation that is already done gives
    // 0.
    int frames = 0;
    while (!op.isDone() && frames < limit) {
        world.step(0.016);
        ++frames;
    }
    return frames;
}

// Component readers, the background priority and the node budget are static settings that outlive
// a test, so they are put back after each one.
class ContentBundleTest : public ::testing::Test {
protected:
    void SetUp() override { Loading::setBackgroundPriority(AsyncOperation::Priority::Normal); }
    void TearDown() override {
        // The registered readers capture locals of the test body by reference, and those are gone
        // by now. Removing the reader here keeps a later load from calling into them.
        ComponentReaders::remove("TestLink");
        Loading::setNodesPerFrame(AsyncOperation::Priority::Normal, 2000);
        Loading::setBackgroundPriority(AsyncOperation::Priority::Normal);
    }
    // Members are destroyed in reverse order, so the log capture outlives the world.
    TestSupport::LogCapture log;
    World world;
};

// What a reader saw at the moment it was called, copied out so that it can be checked after the
// load has finished.
struct LinkRecord {
    std::string object;
    SceneObject* target = nullptr;
    std::vector<SceneObject*> others;
    std::int64_t hash = 0;
    // Starts as true so that the check for false passes only if the reader has really set it.
    bool targetActiveWhenRead = true;
};

}  // namespace

TEST_F(ContentBundleTest, LoadsSceneObjectsWithHierarchyTransformsAndExtras) {
    std::vector<LinkRecord> links;
    ComponentReaders::add("TestLink", [&](ComponentReadContext& ctx) {
        LinkRecord rec;
        rec.object = ctx.object().name();
        rec.target = ctx.object("target");
        rec.others = ctx.objects("others");
        rec.hash = ctx.fields().at("hash").get<std::int64_t>();
        // A null target gives false as well, so this flag means something only together with the
        // separate check of the target.
        rec.targetActiveWhenRead = rec.target && rec.target->activeInHierarchy();
        links.push_back(rec);
    });

    auto loaded = ContentBundle::loadFromMemory(write(sampleModel()), "Villa bundle");
    ASSERT_TRUE(loaded) << loaded.error;
    ContentBundle& bundle = *loaded.bundle;
    EXPECT_EQ(bundle.name(), "Villa bundle");
    EXPECT_TRUE(bundle.isSceneBundle());
    EXPECT_EQ(bundle.scenePaths(), (std::vector<std::string>{"scenes/Model_501", "scenes/Other"}));

    // The scene object exists as soon as the call returns, but the operation is not done until the
    // world has been stepped.
    auto op = bundle.loadSceneAsync("scenes/Model_501");
    ASSERT_NE(op->scene(), nullptr);
    EXPECT_FALSE(op->isDone());
    framesUntilDone(world, *op);
    ASSERT_TRUE(op->succeeded()) << op->error();

    Scene* scene = op->scene();
    EXPECT_EQ(scene->name(), "Model_501");
    EXPECT_EQ(scene->path(), "scenes/Model_501");
    EXPECT_EQ(world.findScene("scenes/Model_501"), scene);
    ASSERT_EQ(scene->rootCount(), 3u);
    SceneObject* villa = scene->root(0);
    EXPECT_EQ(villa->name(), "Villa");
    EXPECT_EQ(scene->root(1)->name(), "Second");
    EXPECT_EQ(scene->root(2)->name(), "lumeo::meta");
    EXPECT_EQ(villa->transform().localPosition(), glm::vec3(1, 2, 3));
    ASSERT_EQ(villa->childCount(), 2u);

    SceneObject* wall = villa->child(0);
    EXPECT_EQ(wall->name(), "Wall");
    EXPECT_EQ(wall->transform().localPosition(), glm::vec3(2.5f, 1.4f, 0));
    // The quaternion (0, 0.7071, 0, 0.7071) is a quarter turn about y. The tolerance allows for
    // rounding in the conversion to degrees.
    EXPECT_NEAR(wall->transform().localEulerAngles().y, 90.f, 1e-3);
    EXPECT_EQ(wall->transform().localScale(), glm::vec3(5, 2.8f, 0.2f));
    // The world position adds the parent's offset to the local one: 1 + 2.5 = 3.5. The villa has
    // no rotation or scale of its own that would change this.
    EXPECT_NEAR(wall->transform().position().x, 3.5f, 1e-5);
    EXPECT_EQ(wall->layer(), 9);
    EXPECT_EQ(wall->tag(), "LoaderTestWall");
    // Loading has to register a tag the engine did not know, not just store it on the object.
    EXPECT_TRUE(Tags::exists("LoaderTestWall"));
    EXPECT_TRUE(wall->activeInHierarchy());
    SceneObject* hidden = villa->child(1);
    EXPECT_FALSE(hidden->activeSelf());
    EXPECT_TRUE(villa->activeSelf());

    // Renderers: one shared mesh per glTF mesh with a submesh per primitive, one shared material per
    // glTF material named after it, with its shader and "_Color".
    auto* filter = wall->getComponent<MeshFilter>();
    auto* renderer = wall->getComponent<MeshRenderer>();
    ASSERT_TRUE(filter && renderer);
    EXPECT_EQ(filter->sharedMesh()->name(), "Tri");
    EXPECT_EQ(filter->sharedMesh()->subMeshCount(), 2u);
    // Both primitives number their vertices 0, 1, 2. In the joined mesh the second one's vertices
    // follow the three of the first, so its indices move up to 3, 4, 5.
    EXPECT_EQ(filter->sharedMesh()->triangles(1), (std::vector<std::uint32_t>{3, 4, 5}));
    ASSERT_EQ(renderer->sharedMaterials().size(), 2u);
    EXPECT_EQ(renderer->sharedMaterials()[0]->name(), "Brick_Red");
    EXPECT_EQ(renderer->sharedMaterials()[0]->shader()->name(), "Orlanthe/ColorTexture");
    EXPECT_EQ(renderer->sharedMaterials()[0]->getColor("_Color"), Color(0.7f, 0.2f, 0.1f, 1.f));
    EXPECT_EQ(renderer->sharedMaterials()[1]->name(), "Glass");
    EXPECT_EQ(renderer->sharedMaterials()[1]->shader()->name(), "Standard");
    EXPECT_FLOAT_EQ(renderer->sharedMaterials()[1]->getColor("_Color").a, 0.3f);
    SceneObject* wallCopy = scene->root(1)->child(0);
    // These compare pointers, not contents: two nodes with the same mesh index must get the very
    // same mesh and materials.
    EXPECT_EQ(wallCopy->getComponent<MeshFilter>()->sharedMesh(), filter->sharedMesh());
    EXPECT_EQ(wallCopy->getComponent<MeshRenderer>()->sharedMaterials(), renderer->sharedMaterials());

    // Colliders.
    auto* box = wall->getComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->center(), glm::vec3(0, 0.5f, 0));
    EXPECT_EQ(box->size(), glm::vec3(1, 2, 0.5f));
    auto* meshCollider = wall->getComponent<MeshCollider>();
    ASSERT_NE(meshCollider, nullptr);
    EXPECT_TRUE(meshCollider->convex());
    // The component's JSON names no mesh, so the collider takes the one shown by the same object.
    EXPECT_EQ(meshCollider->sharedMesh(), filter->sharedMesh());

    // The metadata node is an ordinary key/value tree.
    SceneObject* meta = scene->root(2);
    ASSERT_EQ(meta->childCount(), 2u);
    EXPECT_EQ(meta->child(1)->name(), "modelId");
    EXPECT_EQ(meta->child(1)->child(0)->name(), "501");

    // Reader: called once, with node references resolved to the made objects (node 3 is "Second"),
    // null and 64-bit integers kept, before anything was activated.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].object, "Wall");
    EXPECT_EQ(links[0].target, scene->root(1));
    // The list was written as [0, null, 3] and arrives with two entries: the null is left out
    // rather than passed on as a null pointer.
    EXPECT_EQ(links[0].others, (std::vector<SceneObject*>{villa, scene->root(1)}));
    EXPECT_EQ(links[0].hash, 1234567890123);
    // The target is active once loading is complete, so false here shows that readers run while
    // the objects are still inactive. A reader must not count on its targets being active.
    EXPECT_FALSE(links[0].targetActiveWhenRead);

    // Unknown types are reported by name and the load goes on.
    EXPECT_TRUE(log.containsText("Unknown component type 'NoSuchComponent'"));
}

TEST_F(ContentBundleTest, LayerGivenByNameIsRegisteredOnce) {
    BundleModel m;
    int s = m.addScene("Layers");
    NodeDesc a;
    a.name = "A";
    // The layer is given through the free extras because the description's own layer member holds
    // a number. The second node is copied from this one and so asks for the same name.
    a.extrasJson = R"({"layer": "LoaderTestFloor"})";
    m.addRoot(s, a);
    NodeDesc b = a;
    b.name = "B";
    m.addRoot(s, b);
    NodeDesc ui;
    ui.name = "C";
    ui.extrasJson = R"({"layer": "UI"})";
    m.addRoot(s, ui);
    auto loaded = ContentBundle::loadFromMemory(write(m));
    ASSERT_TRUE(loaded) << loaded.error;
    auto op = loaded.bundle->loadSceneAsync("Layers");  // a scene name works as well
    framesUntilDone(world, *op);
    ASSERT_TRUE(op->succeeded());
    int layer = Layers::nameToLayer("LoaderTestFloor");
    // The new name has to get a slot from 8 upwards, and both nodes that use it must end up in
    // that same slot. "UI" must map to the existing layer instead of taking a new one.
    ASSERT_GE(layer, 8);
    EXPECT_EQ(op->scene()->root(0)->layer(), layer);
    EXPECT_EQ(op->scene()->root(1)->layer(), layer);
    EXPECT_EQ(op->scene()->root(2)->layer(), Layers::UI);
}

TEST_F(ContentBundleTest, BundleWithoutScenesIsNoSceneBundleAndGivesAssets) {
    BundleModel m;
    NodeDesc chair;
    chair.name = "Chair";
    chair.translation = {0, 0.5f, 0};
    // A node added without a scene and without a parent becomes an asset that can be loaded by
    // name. Its child does not, which is why the asset list holds only "Chair".
    int c = m.addNode(chair);
    NodeDesc leg;
    leg.name = "Leg";
    leg.components.push_back({"TestLink", R"({"target": 0})"});
    m.addChild(c, leg);
    SceneObject* resolved = nullptr;
    ComponentReaders::add("TestLink", [&](ComponentReadContext& ctx) { resolved = ctx.object("target"); });

    auto loaded = ContentBundle::loadFromMemory(write(m));
    ASSERT_TRUE(loaded) << loaded.error;
    EXPECT_FALSE(loaded.bundle->isSceneBundle());
    EXPECT_TRUE(loaded.bundle->scenePaths().empty());
    EXPECT_EQ(loaded.bundle->assetNames(), std::vector<std::string>{"Chair"});

    // A scene that cannot be found still gives an operation, already done and failed before any
    // frame is stepped, so callers can handle it like any other load.
    auto op = loaded.bundle->loadSceneAsync("scenes/Chair");
    EXPECT_TRUE(op->isDone());
    EXPECT_FALSE(op->succeeded());
    EXPECT_TRUE(log.containsText("no scene 'scenes/Chair'"));

    SceneObject* tmpl = loaded.bundle->loadAsset("Chair");
    ASSERT_NE(tmpl, nullptr);
    EXPECT_FALSE(tmpl->activeSelf());
    // The reference to node 0 resolves to the template itself, since the reader runs while the
    // template is being made. Asking for the asset again returns the same object.
    EXPECT_EQ(resolved, tmpl);
    EXPECT_EQ(loaded.bundle->loadAsset("Chair"), tmpl);
    EXPECT_EQ(loaded.bundle->loadAsset("Table"), nullptr);
    // The template is inactive, so the copy is switched on explicitly. It also has to live in a
    // different scene from the template.
    SceneObject* copy = instantiate(*tmpl);
    copy->setActive(true);
    EXPECT_EQ(copy->child(0)->name(), "Leg");
    EXPECT_EQ(copy->transform().localPosition(), glm::vec3(0, 0.5f, 0));
    EXPECT_NE(copy->scene(), tmpl->scene());
}

TEST_F(ContentBundleTest, BadBytesGiveAnErrorValue) {
    auto good = write(sampleModel());
    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::vector<std::uint8_t> badJson = good;
    // Byte 24 is the fifth byte of the JSON text, which starts at byte 20. The header and chunk
    // lengths stay correct, so the refusal has to come from the content and not from the framing.
    badJson[24] = '#';
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"garbage", std::vector<std::uint8_t>(100, 0xAB)},
        {"text", {'{', '}', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}},
        {"truncated", truncated},
        {"broken json", badJson},
    };
    for (const Case& c : cases) {
        auto loaded = ContentBundle::loadFromMemory(c.bytes);
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_FALSE(loaded.error.empty()) << c.what;
    }
}

namespace {
// A GLB of this JSON, with a BIN chunk of `bin` bytes (zeros) when given.
std::vector<std::uint8_t> glbOf(const nlohmann::json& doc, std::optional<std::size_t> bin = std::nullopt) {
    std::string text = doc.dump();
    while (text.size() % 4) text += ' ';
    // The last four bytes are the total length, left at zero until the size is known.
    std::vector<std::uint8_t> out = {'g', 'l', 'T', 'F', 2, 0, 0, 0, 0, 0, 0, 0};
    auto put32 = [&](std::uint32_t v) {
        // Bytes go out lowest first, as GLB requires: 0x4E4F534A is written as 4A 53 4F 4E, which
        // reads "JSON" in the file.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put32(static_cast<std::uint32_t>(text.size()));
    put32(0x4E4F534A);
    out.insert(out.end(), text.begin(), text.end());
    // The optional tells a missing BIN chunk from one of zero length. The given size is written
    // without padding, so callers should pass a multiple of four, as the 36 used here is.
    if (bin) {
        put32(static_cast<std::uint32_t>(*bin));
        put32(0x004E4942);
        out.resize(out.size() + *bin, 0);
    }
    auto total = static_cast<std::uint32_t>(out.size());
    std::memcpy(out.data() + 8, &total, 4);
    return out;
}

// A GLB whose only buffer lives in a file next to it (or in a data URI).
std::vector<std::uint8_t> glbWithBufferUri(const std::string& uri, std::size_t byteLength) {
    // The single triangle needs 36 bytes, three vertices of three 4-byte floats. No BIN chunk is
    // passed, so the URI is the only possible source for them.
    return glbOf({
        {"asset", {{"version", "2.0"}}},
        {"scene", 0},
        {"scenes", {{{"name", "S"}, {"nodes", {0}}}}},
        {"nodes", {{{"name", "N"}, {"mesh", 0}}}},
        {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}}}}}}}}},
        {"accessors", {{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"},
                        {"min", {0, 0, 0}}, {"max", {1, 1, 0}}}}},
        {"bufferViews", {{{"buffer", 0}, {"byteLength", 36}}}},
        {"buffers", {{{"uri", uri}, {"byteLength", byteLength}}}},
    });
}
}  // namespace

TEST_F(ContentBundleTest, BuffersOutsideTheBundleAreRefused) {
    TestSupport::TempDir dir;
    float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    {
        // The inner scope closes the stream, so the data is on disk before the load is tried.
        std::ofstream f(dir.file("geometry.bin"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(positions), sizeof positions);
    }
    // A real, readable file: loading it would succeed if the loader reached the disk.
    auto external = ContentBundle::loadFromMemory(glbWithBufferUri(dir.file("geometry.bin"), 36));
    EXPECT_FALSE(external);
    EXPECT_NE(external.error.find("external file"), std::string::npos) << external.error;

    auto relative = ContentBundle::loadFromMemory(glbWithBufferUri("geometry.bin", 36));
    EXPECT_FALSE(relative);

    // A data URI carries its bytes inside the document and needs no file access, yet it is refused
    // as well: the only accepted source is the bundle's own BIN chunk.
    auto dataUri = ContentBundle::loadFromMemory(
        glbWithBufferUri("data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA", 36));
    EXPECT_FALSE(dataUri);
    EXPECT_NE(dataUri.error.find("outside the bundle"), std::string::npos) << dataUri.error;
}

TEST_F(ContentBundleTest, MalformedDocumentsNameTheirFault) {
    const nlohmann::json good = {
        {"asset", {{"version", "2.0"}}},
        {"scene", 0},
        {"scenes", {{{"name", "S"}, {"nodes", {0}}}}},
        {"nodes", {{{"name", "N"}, {"mesh", 0}, {"extras", {{"layer", 3}}}}}},
        {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}}}}}}}}},
        {"accessors", {{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}}}},
        {"bufferViews", {{{"buffer", 0}, {"byteLength", 36}}}},
        {"buffers", {{{"byteLength", 36}}}},
    };
    // The unchanged document has to load first. Otherwise the cases below could fail for a reason
    // that has nothing to do with their change.
    auto loaded = ContentBundle::loadFromMemory(glbOf(good, 36));
    ASSERT_TRUE(loaded) << loaded.error;
    ASSERT_EQ(loaded.bundle->data()->nodes.size(), 1u);
    EXPECT_EQ(loaded.bundle->data()->nodes[0].layer, 3);
    // Loaded positions are counted per vertex, so three are expected here, not nine numbers.
    EXPECT_EQ(loaded.bundle->data()->meshes[0].primitives[0].positions.size(), 3u);

    // Each case changes one member of the good document. A byte offset of 8 makes the accessor end
    // at 8 + 36 = 44, past its 36-byte view, and a buffer length of 40 claims more than the 36
    // bytes of the BIN chunk.
    struct Case {
        const char* pointer;
        nlohmann::json value;  // discarded: the member is removed
        const char* message;
    } cases[] = {
        {"/nodes", 5, "'nodes' is not an array"},
        {"/nodes/0/mesh", "0", "node 0: 'mesh' is not an integer"},
        {"/nodes/0/mesh", 4, "node 0: mesh index out of range"},
        {"/accessors/0/count", nullptr, "'count' is not an integer"},
        {"/accessors/0/byteOffset", 8, "lies outside its buffer view"},
        {"/buffers/0/byteLength", 40, "byteLength is larger than the BIN chunk"},
        {"/meshes/0/primitives/0/attributes", nlohmann::json::value_t::discarded, "'attributes' is missing or not an object"},
        {"/scenes/0/nodes", {0, 0}, "lists node 0 twice"},
        {"/asset", nlohmann::json::value_t::discarded, "'asset' is missing"},
    };
    for (const Case& c : cases) {
        nlohmann::json doc = good;
        const nlohmann::json::json_pointer at(c.pointer);
        // A member is removed through its parent, with the last part of the pointer as the key.
        // Setting uses the index operator because it creates a missing member, which the
        // byteOffset case needs.
        if (c.value.is_discarded())
            doc.at(at.parent_pointer()).erase(at.back());
        else
            doc[at] = c.value;
        auto bad = ContentBundle::loadFromMemory(glbOf(doc, 36));
        EXPECT_FALSE(bad) << c.pointer;
        EXPECT_NE(bad.error.find(c.message), std::string::npos) << c.pointer << ": " << bad.error;
    }
}

TEST_F(ContentBundleTest, LargeSceneLoadsOverFramesWithinTheBudget) {
    BundleModel m;
    int s = m.addScene("Big");
    int root = m.addRoot(s, NodeDesc{"Root"});
    // With the root this makes exactly 5000 nodes. At 2000 per frame the load takes three frames,
    // ending at 2000, 4000 and 5000 nodes, which gives the progress values 0.4, 0.8 and 1.0.
    for (int i = 0; i < 4999; ++i) {
        NodeDesc n;
        n.name = TestSupport::numbered("N", i);
        m.addChild(root, n);
    }
    auto loaded = ContentBundle::loadFromMemory(write(m));
    ASSERT_TRUE(loaded);
    Loading::setNodesPerFrame(AsyncOperation::Priority::Normal, 2000);

    // An empty component whose only purpose is to run the routine that waits for the load.
    struct Probe : Component {};
    auto* host = createObject("host")->addComponent<Probe>();
    std::vector<float> seen;
    bool resumed = false;
    auto op = loaded.bundle->loadSceneAsync("scenes/Big");
    // The lambda captures nothing and gets its values as arguments. Parameters are kept in the
    // coroutine's frame, whereas captures would belong to a temporary lambda that is gone after
    // this statement. The flag is passed by reference and must outlive the routine.
    host->startRoutine([](std::shared_ptr<SceneLoadOperation> op, bool& resumed) -> Routine {
        co_await *op;
        resumed = true;
    }(op, resumed));
    for (int frame = 1; frame <= 3; ++frame) {
        world.step(0.016);
        seen.push_back(op->progress());
        if (frame < 3) {
            EXPECT_FALSE(op->isDone()) << frame;
            EXPECT_EQ(op->nodesDone(), static_cast<std::size_t>(2000 * frame));
            // Nothing of a half-made scene is active.
            EXPECT_EQ(world.find("Root"), nullptr);
        }
    }
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(op->succeeded());
    EXPECT_TRUE(resumed);  // resumed in the frame the load completed
    EXPECT_FLOAT_EQ(seen[0], 0.4f);
    EXPECT_FLOAT_EQ(seen[1], 0.8f);
    EXPECT_FLOAT_EQ(seen[2], 1.0f);
    EXPECT_NE(world.find("Root"), nullptr);
    EXPECT_EQ(op->scene()->root(0)->childCount(), 4999u);

    // A higher background priority makes more per frame.
    Loading::setBackgroundPriority(AsyncOperation::Priority::High);
    // The higher priority is set before this load starts. Its budget has to cover all 5000 nodes
    // for the load to finish in one frame.
    auto fast = loaded.bundle->loadSceneAsync("scenes/Big");
    EXPECT_EQ(framesUntilDone(world, *fast), 1);
}

TEST_F(ContentBundleTest, AsyncParseCompletesInAFrame) {
    auto op = ContentBundle::loadFromMemoryAsync(write(sampleModel()), "async");
    // The parse runs on a worker: frames go on (in real time) until its result is taken over.
    for (int i = 0; i < 5000 && !op->isDone(); ++i) {
        world.step(0.016);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The loop above also ends when its 5000 tries are used up, so completion is asserted before
    // the result is read.
    ASSERT_TRUE(op->isDone());
    ASSERT_TRUE(op->bundle()) << op->result().error;
    EXPECT_EQ(op->bundle()->name(), "async");
    EXPECT_TRUE(op->bundle()->isSceneBundle());

    // Bytes that cannot be parsed still complete the operation. It then has no bundle, and the
    // reason is in its result.
    auto bad = ContentBundle::loadFromMemoryAsync({1, 2, 3});
    for (int i = 0; i < 5000 && !bad->isDone(); ++i) {
        world.step(0.016);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(bad->bundle());
    EXPECT_FALSE(bad->result().error.empty());
}

TEST_F(ContentBundleTest, UnloadKeepsOrDestroysWhatWasLoaded) {
    auto bytes = write(sampleModel());
    for (bool destroyObjects : {false, true}) {
        auto loaded = ContentBundle::loadFromMemory(bytes);
        ASSERT_TRUE(loaded);
        auto op = loaded.bundle->loadSceneAsync("scenes/Model_501");
        framesUntilDone(world, *op);
        ASSERT_TRUE(op->succeeded());
        // These references test as false once their object has been destroyed, so they can be
        // checked after unloading, where a plain pointer could not.
        Ref<SceneObject> villa = op->scene()->root(0);
        Ref<Scene> scene = op->scene();

        loaded.bundle->unload(destroyObjects);
        // One frame is stepped before the checks, so destruction may take effect during the frame
        // and need not be immediate.
        world.step(0.016);
        EXPECT_FALSE(loaded.bundle->isLoaded());
        EXPECT_EQ(static_cast<bool>(villa), !destroyObjects) << destroyObjects;
        EXPECT_EQ(static_cast<bool>(scene), !destroyObjects) << destroyObjects;
        // Released data: nothing more is loaded from it.
        auto again = loaded.bundle->loadSceneAsync("scenes/Model_501");
        EXPECT_TRUE(again->isDone());
        EXPECT_FALSE(again->succeeded());
        // Only the pass that keeps the objects gets here. The scene can still be unloaded after
        // the bundle has released its data, and doing so leaves no scene with this path for the
        // next pass to find.
        if (scene) {
            auto unload = ContentBundle::unloadSceneAsync(scene.get());
            EXPECT_FALSE(unload->isDone());
            framesUntilDone(world, *unload);
            EXPECT_FALSE(villa);
            EXPECT_EQ(world.findScene("scenes/Model_501"), nullptr);
        }
    }
}

TEST_F(ContentBundleTest, UnloadingAllCancelsALoadInFlight) {
    BundleModel m;
    int s = m.addScene("Big");
    int root = m.addRoot(s, NodeDesc{"Root"});
    for (int i = 0; i < 30; ++i) m.addChild(root, NodeDesc{TestSupport::numbered("N", i)});
    auto loaded = ContentBundle::loadFromMemory(write(m));
    ASSERT_TRUE(loaded);
    // The scene has 31 nodes, so with 10 per frame a single step leaves the load clearly
    // unfinished.
    Loading::setNodesPerFrame(AsyncOperation::Priority::Normal, 10);
    auto op = loaded.bundle->loadSceneAsync("scenes/Big");
    world.step(0.016);
    ASSERT_FALSE(op->isDone());
    loaded.bundle->unload(true);
    // Cancelling takes effect inside unload: the operation is done and failed without another
    // frame, so nobody keeps waiting for it.
    EXPECT_TRUE(op->isDone());
    EXPECT_FALSE(op->succeeded());
    world.step(0.016);
    EXPECT_EQ(world.findScene("scenes/Big"), nullptr);
    // The objects made before the cancel must be gone too, not just the scene.
    EXPECT_EQ(world.objectCount(), 0u);
}

TEST_F(ContentBundleTest, SingleModeReplacesTheOtherScenes) {
    createObject("MainThing");
    auto loaded = ContentBundle::loadFromMemory(write(sampleModel()));
    ASSERT_TRUE(loaded);
    // "Other" has no nodes, so this also covers an empty scene, which still has to load
    // successfully. It must then be the only scene and the active one, and the object made
    // beforehand must be gone.
    auto op = loaded.bundle->loadSceneAsync("scenes/Other", LoadSceneMode::Single);
    framesUntilDone(world, *op);
    ASSERT_TRUE(op->succeeded());
    ASSERT_EQ(world.scenes().size(), 1u);
    EXPECT_EQ(world.activeScene(), op->scene());
    EXPECT_EQ(world.find("MainThing"), nullptr);
}

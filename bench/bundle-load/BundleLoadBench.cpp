// Loading a large bundle scene (parse, objects, renderers, component readers, activation) against
// tinygltf parsing the same bytes, in the same run. The load must cost at most 2x the parse.
//   ardentix_bench_bundle_load            5,000 nodes
//   ARDENTIX_BENCH_FULL=1 ...             50,000 nodes
//   ARDENTIX_BENCH_NODES=N ...            N nodes
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <tiny_gltf.h>

#include "../support/BenchSize.h"

#include "lumeo/MetaObjectName.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/bundle/ComponentReaders.h"
#include "platform/bundle/ContentBundle.h"
#include "platform/engine/Engine.h"

using Clock = std::chrono::steady_clock;
using namespace Engine::Bundle;

namespace {

Primitive box() {
    Primitive p;
    // 24 vertices, 12 triangles: a unit cube with per-face normals and UVs.
    const float faces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // Each face gets its own four corners, because the normal differs per face and corners shared
    // between faces could not hold three normals at once. That gives 6 x 4 = 24 vertices.
    for (int f = 0; f < 6; ++f) {
        glm::vec3 n(faces[f][0], faces[f][1], faces[f][2]);
        // The seed axis must not be parallel to n, or the cross product below would be zero and
        // the face would collapse. Faces along y take x as u; the other four take y. For n = (1,
        // 0, 0), u is (0, 1, 0) and v is (0, 0, 1).
        glm::vec3 u = std::abs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        glm::vec3 v = glm::cross(n, u);
        auto base = static_cast<std::uint32_t>(p.positions.size() / 3);
        for (int k = 0; k < 4; ++k) {
            // k walks round the square: (-,-), (+,-), (+,+), (-,+) in (u, v). The UVs below shift
            // the same a and b from -0.5..0.5 to 0..1.
            float a = (k == 1 || k == 2) ? 0.5f : -0.5f, b = (k >= 2) ? 0.5f : -0.5f;
            glm::vec3 pos = n * 0.5f + u * a + v * b;
            p.positions.insert(p.positions.end(), {pos.x, pos.y, pos.z});
            p.normals.insert(p.normals.end(), {n.x, n.y, n.z});
            p.uvs.insert(p.uvs.end(), {a + 0.5f, b + 0.5f});
        }
        // The two triangles share the diagonal from corner 0 to corner 2, and both run against the
        // corner order, so all faces keep one winding. base makes the indices relative to this
        // face's first vertex.
        p.indices.insert(p.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
    p.material = 0;
    return p;
}

// A building: root → floors → rooms → elements (walls, doors, furniture) sharing a few meshes; each
// element has a layer, a tag, object information and a box collider; a metadata node.
std::vector<std::uint8_t> makeBundle(int nodeTarget) {
    BundleModel m;
    for (int i = 0; i < 8; ++i)
        m.addMaterial({"Material_" + std::to_string(i), {0.1f * static_cast<float>(i), 0.5f, 0.5f, 1.f}, "Standard"});
    // One mesh per material: the same box geometry is stored eight times, differing only in its
    // material index. The elements below pick among these eight.
    for (int i = 0; i < 8; ++i) {
        Primitive p = box();
        p.material = i;
        m.addMesh({"Mesh_" + std::to_string(i), {p}});
    }
    int scene = m.addScene("Model_1");
    NodeDesc rootDesc;
    rootDesc.name = "Building";
    rootDesc.components.push_back({"ModelInfo", R"({"libraryItem": false, "staticMode": 0})"});
    int root = m.addRoot(scene, rootDesc);
    // made counts the root and everything hung below it, and all three loops stop when it reaches
    // nodeTarget - 8. A full floor adds 1 + 20 x (1 + 24) = 501 nodes, so a target of 5000 fills
    // nine floors, leaves the tenth partial and ends at 4992, before the metadata node is added.
    int made = 1;
    for (int floor = 0; made < nodeTarget - 8; ++floor) {
        NodeDesc f;
        f.name = "Floor_" + std::to_string(floor);
        f.translation = {0, 3.f * static_cast<float>(floor), 0};
        int fi = m.addChild(root, f);
        ++made;
        for (int room = 0; room < 20 && made < nodeTarget - 8; ++room) {
            NodeDesc r;
            r.name = "Room_" + std::to_string(floor) + "_" + std::to_string(room);
            r.translation = {5.f * static_cast<float>(room % 5), 0, 5.f * static_cast<float>(room / 5)};
            int ri = m.addChild(fi, r);
            ++made;
            for (int e = 0; e < 24 && made < nodeTarget - 8; ++e) {
                NodeDesc el;
                el.name = "Element_" + std::to_string(made);
                // Must stay below the number of meshes added above. A full room of 24 elements
                // uses each mesh three times.
                el.mesh = e % 8;
                el.translation = {0.1f * static_cast<float>(e), 0.5f, -0.2f * static_cast<float>(e)};
                // Sine and cosine of 22.5 degrees, so the quaternion has unit length and turns the
                // element by 45 degrees about y.
                el.rotation = {0, 0.38268343f, 0, 0.9238795f};
                el.scale = {1, 2.5f, 0.2f};
                el.layer = 8 + e % 4;
                el.tag = e % 2 ? "Wall" : "Furniture";
                // The raw string is split around made to give every element its own identifier.
                // The first element is created when made is 3 (after root, floor and room), so it
                // becomes "el-3".
                el.components.push_back({"ObjectInfo", R"({"name": "Element", "identifier": "el-)" +
                                                           std::to_string(made) + R"(", "category": "Walls"})"});
                el.components.push_back({"BoxCollider", R"({"center": [0, 0, 0], "size": [1, 1, 1]})"});
                m.addChild(ri, el);
                ++made;
            }
        }
    }
    m.addMetaNode(scene, Ardentix::Lumeo::kMetaObjectName, {{"key", "0123456789"}, {"modelId", "1"}, {"projectId", "1"}});
    std::string error;
    auto bytes = BundleWriter::write(m, &error);
    if (bytes.empty()) std::fprintf(stderr, "write failed: %s\n", error.c_str());
    return bytes;
}

// These four callbacks keep tinygltf off the disk: it finds, reads and writes no files, so the
// reference time covers only the bytes in memory.
bool refuseExists(const std::string&, void*) { return false; }
std::string keepPath(const std::string& p, void*) { return p; }
bool refuseRead(std::vector<unsigned char>*, std::string*, const std::string&, void*) { return false; }
bool refuseWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

double parseOnly(const std::vector<std::uint8_t>& bytes) {
    auto start = Clock::now();
    tinygltf::TinyGLTF loader;
    // The initializer is positional: exists, expand path, read, write, then the user data pointer,
    // which none of the callbacks use.
    loader.SetFsCallbacks({refuseExists, keepPath, refuseRead, refuseWrite, nullptr});
    tinygltf::Model model;
    std::string err, warn;
    bool ok = loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), static_cast<unsigned>(bytes.size()));
    // Taken before the return, so destroying the model is not part of the parse time. fullLoad
    // likewise stops its clock before its world and bundle are destroyed.
    double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (!ok) std::fprintf(stderr, "parse failed: %s\n", err.c_str());
    return s;
}

// Seconds for one load. total runs from the same start as parse, so it includes it; frames counts
// the world steps the scene needed.
struct LoadTimes {
    double total = 0, parse = 0;
    std::size_t objects = 0;
    int frames = 0;
};

LoadTimes fullLoad(const std::vector<std::uint8_t>& bytes) {
    LoadTimes t;
    // Built before the clock starts, so creating the world is not charged to the load.
    Engine::World world;
    auto start = Clock::now();
    auto loaded = ContentBundle::loadFromMemory(bytes, "bench");
    t.parse = std::chrono::duration<double>(Clock::now() - start).count();
    if (!loaded) {
        std::fprintf(stderr, "load failed: %s\n", loaded.error.c_str());
        return t;
    }
    auto op = loaded.bundle->loadSceneAsync(loaded.bundle->scenePaths().front());
    // The load advances as the world steps, so this loop drives it to completion. Its steps are
    // timed as part of total.
    while (!op->isDone()) {
        world.step(1.0 / 60);
        ++t.frames;
    }
    t.total = std::chrono::duration<double>(Clock::now() - start).count();
    t.objects = world.objectCount();
    return t;
}

}  // namespace

int main() {
    int nodes = 5000;
    if (BenchSupport::fullSize()) nodes = 50000;
    // An explicit node count wins over the full-size switch. atoi gives 0 for text that is not a
    // number, which the lower bound raises to 100.
    if (const char* n = std::getenv("ARDENTIX_BENCH_NODES")) nodes = std::max(100, std::atoi(n));
    Engine::Log::setConsoleOutput(false);
    // One frame per load keeps the comparison about work, not frame pacing.
    Loading::setBackgroundPriority(Engine::AsyncOperation::Priority::High);
    // The budget is set for the same priority that was just selected; another priority's budget
    // would not apply to these loads. 1 << 30 is far above 50,000 nodes.
    Loading::setNodesPerFrame(Engine::AsyncOperation::Priority::High, 1 << 30);
    // Registered before the first load so the elements' ObjectInfo is really read: one string is
    // fetched and dropped, while ModelInfo costs only the call.
    Engine::Bundle::ComponentReaders::add("ObjectInfo", [](ComponentReadContext& ctx) { (void)ctx.readString("identifier"); });
    Engine::Bundle::ComponentReaders::add("ModelInfo", [](ComponentReadContext&) {});

    auto bytes = makeBundle(nodes);
    const int runs = nodes >= 50000 ? 3 : 7;
    double parse = 1e30, load = 1e30, ourParse = 1e30;
    LoadTimes last;
    // Both sides alternate within each run, so a slow spell on the machine tends to hit both. Each
    // minimum is kept separately and may come from a different run; the object and frame counts
    // come from the last one.
    for (int i = 0; i < runs; ++i) {
        parse = std::min(parse, parseOnly(bytes));
        last = fullLoad(bytes);
        load = std::min(load, last.total);
        ourParse = std::min(ourParse, last.parse);
    }
    double ratio = load / parse;
    std::printf("bundle: %d nodes, %zu bytes\n", nodes, bytes.size());
    std::printf("tinygltf parse:        %8.2f ms\n", parse * 1e3);
    std::printf("bundle parse:          %8.2f ms\n", ourParse * 1e3);
    std::printf("scene load (complete): %8.2f ms  (%zu objects, %d frame(s))\n", load * 1e3, last.objects, last.frames);
    std::printf("ratio: bundle load / tinygltf parse = %.2f (goal <= 2)\n", ratio);
    std::printf("ratio: bundle parse / tinygltf parse = %.2f (goal <= 1.2)\n", ourParse / parse);
    // Only the complete-load goal decides the exit code; the parse ratio is just printed. A 40 ms
    // parse and a 70 ms load give 1.75 and exit code 0.
    return ratio <= 2.0 ? 0 : 1;
}

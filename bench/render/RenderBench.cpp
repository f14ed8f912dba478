// Drawing big models: frame time of the benchmark content (a city of boxes over 500 textured
// materials, one mesh per material, soft shadows) in an offscreen target of 1280x720, against the
// same triangles pre-merged into one mesh per material, drawn in the same run by the same
// renderer with the same settings; the demo model's frame with static batching against the same
// frame drawn renderer by renderer (the way every frame was drawn before batching); heap
// allocations per steady frame; the batches' upkeep per frame while the camera moves, against a
// plain loop over every renderer (what checking each one for changes costs at least).
//   ardentix_bench_render                 10,000 objects
//   ARDENTIX_BENCH_FULL=1 ...             100,000 objects
// Each frame ends with glFinish, so the times include the GPU (software) work; the camera turns a
// little between frames. Times are the best frame of each series; series that are compared
// alternate, a few frames a side.
#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../support/BenchSize.h"
#include "ardentix-content/Building.h"
#include "ardentix-content/Catalog.h"
#include "ardentix-content/Records.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/bundle/ContentBundle.h"
#include "platform/engine/Engine.h"
#include "platform/gfx/Painter.h"
#include "platform/render/Render.h"
#include "support/GlobalNew.h"

namespace {
std::atomic<long long> allocations{0};
thread_local bool counting = false;
}  // namespace

void* replacedAllocate(std::size_t n, std::size_t alignment) {
    if (counting) allocations.fetch_add(1, std::memory_order_relaxed);
    return GlobalNew::systemAllocate(n, alignment);
}
void replacedRelease(void* p) noexcept { std::free(p); }

using Clock = std::chrono::steady_clock;
using namespace Engine;

namespace {

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "ardentix_bench_render: %s\n", why.c_str());
    std::fflush(stdout);
    std::_Exit(1);
}

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Loads the first scene of a bundle into the current world, all nodes at once.
Scene* loadModel(World& world, const Bundle::BundleModel& model, const char* name) {
    std::string error;
    const std::vector<std::uint8_t> glb = Bundle::BundleWriter::write(model, &error);
    if (glb.empty()) fail(std::string("writing ") + name + ": " + error);
    auto loaded = Bundle::ContentBundle::loadFromMemory(glb, name);
    if (!loaded) fail(std::string("loading ") + name + ": " + loaded.error);
    auto op = loaded.bundle->loadSceneAsync(loaded.bundle->scenePaths().front());
    while (!op->isDone()) world.step(1.0 / 60);
    if (!op->succeeded()) fail(std::string("loading ") + name + ": " + op->error());
    loaded.bundle->unload(false);
    return op->scene();
}

std::vector<MeshRenderer*> renderersOf(Scene& scene) {
    std::vector<MeshRenderer*> out;
    for (SceneObject* root : scene.rootObjects())
        for (MeshRenderer* r : root->getComponentsInChildren<MeshRenderer>()) out.push_back(r);
    return out;
}

// Textures as the model service gives them: one small texture per material, from a set of 50.
void texture(const std::vector<MeshRenderer*>& renderers) {
    std::vector<std::shared_ptr<Texture2D>> textures;
    for (int i = 0; i < 50; ++i) {
        auto t = std::make_shared<Texture2D>(64, 64, TextureFormat::RGBA32, true);
        std::vector<std::uint8_t> px(64 * 64 * 4);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                std::uint8_t* p = &px[static_cast<std::size_t>(y * 64 + x) * 4];
                p[0] = static_cast<std::uint8_t>(x * 4 + i);
                p[1] = static_cast<std::uint8_t>(y * 4);
                p[2] = static_cast<std::uint8_t>(((x / 8 + y / 8) % 2) * 200);
                p[3] = 255;
            }
        t->setPixels32(px);
        t->apply();
        textures.push_back(t);
    }
    std::map<Material*, int> seen;
    for (MeshRenderer* r : renderers)
        for (const auto& m : r->sharedMaterials()) {
            if (!m || seen.count(m.get())) continue;
            const int i = static_cast<int>(seen.size());
            seen[m.get()] = i;
            m->setShader(Shader::find("Orlanthe/ColorTexture"));
            m->setTexture("_Texture", textures[static_cast<std::size_t>(i) % textures.size()]);
        }
}

// The same triangles as one mesh per material in world space: the plain loop that merges them
// (what building the batches must do at least), and objects without a transform that draw them.
struct Merged {
    std::shared_ptr<Material> material;
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec2> uv;
    std::vector<std::uint32_t> indices;
};

std::map<const Material*, Merged> mergeLoop(const std::vector<MeshRenderer*>& renderers) {
    std::map<const Material*, Merged> byMaterial;
    // Sizes first, so that the arrays grow once.
    std::map<const Material*, std::pair<std::size_t, std::size_t>> sizes;
    for (MeshRenderer* r : renderers) {
        const auto& mesh = r->sharedMesh();
        if (!mesh) continue;
        for (std::size_t s = 0; s < mesh->subMeshCount() && s < r->sharedMaterials().size(); ++s) {
            auto& [vertices, indices] = sizes[r->sharedMaterials()[s].get()];
            vertices += mesh->vertexCount();
            indices += mesh->subMeshes()[s].indexCount;
        }
    }
    for (const auto& [material, size] : sizes) {
        Merged& m = byMaterial[material];
        m.positions.reserve(size.first);
        m.normals.reserve(size.first);
        m.uv.reserve(size.first);
        m.indices.reserve(size.second);
    }
    for (MeshRenderer* r : renderers) {
        const auto& mesh = r->sharedMesh();
        if (!mesh) continue;
        const glm::mat4& model = r->transform().localToWorldMatrix();
        const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(model)));
        const bool mirrored = glm::determinant(glm::mat3(model)) < 0.0f;
        for (std::size_t s = 0; s < mesh->subMeshCount() && s < r->sharedMaterials().size(); ++s) {
            Merged& m = byMaterial[r->sharedMaterials()[s].get()];
            if (!m.material) m.material = r->sharedMaterials()[s];
            const auto base = static_cast<std::uint32_t>(m.positions.size());
            for (std::size_t v = 0; v < mesh->vertexCount(); ++v) {
                m.positions.push_back(glm::vec3(model * glm::vec4(mesh->vertices()[v], 1.0f)));
                m.normals.push_back(mesh->normals().size() > v ? normalMatrix * mesh->normals()[v] : glm::vec3(0.0f));
                m.uv.push_back(mesh->uv().size() > v ? mesh->uv()[v] : glm::vec2(0.0f));
            }
            const auto& sub = mesh->subMeshes()[s];
            const auto& idx = mesh->indices();
            for (std::size_t t = sub.indexStart; t + 2 < std::size_t{sub.indexStart} + sub.indexCount; t += 3)
                m.indices.insert(m.indices.end(), {base + idx[t], base + idx[t + (mirrored ? 2 : 1)],
                                                   base + idx[t + (mirrored ? 1 : 2)]});
        }
    }
    return byMaterial;
}

SceneObject* mergedObjects(World& world, std::map<const Material*, Merged>&& byMaterial) {
    SceneObject* root = world.createObject("Merged");
    for (auto& [key, m] : byMaterial) {
        auto mesh = std::make_shared<Mesh>("merged");
        mesh->setVertices(std::move(m.positions));
        mesh->setNormals(std::move(m.normals));
        mesh->setUv(std::move(m.uv));
        mesh->setTriangles(std::move(m.indices));
        SceneObject* o = world.createObject("Merged " + m.material->name(), root);
        o->addComponent<MeshFilter>()->setSharedMesh(mesh);
        o->addComponent<MeshRenderer>()->setSharedMaterial(m.material);
    }
    return root;
}

// The camera turns about the model's centre a little every frame, as while a user looks around.
Camera* orbitCamera = nullptr;
glm::vec3 orbitCentre{0.0f};

// A camera that sees every renderer from above at an angle, and the sun.
Camera* frame(World& world, const std::vector<MeshRenderer*>& renderers) {
    Bounds all = renderers.front()->bounds();
    for (MeshRenderer* r : renderers) all.encapsulate(r->bounds());
    SceneObject* o = world.createObject("Camera");
    auto* cam = o->addComponent<Camera>();
    cam->fieldOfView = 60;
    cam->farClipPlane = 5000;
    const float radius = glm::length(all.extents);
    o->transform().setPosition(all.center + glm::normalize(glm::vec3(-0.6f, 0.8f, -1.0f)) * radius * 1.4f);
    o->transform().lookAt(all.center);
    orbitCamera = cam;
    orbitCentre = all.center;
    SceneObject* sun = world.createObject("Sun");
    sun->transform().setForward(glm::normalize(glm::vec3(0.4f, -1.0f, 0.3f)));
    sun->addComponent<Light>()->shadows = LightShadows::Soft;
    return cam;
}

struct FrameCost {
    double ms = 0;
    double allocations = 0;
    int drawCalls = 0;
    double upkeepMs = 0;  // bringing the batches up to date, per frame (mean)
};

// The least a per-frame check of every renderer for changes costs: reading each one's transform
// version, layer, mesh version and shadow setting (best of five).
double checkLoopMs(const std::vector<MeshRenderer*>& renderers) {
    double best = 1e30;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = Clock::now();
        unsigned long long sum = 0;
        for (MeshRenderer* r : renderers) {
            const auto& mesh = r->sharedMesh();
            sum += r->transform().version() + static_cast<unsigned>(r->sceneObject().layer()) +
                   (mesh ? mesh->version() : 0) + static_cast<unsigned>(r->shadowCastingMode.value());
        }
        best = std::min(best, since(t0));
        if (sum == 42) std::printf(" ");  // keeps the loop
    }
    return best * 1000.0;
}

FrameCost frames(Gfx::HeadlessCanvas& canvas, int count) {
    // Untimed until every batch is built (batches of large parts may take a few frames).
    do {
        canvas.paint();
        glFinish();
    } while (canvas.painter().scene().batchesPending() > 0);
    double best = 1e30;
    const long long before = allocations.load();
    const double upkeep0 = canvas.painter().scene().batchUpdateSeconds();
    counting = true;
    for (int i = 0; i < count; ++i) {
        const auto t0 = Clock::now();
        if (orbitCamera) orbitCamera->transform().rotateAround(orbitCentre, {0, 1, 0}, 0.25f);
        canvas.paint();
        glFinish();
        best = std::min(best, since(t0));
    }
    counting = false;
    return {best * 1000.0, static_cast<double>(allocations.load() - before) / count,
            canvas.painter().scene().stats().drawCalls,
            (canvas.painter().scene().batchUpdateSeconds() - upkeep0) * 1000.0 / count};
}

}  // namespace

int main() {
    const bool full = BenchSupport::fullSize();
    const int objects = full ? 100000 : 10000;
    const int runs = full ? 5 : 10;
    Log::setConsoleOutput(false);
    Bundle::Loading::setBackgroundPriority(AsyncOperation::Priority::High);
    Bundle::Loading::setNodesPerFrame(AsyncOperation::Priority::High, 1 << 30);
    Screen::setSize(1280, 720);
    std::string error;
    auto canvas = Gfx::HeadlessCanvas::create(&error);
    if (!canvas) fail("no offscreen GL context: " + error);
    Gfx::SceneRenderer& scene = canvas->painter().scene();
    std::printf("GL: %s, 1280x720\n", canvas->contextDescription().c_str());

    Ardentix::Content::Catalog catalog = Ardentix::Content::demoCatalog();
    Ardentix::Content::addBenchmarkMaterials(catalog, 500, 5000);

    // 1. the benchmark content against one merged mesh per material
    {
        World world;
        Ardentix::Content::ModelSpec spec;
        spec.rootName = "Benchmark";
        for (const auto& m : catalog.materials)
            if (m.name.rfind("Bench_", 0) == 0) spec.materials.push_back(m.name);
        auto t0 = Clock::now();
        Scene* model = loadModel(world, Ardentix::Content::buildBenchmarkModel(spec, catalog, objects).bundle, "benchmark");
        const std::vector<MeshRenderer*> renderers = renderersOf(*model);
        std::printf("benchmark content: %zu renderers, loaded in %.2f s\n", renderers.size(), since(t0));
        texture(renderers);
        frame(world, renderers);
        for (SceneObject* root : model->rootObjects()) root->setActive(false);

        // Shaders compiled before the measured frames: a cube in a material of the model, lit and shadowed.
        {
            SceneObject* cube = world.createObject("Warm-up");
            cube->addComponent<MeshFilter>()->setSharedMesh(renderers.front()->sharedMesh());
            cube->addComponent<MeshRenderer>()->setSharedMaterials(renderers.front()->sharedMaterials());
            cube->transform().setPosition(orbitCentre);
            world.step(1.0 / 60);
            for (bool batching : {false, true}) {
                scene.settings.batching = batching;
                canvas->paint();
            }
            glFinish();
            world.destroy(cube);
            world.step(1.0 / 60);
        }

        // The plain merge, once (best of three).
        double mergeSeconds = 1e30;
        std::map<const Material*, Merged> byMaterial;
        for (int i = 0; i < 3; ++i) {
            t0 = Clock::now();
            auto m = mergeLoop(renderers);
            mergeSeconds = std::min(mergeSeconds, since(t0));
            byMaterial = std::move(m);
        }
        SceneObject* merged = mergedObjects(world, std::move(byMaterial));
        merged->setActive(false);

        // The model's first frame: every batch built in it. Best of three, as the merge loop is:
        // batching off drops the batches, so the next frame builds them all again.
        for (SceneObject* root : model->rootObjects()) root->setActive(true);
        world.step(1.0 / 60);
        double firstMs = 1e30, buildSeconds = 1e30;
        std::size_t pendingAfterFirst = 0;
        for (int i = 0; i < 3; ++i) {
            if (i > 0) {
                scene.settings.batching = false;
                canvas->paint();
                glFinish();
            }
            scene.settings.batching = true;
            const double work0 = scene.batchWorkSeconds();
            t0 = Clock::now();
            canvas->paint();
            glFinish();
            firstMs = std::min(firstMs, since(t0) * 1000.0);
            buildSeconds = std::min(buildSeconds, scene.batchWorkSeconds() - work0);
            pendingAfterFirst = std::max(pendingAfterFirst, scene.batchesPending());
        }
        scene.settings.batching = false;
        const FrameCost single = frames(*canvas, full ? 2 : 4);

        // The merged meshes: their first frame uploads them, then steady frames one by one.
        for (SceneObject* root : model->rootObjects()) root->setActive(false);
        merged->setActive(true);
        world.step(1.0 / 60);
        t0 = Clock::now();
        canvas->paint();
        glFinish();
        const double mergedFirstMs = since(t0) * 1000.0;
        const FrameCost referenceOneByOne = frames(*canvas, runs);

        // Batched, the model against the merged meshes in alternating series (a few frames a side,
        // the best frame of each side), so that bursts of load on the machine meet both sides alike.
        // Both stay loaded; the camera and the light see one side at a time by layer.
        std::uint32_t modelLayers = 0;
        for (MeshRenderer* r : renderers) modelLayers |= 1u << (r->sceneObject().layer() & 31);
        int mergedLayer = 31;
        while (mergedLayer > 0 && ((modelLayers >> mergedLayer) & 1u)) --mergedLayer;
        for (MeshRenderer* r : merged->getComponentsInChildren<MeshRenderer>()) r->sceneObject().setLayer(mergedLayer);
        for (SceneObject* root : model->rootObjects()) root->setActive(true);
        world.step(1.0 / 60);
        scene.settings.batching = true;
        Light* sun = Light::mainDirectional();
        FrameCost batched{1e30, 0, 0, 0}, reference{1e30, 0, 0, 0};
        int batchDraws = 0;
        const int rounds = full ? 4 : 6;
        for (int round = 0; round < 2 * rounds; ++round) {
            const bool modelSide = (round % 2) == (round / 2 % 2);  // ABBA order
            const std::uint32_t mask = modelSide ? ~(1u << mergedLayer) : (1u << mergedLayer);
            orbitCamera->cullingMask = mask;
            sun->cullingMask = mask;
            const FrameCost c = frames(*canvas, full ? 2 : 3);
            FrameCost& best = modelSide ? batched : reference;
            const double allocated = std::max(best.allocations, c.allocations);
            if (c.ms < best.ms) {
                best = c;
                if (modelSide) batchDraws = scene.stats().batches;
            }
            best.allocations = allocated;
        }
        merged->setActive(false);
        const double checkMs = checkLoopMs(renderers);

        std::printf("first frame with the model: %.1f ms, of which %.1f ms grouping and building batches (%zu left "
                    "for later frames); plain merge loop %.1f ms; first frame of the merged meshes (upload) %.1f ms\n",
                    firstMs, buildSeconds * 1000.0, pendingAfterFirst, mergeSeconds * 1000.0, mergedFirstMs);
        std::printf("frame, %d objects batched: %.2f ms, %d draw calls (%d batch draws), %.2f allocations\n", objects,
                    batched.ms, batched.drawCalls, batchDraws, batched.allocations);
        std::printf("frame, %d objects one by one: %.2f ms, %d draw calls\n", objects, single.ms, single.drawCalls);
        std::printf("frame, one merged mesh per material: %.2f ms, %d draw calls (batching off: %.2f ms, %d draw calls)\n",
                    reference.ms, reference.drawCalls, referenceOneByOne.ms, referenceOneByOne.drawCalls);
        std::printf("batch upkeep per frame with the camera moving: %.4f ms; a plain loop checking every renderer's "
                    "transform, layer, mesh and shadow setting: %.2f ms\n",
                    batched.upkeepMs, checkMs);
        std::printf("ratio: big model frame / merged meshes frame = %.2f (goal <= 1.5)\n", batched.ms / reference.ms);
        std::printf("ratio: heap allocations per steady rendered frame = %.2f (goal <= 0)\n", batched.allocations);
        std::printf("ratio: batch building / plain merge loop = %.2f (goal <= 1.5)\n", buildSeconds / mergeSeconds);
        std::printf("ratio: first big model frame / (merged meshes' first frame + plain merge loop) = %.2f (goal <= 1.25)\n",
                    firstMs / (mergedFirstMs + mergeSeconds * 1000.0));
        orbitCamera = nullptr;
    }

    // 2. the demo model, batched against one by one
    {
        World world;
        Ardentix::Content::ModelSpec spec;
        spec.rootName = "Demowoning";
        spec.levels = 2;
        spec.width = 10;
        spec.depth = 8;
        spec.materials = Ardentix::Content::kRequiredMaterials;
        spec.materials.insert(spec.materials.end(), Ardentix::Content::kOptionalMaterials.begin(),
                              Ardentix::Content::kOptionalMaterials.end());
        spec.gardenOptions = true;
        Scene* model = loadModel(world, Ardentix::Content::buildProjectModel(spec, catalog).bundle, "demo");
        const std::vector<MeshRenderer*> renderers = renderersOf(*model);
        texture(renderers);
        frame(world, renderers);
        world.step(1.0 / 60);
        // Short alternating series (ten of three frames a side), the best frame of each side: the
        // frame is mostly filling pixels, the same on both sides, and load on the machine comes in
        // bursts longer than a few frames, so both sides meet the quiet moments alike.
        FrameCost single{1e30, 0, 0}, batched{1e30, 0, 0};
        for (int round = 0; round < 10; ++round) {
            scene.settings.batching = (round % 2) != 0;
            for (int side = 0; side < 2; ++side) {
                const FrameCost c = frames(*canvas, 3);
                FrameCost& best = scene.settings.batching ? batched : single;
                if (c.ms < best.ms) best = c;
                scene.settings.batching = !scene.settings.batching;
            }
        }
        std::printf("demo model (%zu renderers): batched %.2f ms, %d draw calls; one by one %.2f ms, %d draw calls\n",
                    renderers.size(), batched.ms, batched.drawCalls, single.ms, single.drawCalls);
        std::printf("ratio: demo model frame batched / one by one = %.2f (goal <= 1)\n", batched.ms / single.ms);
        orbitCamera = nullptr;
    }
    return 0;
}

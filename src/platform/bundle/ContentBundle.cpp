#include "platform/bundle/ContentBundle.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <unordered_map>

#include "platform/bundle/BundleData.h"
#include "platform/bundle/ComponentReaders.h"
#include "platform/bundle/LoaderInternal.h"
#include "platform/engine/FrameHooks.h"
#include "platform/engine/Layers.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/json/JsonFull.h"

namespace Engine::Bundle {

namespace {
constexpr const char* kAssetSceneName = "Bundle assets";
constexpr int kFirstUserLayer = 8;
}  // namespace

// What a bundle has made, for unload(true).
struct ContentBundle::Loaded {
    RenderCache render;
    std::vector<Ref<SceneObject>> roots;
    std::vector<Ref<Scene>> scenes;
    std::map<std::string, Ref<SceneObject>> templates;
};

// --- loading state shared by all worlds ---

struct SceneJob {
    std::shared_ptr<SceneLoadOperation> op;
    std::shared_ptr<ContentBundle> bundle;
    std::shared_ptr<const BundleData> data;
    World* world = nullptr;
    LoadSceneMode mode = LoadSceneMode::Additive;
    bool cancelled = false;

    std::vector<int> order;                  // nodes to make, parents before children
    std::vector<SceneObject*> made;          // by node index
    std::vector<std::pair<int, std::size_t>> reads;  // (node, component index) in file order
    std::size_t nextNode = 0;
    std::size_t nextRead = 0;
    std::unordered_map<std::string, int> layerCache;

    std::size_t units() const { return order.size() + reads.size(); }
    std::size_t unitsDone() const { return nextNode + nextRead; }
};

struct ParseJob {
    struct Parsed {
        std::unique_ptr<BundleData> data;
        std::string error;
    };
    std::shared_ptr<BundleLoadOperation> op;
    std::string name;
    std::future<Parsed> result;
};

struct UnloadJob {
    std::shared_ptr<AsyncOperation> op;
    World* world;
    std::uint64_t requestedFrame;
};

struct BundleLoader {
    std::vector<std::unique_ptr<SceneJob>> scenes;
    std::vector<std::unique_ptr<SceneJob>> running;  // the jobs being advanced in this frame
    std::vector<ParseJob> parses;
    std::vector<UnloadJob> unloads;
    AsyncOperation::Priority priority = AsyncOperation::Priority::Normal;
    std::map<AsyncOperation::Priority, int> budgets{{AsyncOperation::Priority::Low, 500},
                                                    {AsyncOperation::Priority::BelowNormal, 1000},
                                                    {AsyncOperation::Priority::Normal, 2000},
                                                    {AsyncOperation::Priority::High, 10000}};
    bool hooked = false;

    static BundleLoader& get() {
        static BundleLoader loader;
        return loader;
    }
    void ensureHook() {
        if (hooked) return;
        hooked = true;
        FrameHooks::add(Phase::Update, [] { get().frame(); });
    }

    static BundleLoadResult finish(std::string name, std::unique_ptr<BundleData> data, std::string error);
    void frame();
    // Works on one job; false when it is finished (completed or dropped).
    bool advance(SceneJob& job, std::size_t& budget);
    void makeNode(SceneJob& job, int index);
    void readComponents(SceneJob& job, std::size_t& budget);
    void completeJob(SceneJob& job);
    static void failJob(SceneJob& job, const std::string& error, bool destroyMade);
};

namespace {

int layerFor(const NodeData& node, std::unordered_map<std::string, int>& cache) {
    if (node.layerName.empty()) return node.layer;
    auto it = cache.find(node.layerName);
    if (it != cache.end()) return it->second;
    int layer = Layers::nameToLayer(node.layerName);
    if (layer < 0) {
        for (int l = kFirstUserLayer; l < 32 && layer < 0; ++l)
            if (Layers::name(l).empty()) {
                Layers::setName(l, node.layerName);
                layer = l;
            }
        if (layer < 0) {
            Log::warning("No free layer for '" + node.layerName + "'; objects go to layer 0");
            layer = 0;
        }
    }
    cache.emplace(node.layerName, layer);
    return layer;
}

// Sets up a made object from its node (not its components or its own active flag).
void applyNode(SceneObject& o, const NodeData& node, int layer) {
    o.transform().setLocalPose(node.position, node.rotation, node.scale);
    if (layer != 0) o.setLayer(layer);
    if (!node.tag.empty() && node.tag != "Untagged") {
        if (!Tags::exists(node.tag)) Tags::add(node.tag);
        o.setTag(node.tag);
    }
}

std::string objectName(const NodeData& node, int index) {
    return node.name.empty() ? "Node_" + std::to_string(index) : node.name;
}

// Pre-order of the trees below `roots`.
std::vector<int> treeOrder(const BundleData& data, const std::vector<int>& roots) {
    std::vector<int> order;
    std::vector<int> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        int i = stack.back();
        stack.pop_back();
        order.push_back(i);
        const auto& children = data.nodes[static_cast<std::size_t>(i)].children;
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
    return order;
}

std::vector<std::pair<int, std::size_t>> componentReads(const BundleData& data, const std::vector<int>& order) {
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::pair<int, std::size_t>> reads;
    for (int i : sorted) {
        const auto& components = data.nodes[static_cast<std::size_t>(i)].components;
        for (std::size_t c = 0; c < components.size(); ++c) reads.emplace_back(i, c);
    }
    return reads;
}

void runReader(const BundleData& data, const std::vector<SceneObject*>& made, int node, std::size_t index) {
    SceneObject* o = made[static_cast<std::size_t>(node)];
    if (!o || !o->isAlive()) return;
    const ComponentData& component = data.nodes[static_cast<std::size_t>(node)].components[index];
    const ComponentReader* reader = ComponentReaders::find(component.type);
    if (!reader) {
        Log::warning("Unknown component type '" + component.type + "' on node " + std::to_string(node) + " (" +
                         o->name() + "); skipped",
                     o);
        return;
    }
    ComponentReadContext ctx(*o, *component.fields, component.type, node, data, made);
    try {
        (*reader)(ctx);
    } catch (const std::exception& e) {
        Log::error("Reading " + component.type + " on node " + std::to_string(node) + " (" + o->name() +
                       ") failed: " + e.what(),
                   o);
    }
}

}  // namespace

// --- parsing ---

BundleLoadResult BundleLoader::finish(std::string name, std::unique_ptr<BundleData> data, std::string error) {
    BundleLoadResult result;
    if (!data) {
        result.error = std::move(error);
        return result;
    }
    for (const std::string& w : data->warnings) Log::warning("Bundle '" + name + "': " + w);
    registerBuiltInReaders();
    std::shared_ptr<ContentBundle> bundle(new ContentBundle());
    bundle->name_ = std::move(name);
    for (const SceneData& s : data->scenes) bundle->scenePaths_.push_back(s.path);
    bundle->data_ = std::shared_ptr<const BundleData>(std::move(data));
    bundle->loaded_ = std::make_unique<ContentBundle::Loaded>();
    result.bundle = std::move(bundle);
    return result;
}

namespace {
std::unique_ptr<BundleData> parseOrNull(const std::uint8_t* bytes, std::size_t size, std::string& error) {
    auto data = std::make_unique<BundleData>();
    if (!parseBundle(bytes, size, *data, error)) return nullptr;
    return data;
}
}  // namespace

BundleLoadResult ContentBundle::loadFromMemory(std::span<const std::uint8_t> bytes, std::string name) {
    std::string error;
    auto data = parseOrNull(bytes.data(), bytes.size(), error);
    return BundleLoader::finish(std::move(name), std::move(data), std::move(error));
}

std::shared_ptr<BundleLoadOperation> ContentBundle::loadFromMemoryAsync(std::vector<std::uint8_t> bytes,
                                                                        std::string name) {
    auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    const std::span<const std::uint8_t> view(*owned);
    return loadFromMemoryAsync(std::move(owned), view, std::move(name));
}

std::shared_ptr<BundleLoadOperation> ContentBundle::loadFromMemoryAsync(std::shared_ptr<const void> owner,
                                                                        std::span<const std::uint8_t> bytes,
                                                                        std::string name) {
    auto& loader = BundleLoader::get();
    loader.ensureHook();
    auto op = std::make_shared<BundleLoadOperation>();
    ParseJob job;
    job.op = op;
    job.name = std::move(name);
    // The worker only parses; the bundle handle is made back on the main thread. The browser
    // build has no threads: there the parse runs at the next frame's loader step.
#ifdef __EMSCRIPTEN__
    constexpr auto launch = std::launch::deferred;
#else
    constexpr auto launch = std::launch::async;
#endif
    job.result = std::async(launch, [owner = std::move(owner), bytes]() {
        ParseJob::Parsed parsed;
        try {
            parsed.data = parseOrNull(bytes.data(), bytes.size(), parsed.error);
        } catch (const std::exception& e) {  // out of memory: reported like any unreadable bundle
            parsed.data.reset();
            parsed.error = e.what();
        }
        return parsed;
    });
    loader.parses.push_back(std::move(job));
    return op;
}

// --- the bundle ---

ContentBundle::~ContentBundle() = default;

std::vector<std::string> ContentBundle::assetNames() const {
    std::vector<std::string> names;
    if (!data_) return names;
    for (int i : data_->assets) names.push_back(objectName(data_->nodes[static_cast<std::size_t>(i)], i));
    return names;
}

std::shared_ptr<SceneLoadOperation> ContentBundle::loadSceneAsync(const std::string& path, LoadSceneMode mode) {
    auto& loader = BundleLoader::get();
    loader.ensureHook();
    auto op = std::make_shared<SceneLoadOperation>();
    op->path_ = path;
    auto refuse = [&](std::string error) {
        op->error_ = std::move(error);
        Log::error("Bundle '" + name_ + "': " + op->error_);
        op->complete();
        return op;
    };
    World* world = World::current();
    if (!world) return refuse("no world to load scene '" + path + "' into");
    if (!data_) return refuse("bundle data was released; cannot load scene '" + path + "'");
    int sceneIndex = data_->findScene(path);
    if (sceneIndex < 0) return refuse("no scene '" + path + "' in the bundle");
    const SceneData& sceneData = data_->scenes[static_cast<std::size_t>(sceneIndex)];
    op->path_ = sceneData.path;

    auto job = std::make_unique<SceneJob>();
    job->op = op;
    job->bundle = shared_from_this();
    job->data = data_;
    job->world = world;
    job->mode = mode;
    job->order = treeOrder(*data_, sceneData.roots);
    job->reads = componentReads(*data_, job->order);
    job->made.assign(data_->nodes.size(), nullptr);
    Scene* scene = world->createScene(sceneData.name, sceneData.path);
    op->scene_ = scene;
    op->nodeCount_ = job->order.size();
    loaded_->scenes.emplace_back(scene);
    loader.scenes.push_back(std::move(job));
    return op;
}

SceneObject* ContentBundle::loadAsset(const std::string& name) {
    if (!data_) {
        Log::error("Bundle '" + name_ + "': bundle data was released; cannot load asset '" + name + "'");
        return nullptr;
    }
    World* world = World::current();
    if (!world) return nullptr;
    auto existing = loaded_->templates.find(name);
    if (existing != loaded_->templates.end() && existing->second) return existing->second.get();
    int root = -1;
    for (int i : data_->assets)
        if (objectName(data_->nodes[static_cast<std::size_t>(i)], i) == name) {
            root = i;
            break;
        }
    if (root < 0) {
        Log::error("Bundle '" + name_ + "': no asset '" + name + "'");
        return nullptr;
    }
    Scene* holder = world->findScene(kAssetSceneName);
    if (!holder) holder = world->createScene(kAssetSceneName);

    SceneJob job;
    job.bundle = shared_from_this();
    job.data = data_;
    job.world = world;
    job.order = treeOrder(*data_, {root});
    job.reads = componentReads(*data_, job.order);
    job.made.assign(data_->nodes.size(), nullptr);
    auto& loader = BundleLoader::get();
    for (int i : job.order) {
        const NodeData& node = data_->nodes[static_cast<std::size_t>(i)];
        SceneObject* parent = node.parent >= 0 ? job.made[static_cast<std::size_t>(node.parent)] : nullptr;
        SceneObject* o = world->createObject(objectName(node, i), parent, holder);
        if (!parent) o->setActive(false);  // a template stays inactive; its copies are activated
        else if (!node.active) o->setActive(false);
        applyNode(*o, node, layerFor(node, job.layerCache));
        if (node.mesh >= 0) loaded_->render.attach(*o, node.mesh, *data_);
        job.made[static_cast<std::size_t>(i)] = o;
        job.nextNode++;
    }
    std::size_t unlimited = static_cast<std::size_t>(-1);
    loader.readComponents(job, unlimited);
    SceneObject* made = job.made[static_cast<std::size_t>(root)];
    loaded_->templates[name] = made;
    return made;
}

std::shared_ptr<AsyncOperation> ContentBundle::unloadSceneAsync(Scene* scene) {
    auto op = std::make_shared<AsyncOperation>();
    World* world = World::current();
    if (!scene || !world || !scene->isAlive() || !scene->isLoaded()) {
        op->complete();
        return op;
    }
    auto& loader = BundleLoader::get();
    loader.ensureHook();
    world->unloadScene(scene);
    op->setProgress(0.5f);
    loader.unloads.push_back({op, world, world->frameCount()});
    return op;
}

std::shared_ptr<AsyncOperation> ContentBundle::unloadSceneAsync(const std::string& nameOrPath) {
    World* world = World::current();
    return unloadSceneAsync(world ? world->findScene(nameOrPath) : nullptr);
}

void ContentBundle::cancelJobs() {
    auto& loader = BundleLoader::get();
    for (auto* jobs : {&loader.scenes, &loader.running}) {
        for (auto& job : *jobs)
            if (job && job->bundle.get() == this && !job->cancelled) {
                // Flagged, not freed: it may be the job being advanced right now.
                job->cancelled = true;
                BundleLoader::failJob(*job, "the bundle was unloaded", true);
            }
    }
    for (auto& job : loader.scenes)
        if (job && job->cancelled) job.reset();
    std::erase(loader.scenes, nullptr);
}

void ContentBundle::unload(bool unloadAllLoadedObjects) {
    if (!data_ && !unloadAllLoadedObjects) return;
    if (unloadAllLoadedObjects) {
        cancelJobs();
        World* world = World::current();
        if (world) {
            for (auto& root : loaded_->roots)
                if (root) world->destroy(root.get());
            for (auto& [name, object] : loaded_->templates)
                if (object) world->destroy(object.get());
            for (auto& scene : loaded_->scenes)
                if (scene && scene->isLoaded()) world->unloadScene(scene.get());
        }
        loaded_->roots.clear();
        loaded_->templates.clear();
        loaded_->scenes.clear();
        loaded_->render.clear();
    } else {
        // Loads in flight hold the data themselves and complete.
        loaded_->render.clear();
    }
    data_.reset();
}

// --- the frame work ---

void BundleLoader::makeNode(SceneJob& job, int index) {
    const NodeData& node = job.data->nodes[static_cast<std::size_t>(index)];
    SceneObject* parent = node.parent >= 0 ? job.made[static_cast<std::size_t>(node.parent)] : nullptr;
    Scene* scene = job.op->scene_.get();
    SceneObject* o = job.world->createObject(objectName(node, index), parent, scene);
    // Roots wait inactive until the whole scene is made; the others take their own flag at once
    // (below an inactive root that delivers no callbacks).
    if (!parent || !node.active) o->setActive(false);
    applyNode(*o, node, layerFor(node, job.layerCache));
    if (node.mesh >= 0) job.bundle->loaded_->render.attach(*o, node.mesh, *job.data);
    job.made[static_cast<std::size_t>(index)] = o;
    if (!parent) job.bundle->loaded_->roots.emplace_back(o);
}

void BundleLoader::readComponents(SceneJob& job, std::size_t& budget) {
    while (job.nextRead < job.reads.size() && budget > 0 && !job.cancelled) {
        auto [node, index] = job.reads[job.nextRead++];
        runReader(*job.data, job.made, node, index);
        --budget;
    }
}

void BundleLoader::failJob(SceneJob& job, const std::string& error, bool destroyMade) {
    if (destroyMade && job.world && job.op->scene_) {
        for (int i : job.order) {
            SceneObject* o = job.made[static_cast<std::size_t>(i)];
            if (o && job.data->nodes[static_cast<std::size_t>(i)].parent < 0 && o->isAlive()) job.world->destroy(o);
        }
        if (Scene* scene = job.op->scene_.get(); scene && scene->isLoaded()) job.world->unloadScene(scene);
    }
    job.op->error_ = error;
    job.op->scene_.reset();
    job.op->complete();
}

void BundleLoader::completeJob(SceneJob& job) {
    for (int i : job.order) {
        const NodeData& node = job.data->nodes[static_cast<std::size_t>(i)];
        if (node.parent >= 0) continue;
        SceneObject* o = job.made[static_cast<std::size_t>(i)];
        if (o && o->isAlive() && node.active) o->setActive(true);
    }
    Scene* scene = job.op->scene_.get();
    if (job.mode == LoadSceneMode::Single && scene) {
        for (Scene* other : job.world->scenes())
            if (other != scene && other->name() != kAssetSceneName) job.world->unloadScene(other);
        job.world->setActiveScene(scene);
    }
    job.op->succeeded_ = true;
    job.op->complete();
}

bool BundleLoader::advance(SceneJob& job, std::size_t& budget) {
    if (job.cancelled) return false;
    if (!job.op->scene_ || !job.op->scene_->isLoaded()) {
        failJob(job, "the scene was unloaded while loading", false);
        return false;
    }
    if (job.world != World::current()) return true;
    while (job.nextNode < job.order.size() && budget > 0) {
        makeNode(job, job.order[job.nextNode++]);
        --budget;
    }
    job.op->nodesDone_ = job.nextNode;
    if (job.nextNode == job.order.size()) readComponents(job, budget);
    if (job.cancelled) return false;
    if (job.nextNode == job.order.size() && job.nextRead == job.reads.size()) {
        completeJob(job);
        return false;
    }
    job.op->setProgress(static_cast<float>(job.unitsDone()) / static_cast<float>(std::max<std::size_t>(1, job.units())));
    return true;
}

void BundleLoader::frame() {
    // Parses finished on their worker.
    for (auto& parse : parses) {
        const auto status = parse.result.valid() ? parse.result.wait_for(std::chrono::seconds(0)) : std::future_status::timeout;
        if (status == std::future_status::ready || status == std::future_status::deferred) {
            ParseJob::Parsed parsed = parse.result.get();
            parse.op->result_ = finish(std::move(parse.name), std::move(parsed.data), std::move(parsed.error));
            parse.op->complete();
        }
    }
    std::erase_if(parses, [](const ParseJob& p) { return p.op->isDone(); });

    // Scene unloads requested in an earlier frame: their objects have left memory by now.
    World* world = World::current();
    for (auto& u : unloads)
        if (u.world == world && world && world->frameCount() > u.requestedFrame) u.op->complete();
    std::erase_if(unloads, [](const UnloadJob& u) { return u.op->isDone(); });

    if (scenes.empty()) return;
    // Higher operation priority first, then in start order; the frame's budget is shared.
    std::stable_sort(scenes.begin(), scenes.end(), [](const auto& a, const auto& b) {
        return static_cast<int>(a->op->priority()) > static_cast<int>(b->op->priority());
    });
    std::size_t budget = static_cast<std::size_t>(std::max(1, budgets[priority]));
    // Jobs may start or cancel loads from readers or completion listeners: work on a snapshot.
    running = std::move(scenes);
    scenes.clear();
    std::vector<std::unique_ptr<SceneJob>> keep;
    for (std::size_t i = 0; i < running.size(); ++i) {
        if (!running[i] || running[i]->cancelled) continue;
        if (advance(*running[i], budget))
            keep.push_back(std::move(running[i]));
        else
            running[i].reset();
    }
    running.clear();
    for (auto& job : scenes) keep.push_back(std::move(job));
    scenes = std::move(keep);
}

// --- settings ---

namespace Loading {
void setBackgroundPriority(AsyncOperation::Priority priority) { BundleLoader::get().priority = priority; }
AsyncOperation::Priority backgroundPriority() { return BundleLoader::get().priority; }
int nodesPerFrame(AsyncOperation::Priority priority) { return BundleLoader::get().budgets[priority]; }
void setNodesPerFrame(AsyncOperation::Priority priority, int nodes) {
    BundleLoader::get().budgets[priority] = std::max(1, nodes);
}
bool waitForParse(std::chrono::microseconds timeout) {
    auto& parses = BundleLoader::get().parses;
    ParseJob* waiting = nullptr;
    for (auto& parse : parses) {
        if (!parse.result.valid() || parse.op->isDone()) continue;
        if (parse.result.wait_for(std::chrono::seconds(0)) != std::future_status::timeout) return true;
        if (!waiting) waiting = &parse;
    }
    if (!waiting) return false;
    waiting->result.wait_for(timeout);
    return true;
}

std::size_t pendingCount() {
    auto& l = BundleLoader::get();
    return l.scenes.size() + l.parses.size() + l.unloads.size();
}
}  // namespace Loading

}  // namespace Engine::Bundle

#pragma once
// A content bundle loaded from bytes (glTF 2.0 binary, see docs/bundle-format.md) and the
// asynchronous loading of its scenes into the world.
//
//   auto loaded = ContentBundle::loadFromMemory(bytes, "Villa");        // or loadFromMemoryAsync
//   if (!loaded) Log::error(loaded.error);
//   auto op = loaded.bundle->loadSceneAsync(loaded.bundle->scenePaths()[0]);
//   co_await *op;                                                        // progress() 0..1
//   ...
//   auto unloadOp = ContentBundle::unloadSceneAsync(op->scene());
//   loaded.bundle->unload(false);                                        // keep what was loaded
//
// Parsing never touches the file system: external and data URIs are refused. Scene objects are
// made over several frames, a number of nodes per frame set by the background-loading priority,
// so a large scene never stalls the frame loop; the scene's objects are activated together once
// every node exists and every component reader has run.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/AsyncOperation.h"
#include "platform/engine/Object.h"

namespace Engine {
class Scene;
class SceneObject;
class World;
}  // namespace Engine

namespace Engine::Bundle {

struct BundleData;
class ContentBundle;

enum class LoadSceneMode {
    Additive,   // next to the loaded scenes
    Single,     // replaces every loaded scene once the new one is complete
};

// Result of loading a bundle from bytes: the bundle, or the reason it could not be read.
struct BundleLoadResult {
    std::shared_ptr<ContentBundle> bundle;
    std::string error;
    explicit operator bool() const { return bundle != nullptr; }
};

// Bundle parse running off the main thread; completes on the main thread in a later frame.
class BundleLoadOperation : public AsyncOperation {
public:
    const BundleLoadResult& result() const { return result_; }
    std::shared_ptr<ContentBundle> bundle() const { return result_.bundle; }

private:
    friend class ContentBundle;
    friend struct BundleLoader;
    BundleLoadResult result_;
};

// Loading one scene of a bundle.
class SceneLoadOperation : public AsyncOperation {
public:
    // The scene being filled; empty when the load could not start or was cancelled.
    Scene* scene() const { return scene_.get(); }
    const std::string& scenePath() const { return path_; }
    // True once complete with every node made; false while running, when cancelled or on failure.
    bool succeeded() const { return succeeded_; }
    const std::string& error() const { return error_; }
    // Nodes made so far and in total.
    std::size_t nodesDone() const { return nodesDone_; }
    std::size_t nodeCount() const { return nodeCount_; }

private:
    friend class ContentBundle;
    friend struct BundleLoader;
    Ref<Scene> scene_;
    std::string path_;
    std::string error_;
    bool succeeded_ = false;
    std::size_t nodesDone_ = 0;
    std::size_t nodeCount_ = 0;
};

// The process-wide background-loading priority sets how many nodes scene loads may make per frame
// (shared by every load in flight; loads with a higher operation priority go first).
namespace Loading {
void setBackgroundPriority(AsyncOperation::Priority priority);
AsyncOperation::Priority backgroundPriority();
// Nodes per frame at a priority (defaults: Low 500, BelowNormal 1000, Normal 2000, High 10000).
int nodesPerFrame(AsyncOperation::Priority priority);
void setNodesPerFrame(AsyncOperation::Priority priority, int nodes);
// Loads in flight (bundle parses and scene loads) in all worlds.
std::size_t pendingCount();
// Headless drivers and benchmarks: sleeps until a bundle parse running on a worker has finished
// (the next frame completes it), or `timeout` passes; returns at once, false, when none is running.
// A frame loop without a display uses it between frames in place of spinning.
bool waitForParse(std::chrono::microseconds timeout);
}  // namespace Loading

class ContentBundle : public std::enable_shared_from_this<ContentBundle> {
public:
    ~ContentBundle();
    ContentBundle(const ContentBundle&) = delete;
    ContentBundle& operator=(const ContentBundle&) = delete;

    // Parses GLB bytes at once.
    static BundleLoadResult loadFromMemory(std::span<const std::uint8_t> bytes, std::string name = {});
    // Parses on a worker thread; the operation completes on the main thread (in a world's frame)
    // with the result. The bytes are taken over.
    static std::shared_ptr<BundleLoadOperation> loadFromMemoryAsync(std::vector<std::uint8_t> bytes,
                                                                    std::string name = {});
    // The same on bytes held elsewhere, without a copy: they stay valid while `owner` lives, and
    // the parse keeps it until it ends.
    static std::shared_ptr<BundleLoadOperation> loadFromMemoryAsync(std::shared_ptr<const void> owner,
                                                                    std::span<const std::uint8_t> bytes,
                                                                    std::string name = {});

    const std::string& name() const { return name_; }
    // Holds at least one scene. Stays as it was after unload().
    bool isSceneBundle() const { return !scenePaths_.empty(); }
    // "scenes/<scene name>", in file order (see docs/bundle-format.md).
    const std::vector<std::string>& scenePaths() const { return scenePaths_; }
    // Names of the bundle's assets: its parentless nodes that no scene lists, in file order.
    std::vector<std::string> assetNames() const;
    // False after unload(): the data is released and nothing more can be loaded from it.
    bool isLoaded() const { return data_ != nullptr; }

    // Starts loading the scene at `path` (a scene path, or a scene name) into the current world.
    // Never returns null: an unknown path or a released bundle gives an operation that is already
    // done with succeeded() false and the reason in error() (also logged).
    std::shared_ptr<SceneLoadOperation> loadSceneAsync(const std::string& path,
                                                       LoadSceneMode mode = LoadSceneMode::Additive);
    // Unloads a scene of the current world (any scene, not only a bundle's); done at the end of the
    // frame in which the scene's objects leave memory. Null or an unloaded scene: a done operation.
    static std::shared_ptr<AsyncOperation> unloadSceneAsync(Scene* scene);
    static std::shared_ptr<AsyncOperation> unloadSceneAsync(const std::string& nameOrPath);

    // A template object tree of the asset `name` (see assetNames()), made at once in the current
    // world: inactive, in the world's asset-template scene, meant to be copied with instantiate().
    // The same template is returned while it lives. Null (with an error logged) when unknown.
    SceneObject* loadAsset(const std::string& name);

    // Releases the bundle data. With `unloadAllLoadedObjects` every object made from this bundle
    // (scene objects of its loads, asset templates, meshes and materials) is destroyed, loads in
    // flight are cancelled and the scenes it made are unloaded; otherwise all of that is kept and
    // loads in flight complete.
    void unload(bool unloadAllLoadedObjects);

    // The parsed contents (for tools that print a bundle). Null after unload().
    const BundleData* data() const { return data_.get(); }

private:
    friend struct SceneJob;
    friend struct BundleLoader;
    ContentBundle() = default;
    void cancelJobs();

    std::string name_;
    std::vector<std::string> scenePaths_;
    std::shared_ptr<const BundleData> data_;
    struct Loaded;
    std::unique_ptr<Loaded> loaded_;
};

}  // namespace Engine::Bundle

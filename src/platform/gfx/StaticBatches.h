#pragma once
// Static batching: the opaque submeshes of every enabled mesh renderer, merged in world space into
// one vertex and index buffer per material, layer and shadow settings (split into chunks of a
// bounded vertex count, so that a moved object rebuilds a small buffer). A batch is rebuilt when a
// member moves or its mesh changes; the grouping is worked out again when a renderer is enabled or
// disabled, gets other materials, another mesh, layer or shadow setting, or when a material's
// shader or queue changes. Transparent submeshes stay with their renderers (sorted back to front).
// The scene model is untouched: batches are the renderer's own GPU-side copy.
//
// Nothing is checked per renderer in a steady frame: the transforms and meshes of batched
// renderers report their changes (and an object its layer) to the batches, which look at just
// those; every other change is counted by RenderChanges and regroups.
//
// Building is spread over frames where that pays: a batch whose parts are small (drawing them one
// by one would cost more than merging them) is built in the frame it is needed; a batch of large
// parts waits for the frame's build time once that is spent, and its parts are drawn one by one
// meanwhile (pending()), so every frame shows the scene as it is. At least one waiting batch is
// built per frame, however short the time given.
// Needs a current GL context for its whole life.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/GpuResources.h"
#include "platform/render/Geometry.h"
#include "platform/render/Renderer.h"

namespace Engine::Gfx {

class StaticBatches {
public:
    struct Batch {
        // Held weakly: a batch keeps no material alive. The material lives while its renderers do,
        // and any change to them regroups before the next draw.
        const Material* material = nullptr;
        std::weak_ptr<Material> materialOwner;
        std::uint32_t layer = 0;
        ShadowCastingMode shadows = ShadowCastingMode::On;
        bool receiveShadows = true;
        GpuMesh gpu;
        std::uint32_t indexCount = 0;
        Bounds bounds;
        int renderers = 0;  // renderers with a part in this batch
        // Members: (entry, submesh) pairs, in renderer order.
        std::uint32_t firstPart = 0, partCount = 0;
        std::uint32_t vertices = 0;  // merged vertex count (at most)
        bool dirty = true;  // the GPU copy is missing or out of date: not drawn, its parts are pending
    };
    // A submesh of a renderer whose batch is not built yet: drawn on its own this frame.
    struct PendingPart {
        MeshRenderer* renderer;
        std::uint32_t subMesh;
    };

    StaticBatches();
    ~StaticBatches();
    StaticBatches(const StaticBatches&) = delete;
    StaticBatches& operator=(const StaticBatches&) = delete;

    // Brings the batches up to date with the scene; once per frame, before drawing. Batches of
    // large parts are built while `buildSeconds` of this call have not passed (one at least).
    void update(double buildSeconds = 1e9);
    // Drops every batch (and its GPU buffers); the next update() builds them again.
    void clear();

    const std::vector<Batch>& batches() const { return batches_; }
    // Renderers with a transparent submesh: their transparent parts are drawn one by one.
    const std::vector<MeshRenderer*>& loose() const { return loose_; }
    // Whether a loose renderer has opaque parts in a batch too.
    bool alsoBatched(std::size_t looseIndex) const { return looseBatched_[looseIndex] != 0; }
    // The parts of the batches still to be built, after update().
    const std::vector<PendingPart>& pending() const { return pending_; }

    // Seconds spent regrouping and building since creation (for the benchmark).
    double workSeconds() const { return workSeconds_; }
    // Seconds spent in update() since creation, building and regrouping included.
    double updateSeconds() const { return updateSeconds_; }

    // Batch geometry builds and regroupings since creation (for tests and the overlay).
    std::uint64_t builds() const { return builds_; }
    std::uint64_t regroupings() const { return regroupings_; }
    // Changes whenever the batches' geometry or grouping may have changed.
    std::uint64_t generation() const { return builds_ + regroupings_; }

    // Largest number of vertices a batch takes before another chunk is started.
    static constexpr std::uint32_t kChunkVertices = 1u << 16;
    // Merging this many vertices costs about as much as one draw call: a batch with at most this
    // many vertices per part is built at once, as drawing its parts one by one would cost more.
    static constexpr std::uint32_t kVerticesPerDraw = 256;

private:
    struct Entry {
        MeshRenderer* renderer = nullptr;
        const Mesh* mesh = nullptr;  // alive while the renderer's filter holds it
        std::weak_ptr<Mesh> meshOwner;
        std::uint64_t meshVersion = 0;
        glm::mat4 world{1.0f};  // the transform the batch was built with
        Bounds bounds;          // world bounds of the mesh at `world`
        std::uint32_t layer = 0;
        ShadowCastingMode shadows = ShadowCastingMode::On;
        bool receiveShadows = true;
        std::uint32_t firstBatchRef = 0, batchRefCount = 0;
    };
    struct Part {
        std::uint32_t entry;
        std::uint32_t subMesh;
    };

    void regroup();
    void build(Batch& batch);
    void refreshBounds(Batch& batch) const;
    static void release(GpuMesh& gpu);
    // Takes in the reported changes; false when they need a regrouping.
    bool applyReports();
    // Compares every entry with its renderer (when too many reports were dropped).
    bool checkAll();
    // Follows a moved entry: new world matrix and bounds, its batches marked for building.
    void moved(Entry& e);
    static void transformChanged(Transform& t);
    static void meshChanged(const Mesh& m);

    std::vector<Entry> entries_;
    std::vector<std::uint32_t> batchRefs_;  // batch indices of each entry
    std::vector<Part> parts_;
    std::vector<Batch> batches_;
    std::vector<MeshRenderer*> loose_;
    std::vector<std::uint8_t> looseBatched_;
    std::vector<PendingPart> pending_;
    double workSeconds_ = 0, updateSeconds_ = 0;
    std::uint64_t changeStamp_ = ~0ull;
    std::uint64_t builds_ = 0, regroupings_ = 0;

    // Changes reported since the last update(), taken as addresses only: one is followed only
    // when it is the transform or mesh of a current entry (a destroyed renderer regroups first).
    std::vector<const Transform*> movedReports_;
    std::vector<const Mesh*> meshReports_;
    bool reportsDropped_ = false;  // more reports than worth keeping: every entry is checked
    // Entries by transform, and the entries' meshes: open addressing, empty slots null.
    std::vector<std::pair<const Transform*, std::uint32_t>> entryOf_;
    std::vector<const Mesh*> meshes_;

    // Scratch space of regroup() and build(), kept between calls.
    struct Slot {
        std::uint32_t group, entry, subMesh, vertices;
    };
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> groupStart_;
    std::vector<float> vertexScratch_;
    std::vector<std::uint32_t> indexScratch_, remap_;
};

}  // namespace Engine::Gfx

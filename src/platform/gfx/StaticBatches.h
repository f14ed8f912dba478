#pragma once
// Static batching: the opaque submeshes of every enabled mesh renderer, merged in world space into
// one vertex and index buffer per material, layer and shadow settings (split into chunks of a
// bounded vertex count, so that a moved object rebuilds a small buffer). A batch is rebuilt when a
// member moves or its mesh changes; the grouping is worked out again when a renderer is enabled or
// disabled, gets other materials, another mesh, layer or shadow setting, or when a material's
// shader or queue changes. Transparent submeshes stay with their renderers (sorted back to front).
// The scene model is untouched: batches are the renderer's own GPU-side copy.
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
        bool dirty = true;
    };

    StaticBatches();
    ~StaticBatches();
    StaticBatches(const StaticBatches&) = delete;
    StaticBatches& operator=(const StaticBatches&) = delete;

    // Brings the batches up to date with the scene; once per frame, before drawing.
    void update();
    // Drops every batch (and its GPU buffers); the next update() builds them again.
    void clear();

    const std::vector<Batch>& batches() const { return batches_; }
    // Renderers with a transparent submesh: their transparent parts are drawn one by one.
    const std::vector<MeshRenderer*>& loose() const { return loose_; }
    // Whether a loose renderer has opaque parts in a batch too.
    bool alsoBatched(std::size_t looseIndex) const { return looseBatched_[looseIndex] != 0; }

    // Batch geometry builds and regroupings since creation (for tests and the overlay).
    std::uint64_t builds() const { return builds_; }
    std::uint64_t regroupings() const { return regroupings_; }

    // Largest number of vertices a batch takes before another chunk is started.
    static constexpr std::uint32_t kChunkVertices = 1u << 16;

private:
    struct Entry {
        MeshRenderer* renderer = nullptr;
        const Mesh* mesh = nullptr;  // alive while the renderer's filter holds it
        std::weak_ptr<Mesh> meshOwner;
        std::uint64_t meshVersion = 0;
        unsigned long long transformVersion = 0;
        glm::mat4 world{1.0f};  // the transform the batch was built with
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
    static void release(GpuMesh& gpu);

    std::vector<Entry> entries_;
    std::vector<std::uint32_t> batchRefs_;  // batch indices of each entry
    std::vector<Part> parts_;
    std::vector<Batch> batches_;
    std::vector<MeshRenderer*> loose_;
    std::vector<std::uint8_t> looseBatched_;
    std::uint64_t changeStamp_ = ~0ull;
    unsigned long long transformStamp_ = ~0ull;
    std::uint64_t builds_ = 0, regroupings_ = 0;

    // Scratch space of build(), kept between builds.
    std::vector<float> vertexScratch_;
    std::vector<std::uint32_t> indexScratch_, remap_;
};

}  // namespace Engine::Gfx

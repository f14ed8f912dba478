#include "platform/gfx/StaticBatches.h"

#include <algorithm>
#include <unordered_map>

#include "platform/engine/SceneObject.h"
#include "platform/gfx/Gl.h"
#include "platform/render/RenderChanges.h"

namespace Engine::Gfx {

namespace {

bool transparent(const Material& m) {
    return m.shader()->isTransparent() || m.renderQueue() > Shader::kAlphaTestQueue + 50;
}

struct Key {
    const Material* material;
    std::uint32_t layer;
    ShadowCastingMode shadows;
    bool receiveShadows;
    bool operator==(const Key&) const = default;
};

struct KeyHash {
    std::size_t operator()(const Key& k) const {
        std::size_t h = std::hash<const void*>()(k.material);
        h ^= (static_cast<std::size_t>(k.layer) << 3) ^ (static_cast<std::size_t>(k.shadows) << 9) ^
             (static_cast<std::size_t>(k.receiveShadows) << 12);
        return h * 0x9E3779B97F4A7C15ull;
    }
};

template <class T, class U>
bool sameOwner(const std::weak_ptr<T>& a, const U& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

constexpr std::size_t kFloatsPerVertex = 8;  // position, normal, uv

}  // namespace

StaticBatches::StaticBatches() = default;

StaticBatches::~StaticBatches() { clear(); }

void StaticBatches::release(GpuMesh& gpu) {
    if (gpu.vao) glDeleteVertexArrays(1, &gpu.vao);
    if (gpu.vbo) glDeleteBuffers(1, &gpu.vbo);
    if (gpu.ebo) glDeleteBuffers(1, &gpu.ebo);
    gpu = GpuMesh{};
}

void StaticBatches::clear() {
    for (auto& b : batches_) release(b.gpu);
    batches_.clear();
    entries_.clear();
    parts_.clear();
    batchRefs_.clear();
    loose_.clear();
    looseBatched_.clear();
    changeStamp_ = ~0ull;
}

void StaticBatches::update() {
    const std::uint64_t stamp = RenderChanges::count();
    const unsigned long long transforms = Transform::changeCount();
    bool regroupNeeded = stamp != changeStamp_;
    if (!regroupNeeded) {
        const bool moved = transforms != transformStamp_;
        for (Entry& e : entries_) {
            const MeshRenderer& r = *e.renderer;
            if (r.shadowCastingMode != e.shadows || r.receiveShadows != e.receiveShadows ||
                static_cast<std::uint32_t>(r.sceneObject().layer()) != e.layer || e.mesh->version() != e.meshVersion) {
                regroupNeeded = true;
                break;
            }
            if (!moved) continue;
            const unsigned long long v = r.transform().version();
            if (v == e.transformVersion) continue;
            e.transformVersion = v;
            const glm::mat4& world = r.transform().localToWorldMatrix();
            if (world == e.world) continue;
            e.world = world;
            for (std::uint32_t i = 0; i < e.batchRefCount; ++i) batches_[batchRefs_[e.firstBatchRef + i]].dirty = true;
        }
    }
    changeStamp_ = stamp;
    transformStamp_ = transforms;
    if (regroupNeeded) regroup();
    for (Batch& b : batches_)
        if (b.dirty) build(b);
}

void StaticBatches::regroup() {
    ++regroupings_;
    std::vector<Entry> oldEntries;
    std::vector<Part> oldParts;
    std::vector<Batch> oldBatches;
    oldEntries.swap(entries_);
    oldParts.swap(parts_);
    oldBatches.swap(batches_);
    batchRefs_.clear();
    loose_.clear();
    looseBatched_.clear();

    // Parts by key, in renderer order.
    struct Group {
        Key key;
        std::shared_ptr<Material> material;
        std::vector<Part> parts;
    };
    std::vector<Group> groups;
    std::unordered_map<Key, std::size_t, KeyHash> groupOf;
    for (Renderer* base : Renderer::enabledRenderers()) {
        auto* r = dynamic_cast<MeshRenderer*>(base);
        if (!r) continue;
        std::shared_ptr<Mesh> mesh = r->mesh();
        if (!mesh || mesh->indices().empty() || mesh->vertices().empty()) continue;
        const auto& materials = r->sharedMaterials();
        const auto& subs = mesh->subMeshes();
        const auto entryIndex = static_cast<std::uint32_t>(entries_.size());
        bool batched = false, hasLoose = false;
        const std::uint32_t layer = static_cast<std::uint32_t>(r->sceneObject().layer());
        for (std::size_t s = 0; s < subs.size() && s < materials.size(); ++s) {
            const Material* m = materials[s].get();
            if (!m || subs[s].indexCount == 0) continue;
            if (transparent(*m)) {
                hasLoose = true;
                continue;
            }
            const Key key{m, layer, r->shadowCastingMode, r->receiveShadows};
            auto [it, added] = groupOf.try_emplace(key, groups.size());
            if (added) groups.push_back({key, materials[s], {}});
            groups[it->second].parts.push_back({entryIndex, static_cast<std::uint32_t>(s)});
            batched = true;
        }
        if (hasLoose) {
            loose_.push_back(r);
            looseBatched_.push_back(batched ? 1 : 0);
        }
        if (!batched) continue;
        Entry e;
        e.renderer = r;
        e.meshVersion = mesh->version();
        e.mesh = mesh.get();
        e.meshOwner = mesh;
        e.transformVersion = r->transform().version();
        e.world = r->transform().localToWorldMatrix();
        e.layer = layer;
        e.shadows = r->shadowCastingMode;
        e.receiveShadows = r->receiveShadows;
        entries_.push_back(std::move(e));
    }

    // Old batches by key, in chunk order, to take over those whose parts are the same.
    std::unordered_map<Key, std::vector<std::size_t>, KeyHash> oldByKey;
    for (std::size_t i = 0; i < oldBatches.size(); ++i) {
        const Batch& b = oldBatches[i];
        oldByKey[{b.material, b.layer, b.shadows, b.receiveShadows}].push_back(i);
    }
    auto samePart = [&](const Part& a, const Entry& ea, const Part& b, const Entry& eb) {
        return a.subMesh == b.subMesh && ea.mesh == eb.mesh && sameOwner(eb.meshOwner, ea.meshOwner) &&
               ea.meshVersion == eb.meshVersion && ea.world == eb.world;
    };

    std::vector<std::vector<std::uint32_t>> refs(entries_.size());
    for (Group& g : groups) {
        std::size_t chunk = 0;
        std::size_t i = 0;
        while (i < g.parts.size()) {
            Batch b;
            b.material = g.material.get();
            b.materialOwner = g.material;
            b.layer = g.key.layer;
            b.shadows = g.key.shadows;
            b.receiveShadows = g.key.receiveShadows;
            b.firstPart = static_cast<std::uint32_t>(parts_.size());
            std::size_t vertices = 0;
            std::uint32_t lastEntry = ~0u;
            while (i < g.parts.size()) {
                const Part& p = g.parts[i];
                const Entry& e = entries_[p.entry];
                const std::size_t n =
                    std::min<std::size_t>(e.mesh->vertexCount(), e.mesh->subMeshes()[p.subMesh].indexCount);
                if (vertices > 0 && vertices + n > kChunkVertices) break;
                vertices += n;
                parts_.push_back(p);
                if (p.entry != lastEntry) {
                    ++b.renderers;
                    lastEntry = p.entry;
                    refs[p.entry].push_back(static_cast<std::uint32_t>(batches_.size()));
                }
                ++i;
            }
            b.partCount = static_cast<std::uint32_t>(parts_.size()) - b.firstPart;
            // Take over the old chunk's buffers when it holds exactly these parts.
            auto old = oldByKey.find(g.key);
            if (old != oldByKey.end() && chunk < old->second.size()) {
                Batch& ob = oldBatches[old->second[chunk]];
                bool same = !ob.dirty && ob.partCount == b.partCount && ob.gpu.vao && sameOwner(ob.materialOwner, g.material);
                for (std::uint32_t k = 0; same && k < b.partCount; ++k) {
                    const Part& np = parts_[b.firstPart + k];
                    const Part& op = oldParts[ob.firstPart + k];
                    same = samePart(np, entries_[np.entry], op, oldEntries[op.entry]);
                }
                if (same) {
                    b.gpu = ob.gpu;
                    b.indexCount = ob.indexCount;
                    b.bounds = ob.bounds;
                    b.dirty = false;
                    ob.gpu = GpuMesh{};
                }
            }
            batches_.push_back(std::move(b));
            ++chunk;
        }
    }
    for (Batch& ob : oldBatches) release(ob.gpu);
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        entries_[e].firstBatchRef = static_cast<std::uint32_t>(batchRefs_.size());
        entries_[e].batchRefCount = static_cast<std::uint32_t>(refs[e].size());
        batchRefs_.insert(batchRefs_.end(), refs[e].begin(), refs[e].end());
    }
}

void StaticBatches::build(Batch& b) {
    ++builds_;
    b.dirty = false;
    vertexScratch_.clear();
    indexScratch_.clear();
    bool anyBounds = false;
    std::uint32_t lastEntry = ~0u;
    for (std::uint32_t k = 0; k < b.partCount; ++k) {
        const Part& p = parts_[b.firstPart + k];
        const Entry& e = entries_[p.entry];
        const Mesh& mesh = *e.mesh;
        const Mesh::SubMesh& sub = mesh.subMeshes()[p.subMesh];
        const glm::mat4& model = e.world;
        const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(model)));
        const bool mirrored = glm::determinant(glm::mat3(model)) < 0.0f;
        const auto& positions = mesh.vertices();
        const bool hasNormals = mesh.normals().size() == positions.size();
        const bool hasUv = mesh.uv().size() == positions.size();
        remap_.assign(positions.size(), ~0u);
        const auto& indices = mesh.indices();
        auto vertex = [&](std::uint32_t v) {
            std::uint32_t& out = remap_[v];
            if (out != ~0u) return out;
            out = static_cast<std::uint32_t>(vertexScratch_.size() / kFloatsPerVertex);
            const glm::vec3 pos = glm::vec3(model * glm::vec4(positions[v], 1.0f));
            const glm::vec3 n = hasNormals ? normalMatrix * mesh.normals()[v] : glm::vec3(0.0f);
            const glm::vec2 uv = hasUv ? mesh.uv()[v] : glm::vec2(0.0f);
            vertexScratch_.insert(vertexScratch_.end(), {pos.x, pos.y, pos.z, n.x, n.y, n.z, uv.x, uv.y});
            return out;
        };
        const std::size_t end = std::min<std::size_t>(indices.size(), std::size_t{sub.indexStart} + sub.indexCount);
        for (std::size_t t = sub.indexStart; t + 3 <= end; t += 3) {
            const std::uint32_t a = vertex(indices[t]), c1 = vertex(indices[t + 1]), c2 = vertex(indices[t + 2]);
            // A mirroring transform turns the winding over; reversing it keeps one front-face rule.
            indexScratch_.insert(indexScratch_.end(), {a, mirrored ? c2 : c1, mirrored ? c1 : c2});
        }
        if (p.entry != lastEntry) {
            lastEntry = p.entry;
            const Bounds rb = e.mesh->bounds().transformed(model);
            if (!anyBounds) b.bounds = rb;
            else b.bounds.encapsulate(rb);
            anyBounds = true;
        }
    }
    b.indexCount = static_cast<std::uint32_t>(indexScratch_.size());
    if (!b.gpu.vao) {
        glGenVertexArrays(1, &b.gpu.vao);
        glGenBuffers(1, &b.gpu.vbo);
        glGenBuffers(1, &b.gpu.ebo);
    }
    b.gpu.hasNormals = true;
    b.gpu.hasUv = true;
    b.gpu.indexCount = b.indexCount;
    glBindVertexArray(b.gpu.vao);
    glBindBuffer(GL_ARRAY_BUFFER, b.gpu.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexScratch_.size() * sizeof(float)), vertexScratch_.data(),
                 GL_STATIC_DRAW);
    constexpr GLsizei stride = kFloatsPerVertex * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(6 * sizeof(float)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.gpu.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexScratch_.size() * sizeof(std::uint32_t)),
                 indexScratch_.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
}

}  // namespace Engine::Gfx

#include "platform/gfx/StaticBatches.h"

#include <algorithm>
#include <chrono>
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

// Every live set of batches hears every report (there is one per scene renderer).
std::vector<StaticBatches*>& instances() {
    static std::vector<StaticBatches*> all;
    return all;
}

std::size_t hashOf(const void* p) {
    auto v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
    v ^= v >> 29;
    v *= 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(v ^ (v >> 32));
}

std::size_t tableSize(std::size_t n) {
    std::size_t size = 16;
    while (size < n * 2) size <<= 1;
    return size;
}

}  // namespace

StaticBatches::StaticBatches() {
    instances().push_back(this);
    Transform::setChangeListener(&StaticBatches::transformChanged);
    Mesh::setChangeListener(&StaticBatches::meshChanged);
}

StaticBatches::~StaticBatches() {
    clear();
    auto& all = instances();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void StaticBatches::transformChanged(Transform& t) {
    for (StaticBatches* b : instances()) {
        if (b->reportsDropped_ || b->entries_.empty()) continue;
        // Past this many, checking every entry once costs less than following each report.
        if (b->movedReports_.size() >= 2 * b->entries_.size() + 1024) {
            b->reportsDropped_ = true;
            b->movedReports_.clear();
            continue;
        }
        b->movedReports_.push_back(&t);
    }
}

void StaticBatches::meshChanged(const Mesh& m) {
    for (StaticBatches* b : instances())
        if (!b->entries_.empty() && b->meshReports_.size() < 1024) b->meshReports_.push_back(&m);
        else if (!b->entries_.empty()) b->reportsDropped_ = true;
}

void StaticBatches::moved(Entry& e) {
    const glm::mat4& world = e.renderer->transform().localToWorldMatrix();
    if (world == e.world) return;
    e.world = world;
    e.bounds = e.mesh->bounds().transformed(world);
    for (std::uint32_t i = 0; i < e.batchRefCount; ++i) batches_[batchRefs_[e.firstBatchRef + i]].dirty = true;
}

bool StaticBatches::applyReports() {
    if (!meshReports_.empty() && !meshes_.empty()) {
        const std::size_t mask = meshes_.size() - 1;
        for (const Mesh* m : meshReports_)
            for (std::size_t i = hashOf(m) & mask; meshes_[i]; i = (i + 1) & mask)
                if (meshes_[i] == m) return false;
    }
    if (entryOf_.empty()) return true;
    const std::size_t mask = entryOf_.size() - 1;
    for (const Transform* t : movedReports_) {
        // Every entry of the transform (an object may hold more than one renderer).
        for (std::size_t i = hashOf(t) & mask; entryOf_[i].first; i = (i + 1) & mask) {
            if (entryOf_[i].first != t) continue;
            Entry& e = entries_[entryOf_[i].second];
            if (static_cast<std::uint32_t>(e.renderer->sceneObject().layer()) != e.layer) return false;
            moved(e);
        }
    }
    return true;
}

bool StaticBatches::checkAll() {
    for (Entry& e : entries_) {
        const MeshRenderer& r = *e.renderer;
        if (static_cast<std::uint32_t>(r.sceneObject().layer()) != e.layer || e.mesh->version() != e.meshVersion)
            return false;
        moved(e);
    }
    return true;
}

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
    pending_.clear();
    entryOf_.clear();
    meshes_.clear();
    movedReports_.clear();
    meshReports_.clear();
    reportsDropped_ = false;
    changeStamp_ = ~0ull;
}

void StaticBatches::update(double buildSeconds) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::uint64_t stamp = RenderChanges::count();
    bool regroupNeeded = stamp != changeStamp_;
    if (!regroupNeeded) regroupNeeded = reportsDropped_ ? !checkAll() : !applyReports();
    movedReports_.clear();
    meshReports_.clear();
    reportsDropped_ = false;
    changeStamp_ = stamp;
    if (regroupNeeded) regroup();

    // Small parts: built now. Large ones: while the time lasts, one at least.
    const auto deadline = t0 + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(std::max(0.0, buildSeconds)));
    bool builtWaiting = false, builtAny = false;
    pending_.clear();
    for (Batch& b : batches_) {
        if (!b.dirty) continue;
        const bool cheap = b.vertices <= static_cast<std::uint64_t>(b.partCount) * kVerticesPerDraw;
        if (cheap || !builtWaiting || std::chrono::steady_clock::now() < deadline) {
            if (!cheap) builtWaiting = true;
            builtAny = true;
            build(b);
            continue;
        }
        for (std::uint32_t k = 0; k < b.partCount; ++k) {
            const Part& p = parts_[b.firstPart + k];
            pending_.push_back({entries_[p.entry].renderer, p.subMesh});
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    updateSeconds_ += seconds;
    if (regroupNeeded || builtAny) workSeconds_ += seconds;
}

void StaticBatches::refreshBounds(Batch& b) const {
    std::uint32_t lastEntry = ~0u;
    for (std::uint32_t k = 0; k < b.partCount; ++k) {
        const std::uint32_t e = parts_[b.firstPart + k].entry;
        if (e == lastEntry) continue;
        if (lastEntry == ~0u) b.bounds = entries_[e].bounds;
        else b.bounds.encapsulate(entries_[e].bounds);
        lastEntry = e;
    }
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

    // Every opaque part with its group (by key, numbered in first-seen order).
    struct Group {
        Key key;
        const std::shared_ptr<Material>* material;
        std::uint32_t parts = 0;
    };
    std::vector<Group> groups;
    std::unordered_map<Key, std::uint32_t, KeyHash> groupOf;
    slots_.clear();
    const auto& renderers = Renderer::enabledRenderers();
    entries_.reserve(renderers.size());
    Key lastKey{nullptr, 0, ShadowCastingMode::Off, false};
    std::uint32_t lastGroup = ~0u;
    for (std::size_t ri = 0; ri < renderers.size(); ++ri) {
        // The walk is bound by memory latency (renderer, object, components, filter): fetch ahead.
        if (ri + 8 < renderers.size()) __builtin_prefetch(renderers[ri + 8]);
        if (ri + 4 < renderers.size()) {
            const SceneObject& ahead = renderers[ri + 4]->sceneObject();
            __builtin_prefetch(&ahead);
            __builtin_prefetch(reinterpret_cast<const char*>(&ahead) + 64);
            __builtin_prefetch(reinterpret_cast<const char*>(&ahead) + 128);
            if (!ahead.components().empty()) __builtin_prefetch(ahead.components().data());
        }
        Renderer* base = renderers[ri];
        MeshRenderer* r = base->asMeshRenderer();
        if (!r) continue;
        const std::shared_ptr<Mesh>& mesh = r->sharedMesh();
        if (!mesh || mesh->indices().empty() || mesh->vertices().empty()) continue;
        const auto& materials = r->sharedMaterials();
        const auto& subs = mesh->subMeshes();
        const auto entryIndex = static_cast<std::uint32_t>(entries_.size());
        bool batched = false, hasLoose = false;
        const std::uint32_t layer = static_cast<std::uint32_t>(r->sceneObject().layer());
        const auto vertexCount = static_cast<std::uint32_t>(mesh->vertexCount());
        for (std::size_t s = 0; s < subs.size() && s < materials.size(); ++s) {
            const Material* m = materials[s].get();
            if (!m || subs[s].indexCount == 0) continue;
            if (transparent(*m)) {
                hasLoose = true;
                continue;
            }
            const Key key{m, layer, r->shadowCastingMode, r->receiveShadows};
            if (lastGroup == ~0u || !(key == lastKey)) {
                auto [it, added] = groupOf.try_emplace(key, static_cast<std::uint32_t>(groups.size()));
                if (added) groups.push_back({key, &materials[s], 0});
                lastKey = key;
                lastGroup = it->second;
            }
            ++groups[lastGroup].parts;
            slots_.push_back({lastGroup, entryIndex, static_cast<std::uint32_t>(s), std::min(vertexCount, subs[s].indexCount)});
            batched = true;
        }
        if (hasLoose) {
            loose_.push_back(r);
            looseBatched_.push_back(batched ? 1 : 0);
        }
        if (!batched) continue;
        Entry& e = entries_.emplace_back();
        e.renderer = r;
        e.meshVersion = mesh->version();
        e.mesh = mesh.get();
        e.meshOwner = mesh;
        r->transform().setReportsChanges(true);
        mesh->setReportsChanges(true);
        e.world = r->transform().localToWorldMatrix();
        e.bounds = mesh->bounds().transformed(e.world);
        e.layer = layer;
        e.shadows = r->shadowCastingMode;
        e.receiveShadows = r->receiveShadows;
    }

    // Parts by group, in renderer order (a counting sort).
    groupStart_.assign(groups.size() + 1, 0);
    for (std::size_t g = 0; g < groups.size(); ++g) groupStart_[g + 1] = groupStart_[g] + groups[g].parts;
    std::vector<std::uint32_t> fill(groupStart_.begin(), groupStart_.end() - 1);
    std::vector<std::uint32_t> vertsOf(slots_.size());
    parts_.resize(slots_.size());
    for (const Slot& sl : slots_) {
        const std::uint32_t at = fill[sl.group]++;
        parts_[at] = {sl.entry, sl.subMesh};
        vertsOf[at] = sl.vertices;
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

    // Chunks; each entry's batches counted on the way (an entry's parts are consecutive within a group).
    std::vector<std::uint32_t> refCount(entries_.size(), 0);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const Group& group = groups[g];
        std::size_t chunk = 0;
        std::uint32_t i = groupStart_[g];
        const std::uint32_t end = groupStart_[g + 1];
        auto old = oldByKey.find(group.key);
        while (i < end) {
            Batch& b = batches_.emplace_back();
            b.material = group.material->get();
            b.materialOwner = *group.material;
            b.layer = group.key.layer;
            b.shadows = group.key.shadows;
            b.receiveShadows = group.key.receiveShadows;
            b.firstPart = i;
            std::uint32_t vertices = 0, lastEntry = ~0u;
            while (i < end) {
                const std::uint32_t n = vertsOf[i];
                if (vertices > 0 && static_cast<std::uint64_t>(vertices) + n > kChunkVertices) break;
                vertices += n;
                const std::uint32_t e = parts_[i].entry;
                if (e != lastEntry) {
                    ++b.renderers;
                    lastEntry = e;
                    ++refCount[e];
                }
                ++i;
            }
            b.partCount = i - b.firstPart;
            b.vertices = vertices;
            refreshBounds(b);
            // Take over the old chunk's buffers when it holds exactly these parts.
            if (old != oldByKey.end() && chunk < old->second.size()) {
                Batch& ob = oldBatches[old->second[chunk]];
                bool same = !ob.dirty && ob.partCount == b.partCount && ob.gpu.vao && sameOwner(ob.materialOwner, *group.material);
                for (std::uint32_t k = 0; same && k < b.partCount; ++k) {
                    const Part& np = parts_[b.firstPart + k];
                    const Part& op = oldParts[ob.firstPart + k];
                    same = samePart(np, entries_[np.entry], op, oldEntries[op.entry]);
                }
                if (same) {
                    b.gpu = ob.gpu;
                    b.indexCount = ob.indexCount;
                    b.dirty = false;
                    ob.gpu = GpuMesh{};
                }
            }
            ++chunk;
        }
    }
    for (Batch& ob : oldBatches) release(ob.gpu);

    // Look-up tables for the reports.
    entryOf_.assign(tableSize(entries_.size()), {nullptr, 0});
    meshes_.assign(tableSize(entries_.size()), nullptr);
    const std::size_t mask = entryOf_.size() - 1;
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        const Transform* t = &entries_[e].renderer->transform();
        std::size_t i = hashOf(t) & mask;
        while (entryOf_[i].first) i = (i + 1) & mask;
        entryOf_[i] = {t, static_cast<std::uint32_t>(e)};
        const Mesh* m = entries_[e].mesh;
        std::size_t j = hashOf(m) & mask;
        while (meshes_[j] && meshes_[j] != m) j = (j + 1) & mask;
        meshes_[j] = m;
    }

    std::uint32_t at = 0;
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        entries_[e].firstBatchRef = at;
        entries_[e].batchRefCount = 0;
        at += refCount[e];
    }
    batchRefs_.resize(at);
    for (std::size_t bi = 0; bi < batches_.size(); ++bi) {
        const Batch& b = batches_[bi];
        std::uint32_t lastEntry = ~0u;
        for (std::uint32_t k = 0; k < b.partCount; ++k) {
            const std::uint32_t e = parts_[b.firstPart + k].entry;
            if (e == lastEntry) continue;
            lastEntry = e;
            Entry& entry = entries_[e];
            batchRefs_[entry.firstBatchRef + entry.batchRefCount++] = static_cast<std::uint32_t>(bi);
        }
    }
}

void StaticBatches::build(Batch& b) {
    ++builds_;
    b.dirty = false;
    vertexScratch_.resize(static_cast<std::size_t>(b.vertices) * kFloatsPerVertex);
    indexScratch_.clear();
    float* out = vertexScratch_.data();
    std::uint32_t next = 0;
    std::uint32_t lastEntry = ~0u;
    glm::mat3 normalMatrix{1.0f};
    bool mirrored = false;
    for (std::uint32_t k = 0; k < b.partCount; ++k) {
        const Part& p = parts_[b.firstPart + k];
        const Entry& e = entries_[p.entry];
        const Mesh& mesh = *e.mesh;
        const Mesh::SubMesh& sub = mesh.subMeshes()[p.subMesh];
        const glm::mat4& model = e.world;
        if (p.entry != lastEntry) {
            lastEntry = p.entry;
            const glm::mat3 linear(model);
            normalMatrix = glm::transpose(glm::inverse(linear));
            mirrored = glm::determinant(linear) < 0.0f;
        }
        const glm::vec3* positions = mesh.vertices().data();
        const std::size_t vertexCount = mesh.vertices().size();
        const glm::vec3* normals = mesh.normals().size() == vertexCount ? mesh.normals().data() : nullptr;
        const glm::vec2* uv = mesh.uv().size() == vertexCount ? mesh.uv().data() : nullptr;
        remap_.assign(vertexCount, ~0u);
        const auto& indices = mesh.indices();
        auto vertex = [&](std::uint32_t v) {
            std::uint32_t& slot = remap_[v];
            if (slot != ~0u) return slot;
            slot = next++;
            const glm::vec4 pos = model * glm::vec4(positions[v], 1.0f);
            const glm::vec3 n = normals ? normalMatrix * normals[v] : glm::vec3(0.0f);
            const glm::vec2 t = uv ? uv[v] : glm::vec2(0.0f);
            float* o = out + static_cast<std::size_t>(slot) * kFloatsPerVertex;
            o[0] = pos.x, o[1] = pos.y, o[2] = pos.z, o[3] = n.x, o[4] = n.y, o[5] = n.z, o[6] = t.x, o[7] = t.y;
            return slot;
        };
        const std::size_t end = std::min<std::size_t>(indices.size(), std::size_t{sub.indexStart} + sub.indexCount);
        const std::size_t first = indexScratch_.size();
        indexScratch_.resize(first + (end > sub.indexStart ? (end - sub.indexStart) / 3 * 3 : 0));
        std::uint32_t* tri = indexScratch_.data() + first;
        for (std::size_t t = sub.indexStart; t + 3 <= end; t += 3, tri += 3) {
            const std::uint32_t a = vertex(indices[t]), c1 = vertex(indices[t + 1]), c2 = vertex(indices[t + 2]);
            // A mirroring transform turns the winding over; reversing it keeps one front-face rule.
            tri[0] = a;
            tri[1] = mirrored ? c2 : c1;
            tri[2] = mirrored ? c1 : c2;
        }
    }
    refreshBounds(b);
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
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(std::size_t{next} * kFloatsPerVertex * sizeof(float)),
                 vertexScratch_.data(), GL_STATIC_DRAW);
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

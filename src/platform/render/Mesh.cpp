#include "platform/render/Mesh.h"

#include <cmath>

#include "platform/engine/Log.h"

namespace Engine {

namespace {
Mesh::ChangeListener meshListener = nullptr;
}

void Mesh::setChangeListener(ChangeListener listener) { meshListener = listener; }

void Mesh::changed() {
    ++version_;
    if (reports_ && meshListener) meshListener(*this);
}

bool Mesh::checkAttribute(std::size_t size, const char* what) const {
    if (size != 0 && size != positions_.size()) {
        Log::assertion(std::string("Mesh '") + name_ + "': " + what + " count " + std::to_string(size) +
                       " does not match the vertex count " + std::to_string(positions_.size()));
        return false;
    }
    return true;
}

void Mesh::setVertices(std::vector<glm::vec3> positions) {
    positions_ = std::move(positions);
    // Attributes of another vertex count no longer belong to these vertices.
    auto fit = [&](auto& v) {
        if (!v.empty() && v.size() != positions_.size()) v.clear();
    };
    fit(normals_);
    fit(tangents_);
    fit(uv_);
    fit(uv2_);
    fit(colors_);
    recalculateBounds();
}

void Mesh::setNormals(std::vector<glm::vec3> n) {
    if (!checkAttribute(n.size(), "normal")) return;
    normals_ = std::move(n);
    changed();
}
void Mesh::setTangents(std::vector<glm::vec4> t) {
    if (!checkAttribute(t.size(), "tangent")) return;
    tangents_ = std::move(t);
    changed();
}
void Mesh::setUv(std::vector<glm::vec2> uv) {
    if (!checkAttribute(uv.size(), "uv")) return;
    uv_ = std::move(uv);
    changed();
}
void Mesh::setUv2(std::vector<glm::vec2> uv) {
    if (!checkAttribute(uv.size(), "uv2")) return;
    uv2_ = std::move(uv);
    changed();
}
void Mesh::setColors(std::vector<Color> c) {
    if (!checkAttribute(c.size(), "colour")) return;
    colors_ = std::move(c);
    changed();
}

void Mesh::setTriangles(std::vector<std::uint32_t> indices) {
    if (indices.size() % 3 != 0) {
        Log::assertion("Mesh '" + name_ + "': the index count must be a multiple of 3");
        return;
    }
    for (std::uint32_t i : indices) {
        if (i >= positions_.size()) {
            Log::assertion("Mesh '" + name_ + "': index " + std::to_string(i) + " is out of range");
            return;
        }
    }
    indices_ = std::move(indices);
    subMeshes_.assign(1, SubMesh{0, static_cast<std::uint32_t>(indices_.size())});
    changed();
}

void Mesh::setTriangles(const std::vector<std::uint32_t>& indices, std::size_t subMesh) {
    if (subMesh > subMeshes_.size() || indices.size() % 3 != 0) {
        Log::assertion("Mesh '" + name_ + "': bad submesh " + std::to_string(subMesh) + " or index count");
        return;
    }
    for (std::uint32_t i : indices) {
        if (i >= positions_.size()) {
            Log::assertion("Mesh '" + name_ + "': index " + std::to_string(i) + " is out of range");
            return;
        }
    }
    std::vector<std::uint32_t> all;
    std::vector<SubMesh> subs;
    std::size_t count = std::max(subMeshes_.size(), subMesh + 1);
    for (std::size_t s = 0; s < count; ++s) {
        SubMesh sm{static_cast<std::uint32_t>(all.size()), 0};
        if (s == subMesh) {
            all.insert(all.end(), indices.begin(), indices.end());
        } else {
            const SubMesh& old = subMeshes_[s];
            all.insert(all.end(), indices_.begin() + old.indexStart, indices_.begin() + old.indexStart + old.indexCount);
        }
        sm.indexCount = static_cast<std::uint32_t>(all.size()) - sm.indexStart;
        subs.push_back(sm);
    }
    indices_ = std::move(all);
    subMeshes_ = std::move(subs);
    changed();
}

std::vector<std::uint32_t> Mesh::triangles(std::size_t subMesh) const {
    if (subMesh >= subMeshes_.size()) return {};
    const SubMesh& s = subMeshes_[subMesh];
    return {indices_.begin() + s.indexStart, indices_.begin() + s.indexStart + s.indexCount};
}

void Mesh::clear() {
    positions_.clear();
    normals_.clear();
    tangents_.clear();
    uv_.clear();
    uv2_.clear();
    colors_.clear();
    indices_.clear();
    subMeshes_.clear();
    bounds_ = {};
    changed();
}

void Mesh::recalculateBounds() {
    if (positions_.empty()) {
        bounds_ = {};
    } else {
        glm::vec3 mn = positions_[0], mx = positions_[0];
        for (const auto& p : positions_) {
            mn = glm::min(mn, p);
            mx = glm::max(mx, p);
        }
        bounds_.setMinMax(mn, mx);
    }
    changed();
}

void Mesh::recalculateNormals() {
    std::vector<glm::vec3> n(positions_.size(), glm::vec3(0.0f));
    for (std::size_t i = 0; i + 2 < indices_.size(); i += 3) {
        std::uint32_t a = indices_[i], b = indices_[i + 1], c = indices_[i + 2];
        glm::vec3 face = glm::cross(positions_[b] - positions_[a], positions_[c] - positions_[a]);
        n[a] += face;
        n[b] += face;
        n[c] += face;
    }
    for (auto& v : n) {
        float len = glm::length(v);
        v = len > 1e-20f ? v / len : glm::vec3(0, 1, 0);
    }
    normals_ = std::move(n);
    changed();
}

void Mesh::recalculateTangents() {
    if (uv_.size() != positions_.size() || normals_.size() != positions_.size()) {
        Log::assertion("Mesh '" + name_ + "': tangents need normals and UVs");
        return;
    }
    std::vector<glm::vec3> tan(positions_.size(), glm::vec3(0.0f)), bit(positions_.size(), glm::vec3(0.0f));
    for (std::size_t i = 0; i + 2 < indices_.size(); i += 3) {
        std::uint32_t a = indices_[i], b = indices_[i + 1], c = indices_[i + 2];
        glm::vec3 e1 = positions_[b] - positions_[a], e2 = positions_[c] - positions_[a];
        glm::vec2 d1 = uv_[b] - uv_[a], d2 = uv_[c] - uv_[a];
        float det = d1.x * d2.y - d2.x * d1.y;
        if (std::fabs(det) < 1e-20f) continue;
        float r = 1.0f / det;
        glm::vec3 t = (e1 * d2.y - e2 * d1.y) * r;
        glm::vec3 bt = (e2 * d1.x - e1 * d2.x) * r;
        for (std::uint32_t v : {a, b, c}) {
            tan[v] += t;
            bit[v] += bt;
        }
    }
    tangents_.resize(positions_.size());
    for (std::size_t v = 0; v < positions_.size(); ++v) {
        const glm::vec3& nn = normals_[v];
        glm::vec3 t = tan[v] - nn * glm::dot(nn, tan[v]);
        float len = glm::length(t);
        t = len > 1e-20f ? t / len : glm::vec3(1, 0, 0);
        float w = glm::dot(glm::cross(nn, t), bit[v]) < 0.0f ? -1.0f : 1.0f;
        tangents_[v] = glm::vec4(t, w);
    }
    changed();
}

}  // namespace Engine

#pragma once
// Triangle mesh data shared between renderers and colliders (held by std::shared_ptr).
// Triangles whose corners run clockwise as seen from the front face that side: the face normal is
// normalize(cross(v1 - v0, v2 - v0)).
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/render/Color.h"
#include "platform/render/Geometry.h"

namespace Engine {

class Mesh {
public:
    struct SubMesh {
        std::uint32_t indexStart = 0;
        std::uint32_t indexCount = 0;
    };

    Mesh() = default;
    explicit Mesh(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    const std::vector<glm::vec3>& vertices() const { return positions_; }
    const std::vector<glm::vec3>& normals() const { return normals_; }
    const std::vector<glm::vec4>& tangents() const { return tangents_; }
    const std::vector<glm::vec2>& uv() const { return uv_; }
    const std::vector<glm::vec2>& uv2() const { return uv2_; }
    const std::vector<Color>& colors() const { return colors_; }
    // Every submesh's indices, one after the other.
    const std::vector<std::uint32_t>& indices() const { return indices_; }
    const std::vector<SubMesh>& subMeshes() const { return subMeshes_; }
    std::size_t vertexCount() const { return positions_.size(); }
    std::size_t subMeshCount() const { return subMeshes_.size(); }
    std::size_t triangleCount() const { return indices_.size() / 3; }

    // Changing the positions recalculates the bounds. Attribute arrays other than positions must be
    // empty or as long as the positions; mismatching ones are refused with an assertion.
    void setVertices(std::vector<glm::vec3> positions);
    void setNormals(std::vector<glm::vec3> normals);
    void setTangents(std::vector<glm::vec4> tangents);
    void setUv(std::vector<glm::vec2> uv);
    void setUv2(std::vector<glm::vec2> uv);
    void setColors(std::vector<Color> colors);
    // One submesh holding every triangle. Indices out of range are refused with an assertion.
    void setTriangles(std::vector<std::uint32_t> indices);
    // Replaces (or appends, when `subMesh` == subMeshCount()) the triangles of one submesh.
    void setTriangles(const std::vector<std::uint32_t>& indices, std::size_t subMesh);
    std::vector<std::uint32_t> triangles(std::size_t subMesh) const;
    void clear();

    const Bounds& bounds() const { return bounds_; }
    void setBounds(const Bounds& b) {
        bounds_ = b;
        changed();
    }
    void recalculateBounds();
    // Smooth normals: the area-weighted face normals around each vertex.
    void recalculateNormals();
    // Tangents from the first UV set (w = handedness); needs normals and UVs.
    void recalculateTangents();

    // Increases on every change; renderers re-upload and colliders rebuild when it moves.
    std::uint64_t version() const { return version_; }

    // Change reports for caches built from many meshes (static batches): while a mesh reports
    // changes, the listener hears of each one.
    using ChangeListener = void (*)(const Mesh&);
    static void setChangeListener(ChangeListener listener);
    void setReportsChanges(bool on) const { reports_ = on; }

private:
    bool checkAttribute(std::size_t size, const char* what) const;
    void changed();

    std::string name_;
    std::vector<glm::vec3> positions_, normals_;
    std::vector<glm::vec4> tangents_;
    std::vector<glm::vec2> uv_, uv2_;
    std::vector<Color> colors_;
    std::vector<std::uint32_t> indices_;
    std::vector<SubMesh> subMeshes_;
    Bounds bounds_;
    std::uint64_t version_ = 0;
    mutable bool reports_ = false;
};

}  // namespace Engine

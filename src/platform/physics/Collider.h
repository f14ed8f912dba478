#pragma once
// Colliders for ray queries: boxes and meshes (convex or not). Only enabled colliders on active
// objects take part; the object's layer decides which queries see them.
#include <array>
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/render/ComponentList.h"
#include "platform/render/Geometry.h"
#include "platform/render/Mesh.h"
#include "platform/physics/Bvh.h"

namespace Engine {

class Collider;
class Rigidbody;
struct PhysicsWorld;

struct RaycastHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
    Collider* collider = nullptr;
    int triangleIndex = -1;  // mesh colliders that are not convex

    SceneObject* sceneObject() const;
    Transform* transform() const;
    Rigidbody* rigidbody() const;
};

class Collider : public Component {
public:
    Collider() = default;
    Collider(const Collider&) = default;

    bool isTrigger = false;

    // World-space axis-aligned bounds.
    Bounds bounds() const;
    Rigidbody* attachedRigidbody() const;
    // Ray against this collider alone (ignores layers and the enabled flag); rays that start inside
    // a solid shape (box, convex mesh) do not hit it.
    bool raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity) const;

    void onEnable() override;
    void onDisable() override;

protected:
    // Local-space bounds of the shape.
    virtual Bounds localBounds() const = 0;
    // The ray in local space (direction not normalised; t is the world distance).
    virtual bool intersectLocal(const glm::vec3& origin, const glm::vec3& direction, float maxT, float& t,
                                glm::vec3& localNormal, int& triangle) const = 0;
    // Call after changing the shape so the broad phase refreshes this collider.
    void shapeChanged();
    // Changes of shape data held elsewhere (a shared mesh's version).
    virtual std::uint64_t contentVersion() const { return 0; }

private:
    friend struct PhysicsWorld;
    using List = ComponentList<Collider>;
    static List::Slot& slotOf(Collider* c) { return c->slot_; }
    struct Cache {
        unsigned long long transformVersion = ~0ull;
        std::uint64_t shapeVersion = ~0ull;
        Bounds bounds;
        glm::mat4 worldToLocal{1.0f};
        glm::mat3 normalMatrix{1.0f};
        bool invertible = true;
    };
    // Refreshes the cache; true when the bounds changed.
    bool refresh() const;

    List::Slot slot_;
    mutable Uncopied<Cache> cache_;
    Uncopied<int> treeIndex_;  // in the broad phase: tree item index + 1, or -(loose index + 1); 0: neither
    std::uint64_t shapeVersion_ = 0;
};

class BoxCollider : public Collider {
public:
    BoxCollider() = default;
    BoxCollider(const BoxCollider&) = default;
    const glm::vec3& center() const { return center_; }
    const glm::vec3& size() const { return size_; }
    void setCenter(const glm::vec3& c) {
        center_ = c;
        shapeChanged();
    }
    void setSize(const glm::vec3& s) {
        size_ = glm::abs(s);
        shapeChanged();
    }

protected:
    Bounds localBounds() const override { return Bounds(center_, size_); }
    bool intersectLocal(const glm::vec3& o, const glm::vec3& d, float maxT, float& t, glm::vec3& n,
                        int& triangle) const override;

private:
    glm::vec3 center_{0.0f};
    glm::vec3 size_{1.0f};
};

// Not convex: the mesh's triangles, front faces only unless Physics::setQueriesHitBackfaces(true).
// Convex: a solid bounding polytope of the vertices (26 planes: the box faces, edges and corners
// directions), tight for boxes and close for rounded shapes.
class MeshCollider : public Collider {
public:
    MeshCollider() = default;
    MeshCollider(const MeshCollider&) = default;
    const std::shared_ptr<Mesh>& sharedMesh() const { return mesh_; }
    void setSharedMesh(std::shared_ptr<Mesh> mesh) {
        mesh_ = std::move(mesh);
        shapeChanged();
    }
    bool convex() const { return convex_; }
    void setConvex(bool convex) {
        convex_ = convex;
        shapeChanged();
    }

    // Without a mesh set, the mesh of a MeshFilter on the same object is taken when enabled.
    void awake() override;

protected:
    Bounds localBounds() const override;
    bool intersectLocal(const glm::vec3& o, const glm::vec3& d, float maxT, float& t, glm::vec3& n,
                        int& triangle) const override;
    std::uint64_t contentVersion() const override { return mesh_ ? mesh_->version() : 0; }

private:
    struct Shape {
        const Mesh* mesh = nullptr;
        std::uint64_t meshVersion = ~0ull;
        PhysicsDetail::Bvh triangles;  // items are triangle indices
        std::array<float, 26> slabs{};  // min and max along each of 13 directions
    };
    const Shape& shape() const;

    std::shared_ptr<Mesh> mesh_;
    bool convex_ = false;
    mutable std::shared_ptr<const Shape> shape_;
};

}  // namespace Engine

#pragma once
// Mesh drawing components. A Renderer holds the shared material array (one material per submesh);
// MeshFilter holds the shared mesh; MeshRenderer draws the filter's mesh with the materials.
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/render/ComponentList.h"
#include "platform/render/Geometry.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/RenderChanges.h"

namespace Engine {

class MeshRenderer;

enum class ShadowCastingMode { Off, On, TwoSided, ShadowsOnly };

// A renderer setting read and assigned like a plain member; giving it another value counts as a
// change of what the renderers draw (RenderChanges).
template <class T>
class RenderSetting {
public:
    RenderSetting(T value) : value_(value) {}  // NOLINT: used as the plain value it stands for
    RenderSetting(const RenderSetting&) = default;
    RenderSetting& operator=(const RenderSetting& other) { return *this = other.value_; }
    RenderSetting& operator=(T value) {
        if (value != value_) {
            value_ = value;
            RenderChanges::note();
        }
        return *this;
    }
    operator T() const { return value_; }  // NOLINT
    T value() const { return value_; }

private:
    T value_;
};

class Renderer : public Component {
public:
    Renderer() = default;
    Renderer(const Renderer&) = default;

    const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return materials_; }
    void setSharedMaterials(std::vector<std::shared_ptr<Material>> materials);
    // The first material (null when there is none); setting it keeps the other slots.
    const std::shared_ptr<Material>& sharedMaterial() const;
    void setSharedMaterial(std::shared_ptr<Material> material);
    // The renderer's own copy of its first material, made on first use ("<name> (Instance)") and
    // put in place of the shared one; later calls return the same copy.
    std::shared_ptr<Material> material();
    // Own copies of every material, as material() does for the first.
    const std::vector<std::shared_ptr<Material>>& materials();

    RenderSetting<ShadowCastingMode> shadowCastingMode = ShadowCastingMode::On;
    RenderSetting<bool> receiveShadows = true;
    int sortingOrder = 0;

    // World-space axis-aligned bounds.
    virtual Bounds bounds() const = 0;

    // Enabled renderers on active objects, for the front-end.
    static const std::vector<Renderer*>& enabledRenderers() { return List::items(); }
    // This renderer as a MeshRenderer (null for other kinds), without a dynamic_cast.
    MeshRenderer* asMeshRenderer();

    void onEnable() override;
    void onDisable() override;

private:
    using List = ComponentList<Renderer>;
    static List::Slot& slotOf(Renderer* r) { return r->slot_; }
    std::shared_ptr<Material> instance(std::size_t index);

    std::vector<std::shared_ptr<Material>> materials_;
    Uncopied<std::vector<const Material*>> instances_;  // copies made by this renderer
    List::Slot slot_;

protected:
    bool isMeshRenderer_ = false;
};

class MeshFilter : public Component {
public:
    MeshFilter() = default;
    MeshFilter(const MeshFilter&) = default;
    const std::shared_ptr<Mesh>& sharedMesh() const { return mesh_; }
    void setSharedMesh(std::shared_ptr<Mesh> mesh);
    void onDestroy() override;

private:
    std::shared_ptr<Mesh> mesh_;
};

class MeshRenderer : public Renderer {
public:
    MeshRenderer() { isMeshRenderer_ = true; }
    MeshRenderer(const MeshRenderer&) = default;
    // The mesh of the MeshFilter on the same object (null without one).
    std::shared_ptr<Mesh> mesh() const;
    // The same, as the filter holds it (no copy of the pointer).
    const std::shared_ptr<Mesh>& sharedMesh() const;
    // Mesh bounds in local space (empty without a mesh).
    Bounds localBounds() const;
    // The mesh bounds carried through the object's transform (a box around the eight corners).
    Bounds bounds() const override;

private:
    struct Cache {
        unsigned long long transformVersion = ~0ull;
        std::uint64_t meshVersion = ~0ull;
        const Mesh* mesh = nullptr;
        Bounds bounds;
    };
    mutable Uncopied<Cache> cache_;
};

inline MeshRenderer* Renderer::asMeshRenderer() { return isMeshRenderer_ ? static_cast<MeshRenderer*>(this) : nullptr; }

}  // namespace Engine

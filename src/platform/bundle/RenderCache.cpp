// Meshes and materials of a bundle, made on first use and shared by everything loaded from it.
#include <unordered_map>

#include "platform/bundle/BundleData.h"
#include "platform/bundle/LoaderInternal.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"
#include "platform/render/Shader.h"

namespace Engine::Bundle {

struct RenderCache::Impl {
    std::unordered_map<int, std::shared_ptr<Mesh>> meshes;
    std::unordered_map<int, std::shared_ptr<Material>> materials;
    std::unordered_map<int, std::vector<std::shared_ptr<Material>>> meshMaterials;
    std::shared_ptr<Material> fallback;

    std::shared_ptr<Material> material(int index, const BundleData& data) {
        if (index < 0 || static_cast<std::size_t>(index) >= data.materials.size()) {
            if (!fallback) fallback = Material::create(Shader::find("Standard"), "Default");
            return fallback;
        }
        auto& slot = materials[index];
        if (slot) return slot;
        const MaterialData& src = data.materials[static_cast<std::size_t>(index)];
        const Shader* shader = Shader::find(src.shader);
        if (!shader) {
            Log::warning("Material '" + src.name + "': shader '" + src.shader + "' not found; using Standard");
            shader = Shader::find("Standard");
        }
        slot = Material::create(shader, src.name);
        slot->setColor("_Color", Color(src.color));
        slot->setDoubleSided(src.doubleSided);
        return slot;
    }

    // One mesh per glTF mesh, one submesh per primitive (in order).
    std::shared_ptr<Mesh> mesh(int index, const BundleData& data) {
        auto& slot = meshes[index];
        if (slot) return slot;
        const MeshData& src = data.meshes[static_cast<std::size_t>(index)];
        auto mesh = std::make_shared<Mesh>(src.name);
        std::vector<glm::vec3> positions, normals;
        std::vector<glm::vec2> uvs;
        bool allNormals = !src.primitives.empty(), anyUv = false;
        std::size_t vertexCount = 0;
        for (const auto& p : src.primitives) {
            allNormals = allNormals && !p.normals.empty();
            anyUv = anyUv || !p.uvs.empty();
            vertexCount += p.positions.size();
        }
        positions.reserve(vertexCount);
        for (const auto& p : src.primitives) {
            positions.insert(positions.end(), p.positions.begin(), p.positions.end());
            if (allNormals) normals.insert(normals.end(), p.normals.begin(), p.normals.end());
            if (anyUv) {
                if (p.uvs.empty())
                    uvs.resize(uvs.size() + p.positions.size(), glm::vec2(0));
                else
                    uvs.insert(uvs.end(), p.uvs.begin(), p.uvs.end());
            }
        }
        mesh->setVertices(std::move(positions));
        if (allNormals) mesh->setNormals(std::move(normals));
        if (anyUv) mesh->setUv(std::move(uvs));
        std::uint32_t base = 0;
        for (std::size_t s = 0; s < src.primitives.size(); ++s) {
            const auto& p = src.primitives[s];
            std::vector<std::uint32_t> indices(p.indices);
            for (auto& i : indices) i += base;
            mesh->setTriangles(indices, s);
            base += static_cast<std::uint32_t>(p.positions.size());
        }
        if (!allNormals) mesh->recalculateNormals();
        slot = mesh;
        return slot;
    }

    const std::vector<std::shared_ptr<Material>>& materialsOf(int meshIndex, const BundleData& data) {
        auto it = meshMaterials.find(meshIndex);
        if (it != meshMaterials.end()) return it->second;
        std::vector<std::shared_ptr<Material>> list;
        for (const auto& p : data.meshes[static_cast<std::size_t>(meshIndex)].primitives)
            list.push_back(material(p.material, data));
        return meshMaterials.emplace(meshIndex, std::move(list)).first->second;
    }
};

RenderCache::RenderCache() : impl_(std::make_unique<Impl>()) {}
RenderCache::~RenderCache() = default;

void RenderCache::attach(SceneObject& object, int mesh, const BundleData& data) {
    if (mesh < 0 || static_cast<std::size_t>(mesh) >= data.meshes.size()) return;
    auto* filter = object.addComponent<MeshFilter>();
    filter->setSharedMesh(impl_->mesh(mesh, data));
    auto* renderer = object.addComponent<MeshRenderer>();
    renderer->setSharedMaterials(impl_->materialsOf(mesh, data));
}

void RenderCache::clear() {
    impl_->meshes.clear();
    impl_->materials.clear();
    impl_->meshMaterials.clear();
    impl_->fallback.reset();
}

}  // namespace Engine::Bundle

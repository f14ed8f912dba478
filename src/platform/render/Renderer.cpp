#include "platform/render/Renderer.h"

#include <algorithm>

#include "platform/engine/SceneObject.h"
#include "platform/render/RenderChanges.h"

namespace Engine {

void Renderer::onEnable() {
    List::add(this, slot_);
    RenderChanges::note();
}
void Renderer::onDisable() {
    List::swapRemove(this, slot_, &Renderer::slotOf);
    RenderChanges::note();
}

void Renderer::setSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
    materials_ = std::move(materials);
    RenderChanges::note();
}

const std::shared_ptr<Material>& Renderer::sharedMaterial() const {
    static const std::shared_ptr<Material> none;
    return materials_.empty() ? none : materials_.front();
}

void Renderer::setSharedMaterial(std::shared_ptr<Material> material) {
    if (materials_.empty())
        materials_.push_back(std::move(material));
    else
        materials_.front() = std::move(material);
    RenderChanges::note();
}

std::shared_ptr<Material> Renderer::instance(std::size_t index) {
    std::shared_ptr<Material>& m = materials_[index];
    if (!m) return m;
    auto& mine = instances_.value;
    if (std::find(mine.begin(), mine.end(), m.get()) != mine.end()) return m;
    auto copy = std::make_shared<Material>(*m);
    copy->setName(m->name() + " (Instance)");
    m = copy;
    mine.push_back(copy.get());
    RenderChanges::note();
    return m;
}

std::shared_ptr<Material> Renderer::material() {
    if (materials_.empty()) return nullptr;
    return instance(0);
}

const std::vector<std::shared_ptr<Material>>& Renderer::materials() {
    for (std::size_t i = 0; i < materials_.size(); ++i) instance(i);
    return materials_;
}

void MeshFilter::setSharedMesh(std::shared_ptr<Mesh> mesh) {
    mesh_ = std::move(mesh);
    RenderChanges::note();
}

void MeshFilter::onDestroy() { RenderChanges::note(); }

std::shared_ptr<Mesh> MeshRenderer::mesh() const {
    MeshFilter* f = getComponent<MeshFilter>();
    return f ? f->sharedMesh() : nullptr;
}

const std::shared_ptr<Mesh>& MeshRenderer::sharedMesh() const {
    static const std::shared_ptr<Mesh> none;
    MeshFilter* f = getComponent<MeshFilter>();
    return f ? f->sharedMesh() : none;
}

Bounds MeshRenderer::localBounds() const {
    auto m = mesh();
    return m ? m->bounds() : Bounds(transform().position(), glm::vec3(0.0f));
}

Bounds MeshRenderer::bounds() const {
    MeshFilter* f = getComponent<MeshFilter>();
    const Mesh* m = f ? f->sharedMesh().get() : nullptr;
    Cache& c = cache_.value;
    const unsigned long long tv = transform().version();
    if (c.mesh == m && c.transformVersion == tv && (!m || c.meshVersion == m->version())) return c.bounds;
    c.mesh = m;
    c.transformVersion = tv;
    c.meshVersion = m ? m->version() : 0;
    c.bounds = m ? m->bounds().transformed(transform().localToWorldMatrix()) : Bounds(transform().position(), glm::vec3(0.0f));
    return c.bounds;
}

}  // namespace Engine

#include "lumeo/MaterialBehaviour.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/render/Shader.h"

void MaterialBehaviour::initialize() {
    if (initialized_) return;
    initialized_ = true;
    if (!meshRenderer) meshRenderer = getComponent<Engine::MeshRenderer>();
    Engine::MeshRenderer* renderer = meshRenderer.get();
    if (!renderer) {
        SetMaterial(nullptr);  // logs the missing renderer
        return;
    }
    const auto& current = renderer->sharedMaterial();
    const std::string name = current ? current->name() : std::string();
    std::shared_ptr<Engine::Material> material;
    if (!(cachedMaterialLookup && cachedMaterialLookup(name, material) && material)) {
        material = Engine::Material::create(Engine::Shader::find("Orlanthe/Color"), name);
        if (current) material->setColor("_Color", current->getColor("_Color"));
    }
    SetMaterial(std::move(material));
}

void MaterialBehaviour::SetMaterial(std::shared_ptr<Engine::Material> inputMaterial) {
    SetMaterial(inputMaterial, IsTransparent(inputMaterial.get()));
}

void MaterialBehaviour::SetMaterial(const std::shared_ptr<Engine::Material>& inputMaterial, bool transparent) {
    Engine::MeshRenderer* renderer = meshRenderer.get();
    if (!renderer) {
        meshRenderer = getComponent<Engine::MeshRenderer>();
        renderer = meshRenderer.get();
    }
    if (!renderer) {
        Engine::Log::error("Could not Find Mesh Renderer", &sceneObject());
        return;
    }
    if (!inputMaterial) return;
    // Faces modelled to be seen from both sides stay so under the model service's material.
    if (const auto& current = renderer->sharedMaterial(); current && current->doubleSided()) inputMaterial->setDoubleSided(true);
    renderer->setSharedMaterial(inputMaterial);
    renderer->shadowCastingMode = transparent ? Engine::ShadowCastingMode::Off : Engine::ShadowCastingMode::On;
}

bool MaterialBehaviour::IsTransparent(const Engine::Material* material) {
    return material && material->shader() && material->shader()->name().find("Transparency") != std::string::npos;
}

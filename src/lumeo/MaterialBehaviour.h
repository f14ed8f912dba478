#pragma once
// The one place where a model renderer's material is replaced. When created it gives its renderer
// the cached material of the renderer's material name, or an "Orlanthe/Color" stand-in with the
// same name and colour.
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"

namespace Engine {
class Material;
class MeshRenderer;
}  // namespace Engine

class MaterialBehaviour : public Engine::Component {
public:
    Engine::Ref<Engine::MeshRenderer> meshRenderer;  // found on the own object when not set
    bool isSliceable = true;

    // Gives the renderer its first material; runs once, from awake or (for a component added to an
    // inactive object) from whoever adds it.
    void initialize();
    void awake() override { initialize(); }
    // Sets the renderer's shared material; transparent shaders cast no shadows.
    void SetMaterial(std::shared_ptr<Engine::Material> inputMaterial);
    // The same for one material put on many renderers: `transparent` is IsTransparent(material),
    // worked out once by the caller.
    void SetMaterial(const std::shared_ptr<Engine::Material>& inputMaterial, bool transparent);
    // Whether the material's shader is a transparent one ("Transparency" in its name).
    static bool IsTransparent(const Engine::Material* material);

    // The material manager's cache look-up (TryGetCachedMaterial); none installed: no cache.
    using CacheLookup = std::function<bool(const std::string& materialName, std::shared_ptr<Engine::Material>& material)>;
    static inline CacheLookup cachedMaterialLookup;

private:
    bool initialized_ = false;
};

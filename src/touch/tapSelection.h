#pragma once
// The material swap of one tap-selected object: remembers the shared materials of every mesh
// renderer of the object and its descendants, puts one selection material on all of them, and
// puts the remembered arrays back.
#include <memory>
#include <utility>
#include <vector>

#include "platform/engine/Object.h"

namespace Engine {
class Material;
class MeshRenderer;
class SceneObject;
}  // namespace Engine

namespace Ardentix {

class tapSelection {
public:
    explicit tapSelection(Engine::SceneObject* object);

    Engine::Ref<Engine::SceneObject> referencedObject;
    // Each recorded renderer with its original shared material array.
    std::vector<std::pair<Engine::Ref<Engine::MeshRenderer>, std::vector<std::shared_ptr<Engine::Material>>>> originalData;
    bool isOriginal = true;

    // Ignored for a missing material.
    void setSelectionMaterial(const std::shared_ptr<Engine::Material>& material);
    // Renderers destroyed since are skipped.
    void restoreOriginal();
};

}  // namespace Ardentix

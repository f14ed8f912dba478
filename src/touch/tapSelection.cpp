#include "touch/tapSelection.h"

#include "platform/engine/SceneObject.h"
#include "platform/render/Renderer.h"

namespace Ardentix {

tapSelection::tapSelection(Engine::SceneObject* object) : referencedObject(object) {
    if (!object) return;
    for (Engine::MeshRenderer* r : object->getComponentsInChildren<Engine::MeshRenderer>(true))
        originalData.emplace_back(r, r->sharedMaterials());
}

void tapSelection::setSelectionMaterial(const std::shared_ptr<Engine::Material>& material) {
    if (!material) return;
    isOriginal = false;
    for (auto& [renderer, materials] : originalData)
        if (renderer) renderer->setSharedMaterials({material});
}

void tapSelection::restoreOriginal() {
    isOriginal = true;
    for (auto& [renderer, materials] : originalData)
        if (renderer) renderer->setSharedMaterials(materials);
}

}  // namespace Ardentix

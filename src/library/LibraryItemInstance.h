#pragma once
// The component on every visible copy of a library item: ties the copy to its item record and,
// unless told otherwise, loads the saved changes of that copy.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "lumeo/ModelChanges.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"

namespace Engine {
class Scene;
class SceneObject;
}  // namespace Engine

namespace Ardentix {

class LibraryItem;
class TempInstance;

enum class InstanceState : std::int32_t { None = 0, Add = 1, Edit = 2, Delete = 3 };

class LibraryItemInstance : public Engine::Component {
public:
    LibraryItemInstance() = default;
    LibraryItemInstance(const LibraryItemInstance&) = default;

    std::int32_t instanceId = 0;
    std::shared_ptr<LibraryItem> referencedLibraryItem;
    Engine::Ref<TempInstance> tempInstance;
    float instantiatedHeight = 0.0f, lastHeight = 0.0f;
    bool isNew = false;
    glm::vec3 originalPosition{0.0f};
    glm::quat originalRotation{1.0f, 0.0f, 0.0f, 0.0f};
    Engine::Ref<Engine::Scene> originatedScene;
    bool addedToExporter = false;
    glm::vec3 cameraPosition{0.0f};
    bool isPlaced = false;
    std::optional<std::string> connectedIdentifier;
    std::vector<float> defaultElevations;
    bool previouslyPlaced = false;
    bool showMeasurement = true;
    Engine::Ref<Engine::Component> boundingBox;
    bool instantiatedFromChangeVersion = false;
    InstanceState instanceState = InstanceState::None;
    InstanceState previousInstanceState = InstanceState::None;
    bool hardDestroyed = false;
    bool visibleInLists = true;
    std::int32_t editsPerformed = 0;
    bool invertedPrice = false;
    float mmPrecision = 0.1f;

    // Sets the copy up for `libraryItem`: its TempInstance points at the item and `unique`, the
    // instance id comes from the item (the engine's id when it has none, when it is not a number,
    // or with forceInstanceId), the material changes are bound to this object and loaded, mesh
    // colliders are added, and the copy's saved changes are requested unless dontLoadChanges.
    void setupInstance(std::shared_ptr<LibraryItem> libraryItem, bool dontLoadChanges, bool del,
                       std::shared_ptr<LibraryItem> unique, std::vector<Lumeo::MaterialChanges> materialChanges,
                       bool forceInstanceId, bool changeName);
    // Requests the saved changes of this copy from the model service (library changes).
    void LoadChanges(Engine::SceneObject* object, Engine::Scene* scene, const std::string& version);
};

}  // namespace Ardentix

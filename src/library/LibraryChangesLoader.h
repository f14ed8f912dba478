#pragma once
// Puts the library items of saved model changes (the family instances) back into the model scene.
// Instances are grouped by library item id in order of first appearance; one group starts every
// 5 seconds. A group's first instance goes through the full download path of LibraryItem (bundle,
// metadata, pivot, reference object); once that copy's materials are in, the group's other
// instances are copied from the stored reference object. Every copy is moved to its saved position
// (corrected when the item's pivot changed since the save) and rotation.
//
// The loader sits on the object of ModelChangesManager, which finds it as its ILibraryChangesLoader.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "library/LibraryItem.h"
#include "lumeo/ModelChanges.h"
#include "lumeo/ModelChangesManager.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

namespace Engine {
class SceneObject;
}

namespace Ardentix {

class LibraryItem;

struct LibrarySaveKeys {
    Lumeo::Family_Instances family_Instances;
    // The instance's item record, read from family_Instances.libraryItem.
    std::shared_ptr<LibraryItem> item;
    std::optional<std::vector<Lumeo::MaterialChanges>> materialChanges;
    Engine::Ref<Engine::SceneObject> mainLibraryObject;
    std::string version, name;
    // Its placement has been started.
    bool started = false;
};

struct LibraryDownloadClass {
    bool downloaded = false;
    std::string key;  // the library item id
    std::vector<LibrarySaveKeys> librarySaveKeys;
};

class LibraryChangesLoader : public Engine::Component, public Lumeo::Interfaces::ILibraryChangesLoader {
public:
    using LibraryItemsLoaded = Engine::Event<Engine::SceneObject*>;

    // Seconds between the starts of two groups.
    static constexpr double kGroupSpacing = 5.0;

    LibraryItemsLoaded libraryItemsLoaded;
    std::vector<LibraryDownloadClass> instanceIdPairs;
    std::optional<std::vector<Lumeo::Family_Instances>> family_instances;
    std::shared_ptr<const Lumeo::ModelChanges> changes;
    std::vector<std::string> used;

    void LoadLibraryItems(const std::optional<std::vector<Lumeo::Family_Instances>>& family_instances,
                          const Lumeo::ModelChanges& changes) override;
    void ClearSaves() override;
    // Stops every routine of the loader instance.
    static void StopDownloads();

    Engine::Routine IELoadLibraryItems();
    // Places instance number `id` of the group; `action` receives the reference object once the
    // copy's materials are in.
    void IndividualLoad(std::size_t group, std::size_t id, bool apply, LibraryItem::ObjectCallback action);
    // Puts a new copy in place; `saveKey` is the instance it was made for (matched by its
    // instance id when not given).
    void OnItemPlaced(Engine::SceneObject* library, const LibrarySaveKeys* saveKey = nullptr);
    // Places the other instances of the reference object's group.
    void DownloadOtherLibraries(Engine::SceneObject* library);

    // The world position of a copy saved at `saved` for an item with that pivot history.
    static glm::vec3 correctedPosition(const glm::vec3& saved, const LibraryItem& item);

    void awake() override;
    void onDestroy() override;

private:
    LibraryDownloadClass* group(const std::string& key);
    std::uint64_t generation_ = 0;
    inline static Engine::Ref<LibraryChangesLoader> instance_;
};

}  // namespace Ardentix

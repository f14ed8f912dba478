#pragma once
// One library item: the record built by the library catalogue or read from saved model changes,
// and the behaviour that places it in the model scene outside the layout configurator (download
// the item bundle, read the pivot from the model service's metadata, shift the geometry so that
// the pivot is the object's origin, keep the prepared object hidden as the item's reference
// object, and make visible copies from it).
//
// Items are shared (std::shared_ptr): a record stays alive while its downloads run, and a
// completion that arrives after the project was closed (Manager::ResetAllLists) keeps nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "lumeo/ModelChanges.h"
#include "platform/engine/Object.h"
#include "platform/json/Json.h"

namespace Engine {
class Scene;
class SceneObject;
}  // namespace Engine

namespace Ardentix::Lumeo {
class MetaServerObject;
}

namespace Ardentix {

class Bundle;
class BundleState;
class LibraryItemInstance;

class LibraryItem : public std::enable_shared_from_this<LibraryItem> {
public:
    enum class LibraryItemStatus : std::int32_t { Download = 0, Failed = 1, Downloaded = 2, Downloading = 3 };

    using ObjectCallback = std::function<void(Engine::SceneObject*)>;
    using StatusCallback = std::function<void(LibraryItem&, LibraryItemStatus)>;

    LibraryItem();
    LibraryItem(std::string id, std::string libraryId, std::string name, std::string friendlyName,
                std::optional<std::int32_t> externalId, std::string shortDescription, std::string description,
                std::string hash, std::int32_t project, std::string version);
    ~LibraryItem();
    LibraryItem(const LibraryItem&) = delete;
    LibraryItem& operator=(const LibraryItem&) = delete;

    // The record as saved with model changes (members matched by name, without regard to case).
    // Members of the wrong type keep their defaults.
    static std::shared_ptr<LibraryItem> FromJson(const Engine::Json::Value& record);

    // --- identity ---
    std::string name;
    std::string friendlyName;
    std::string id;
    std::string hash;
    std::string libraryId;
    std::optional<std::int32_t> externalId;
    std::string shortDescription;
    std::string description;
    std::int32_t project = 0;
    std::string version;
    LibraryItemStatus downloadStatus = LibraryItemStatus::Download;
    // The visible copies made by createInstance.
    std::vector<Engine::Ref<LibraryItemInstance>> instantiatedLibraryItems;
    bool canDuplicateAndSwap = true;

    // --- placement ---
    StatusCallback setDownloadStatus;
    // Decimal instance id for the next copy (from saved changes); empty for catalogue items.
    std::string instanceId;
    ObjectCallback onTexturesDownloadedForItem;
    bool forceInstanceId = false;
    bool isPartOfScene = false;
    float relativeHeight = 0.0f, offset = 0.0f, degreeRotation = 0.0f;
    std::optional<glm::vec3> defaultPosition;
    std::string restrictedCategory;
    glm::vec3 pivot{0.0f};
    std::string pivotString;  // "x y z"
    bool isFake = false, isDuplicate = false;
    // The saved pivot, when the metadata's pivot differs from it.
    std::optional<glm::vec3> oldPivotOffset;
    glm::vec3 prevPosition{0.0f};
    glm::quat prevRotation{1.0f, 0.0f, 0.0f, 0.0f};
    std::string loadedSceneName;
    bool ignoreProcessMetadata = false;
    std::function<void()> metadataCallback;
    ObjectCallback ObjectAvailable;

    bool UpdatedMetaDownloaded() const { return updatedMetaDownloaded_; }
    void setUpdatedMetaDownloaded(bool v) { updatedMetaDownloaded_ = v; }
    const std::string& loadedScenePath() const { return loadedScenePath_; }
    bool dontLoadChanges() const { return dontLoadChanges_; }
    bool isManuallyPlaced() const { return isManuallyPlaced_; }
    const std::vector<Lumeo::MaterialChanges>& materialChanges() const { return materialChanges_; }

    // Makes one visible copy in the model scene; OnItemPlaced receives it (or null when the bundle
    // failed). A live reference object of this id is copied at once, otherwise the bundle is loaded.
    void placeLibraryItem(ObjectCallback OnItemPlaced, std::int32_t project, StatusCallback setStatus,
                          ObjectCallback onTexturesDownloadedForItem, bool dontLoadChanges,
                          std::vector<Lumeo::MaterialChanges> materialChanges, bool forceInstanceId,
                          bool createNewLibraryItem, bool isManuallyPlaced);
    // Creates and starts the item's bundle load (item download URL, "Authorization" only, no
    // caching). The model registry owns the bundle from here on.
    std::shared_ptr<Bundle> getBundle(std::function<void(const BundleState&)> OnBundleLoaded, std::int32_t projectid);
    // Completion of placeLibraryItem's bundle load.
    void assignBundle(const BundleState& state);
    void OnLibraryItemMetaReceived(bool ok, Engine::Scene* scene);
    // The pivot from the metadata's "Pivot" ("x y z", invariant numbers); (0, 0, 0) without one.
    // An unreadable text logs a warning and counts as "0 0 0".
    glm::vec3 CalculateOffset(const Lumeo::MetaServerObject* metaServerObject);
    // Reads "Nonsliceable"; no effect.
    void CalculateSliceability(const Lumeo::MetaServerObject* metaServerObject);
    // Moves the bundle root's children under a new child "Pivot" at -offset, keeps the root hidden
    // as the reference object of this id and makes the first copy.
    void UseMetadata(Engine::Scene* scene, const glm::vec3& offset);
    // One visible copy of the reference object.
    void createInstance(Engine::SceneObject* duplicationObject);
    LibraryItemInstance* makeLibraryItemInstance(Engine::SceneObject* newObject, Engine::SceneObject* originatedObject,
                                                 bool changeName, bool isPartOfScene);
    // Alternative completion that only stores the reference object and reports it through
    // ObjectAvailable.
    void makeBundleAvailable(const BundleState& state);
    // Handler of LumeoManager::OnAutoMaterialsObtained: the reference's materials go to every copy.
    void OnTexturesDownloaded(Engine::Scene* scene, bool success, Engine::SceneObject* object);

    // "x y z": the first three parts split at single spaces after trimming, read as invariant
    // floats; none when there are fewer than three or one is not a number.
    static std::optional<glm::vec3> parsePivot(std::string_view text);
    // A new record with this item's constructor values and placement data (the copy's own item).
    std::shared_ptr<LibraryItem> makeUnique(bool isPartOfScene) const;

private:
    void subscribeMaterials();
    void unsubscribeMaterials();

    ObjectCallback OnItemPlaced_;
    std::string loadedScenePath_;
    bool dontLoadChanges_ = false;
    bool isManuallyPlaced_ = false;
    bool createNewLibraryItem_ = false;
    bool updatedMetaDownloaded_ = false;
    std::vector<Lumeo::MaterialChanges> materialChanges_;
    std::uint64_t materialsListener_ = 0;
    // The bundle scene's materials were reported before the reference object existed.
    bool materialsReported_ = false;
    Engine::Ref<Engine::SceneObject> reportedObject_;
};

}  // namespace Ardentix

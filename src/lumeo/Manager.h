#pragma once
// The registry of what is loaded for the current project (models with their identities, the
// library-item bundles, the signed-in user, company and project) and its reset when the project
// is closed. It sits at the top of the model-service client because the reset clears the client's
// caches and the library-item stores.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lumeo/Model.h"
#include "platform/engine/Event.h"
#include "platform/engine/Object.h"
#include "platform/render/Geometry.h"

namespace Engine {
class Scene;
class SceneObject;
}  // namespace Engine

// The session's signed-in user and company live in the global namespace.
class User;
class Company;
namespace Ardentix {
class Bundle;
class BundleState;
class Project;
}  // namespace Ardentix

namespace Ardentix::Lumeo {

// One registered model.
struct ModelIdentifiers {
    std::string token;  // the model's access token
    Engine::Ref<Model::Lumeo> lumeo;
    Project* project = nullptr;
    BundleState* bundleState = nullptr;
    Engine::Ref<Engine::Scene> scene;

    // {"Authorization": "Bearer " + token}
    std::map<std::string, std::string> header() const;
};

class Manager {
public:
    static inline int NumberOfModels = 0;
    // Loaded library-item bundles (appended by the library items). The registry owns each bundle
    // while it lists it; a reset calls unLoad on every one and then lets go of those that were
    // already unloaded (or never loaded) before it, so an entry never outlives its bundle.
    static inline std::vector<std::shared_ptr<Bundle>> loadedBundles;
    // Raised by the reset right after the library item references are cleared: the library
    // module empties its loaded-item registry here.
    static inline Engine::Event<> onLibraryItemsCleared;
    // Counts the resets: work started before one recognises itself as belonging to a closed project.
    static inline std::uint64_t resets = 0;
    static inline std::vector<Engine::Ref<Engine::SceneObject>> combinedObjects;
    static inline Engine::Bounds projectBounds;
    static inline std::vector<ModelIdentifiers> modelIdentifier;
    static inline Engine::Ref<Model::Lumeo> rootLumeo;
    static inline std::vector<Engine::Ref<Model::Lumeo>> allLumeoes;
    static inline bool isLibraryItem = false;
    static inline std::string currentVersion;

    // Per instance: an access token text.
    std::string auth;

    // Closing a project, in this order: the model registry; combined objects, version and project;
    // the saved model changes and library versions; the materials; the library-item bundles
    // (unLoad on each); the library item references (and the loaded-item registry); the loaded items.
    static void ResetAllLists();
    static void UnloadBundles();

    // Registers a model (its component also goes to allLumeoes when present).
    static void set(const std::string& token, Model::Lumeo* lumeo, Project* project, BundleState* bundleState, Engine::Scene* scene);
    static Model::Lumeo* GetLumeoObject(const std::string& token);
    static BundleState* GetBundleState(const Model::Lumeo* lumeo);
    static bool HasDesignOptions(const std::string& token);
    static Model::Lumeo* GetDefaultLumeo();
    static std::vector<Model::Lumeo*> GetLumeoObjects();

    // Category entries of all models merged by key (ordinal): each key once, in first-seen order,
    // with the items of every model in model order. The models' own entries are not changed.
    static std::vector<Model::CategoryObject> getCategoryObjects();
    // The items of that category over all models, in model order.
    static std::vector<Model::ObjectRef> getCategoryObjectsWithKey(const std::string& key);

    static void setUser(User* user) { user_ = user; }
    static User* getUser() { return user_; }
    static void setCompany(Company* company) { company_ = company; }
    static Company* getCompany() { return company_; }
    static void setProject(Project* project) { project_ = project; }
    static Project* getProject() { return project_; }
    static int getNumberOfModels() { return NumberOfModels; }
    static void setNumberOfModels(int n) { NumberOfModels = n; }

private:
    static inline User* user_ = nullptr;
    static inline Company* company_ = nullptr;
    static inline Project* project_ = nullptr;
};

}  // namespace Ardentix::Lumeo

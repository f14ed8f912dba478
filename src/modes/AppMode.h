#pragma once
// Starts the chosen viewing mode of the selected project (3D viewer, VR or the layout
// configurator): refuses double taps with a click lock, shows the processing screen, has the
// project's bundle loaded, and once the model-service client has prepared the model's materials,
// places the camera of the mode around the model's bounding box. Also closes the project again,
// empties the AR marker holders, asks for the AR permissions and opens the marker sheet.
#include <functional>
#include <memory>
#include <string>

#include "foundation/SingletonComponent.h"
#include "platform/engine/Event.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

namespace Engine {
class Scene;
class SceneObject;
}  // namespace Engine
namespace Ardentix {
class BundleState;
class Project;
}  // namespace Ardentix
class BoundingBox;
class VRHeightController;

class AppMode : public Ardentix::Util::SingletonComponent<AppMode> {
public:
    // Roots whose name contains this (in any letter case) hold the model's metadata, not the model.
    static constexpr const char* metaRootName = "Lumeo::meta";
    // Marker children on this layer survive unload (the holders' reference boxes).
    static constexpr const char* boundingBoxReferenceLayer = "BoundingBoxReference";

    bool loadVRViewer = false;
    bool load3DViewer = false;
    bool loadLCViewer = false;
    // The mode being started is AR: the model stands on the printed marker.
    bool loadARViewer = false;
    // Seconds during which new mode requests are refused after one was accepted.
    float appLoadClickLockTime = 1.0f;
    Engine::Ref<VRHeightController> vrHeightController;
    // False while the click lock runs.
    bool canLoad = true;
    bool isDemoModel = false;
    // The built-in demo project's tile (made when the component starts).
    std::shared_ptr<Ardentix::Project> demoProject;

    // Mode requests; demo asks for the demo project instead of the selected one.
    void load3D(bool demo);
    void loadVR(bool demo);
    void loadLC(bool demo);
    // Opens the project in AR: the model is placed on the marker holder and the AR camera runs.
    void loadAR(bool demo);

    // The project's bundle finished loading; a failure returns to the previous panel.
    void onAssetbundleLoaded(const Ardentix::BundleState& state);
    // The model in the scene has been identified and its materials prepared: choose the model root
    // and place the camera of the mode.
    void OnBundleFinished(Engine::Scene* scene);
    // The root OnBundleFinished takes as the model (registering each intermediate choice with
    // LoadedItems): the one with the most children, the later of equal ones, never a metadata
    // root. Null when the scene has no such root.
    static Engine::SceneObject* chooseModelRoot(const Engine::Scene& scene);

    // Closes the opened project: bundle, materials, AR markers (except reference boxes), AR camera,
    // portrait orientation, and every loaded-model store.
    void unload();
    // Empties every AR marker holder.
    void ResetProjects();
    // Asks for the storage and camera permissions; `done` (when given) learns whether both were granted.
    void requestARPermissions(std::function<void(bool granted)> done = {});
    // Opens the printable marker sheet of this edition.
    void goToMarker();

    void start() override;
    void onDisable() override;
    void onDestroy() override;

private:
    enum class Mode { Viewer3D, VR, LayoutConfigurator, AR };
    void request(Mode mode, bool demo);
    void loadBundle();
    Engine::Routine clickLock();
    void place3D(const BoundingBox& box);
    void placeVR(BoundingBox& box);
    void placeAR(Engine::SceneObject& modelRoot, const BoundingBox& box);
    static void hideProcessingScreen();
    static void navigateBack();
    // Whether the user cancelled the bundle download (PanelManager), clearing it.
    static bool takeDownloadCancel();

    Engine::RoutineHandle clickLock_;
    Engine::ListenerId bundleFinishedListener_ = 0;
    bool listening_ = false;
};

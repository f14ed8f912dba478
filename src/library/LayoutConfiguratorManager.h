#pragma once
// The layout configurator: decides whether it is offered for the selected project, opens it, places
// each floor's saved copies the first time the floor is shown, writes the arrangement to
// "floorsConfiguration.json" in the project's folder and sends it to the portal. It also drives the
// configurator's side panels: the sliding properties panel of the selected copy, the library header
// with its back icon and the right-hand panel that can be pushed aside.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <glm/vec3.hpp>

#include "foundation/SingletonComponent.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"
#include "platform/json/Json.h"
#include "platform/render/Geometry.h"

namespace Engine {
class Camera;
class SceneObject;
}  // namespace Engine
namespace Engine::UI {
class Button;
class InputField;
class RectTransform;
class Text;
}  // namespace Engine::UI

namespace Ardentix {

class Floor;
class Plan;

class LayoutConfiguratorManager : public Util::SingletonComponent<LayoutConfiguratorManager> {
public:
    static constexpr const char* configurationFileName = "floorsConfiguration.json";
    static constexpr const char* savedText = "Successfully saved floors configuration!";
    static constexpr const char* saveFailedText = "Something went wrong saving your configuration. Please try again!";

    Engine::Ref<Engine::SceneObject> LayoutConfiguratorPanel;
    Engine::Ref<Engine::SceneObject> LayoutConfiguratorPlacementArea;
    Engine::Ref<Engine::Camera> camera;
    // The part of the screen the view shows in: below the configurator's bar and beside the
    // right-hand panel, wider while the panel is pushed aside. The 3D view is drawn in it; unset,
    // the whole screen.
    Engine::Ref<Engine::UI::RectTransform> viewFrame;
    // The part of the screen the floor plan is framed in (the scene leaves the bars and the side
    // panel out of it); unset, the plan fills the screen's height.
    Engine::Ref<Engine::UI::RectTransform> planFrame;
    Engine::Ref<Engine::UI::RectTransform> propertieTransform;
    Engine::Ref<Engine::UI::RectTransform> libraryTransform;
    Engine::Ref<Engine::UI::Text> companyName;
    int maxPanelSizePercentage = 50;
    int maxPanelSizePixels = 411;
    float maxPanelSize = 400.0f;
    Engine::Ref<Engine::UI::RectTransform> rect;
    Engine::Ref<Engine::UI::RectTransform> libRect;
    Engine::RoutineHandle runningSlide;
    Engine::Ref<Engine::UI::Text> elementName;
    Engine::Ref<Engine::UI::InputField> rotationY, positionX, positionY, positionZ;
    Engine::Ref<Engine::UI::Text> libraryHeaderText;
    Engine::Ref<Engine::UI::Button> saveBtn;
    bool shown = false;
    std::string projectDirectory;
    bool allowedToLoadBundle = true;
    Engine::Ref<Engine::SceneObject> saveStatusScreen;
    Engine::Ref<Engine::UI::Text> saveStatusText;
    // The configuration document read at opening, or null.
    std::shared_ptr<Engine::Json::Value> layoutConfig;
    Engine::Ref<Engine::UI::RectTransform> panelHolder, panelRight, panelArrow;
    bool loadingFloorConfiguration = false;

    // The opening finished: the first floor is shown and the processing screen hidden.
    bool ready = false;
    // Result of the last server save: none before one, then whether it succeeded.
    std::optional<bool> lastSaveSucceeded;

    // Base values, then the libraries and floors downloads, each ending in togglePanel().
    void getLayoutConfiguratorRequirements();
    void initBaseValues();
    // A "floorplan" document, a library with items and the permission "lc.project.view".
    bool checkRequirements() const;
    void togglePanel();

    Engine::Routine coLoadLayoutConfigurator();
    void clearAll();
    void clearInstantiatedObject();
    void loadConfig();
    // Routine: loads the bundles of the floor's saved copies and places them, once per opening.
    Engine::Routine load(std::shared_ptr<Floor> floor);
    void instantiateLoadedItems(const std::shared_ptr<Floor>& floor);
    // Adds one floor to the document (created when null) and returns it.
    std::shared_ptr<Engine::Json::Value> createFloorJson(const Floor& floor, const std::vector<std::string>& names,
                                                         std::shared_ptr<Engine::Json::Value> document);
    // Writes the configuration file; false when nothing was written.
    bool save();
    void saveAll();
    Engine::Routine coSaveAll();
    void enableSaveScreen();
    void disableSaveScreen();

    void render(const std::string& name, float rotationYValue, const glm::vec3& position, bool autoShow,
                float openDuraction);
    void show(float duration);
    void hide(float duration);
    Engine::Routine slideIn(float duration);
    Engine::Routine slideOut(float duration);
    void toggleBackButton(std::optional<bool> active = std::nullopt);
    void toggleRightPanel();
    void resetCamera();
    // Sizes and moves the plan view's camera so that the whole plan shows in planFrame, centred.
    // In the 3D view the floor is framed in 3D instead (and the plan anew when the view returns).
    void framePlan(const Plan& plan);
    // viewFrame on the screen, or the whole screen.
    Engine::Rect viewArea() const;
    // The camera's viewport: viewArea in perspective (the 3D view), the whole screen otherwise.
    void fitViewport();
    // After planFrame changed from `before`: the plan view keeps what it showed at the frame's
    // centre there and scales with the plan's fit; the 3D view follows viewArea.
    void followFrame(const Engine::Rect& before);
    void returnToOptions();

    // The result text of a server save: success only when the transfer worked and the answer's
    // envelope says status 200.
    static bool saveAnswerSucceeded(bool transferOk, const std::string& body);
    std::string configurationPath() const { return projectDirectory + "/" + configurationFileName; }

    void onAwake() override;
    void onDestroy() override;
    // Hides an entry decided for another project as soon as a new one is selected.
    void update() override;

    // The configurator has been opened and not left since (leaving writes the file only then).
    bool isOpen() const { return open_; }
    void markLeft() { open_ = false; }
    // Leaving the configurator (the project closes): when open, deselects and writes the file
    // while the placed copies still exist.
    void leave();

private:
    // The saved "libraryItems" object of a floor in layoutConfig, or null.
    const Engine::Json::Value* savedFloorItems(std::int32_t floorId) const;
    // Saved placements this opening could not place, per floor id and item id.
    std::map<std::int32_t, std::shared_ptr<Engine::Json::Value>> unplaced_;
    bool open_ = false;
    std::uint64_t resetListener_ = 0;
    // The project the entry was last offered for.
    std::optional<std::int32_t> offeredFor_;
};

// Switched off together with the configurator: deselects the selected copy and writes the file.
class LayoutConfiguratorEvents : public Engine::Component {
public:
    void onDisable() override;
};

}  // namespace Ardentix

#pragma once
// The floors of the selected project: the floor list download, the floor dropdown, the plan
// drawing of each floor (found among the project documents, downloaded once and kept in the
// project's folder under "floors/<id>/plan.png"), and scaling the placement area and the plan
// camera to the plan's real size. Also switches which placed copies are visible per floor.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "foundation/SingletonComponent.h"
#include "library/Floor.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

namespace Engine::UI {
class Dropdown;
}

namespace Ardentix {

class FloorManager : public Util::SingletonComponent<FloorManager> {
public:
    // None until a download delivered a "data" member.
    std::optional<FloorList> floorList;
    std::shared_ptr<Floor> selectedFloor;
    Engine::Ref<Engine::UI::Dropdown> floorDropdown;
    // From the start of a plan load until its texture has been applied (or the load failed).
    bool loadingFloorplan = false;

    // Empties the list and downloads the selected project's floors; `callback` runs once when done.
    void getFloorList(std::function<void()> callback);
    // Selects the first floor and starts its layout and plan loads.
    void loadFloor();
    void loadFloorplan();
    void DropdownValueChanged(int index);
    // Routine: shows the copies of the selected floor and hides the others.
    Engine::Routine enableFloorLibraryItems();
    // Whether the floor's cached plan exists; creates the floor's cache folder when it does not.
    bool isFloorplanCached(std::int32_t floorId, const std::string& fileName) const;
    // Writes the plan bytes to the floor's cache file.
    bool cacheFloorPlan(const Floor& floor, std::span<const std::uint8_t> bytes) const;
    Engine::Routine downloadFloorplan(std::shared_ptr<Floor> floor, std::string filename, std::function<void()> callback);
    Engine::Routine getCachedFloorplan(std::shared_ptr<Floor> floor, std::string fileName, std::function<void()> callback);
    void applyFloorplanTexture();

    // The project folder's plan cache file of a floor.
    static std::string planCachePath(std::int32_t floorId);
    // A floor's plan from image bytes; null (with the reason logged) when the bytes do not decode
    // or the floor's plan values are missing.
    static std::shared_ptr<Plan> makePlan(const Floor& floor, std::span<const std::uint8_t> bytes, std::string* why);

    void start() override;

private:
    Engine::Routine downloadFloors(std::function<void()> callback);
    Engine::Routine fillDropdown();
    Engine::Routine changeFloor(int index);
    Engine::Routine applyPlan(std::shared_ptr<Floor> floor);
    Engine::RoutineHandle listDownload_;
    Engine::RoutineHandle dropdownFill_;
    Engine::RoutineHandle floorChange_;
};

}  // namespace Ardentix

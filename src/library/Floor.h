#pragma once
// One floor of a project with its plan drawing, and the plan arithmetic that turns the plan's sheet
// size, drawing scale and unit into the placement area's scale and the plan camera's size.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/json/Json.h"

namespace Engine {
class Texture2D;
}

namespace Ardentix {

class Floor;

class Plan {
public:
    // Sheet size in centimetres.
    glm::vec2 BoardDimensions{59.4f, 42.0f};
    // y: the effective scale (drawing scale times unit); x is not used.
    glm::vec2 BoardScalings{1.0f, 67.0f};
    // Local scale of the 10 x 10 placement area.
    glm::vec3 planeScalings{1.0f};
    float orthographicSize = 0.0f;
    std::shared_ptr<Engine::Texture2D> texture;

    Plan() = default;
    // Computes the values from the floor's plan data; the floor must have usable plan values.
    Plan(const Floor& floor, std::shared_ptr<Engine::Texture2D> texture);

    // The plan camera's x position for this plan.
    float cameraOffsetX() const { return orthographicSize / -10.0f; }
};

class Floor {
public:
    std::int32_t id = 0;
    std::string name;
    double height = 0.0;
    std::string description;
    std::optional<std::int32_t> content_id;
    std::string planSize;
    std::optional<std::int32_t> planWidth;
    std::optional<std::int32_t> planHeight;
    std::optional<float> planScale;
    std::optional<std::int32_t> planUnit;

    std::shared_ptr<Plan> plan;
    // Object names of the copies placed on this floor, in placement order.
    std::vector<std::string> libraryItems;
    // The saved layout of this floor has been taken up in this opening of the configurator.
    bool loadedConfiguration = false;
    // The saved copies of this floor have been placed in the scene (the layout load finished).
    bool placedConfiguration = false;

    void addObjectToFloor(const std::string& name);
    void removeObjectFromFloor(const std::string& name);
    // Width, height, scale and unit are all present and greater than zero.
    bool hasPlanValues() const;

    // A floor from one element of the floor list. Throws on a member of the wrong type.
    static Floor fromJson(const Engine::Json::Value& element);
};

// The portal's floor list: floors without a plan document are dropped; the rest come out ascending
// by height, floors of equal height in the reverse of the listed order. Throws on a malformed
// element (the floors read before it are in `partial`, unsorted).
using FloorList = std::vector<std::shared_ptr<Floor>>;
FloorList readFloorList(const Engine::Json::Value& data, FloorList* partial = nullptr);
// The ordering alone.
void orderFloors(FloorList& floors);

}  // namespace Ardentix

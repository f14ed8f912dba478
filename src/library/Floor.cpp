#include "library/Floor.h"

#include <algorithm>
#include <stdexcept>

#include "platform/json/JsonFull.h"

namespace Ardentix {

Plan::Plan(const Floor& floor, std::shared_ptr<Engine::Texture2D> texture_) : texture(std::move(texture_)) {
    const float s = floor.planScale.value_or(0.0f) * static_cast<float>(floor.planUnit.value_or(0));
    BoardScalings.y = s;
    BoardDimensions = {static_cast<float>(floor.planWidth.value_or(0)) / 10.0f,
                       static_cast<float>(floor.planHeight.value_or(0)) / 10.0f};
    planeScalings = {BoardDimensions.x * s / 1000.0f, 1.0f, BoardDimensions.y * s / 1000.0f};
    orthographicSize = planeScalings.z * 10.0f * 0.5f;
}

void Floor::addObjectToFloor(const std::string& objectName) { libraryItems.push_back(objectName); }

void Floor::removeObjectFromFloor(const std::string& objectName) {
    auto it = std::find(libraryItems.begin(), libraryItems.end(), objectName);
    if (it != libraryItems.end()) libraryItems.erase(it);
}

bool Floor::hasPlanValues() const {
    return planWidth.value_or(0) > 0 && planHeight.value_or(0) > 0 && planScale.value_or(0.0f) > 0.0f &&
           planUnit.value_or(0) > 0;
}

namespace {

using Engine::Json::Value;

const Value* present(const Value& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

std::int32_t int32Of(const Value& v, const char* key) {
    if (!v.is_number()) throw std::runtime_error(std::string("floor member \"") + key + "\" is not a number");
    const double d = v.get<double>();
    if (d < -2147483648.0 || d > 2147483647.0)
        throw std::runtime_error(std::string("floor member \"") + key + "\" is out of range");
    return static_cast<std::int32_t>(d);
}

std::optional<std::int32_t> optionalInt(const Value& object, const char* key) {
    const Value* v = present(object, key);
    if (!v) return std::nullopt;
    return int32Of(*v, key);
}

std::string stringOf(const Value& object, const char* key) {
    const Value* v = present(object, key);
    if (!v) return {};
    if (!v->is_string()) throw std::runtime_error(std::string("floor member \"") + key + "\" is not a string");
    return v->get<std::string>();
}

}  // namespace

Floor Floor::fromJson(const Value& element) {
    if (!element.is_object()) throw std::runtime_error("a floor is not a JSON object");
    Floor f;
    f.id = optionalInt(element, "id").value_or(0);
    f.name = stringOf(element, "name");
    if (const Value* h = present(element, "floor_height")) {
        if (!h->is_number()) throw std::runtime_error("floor member \"floor_height\" is not a number");
        f.height = h->get<double>();
    }
    f.description = stringOf(element, "description");
    f.content_id = optionalInt(element, "content_id");
    f.planSize = stringOf(element, "plan_size");
    f.planWidth = optionalInt(element, "plan_width");
    f.planHeight = optionalInt(element, "plan_height");
    if (const Value* s = present(element, "scale")) {
        if (!s->is_number()) throw std::runtime_error("floor member \"scale\" is not a number");
        f.planScale = s->get<float>();
    }
    f.planUnit = optionalInt(element, "unit");
    return f;
}

void orderFloors(FloorList& floors) {
    std::stable_sort(floors.begin(), floors.end(),
                     [](const std::shared_ptr<Floor>& a, const std::shared_ptr<Floor>& b) { return a->height > b->height; });
    std::reverse(floors.begin(), floors.end());
}

FloorList readFloorList(const Value& data, FloorList* partial) {
    if (!data.is_array()) throw std::runtime_error("the floor list is not an array");
    FloorList floors;
    try {
        for (const Value& element : data) {
            auto floor = std::make_shared<Floor>(Floor::fromJson(element));
            if (floor->content_id) floors.push_back(std::move(floor));
        }
    } catch (...) {
        if (partial) *partial = floors;
        throw;
    }
    orderFloors(floors);
    return floors;
}

}  // namespace Ardentix

#pragma once
// The handle of a routine started on a component (Component::startRoutine); empty for none.
#include <cstdint>

namespace Engine {

struct RoutineHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

}  // namespace Engine

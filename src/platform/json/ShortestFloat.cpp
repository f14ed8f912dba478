#include "platform/json/ShortestFloat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace Engine::Json {

std::string shortestText(float value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

double shortestNumber(float value) {
    if (!std::isfinite(value)) return 0.0;
    return std::strtod(shortestText(value).c_str(), nullptr);
}

}  // namespace Engine::Json

#pragma once
// Floats written as their shortest decimal text, so 0.1f reads "0.1" and not
// "0.10000000149011612", and parses back to the same float.
#include <string>

namespace Engine::Json {

// The float's shortest text ("0.1", "2.5", "1e-07").
std::string shortestText(float value);
// The double with the float's shortest text, for a JSON number; 0 for a value that is not finite
// (JSON has no NaN or infinity).
double shortestNumber(float value);

}  // namespace Engine::Json

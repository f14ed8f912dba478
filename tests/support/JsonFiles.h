#pragma once
// Reading the JSON files a program under test wrote.
#include <string>

#include "platform/json/Json.h"

namespace TestSupport {

// The document in the file; a failed expectation naming the file, and a null value, when it
// cannot be read or is no JSON.
Engine::Json::Value readJson(const std::string& path);

// Writes `text` to the file, replacing it.
void writeFile(const std::string& path, const std::string& text);

}  // namespace TestSupport

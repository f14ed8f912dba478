#pragma once
// `ardentix-bundle inspect`: what a content bundle holds.
#include <string>

#include "platform/bundle/BundleData.h"
#include "platform/json/Json.h"

namespace Ardentix::BundleTool {

// What a bundle holds, as JSON (the `inspect --json` output) and as an indented text tree.
Engine::Json::Value describe(const Engine::Bundle::BundleData& data);
std::string describeText(const Engine::Bundle::BundleData& data);
std::string describeJsonText(const Engine::Bundle::BundleData& data);
// Reads and parses a bundle file.
bool readBundle(const std::string& path, Engine::Bundle::BundleData& out, std::string& error);

}  // namespace Ardentix::BundleTool

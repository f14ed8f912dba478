#pragma once
// `ardentix-bundle pack`: a glTF/GLB model and its description into a content bundle.
#include <string>
#include <vector>

#include "platform/bundle/BundleData.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/json/Json.h"

namespace Ardentix::BundleTool {

// The description that `pack` applies to the model (see docs/bundle-format.md, "Packing"):
//   { "scenes": { "<input scene name>": "<bundle scene name>" },
//     "nodes": { "<node name or path>": { "layer": 8 | "Walls", "tag": "Wall", "active": false,
//                                         "components": [ { "type": "BoxCollider", ... } ] } },
//     "materials": { "<material name>": { "shader": "Orlanthe/ColorTexture" } },
//     "meta": { "key": "...", "modelId": "501", ... } }
// In component fields, { "$node": "<name or path>" } stands for the index of that node.
struct PackOptions {
    std::string input;        // .gltf or .glb
    std::string description;  // JSON file; empty for none
    std::string output;
    // Input in glTF's right-handed frame (the default) is mirrored into bundle coordinates.
    bool convertCoordinates = true;
    std::string generator = "ardentix-bundle";
};

// Reads a glTF/GLB file (buffers only from files inside the input's own folder).
bool readModel(const std::string& path, Engine::Bundle::BundleData& out, std::string& error);
// glTF right-handed (Y up, -Z forward... as glTF defines it) to bundle coordinates (left-handed,
// +Z forward): z negated for positions, normals and translations, rotations mirrored, triangle
// winding reversed.
void mirrorZ(Engine::Bundle::BundleData& data);
// The bundle model of parsed contents with a description applied; false with the reason.
bool buildModel(const Engine::Bundle::BundleData& data, const Engine::Json::Value* description,
                Engine::Bundle::BundleModel& out, std::string& error);
// The whole `pack` command: reads, converts, applies, writes (atomically) `output`.
bool pack(const PackOptions& options, std::string& error, std::vector<std::string>* warnings = nullptr);

}  // namespace Ardentix::BundleTool

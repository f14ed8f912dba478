#pragma once
// `ardentix-bundle pack`: a glTF/GLB model and its description into a content bundle.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/bundle/BundleData.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/json/Json.h"

namespace Ardentix::BundleTool {

// The description that `pack` applies to the model (see docs/bundle-format.md, "Packing"):
//   { "scenes": { "<input scene name>": "<bundle scene name>" },
//     "nodes": { "<node name, #index or path>": { "layer": 8 | "Walls", "tag": "Wall", "active": false,
//                                         "components": [ { "type": "BoxCollider", ... } ] } },
//     "materials": { "<material name>": { "shader": "Orlanthe/ColorTexture" } },
//     "meta": { "key": "...", "modelId": "501", ... } }
// In component fields, { "$node": "<name, #index or path>" } stands for the index of that node.
struct PackOptions {
    std::string input;        // .gltf or .glb
    std::string description;  // JSON file; empty for none
    std::string output;
    // Input in glTF's conventions (the default) is converted: mirrored into bundle coordinates and
    // texture coordinates turned to v = 0 at the bottom of the image.
    bool convertCoordinates = true;
    // Length of one model unit in metres (see parseUnit).
    double metresPerUnit = 1.0;
    // Name of the node that gathers a scene's roots when it has several; empty: the input's file name
    // without extension.
    std::string modelRoot;
    std::string generator = "ardentix-bundle";
};

// Reads a glTF/GLB file (buffers only from files inside the input's own folder). Refuses what it
// cannot carry (required extensions, points and lines) and mistyped members with a message naming
// them; warns about each kind of content it drops.
bool readModel(const std::string& path, Engine::Bundle::BundleData& out, std::string& error);
// glTF right-handed (+Y up, a model's front facing +Z) to bundle coordinates (left-handed, +Z forward):
// z negated for positions, normals and translations, rotations mirrored, triangle winding reversed.
void mirrorZ(Engine::Bundle::BundleData& data);
// glTF texture coordinates (v = 0 at the top of the image) to the engine's (v = 0 at the bottom).
void flipTextureV(Engine::Bundle::BundleData& data);
// "m", "cm", "mm", "in", "ft" or a positive number: metres per model unit.
bool parseUnit(const std::string& text, double& metresPerUnit, std::string& error);
// Positions and translations times `metresPerUnit`.
void scaleToMetres(Engine::Bundle::BundleData& data, double metresPerUnit);
// Normals made unit length; zero-length ones rebuilt from the faces around them. Returns how many
// were rebuilt.
std::size_t repairNormals(Engine::Bundle::BundleData& data);
// World-space size of what the default scene draws; false when it draws nothing.
bool modelSize(const Engine::Bundle::BundleData& data, glm::vec3& size);
// A warning when a model of this size (in metres) looks like one in another unit; empty otherwise.
std::string unitWarning(const glm::vec3& size);
// The bundle model of parsed contents with a description applied; false with the reason. With a
// `modelRoot` name, a scene with several roots gets one root of that name holding them.
bool buildModel(const Engine::Bundle::BundleData& data, const Engine::Json::Value* description,
                Engine::Bundle::BundleModel& out, std::string& error, const std::string& modelRoot = {});
// The whole `pack` command: reads, converts, applies, writes (atomically) `output`.
bool pack(const PackOptions& options, std::string& error, std::vector<std::string>* warnings = nullptr);

}  // namespace Ardentix::BundleTool

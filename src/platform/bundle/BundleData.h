#pragma once
// The contents of a content bundle as the loader reads them from the glTF file: flat arrays of
// nodes, meshes, materials and scenes with the application data of their extras already checked.
// Indices are those of the file, so component references (node indices) index `nodes`.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/json/Json.h"

namespace tinygltf {
class Model;
}

namespace Engine::Bundle {

struct ComponentData {
    std::string type;
    std::shared_ptr<const Json::Value> fields;  // the whole JSON object, "type" included
};

struct NodeData {
    std::string name;
    int parent = -1;
    std::vector<int> children;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    int mesh = -1;
    int layer = 0;            // used when layerName is empty
    std::string layerName;    // a layer given by name; registered on load when unknown
    std::string tag;          // empty: "Untagged"
    bool active = true;
    std::vector<ComponentData> components;
};

struct PrimitiveData {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;   // empty or one per position
    std::vector<glm::vec2> uvs;       // empty or one per position
    std::vector<std::uint32_t> indices;  // triangle list
    int material = -1;
};

struct MeshData {
    std::string name;
    std::vector<PrimitiveData> primitives;
};

struct MaterialData {
    std::string name;
    glm::vec4 color{1.0f};            // "_Color"
    std::string shader = "Standard";
    float metallic = 0.0f;
    float roughness = 1.0f;
    bool transparent = false;         // alphaMode "BLEND"
    bool doubleSided = false;         // no back-face culling
};

struct SceneData {
    std::string name;
    std::string path;
    std::vector<int> roots;
};

struct BundleData {
    std::vector<NodeData> nodes;
    std::vector<MeshData> meshes;
    std::vector<MaterialData> materials;
    std::vector<SceneData> scenes;
    int defaultScene = -1;
    std::string generator;
    // Parentless nodes that no scene lists, in file order.
    std::vector<int> assets;
    // Problems that did not stop the parse (logged when the bundle is handed out).
    std::vector<std::string> warnings;

    // Index of the scene with this path (or name), -1 when none.
    int findScene(const std::string& pathOrName) const;
    // Number of nodes below and including `node`.
    std::size_t subtreeSize(int node) const;
};

// Parses GLB bytes into `out`; false with the reason in `error`. Touches no file and no engine
// state, so it may run on any thread.
bool parseBundle(const std::uint8_t* bytes, std::size_t size, BundleData& out, std::string& error);

// Reads an already loaded glTF model (its node extras must have been kept as original JSON text:
// TinyGLTF::SetStoreOriginalJSONForExtrasAndExtensions). Buffers are taken as they are.
bool convertModel(const tinygltf::Model& model, BundleData& out, std::string& error);

// The scene path of a scene name: "scenes/<name>".
std::string scenePathFor(const std::string& sceneName);

}  // namespace Engine::Bundle

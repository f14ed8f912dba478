#pragma once
// In-memory description of a content bundle and its writer to glTF 2.0 binary (GLB).
//
// The description mirrors glTF's flat arrays: `nodes`, `meshes` and `materials` are referred to by
// their index in these arrays, and the index of a node here is its index in the written file. That
// is what component fields use for object references ("objects": [3, 4]), so a reference can be
// written as soon as the node has been added. A scene lists its root nodes; children hang below
// their parent through `NodeDesc::children` (use `BundleModel::addChild`).
//
// Application data that rides in glTF `extras` (node layer, tag, active flag, components, material
// shader) has typed fields; anything further is JSON text merged into the extras object. JSON text
// is used instead of a JSON type so that this header needs no JSON library. See
// docs/bundle-format.md for the file format.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Engine::Bundle {

// One drawable part of a mesh with a single material.
struct Primitive {
    std::vector<float> positions;          // x, y, z per vertex (required)
    std::vector<float> normals;            // x, y, z per vertex, or empty
    std::vector<float> uvs;                // u, v per vertex, or empty
    std::vector<std::uint32_t> indices;    // triangle list; empty draws the vertices in order
    int material = -1;                     // index into BundleModel::materials, -1 for none
};

struct MeshDesc {
    std::string name;
    std::vector<Primitive> primitives;
};

struct MaterialDesc {
    std::string name;                                  // the material name the model service resolves
    std::array<float, 4> baseColor{1.f, 1.f, 1.f, 1.f}; // linear RGBA 0..1, loaded as "_Color"
    std::string shader = "Standard";                   // extras.shader
    float metallic = 0.f;
    float roughness = 1.f;
    bool doubleSided = false;                          // both sides of the faces are drawn
    std::string extrasJson;                            // optional JSON object text merged into extras
};

// A component stored on a node: {"type": type, ...fields}.
struct ComponentDesc {
    std::string type;
    std::string fieldsJson = "{}";   // JSON object text; must not contain "type"
};

struct NodeDesc {
    std::string name;
    std::vector<int> children;                        // node indices, in order
    std::array<float, 3> translation{0.f, 0.f, 0.f};
    std::array<float, 4> rotation{0.f, 0.f, 0.f, 1.f}; // quaternion x, y, z, w
    std::array<float, 3> scale{1.f, 1.f, 1.f};
    int mesh = -1;                                    // index into BundleModel::meshes
    int layer = 0;                                    // 0..31
    std::string tag = "Untagged";
    bool active = true;
    std::vector<ComponentDesc> components;
    std::string extrasJson;                           // optional JSON object text merged into extras
};

struct SceneDesc {
    std::string name;
    std::vector<int> nodes;   // root node indices, in order
};

struct BundleModel {
    std::vector<SceneDesc> scenes;   // may be empty: a bundle without scenes
    std::vector<NodeDesc> nodes;
    std::vector<MeshDesc> meshes;
    std::vector<MaterialDesc> materials;
    int defaultScene = 0;            // glTF "scene"; ignored when there are no scenes
    std::string generator = "Ardentix bundle writer";

    int addScene(std::string name);
    int addMesh(MeshDesc mesh);
    int addMaterial(MaterialDesc material);
    // A node not yet attached anywhere.
    int addNode(NodeDesc node);
    // A root node of `scene`.
    int addRoot(int scene, NodeDesc node);
    // A child appended to `parent`'s children.
    int addChild(int parent, NodeDesc node);
    // A metadata root of `scene` named `name`: one child per entry named after the key, each with
    // one child named after the value. Returns the meta node's index.
    int addMetaNode(int scene, std::string name, const std::vector<std::pair<std::string, std::string>>& entries);
};

class BundleWriter {
public:
    // GLB bytes of `model`; empty on an invalid description, with the reason in `error`.
    // The same description always gives the same bytes.
    static std::vector<std::uint8_t> write(const BundleModel& model, std::string* error = nullptr);
};

}  // namespace Engine::Bundle

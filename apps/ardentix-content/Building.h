#pragma once
// Procedural project models: a building of one to three levels with facades, windows, doors,
// partitions, furniture, roof and garden, described as a content bundle with the model component,
// design option sets, families, categories, object information and the local metadata.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "modes/WalkerLayer.h"
#include "platform/bundle/BundleWriter.h"

namespace Ardentix::Content {

struct Catalog;

struct ModelSpec {
    int projectId = 0;
    std::string rootName;              // name of the model root object
    int modelId = 0;
    std::string modelKey;
    int modelVersion = 1;
    std::string projectVersion;        // "1.0.0"
    int levels = 2;                    // 1..3
    int width = 12, depth = 9;         // footprint in metres
    std::uint64_t seed = 1;
    std::vector<std::string> materials;  // material names the model draws from
    bool annex = false;                // later versions add a garden room
    bool gardenOptions = false;        // a third design option set
};

using Vec3 = std::array<float, 3>;

struct Element {
    std::string name;        // scene object name
    std::string identifier;  // object information identifier (metadata element key)
    std::string category;
    Vec3 world{};            // world position of the object
    int quarterTurns = 0;    // world rotation about y in 90 degree steps
    int level = 0;
    bool movable = false;    // furniture and garden objects that saved changes may move
};

struct MeshTarget {
    std::string object;  // object carrying a renderer below it ("gameObjectid")
    std::string mesh;    // the renderer object ("mainMeshId")
    std::string material;
};

struct DesignOptionInfo {
    std::string setId;
    std::string name;
    std::vector<std::string> optionIds;
};

struct PlanLine {
    float x0, z0, x1, z1;  // metres in the footprint frame
    bool window = false;
    bool door = false;
};

struct LevelPlan {
    std::vector<PlanLine> lines;
    std::vector<std::array<float, 4>> furniture;  // x0, z0, x1, z1
};

struct BuiltModel {
    Engine::Bundle::BundleModel bundle;
    std::string sceneName;
    std::vector<Element> elements;
    std::vector<MeshTarget> meshTargets;
    std::vector<DesignOptionInfo> designOptionSets;
    std::vector<std::string> materialsUsed;
    std::vector<LevelPlan> plans;  // one per level
    int width = 0, depth = 0, levels = 0;
    std::size_t objectCount = 0;   // nodes below the model root, the root included
};

BuiltModel buildProjectModel(const ModelSpec& spec, const Catalog& catalog);
// A flat city of `objects` boxes over `materials` (the first names of spec.materials), sharing
// one mesh per material; for benchmarks.
BuiltModel buildBenchmarkModel(const ModelSpec& spec, const Catalog& catalog, int objects);

// A unit cube centred on the origin, per-face normals and uvs, drawn with `material`.
Engine::Bundle::MeshDesc unitCube(const std::string& name, int material);

}  // namespace Ardentix::Content

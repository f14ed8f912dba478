/*
 * Generates building models as content bundles from a seeded specification: a furnished house with
 * garden and design options, or a plain grid of boxes for benchmarks. Free functions place groups
 * and stretched unit cubes through one Builder, which writes nodes, meshes and materials straight
 * into the result and collects lists of node indices on the side. Builder::finish turns those
 * lists into the root's component, so it has to be the last call. The random choices come from one
 * generator, so adding, removing or reordering a draw changes what later draws produce. The
 * ground-floor facade sets the door position that the hall, canopy, path and hedge read, so the
 * levels are built before the surroundings.
 */
#include "Building.h"

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "Catalog.h"
#include "Random.h"
#include "lumeo/MetaObjectName.h"
#include "platform/json/ShortestFloat.h"

namespace Ardentix::Content {

using Json = nlohmann::ordered_json;
using namespace Engine::Bundle;

namespace {

// Vertical distance between storeys. The wall boxes repeat this height as the literal 3.0, and the
// window parts add up to it (0.9 + 1.3 + 0.8), so changing the constant alone opens gaps or makes
// storeys overlap.
constexpr float kLevelHeight = 3.0f;
// Thickness of the outer walls. The facade uses the constant, while level() insets rooms and
// partitions by the literal 0.2, so the two have to change together.
constexpr float kWall = 0.2f;

// Rotates by whole quarter turns by swapping and negating components, which adds no rounding
// error. The double modulo brings negative turns into range: -1 becomes 3. One turn maps {1, 0, 0}
// to {0, 0, -1}. The result has to agree with quarterTurn, because tracked positions use this
// function and the bundle's nodes use the quaternion.
Vec3 rotateY(Vec3 v, int turns) {
    switch (((turns % 4) + 4) % 4) {
        case 1: return {v[2], v[1], -v[0]};
        case 2: return {-v[0], v[1], -v[2]};
        case 3: return {-v[2], v[1], v[0]};
        default: return v;
    }
}

// Quaternion in x, y, z, w order for the same rotation as rotateY. The constant h is the sine and
// cosine of 45 degrees, half of a quarter turn. Any direction change here needs the same change in
// rotateY.
std::array<float, 4> quarterTurn(int turns) {
    constexpr float h = 0.70710677f;
    switch (((turns % 4) + 4) % 4) {
        case 1: return {0.f, h, 0.f, h};
        case 2: return {0.f, 1.f, 0.f, 0.f};
        case 3: return {0.f, -h, 0.f, h};
        default: return {0.f, 0.f, 0.f, 1.f};
    }
}

Json vec(Vec3 v) { return Json::array({v[0], v[1], v[2]}); }

}  // namespace

// Makes a cube from -0.5 to 0.5 on each axis, so a node's scale is directly the size of its box.
// The faces do not share vertices, since a corner needs a different normal and texture coordinate
// on each face it touches: that gives 24 vertices and 36 indices.
MeshDesc unitCube(const std::string& name, int material) {
    Primitive p;
    p.material = material;
    struct Face {
        Vec3 n, u, v;
    };
    // In each row u cross v equals n, which gives the six faces the same winding. Swapping u and v
    // in one row would turn that face inside out.
    const Face faces[6] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                           {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                           {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
    for (const Face& f : faces) {
        // Index of this face's first vertex, read before its corners are added. There are three
        // floats per vertex, so the second face finds 12 floats and starts at 4.
        const auto base = static_cast<std::uint32_t>(p.positions.size() / 3);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            // The corner is the face centre plus or minus the two edge directions, halved. For the
            // first face and corner {-1, -1} this gives {0.5, -0.5, 0.5}.
            for (int k = 0; k < 3; ++k) p.positions.push_back(0.5f * (f.n[k] + c[0] * f.u[k] + c[1] * f.v[k]));
            for (int k = 0; k < 3; ++k) p.normals.push_back(f.n[k]);
            // Bundle convention: u to the right and v up as seen from outside (the face's u axis points
            // to the viewer's left in the left-handed frame).
            p.uvs.push_back((1 - c[0]) * 0.5f);
            p.uvs.push_back((c[1] + 1) * 0.5f);
        }
        // Two triangles share the diagonal from corner 0 to corner 2. The second face, with base
        // 4, gets 4, 5, 6 and 4, 6, 7.
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) p.indices.push_back(base + i);
    }
    return MeshDesc{name, {std::move(p)}};
}

namespace {

// Free floor area between wall faces, in the level's own x and z coordinates, with x0 below x1 and
// z0 below z1. The furniture grid divides these extents, so walls have to be subtracted
// beforehand.
struct Room {
    float x0, z0, x1, z1;
};

// Node indices serve as handles: group() and box() return one, and the other methods take it. The
// specification, catalog and result are held by reference and have to outlive the builder. An
// instance makes one model and is finished once.
class Builder {
public:
    Builder(const ModelSpec& spec, const Catalog& catalog, BuiltModel& out)
        : spec_(spec), catalog_(catalog), out_(out), b_(out.bundle), rng_(Random(spec.seed)) {
        chosen_.insert(spec.materials.begin(), spec.materials.end());
        b_.generator = "ardentix-content";
        scene_ = b_.addScene("Model_" + std::to_string(spec.modelId));
        out_.sceneName = b_.scenes[static_cast<std::size_t>(scene_)].name;
        NodeDesc root;
        root.name = spec.rootName;
        root_ = b_.addRoot(scene_, root);
        // The root's own state: position zero, no turns. add() looks up the parent's state by node
        // index, so this entry has to exist before the first child, and it fits because the root
        // is the first node of the new bundle.
        states_.push_back({});
    }

    Random& rng() { return rng_; }
    int root() const { return root_; }

    // One of the candidates the project uses; the first candidate when it uses none of them.
    std::string pick(std::initializer_list<const char*> candidates) {
        std::vector<std::string> available;
        for (const char* c : candidates)
            if (chosen_.count(c)) available.emplace_back(c);
        // The list of candidates may not be empty, since the first one is the fallback. A project
        // that has only Chrome and is asked for Pine_Wood or Walnut_Veneer gets Pine_Wood, so a
        // result can be a material outside the project's list.
        if (available.empty()) available.emplace_back(*candidates.begin());
        return rng_.pick(available);
    }

    // Adds a node without mesh or collider. The position is relative to the parent and turns along
    // with it, so a piece built around its own origin can be placed and rotated as a whole.
    int group(int parent, std::string name, Vec3 local, int turns = 0) {
        NodeDesc n;
        n.name = std::move(name);
        n.translation = local;
        n.rotation = quarterTurn(turns);
        return add(parent, std::move(n), turns);
    }

    // Boxes of one material share a cube mesh and differ in their node's scale. The given point is
    // the centre of the box, not its base: a leg 0.72 high stands on the floor when its centre is
    // at 0.36. Use groups as parents rather than boxes, because children would inherit the scale
    // while add() leaves scale out of the tracked position.
    int box(int parent, std::string name, const std::string& material, Vec3 center, Vec3 size, int turns = 0) {
        NodeDesc n;
        n.name = std::move(name);
        n.translation = center;
        n.rotation = quarterTurn(turns);
        n.scale = size;
        n.mesh = meshFor(material);
        // The collider is given in the node's local space, so the node's scale stretches it
        // together with the mesh and a size of 1 fits any box.
        n.components.push_back({"BoxCollider", R"({"center":[0,0,0],"size":[1,1,1]})"});
        int index = add(parent, std::move(n), turns);
        // Remembers which nodes show this material; finish() writes the lists out per material
        // name.
        refs_[materialIndex(material)].push_back(index);
        return index;
    }

    // Marks a surface as walkable by layer and tag. Floors, path, terrace and balconies need this
    // call in addition to box(), which sets neither.
    void walkable(int node) {
        b_.nodes[static_cast<std::size_t>(node)].layer = kWalkerLayer;
        b_.nodes[static_cast<std::size_t>(node)].tag = kWalkerTag;
    }

    // Registers a node in four places: a component on the node itself, the list of information
    // nodes, its category, and the element list returned to the caller. Going through this method
    // keeps them in step. The element takes the tracked world position and turns as they are now,
    // so the node has to be in its final place. The level and the movable flag reach the element
    // list, not the component.
    void info(int node, const std::string& friendly, const std::string& identifier, const std::string& category,
              int level, bool movable = false) {
        NodeDesc& n = b_.nodes[static_cast<std::size_t>(node)];
        Json fields = {{"name", friendly}, {"identifier", identifier}, {"category", category}};
        n.components.push_back({"ObjectInformationBehaviour", fields.dump()});
        infoNodes_.push_back(node);
        addToCategory(category, node);
        const NodeState& s = states_[static_cast<std::size_t>(node)];
        out_.elements.push_back({n.name, identifier, category, s.world, s.turns, level, movable});
    }

    void addToCategory(const std::string& category, int node) {
        // A linear search over a vector keeps categories in the order of first use; a map would
        // sort them by name.
        auto it = std::find_if(categories_.begin(), categories_.end(), [&](const auto& c) { return c.first == category; });
        if (it == categories_.end()) {
            categories_.push_back({category, {}});
            // The iterator is taken again after the push, because growing the vector may have
            // invalidated the old one.
            it = categories_.end() - 1;
        }
        it->second.push_back(node);
    }

    // Fields are stored as JSON text, so changes to the passed object afterwards have no effect.
    // Components keep the order of the calls.
    void component(int node, const std::string& type, const Json& fields) {
        b_.nodes[static_cast<std::size_t>(node)].components.push_back({type, fields.dump()});
    }

    void setActive(int node, bool active) { b_.nodes[static_cast<std::size_t>(node)].active = active; }
    const std::string& nameOf(int node) const { return b_.nodes[static_cast<std::size_t>(node)].name; }
    Vec3 localOf(int node) const { return b_.nodes[static_cast<std::size_t>(node)].translation; }
    int turnsOf(int node) const { return states_[static_cast<std::size_t>(node)].localTurns; }

    void familyInstance(int node) { familyInstances_.push_back(node); }
    // The set is stored twice: as JSON for the root's component and as a short description for the
    // caller. The caller supplies both, so their ids have to match.
    void designOptionSet(Json set, DesignOptionInfo info) {
        designOptionSets_.push_back(std::move(set));
        out_.designOptionSets.push_back(std::move(info));
    }
    // Records names rather than indices, for later use outside the builder. The material is a
    // suggestion for that mesh: this call does not add it to the bundle, and it need not be in
    // use.
    void meshTarget(int object, int mesh, const std::string& material) {
        out_.meshTargets.push_back({nameOf(object), nameOf(mesh), material});
    }

    // Materials of the project that nothing uses yet get a sample block in the garden.
    void sampleUnused(Vec3 start) {
        // A material counts as used once box() has asked for its index, so this has to run after
        // the other parts and before finish(). The names are gathered first because placing the
        // samples changes the same map.
        std::vector<std::string> unused;
        for (const std::string& name : spec_.materials)
            if (!materialIndices_.count(name)) unused.push_back(name);
        if (unused.empty()) return;
        int samples = group(root_, "MaterialSamples", start);
        for (std::size_t i = 0; i < unused.size(); ++i) {
            // Blocks are 0.8 wide and stand 1.2 apart, which leaves 0.4 between them. The third
            // one is at x = 2.4 in the sample group, and the row grows along x with the number of
            // unused materials.
            int g = group(samples, "MaterialSample_" + std::to_string(i), {static_cast<float>(i) * 1.2f, 0.f, 0.f});
            box(g, "MaterialSample_" + std::to_string(i) + "_Block", unused[i], {0, 0.4f, 0}, {0.8f, 0.8f, 0.8f});
            info(g, "Sample " + unused[i], "sample-" + std::to_string(i), "Site", 0);
        }
    }

    // Writes the collected lists into one component on the root. It has to run once, after the
    // last node: nodes added afterwards would be absent from the lists, and a second run would
    // insert the component again.
    void finish() {
        Json refs = Json::array();
        for (const auto& [matIndex, nodes] : refs_)
            refs.push_back({{"key", b_.materials[static_cast<std::size_t>(matIndex)].name}, {"objects", nodes}});
        Json cats = Json::array();
        for (const auto& [key, nodes] : categories_) cats.push_back({{"key", key}, {"items", nodes}});
        Json lumeo = {{"materialRefs", std::move(refs)},
                      {"familyInstances", familyInstances_},
                      {"designOptionSets", designOptionSets_},
                      {"objectInformationComponents", infoNodes_},
                      {"category", {{"objects", std::move(cats)}}},
                      {"libraryItem", false},
                      {"staticMode", 0}};
        // Inserted at the front, so this component comes before any other component on the root.
        b_.nodes[static_cast<std::size_t>(root_)].components.insert(
            b_.nodes[static_cast<std::size_t>(root_)].components.begin(), ComponentDesc{"LumeoBehaviourv2", lumeo.dump()});
        // Counted before addMetaNode, so what that call adds is left out of the number.
        out_.objectCount = b_.nodes.size();
        b_.addMetaNode(scene_, Lumeo::kMetaObjectName, {{"key", spec_.modelKey},
                                {"modelId", std::to_string(spec_.modelId)},
                                {"projectId", std::to_string(spec_.projectId)},
                                {"projectversion", spec_.projectVersion},
                                {"modelVersion", std::to_string(spec_.modelVersion)}});
        for (const MaterialDesc& m : b_.materials) out_.materialsUsed.push_back(m.name);
    }

private:
    // Placement of a node as the builder tracks it: world position, total quarter turns, and the
    // turns relative to the parent. Scale is left out, which is correct as long as scaled boxes
    // have no children.
    struct NodeState {
        Vec3 world{};
        int turns = 0;
        int localTurns = 0;
    };

    // Derives the world position by turning the local offset with the parent and adding it. A
    // parent at {8, 0, 0} with 3 turns and a child at {2, 0, 0} give the offset {0, 0, 2} and the
    // position {8, 0, 2}.
    int add(int parent, NodeDesc node, int turns) {
        const NodeState& p = states_[static_cast<std::size_t>(parent)];
        NodeState s;
        Vec3 r = rotateY(node.translation, p.turns);
        s.world = {p.world[0] + r[0], p.world[1] + r[1], p.world[2] + r[2]};
        s.turns = (p.turns + turns) % 4;
        s.localTurns = turns;
        int index = b_.addChild(parent, std::move(node));
        // The reference to the parent's state points into this vector and may dangle after the
        // resize, so the new state is complete before this line.
        states_.resize(std::max(states_.size(), static_cast<std::size_t>(index) + 1));
        states_[static_cast<std::size_t>(index)] = s;
        return index;
    }

    // Creates a material on first use and returns the same index afterwards. A name the catalog
    // does not know still gets an entry, with the name set and the other values left at their
    // defaults.
    int materialIndex(const std::string& name) {
        auto it = materialIndices_.find(name);
        if (it != materialIndices_.end()) return it->second;
        const MaterialInfo* info = catalog_.material(name);
        MaterialDesc m;
        m.name = name;
        if (info) {
            // Colour bytes become fractions, so 255 turns into 1.0.
            m.baseColor = {info->color.r / 255.f, info->color.g / 255.f, info->color.b / 255.f, info->color.a / 255.f};
            m.shader = shaderName(info->shader);
            m.metallic = info->metallic;
            // The catalog stores glossiness and the bundle roughness, its complement: 0.75 becomes
            // 0.25.
            m.roughness = 1.f - info->glossiness;
        }
        int index = b_.addMaterial(std::move(m));
        materialIndices_[name] = index;
        return index;
    }

    // The material is part of the mesh's primitive, so one cube is needed per material. A model
    // with 200 boxes in three materials holds three cube meshes.
    int meshFor(const std::string& material) {
        int mat = materialIndex(material);
        auto it = meshes_.find(mat);
        if (it != meshes_.end()) return it->second;
        int mesh = b_.addMesh(unitCube("Box_" + material, mat));
        meshes_[mat] = mesh;
        return mesh;
    }

    const ModelSpec& spec_;
    const Catalog& catalog_;
    BuiltModel& out_;
    BundleModel& b_;
    Random rng_;
    std::set<std::string> chosen_;
    int scene_ = 0;
    int root_ = 0;
    // Runs parallel to the bundle's node list: entry i belongs to node i.
    std::vector<NodeState> states_;
    std::map<std::string, int> materialIndices_;
    std::map<int, int> meshes_;
    std::map<int, std::vector<int>> refs_;
    std::vector<std::pair<std::string, std::vector<int>>> categories_;
    std::vector<int> infoNodes_;
    std::vector<int> familyInstances_;
    Json designOptionSets_ = Json::array();
};


// ---- furniture ----

struct Piece {
    // The group that holds the parts, so that information attached to it covers the whole piece.
    int node;
    float halfX, halfZ;  // footprint half sizes before rotation
    std::string friendly;
};

// The furniture makers share one signature, so level() can choose among them through a table. They
// build around the centre of the footprint, with the floor at height 0 and the front, where there
// is one, towards +z. The returned half sizes are those before rotation: a top of 1.6 by 0.9 gives
// 0.8 and 0.45.
Piece table(Builder& b, int parent, const std::string& n, Vec3 at, int turns) {
    int g = b.group(parent, n, at, turns);
    const std::string wood = b.pick({"Walnut_Veneer", "Pine_Wood", "Oak_Door"});
    const std::string metal = b.pick({"Steel_Brushed", "Chrome", "Metal_Black"});
    int top = b.box(g, n + "_Top", wood, {0, 0.74f, 0}, {1.6f, 0.05f, 0.9f});
    const float lx[4] = {-0.74f, 0.74f, -0.74f, 0.74f}, lz[4] = {-0.39f, -0.39f, 0.39f, 0.39f};
    for (int i = 0; i < 4; ++i)
        b.box(g, n + "_Leg_" + std::to_string(i + 1), metal, {lx[i], 0.36f, lz[i]}, {0.06f, 0.72f, 0.06f});
    b.meshTarget(g, top, "Marble_White");
    return {g, 0.8f, 0.45f, "Table"};
}

// The back sits at negative z, so an unturned chair faces +z. Both wooden parts share one pick,
// while the legs use a fixed material whether or not the project lists it.
Piece chair(Builder& b, int parent, const std::string& n, Vec3 at, int turns) {
    int g = b.group(parent, n, at, turns);
    const std::string wood = b.pick({"Pine_Wood", "Walnut_Veneer"});
    int seat = b.box(g, n + "_Seat", wood, {0, 0.45f, 0}, {0.45f, 0.05f, 0.45f});
    b.box(g, n + "_Back", wood, {0, 0.78f, -0.2f}, {0.45f, 0.6f, 0.05f});
    const float lx[4] = {-0.2f, 0.2f, -0.2f, 0.2f}, lz[4] = {-0.2f, -0.2f, 0.2f, 0.2f};
    for (int i = 0; i < 4; ++i)
        b.box(g, n + "_Leg_" + std::to_string(i + 1), "Steel_Brushed", {lx[i], 0.22f, lz[i]}, {0.04f, 0.43f, 0.04f});
    b.meshTarget(g, seat, "Fabric_Red");
    return {g, 0.25f, 0.25f, "Chair"};
}

Piece sofa(Builder& b, int parent, const std::string& n, Vec3 at, int turns) {
    int g = b.group(parent, n, at, turns);
    const std::string fabric = b.pick({"Fabric_Blue", "Fabric_Green", "Fabric_Red"});
    int seat = b.box(g, n + "_Seat", fabric, {0, 0.22f, 0}, {2.0f, 0.44f, 0.9f});
    b.box(g, n + "_Back", fabric, {0, 0.6f, -0.35f}, {2.0f, 0.5f, 0.2f});
    b.box(g, n + "_Arm_L", fabric, {-0.9f, 0.32f, 0}, {0.2f, 0.64f, 0.9f});
    b.box(g, n + "_Arm_R", fabric, {0.9f, 0.32f, 0}, {0.2f, 0.64f, 0.9f});
    const float fx[4] = {-0.9f, 0.9f, -0.9f, 0.9f}, fz[4] = {-0.4f, -0.4f, 0.4f, 0.4f};
    for (int i = 0; i < 4; ++i)
        b.box(g, n + "_Foot_" + std::to_string(i + 1), "Rubber_Black", {fx[i], 0.01f, fz[i]}, {0.06f, 0.02f, 0.06f});
    b.meshTarget(g, seat, "Fabric_Green");
    return {g, 1.0f, 0.45f, "Sofa"};
}

// The parts are stacked by height: the frame ends at 0.4, the mattress fills 0.4 to 0.6 and the
// pillows lie from 0.6 to 0.7. Changing one height means moving what lies on top of it.
Piece bed(Builder& b, int parent, const std::string& n, Vec3 at, int turns) {
    int g = b.group(parent, n, at, turns);
    const std::string wood = b.pick({"Walnut_Veneer", "Pine_Wood", "Oak_Door"});
    b.box(g, n + "_Frame", wood, {0, 0.2f, 0}, {1.6f, 0.4f, 2.1f});
    b.box(g, n + "_Headboard", wood, {0, 0.6f, -1.03f}, {1.6f, 1.2f, 0.06f});
    int mattress = b.box(g, n + "_Mattress", b.pick({"Fabric_Blue", "Carpet_Beige", "Fabric_Green"}), {0, 0.5f, 0.03f},
                         {1.5f, 0.2f, 1.95f});
    b.box(g, n + "_Pillow_L", "Paint_White", {-0.38f, 0.65f, -0.75f}, {0.6f, 0.1f, 0.35f});
    b.box(g, n + "_Pillow_R", "Paint_White", {0.38f, 0.65f, -0.75f}, {0.6f, 0.1f, 0.35f});
    b.meshTarget(g, mattress, "Fabric_Red");
    return {g, 0.8f, 1.05f, "Bed"};
}

Piece cabinet(Builder& b, int parent, const std::string& n, Vec3 at, int turns) {
    int g = b.group(parent, n, at, turns);
    const std::string wood = b.pick({"Oak_Door", "Walnut_Veneer", "Pine_Wood"});
    b.box(g, n + "_Body", wood, {0, 0.9f, 0}, {1.0f, 1.8f, 0.5f});
    // The body's front is at z = 0.25, the doors fill 0.25 to 0.27 and the handles 0.27 to 0.29,
    // so no two faces coincide in view. Each door makes its own pick and the pair may differ.
    int left = b.box(g, n + "_Door_L", b.pick({"Oak_Door", "Walnut_Veneer"}), {-0.25f, 0.9f, 0.26f}, {0.48f, 1.7f, 0.02f});
    b.box(g, n + "_Door_R", b.pick({"Oak_Door", "Walnut_Veneer"}), {0.25f, 0.9f, 0.26f}, {0.48f, 1.7f, 0.02f});
    b.box(g, n + "_Handle_L", "Chrome", {-0.04f, 1.0f, 0.28f}, {0.02f, 0.2f, 0.02f});
    b.box(g, n + "_Handle_R", "Chrome", {0.04f, 1.0f, 0.28f}, {0.02f, 0.2f, 0.02f});
    b.meshTarget(g, left, "Walnut_Veneer");
    return {g, 0.5f, 0.25f, "Cabinet"};
}

Piece shelf(Builder& b, int parent, const std::string& n, Vec3 at, int turns) {
    int g = b.group(parent, n, at, turns);
    const std::string wood = b.pick({"Pine_Wood", "Walnut_Veneer"});
    b.box(g, n + "_Side_L", wood, {-0.6f, 1.0f, 0}, {0.03f, 2.0f, 0.35f});
    b.box(g, n + "_Side_R", wood, {0.6f, 1.0f, 0}, {0.03f, 2.0f, 0.35f});
    // Boards are 0.6 apart, at heights 0.1, 0.7, 1.3 and 1.9, between sides that are 2.0 high.
    for (int i = 0; i < 4; ++i)
        b.box(g, n + "_Board_" + std::to_string(i + 1), wood, {0, 0.1f + 0.6f * static_cast<float>(i), 0}, {1.2f, 0.03f, 0.35f});
    return {g, 0.62f, 0.18f, "Bookshelf"};
}

Piece rug(Builder& b, int parent, const std::string& n, Vec3 at, int turns) {
    int g = b.group(parent, n, at, turns);
    int r = b.box(g, n + "_Cloth", b.pick({"Carpet_Beige", "Fabric_Red", "Fabric_Blue"}), {0, 0.005f, 0}, {2.0f, 0.01f, 1.4f});
    b.meshTarget(g, r, "Carpet_Beige");
    return {g, 1.0f, 0.7f, "Rug"};
}

// A floor lamp with two shade types, switched as a family.
Piece lamp(Builder& b, int parent, const std::string& n, Vec3 at, int turns) {
    int g = b.group(parent, n, at, turns);
    b.box(g, n + "_Base", "Chrome", {0, 0.02f, 0}, {0.3f, 0.04f, 0.3f});
    b.box(g, n + "_Pole", "Steel_Brushed", {0, 0.77f, 0}, {0.03f, 1.5f, 0.03f});
    int round = b.box(g, n + "_Shade_Round", "Fabric_Blue", {0, 1.55f, 0}, {0.4f, 0.3f, 0.4f});
    int square = b.box(g, n + "_Shade_Square", b.pick({"Paint_White", "Ceramic_White"}), {0, 1.55f, 0}, {0.35f, 0.35f, 0.35f});
    // Both shades occupy the same spot, so one has to start inactive. The family's active entry
    // below names the round one; the two settings have to agree.
    b.setActive(square, false);
    b.component(round, "FamilyType", {{"Id", "lamp-shade-round"}});
    b.component(square, "FamilyType", {{"Id", "lamp-shade-square"}});
    // The types and the active entry are node indices in this bundle, not the string ids of the
    // two shades.
    b.component(g, "Family", {{"id", "lamp-shades"}, {"types", {round, square}}, {"active", round}});
    return {g, 0.2f, 0.2f, "Floor lamp"};
}

using PieceMaker = Piece (*)(Builder&, int, const std::string&, Vec3, int);

// Values passed between the building steps of one model: the outline, the outer wall material, the
// door position and the running counters.
struct Context {
    Builder& b;
    const ModelSpec& spec;
    BuiltModel& out;
    float W, D;
    // Stays 0 until facade() places the front door on the ground floor. Steps that read it have to
    // come later.
    float doorX = 0;
    std::string exterior;
    int doors = 0;
    // Counts over the whole building and not per storey, which keeps furniture names and
    // identifiers unique.
    int pieces = 0;
};

// Projects a line onto the floor plan by dropping the height. The points are in the level's
// coordinates, not relative to a wall or group.
void planLine(LevelPlan& plan, Vec3 a, Vec3 c, bool window = false, bool door = false) {
    plan.lines.push_back({a[0], a[2], c[0], c[2], window, door});
}

// An odd number of turns swaps width and depth. A bed (0.8 by 1.05) at x = 3, z = 4 with one turn
// covers x from 1.95 to 4.05 and z from 3.2 to 4.8.
void furnitureFootprint(LevelPlan& plan, const Piece& p, Vec3 at, int turns) {
    const float hx = (turns % 2 == 0) ? p.halfX : p.halfZ, hz = (turns % 2 == 0) ? p.halfZ : p.halfX;
    plan.furniture.push_back({at[0] - hx, at[2] - hz, at[0] + hx, at[2] + hz});
}

// Builds one outer wall of a storey as a row of equal bays, each a door, a window or plain wall.
// Sides 0 to 3 are the front at z = 0, the wall at x = W, the back at z = D and the wall at x = 0.
// The group starts at a corner and is turned so that local x follows the wall and local z points
// indoors, so the same offsets serve the four sides.
void facade(Context& c, int level, int f, int side, LevelPlan& plan) {
    Builder& b = c.b;
    const Vec3 starts[4] = {{0, 0, 0}, {c.W, 0, 0}, {c.W, 0, c.D}, {0, 0, c.D}};
    const int turnsOf[4] = {0, 3, 2, 1};
    const float length = (side % 2 == 0) ? c.W : c.D;
    const int turns = turnsOf[side];
    const std::string tag = std::to_string(f) + "_" + std::to_string(side);
    int g = b.group(level, "Facade_" + tag, starts[side], turns);
    // Bays are about 2.5 long, with at least two per wall. A length of 8 gives 3 bays of 2.67, and
    // a length of 4 gives 2 bays of 2.
    const int bays = std::max(2, static_cast<int>(length / 2.5f));
    const float bl = length / static_cast<float>(bays);
    const float t = kWall;
    // Repeats for the plan what the group's placement does for the nodes. On side 1 with W = 8,
    // the point 2 along and 0.1 across becomes x = 7.9, z = 2.
    auto footprint = [&](float along, float across) {
        Vec3 r = rotateY({along, 0, across}, turns);
        return Vec3{starts[side][0] + r[0], 0, starts[side][2] + r[2]};
    };
    bool frostedDone = false;
    for (int k = 0; k < bays; ++k) {
        const float cx = bl * static_cast<float>(k) + bl / 2;
        const std::string id = tag + "_" + std::to_string(k);
        const Vec3 a = footprint(bl * static_cast<float>(k), t / 2), e = footprint(bl * static_cast<float>(k + 1), t / 2);
        // The front door takes the middle bay: index 1 of 3, or index 2 of 4, just past the
        // centre.
        const bool door = f == 0 && side == 0 && k == bays / 2;
        // Remaining front bays are always windows. The short circuit means a random number is
        // drawn for the other sides alone, so reordering the condition would change the rest of
        // the model.
        const bool window = !door && (side == 0 || b.rng().chance(0.6));
        if (door) {
            // The offset along the wall equals the level's x here because side 0 starts at the
            // origin and is not turned.
            c.doorX = cx;
            const int number = ++c.doors;
            int d = b.group(g, "Door_" + id, {cx, 0, 0});
            // The opening is 1.0 wide and the rest of the bay is split over both sides: a bay of
            // 2.67 leaves 0.83 each. The lintel fills the height from 2.1 to 3.0.
            const float side_w = (bl - 1.0f) / 2;
            b.box(d, "Door_" + id + "_Wall_L", c.exterior, {-0.5f - side_w / 2, 1.5f, t / 2}, {side_w, 3.0f, t});
            b.box(d, "Door_" + id + "_Wall_R", c.exterior, {0.5f + side_w / 2, 1.5f, t / 2}, {side_w, 3.0f, t});
            b.box(d, "Door_" + id + "_Lintel", c.exterior, {0, 2.55f, t / 2}, {1.0f, 0.9f, t});
            const std::string jamb = b.pick({"Oak_Door", "Walnut_Veneer"});
            b.box(d, "Door_" + id + "_Jamb_L", jamb, {-0.48f, 1.05f, t / 2}, {0.04f, 2.1f, t + 0.02f});
            b.box(d, "Door_" + id + "_Jamb_R", jamb, {0.48f, 1.05f, t / 2}, {0.04f, 2.1f, t + 0.02f});
            int panel = b.box(d, "Door_" + id + "_Panel", "Oak_Door", {0, 1.05f, t / 2}, {0.92f, 2.08f, 0.05f});
            int glazed = b.box(d, "Door_" + id + "_Glazed", b.pick({"Glass_Tinted", "Glass_Clear"}), {0, 1.05f, t / 2},
                               {0.92f, 2.08f, 0.03f});
            b.setActive(glazed, false);
            b.box(d, "Door_" + id + "_Handle", "Metal_Black", {0.36f, 1.0f, -0.03f}, {0.12f, 0.02f, 0.02f});
            b.box(d, "Door_" + id + "_Stop", "Rubber_Black", {0.4f, 0.02f, t + 0.3f}, {0.05f, 0.04f, 0.05f});
            // Type ids are built from the door number, so door 1 gets 11 and 12. The instance
            // below refers to its types by node index, and its active entry is the panel because
            // the glazed version was switched off.
            b.component(panel, "FamilyInstanceType", {{"id", number * 10 + 1}});
            b.component(glazed, "FamilyInstanceType", {{"id", number * 10 + 2}});
            b.component(d, "FamilyInstance", {{"id", number}, {"types", {panel, glazed}}, {"active", panel}});
            b.familyInstance(d);
            b.info(d, "Front door", "door-" + id, "Doors", f);
            b.meshTarget(d, panel, "Walnut_Veneer");
            planLine(plan, a, e, false, true);
        } else if (window) {
            int w = b.group(g, "Window_" + id, {cx, 0, 0});
            // Leaves at least 0.2 of wall on both sides and caps the glass opening at 1.6. A bay
            // of 2.67 gives 1.6 with piers of 0.53; a bay of 1.8 gives 1.4 with piers of 0.2.
            const float ww = std::min(bl - 0.4f, 1.6f);
            const float pier = (bl - ww) / 2;
            // The sill ends at 0.9 and the lintel starts at 2.2; the piers and the frame fill the
            // 1.3 between them. These heights have to change together.
            b.box(w, "Window_" + id + "_Sill", c.exterior, {0, 0.45f, t / 2}, {bl, 0.9f, t});
            b.box(w, "Window_" + id + "_Lintel", c.exterior, {0, 2.6f, t / 2}, {bl, 0.8f, t});
            b.box(w, "Window_" + id + "_Pier_L", c.exterior, {-ww / 2 - pier / 2, 1.55f, t / 2}, {pier, 1.3f, t});
            b.box(w, "Window_" + id + "_Pier_R", c.exterior, {ww / 2 + pier / 2, 1.55f, t / 2}, {pier, 1.3f, t});
            const std::string frame = b.pick({"Metal_Black", "Pine_Wood"});
            b.box(w, "Window_" + id + "_Frame_T", frame, {0, 2.17f, t / 2}, {ww, 0.06f, 0.08f});
            b.box(w, "Window_" + id + "_Frame_B", frame, {0, 0.93f, t / 2}, {ww, 0.06f, 0.08f});
            b.box(w, "Window_" + id + "_Frame_L", frame, {-ww / 2 + 0.03f, 1.55f, t / 2}, {0.06f, 1.3f, 0.08f});
            b.box(w, "Window_" + id + "_Frame_R", frame, {ww / 2 - 0.03f, 1.55f, t / 2}, {0.06f, 1.3f, 0.08f});
            // The first window in the back wall gets the patterned glass. The flag is local to
            // this call, so this happens again on each storey, and that window makes no random
            // pick for its glass.
            const bool frosted = side == 2 && !frostedDone;
            frostedDone = frostedDone || frosted;
            const std::string glassMat = frosted ? "Frosted_Glass_Pattern" : b.pick({"Glass_Clear", "Glass_Tinted"});
            int glass = b.box(w, "Window_" + id + "_Glass", glassMat, {0, 1.55f, t / 2}, {ww - 0.06f, 1.2f, 0.02f});
            // A random number stands in for a hash of the mesh, with source and current equal. The
            // shift keeps it below 2^62, so it also fits a signed 64-bit integer when read back
            // from JSON.
            const std::uint64_t hash = b.rng().next() >> 2;
            b.component(glass, "MeshInformationBehaviour", {{"SourceHash", hash}, {"CurrentHash", hash}});
            if (side == 0) {
                const char* curtain = (k % 2 == 0) ? "Curtain_Sheer" : "Lace_Screen";
                b.box(w, "Window_" + id + "_Curtain", curtain, {0, 1.6f, t + 0.08f}, {ww + 0.2f, 1.5f, 0.02f});
            }
            b.info(w, "Window " + id, "window-" + id, "Windows", f);
            b.meshTarget(w, glass, "Glass_Tinted");
            planLine(plan, a, e, true);
        } else {
            int wall = b.box(g, "Wall_" + id, c.exterior, {cx, 1.5f, t / 2}, {bl, 3.0f, t});
            b.info(wall, "Wall " + id, "wall-" + id, "Walls", f);
            planLine(plan, a, e);
        }
    }
}

// Builds storey f in its own group, so heights below are relative to its floor. The facades come
// before the hall floor, which needs the door position, and the rooms before the kitchen, which is
// placed in the first one.
void level(Context& c, int root, int f, LevelPlan& plan) {
    Builder& b = c.b;
    const float W = c.W, D = c.D;
    const std::string fs = std::to_string(f);
    int lv = b.group(root, "Level_" + fs, {0, kLevelHeight * static_cast<float>(f), 0});
    const std::string floorMat =
        f == 0 ? std::string("Oak_Floor") : b.pick({"Oak_Parquet_Herringbone", "Slate_Floor", "Carpet_Beige", "Stone_Tiles"});
    // The centre is half the thickness below zero, which puts the top of the slab at height 0,
    // where furniture and walls stand.
    int slab = b.box(lv, "Slab_" + fs, floorMat, {W / 2, -0.1f, D / 2}, {W, 0.2f, D});
    b.walkable(slab);
    b.info(slab, "Floor slab " + fs, "slab-" + fs, "Floors", f);
    b.component(slab, "Properties",
                {{"properties", Json::array({{{"name", "Area"}, {"value", Engine::Json::shortestText(W * D) + " m2"}, {"isObject", false},
                                              {"properties", Json::array()}},
                                             {{"name", "Finish"}, {"value", floorMat}, {"isObject", false},
                                              {"properties", Json::array()}}})}});

    for (int side = 0; side < 4; ++side) facade(c, lv, f, side, plan);

    // Partitions and rooms.
    const float xs = static_cast<float>(static_cast<int>(W * b.rng().uniform(0.45f, 0.6f) * 10.f)) / 10.f;
    // Start of a doorway 0.9 wide in the middle of the depth. With D = 10 it runs from 4.55 to
    // 5.45, and part A covers 0.2 to 4.55.
    const float dz = D / 2 - 0.45f;
    int pa = b.box(lv, "Partition_" + fs + "_0_A", "Paint_White", {xs, 1.5f, (0.2f + dz) / 2}, {0.1f, 3.0f, dz - 0.2f});
    int pb = b.box(lv, "Partition_" + fs + "_0_B", "Paint_White", {xs, 1.5f, (dz + 0.9f + D - 0.2f) / 2},
                   {0.1f, 3.0f, D - 0.2f - dz - 0.9f});
    b.box(lv, "Partition_" + fs + "_0_Lintel", "Paint_White", {xs, 2.55f, dz + 0.45f}, {0.1f, 0.9f, 0.9f});
    b.info(pa, "Partition " + fs + ".0 A", "partition-" + fs + "-0-a", "Walls", f);
    b.info(pb, "Partition " + fs + ".0 B", "partition-" + fs + "-0-b", "Walls", f);
    // The quarter turn lays the leaf's width along z, the direction of this partition.
    int inner = b.group(lv, "InnerDoor_" + fs + "_0", {xs, 0, dz + 0.45f}, 1);
    b.box(inner, "InnerDoor_" + fs + "_0_Leaf", b.pick({"Oak_Door", "Walnut_Veneer"}), {0, 1.05f, 0}, {0.86f, 2.05f, 0.04f});
    b.info(inner, "Inner door " + fs + ".0", "innerdoor-" + fs + "-0", "Doors", f);
    planLine(plan, {xs, 0, 0.2f}, {xs, 0, dz});
    planLine(plan, {xs, 0, dz}, {xs, 0, dz + 0.9f}, false, true);
    planLine(plan, {xs, 0, dz + 0.9f}, {xs, 0, D - 0.2f});

    // The first room lies beside the dividing wall at low x and spans the full depth. It has to
    // stay first, since the kitchen uses rooms[0]. The 0.05 is half the partition's thickness.
    std::vector<Room> rooms = {{0.2f, 0.2f, xs - 0.05f, D - 0.2f}};
    // From a depth of 9 the other side is split into two rooms by a second partition; shallower
    // houses keep one room there.
    if (D >= 9.f) {
        const float zs = static_cast<float>(static_cast<int>(D * 0.5f * 10.f)) / 10.f;
        // Centres the doorway between the dividing wall and the outer wall: with xs = 5.3 and W =
        // 10 it runs from 7.2 to 8.1.
        const float dx = (xs + W) / 2 - 0.45f;
        int qa = b.box(lv, "Partition_" + fs + "_1_A", "Paint_White", {(xs + dx) / 2, 1.5f, zs}, {dx - xs, 3.0f, 0.1f});
        int qb = b.box(lv, "Partition_" + fs + "_1_B", "Paint_White", {(dx + 0.9f + W - 0.2f) / 2, 1.5f, zs},
                       {W - 0.2f - dx - 0.9f, 3.0f, 0.1f});
        b.info(qa, "Partition " + fs + ".1 A", "partition-" + fs + "-1-a", "Walls", f);
        b.info(qb, "Partition " + fs + ".1 B", "partition-" + fs + "-1-b", "Walls", f);
        planLine(plan, {xs, 0, zs}, {dx, 0, zs});
        planLine(plan, {dx, 0, zs}, {dx + 0.9f, 0, zs}, false, true);
        planLine(plan, {dx + 0.9f, 0, zs}, {W - 0.2f, 0, zs});
        rooms.push_back({xs + 0.05f, 0.2f, W - 0.2f, zs - 0.05f});
        rooms.push_back({xs + 0.05f, zs + 0.05f, W - 0.2f, D - 0.2f});
    } else {
        rooms.push_back({xs + 0.05f, 0.2f, W - 0.2f, D - 0.2f});
    }

    // Both tables have six entries to match the range(0, 5) draws below. A new piece means
    // widening that range too, and it changes what existing seeds produce.
    static const PieceMaker kGround[] = {sofa, table, rug, cabinet, shelf, chair};
    static const PieceMaker kUpper[] = {bed, cabinet, shelf, table, rug, chair};
    for (std::size_t r = 0; r < rooms.size(); ++r) {
        const Room& room = rooms[r];
        const float rw = room.x1 - room.x0, rd = room.z1 - room.z0;
        // A room gets two cells in a direction from 4.0 upwards and one otherwise, with one piece
        // per cell. A room of 5 by 9.6 has four cells.
        const int nx = rw >= 4.f ? 2 : 1, nz = rd >= 4.f ? 2 : 1;
        for (int iz = 0; iz < nz; ++iz) {
            for (int ix = 0; ix < nx; ++ix) {
                // Skipped before any draw. In a first room with a single cell this leaves no loose
                // furniture on the ground floor.
                if (f == 0 && r == 0 && ix == 0 && iz == nz - 1) continue;  // the kitchen
                const PieceMaker make = f == 0 ? kGround[b.rng().range(0, 5)] : kUpper[b.rng().range(0, 5)];
                // Centre of the cell: with two cells across, the pieces stand at a quarter and
                // three quarters of the room's width.
                const Vec3 at = {room.x0 + rw * (static_cast<float>(ix) + 0.5f) / static_cast<float>(nx), 0,
                                 room.z0 + rd * (static_cast<float>(iz) + 0.5f) / static_cast<float>(nz)};
                const int turns = b.rng().range(0, 3);
                // The counter moves on here, so the identifier below subtracts 1 to carry the same
                // number as the name.
                const std::string name = "Furniture_" + fs + "_" + std::to_string(c.pieces++);
                Piece p = make(b, lv, name, at, turns);
                b.info(p.node, p.friendly, "furniture-" + fs + "-" + std::to_string(c.pieces - 1), "Furniture", f, true);
                furnitureFootprint(plan, p, at, turns);
            }
        }
        const std::string rs = fs + "_" + std::to_string(r);
        const Vec3 lampAt = {room.x1 - 0.4f, 0, room.z0 + 0.4f};
        Piece l = lamp(b, lv, "Lamp_" + rs, lampAt, 0);
        b.info(l.node, "Floor lamp " + rs, "lamp-" + rs, "Lighting", f, true);
        int light = b.box(lv, "CeilingLight_" + rs, "Ceramic_White", {(room.x0 + room.x1) / 2, 2.85f, (room.z0 + room.z1) / 2},
                          {0.4f, 0.08f, 0.4f});
        b.info(light, "Ceiling light " + rs, "light-" + rs, "Lighting", f);
    }

    // The sheet is 0.02 thick and centred 0.21 from the outline, so its back touches the inner
    // wall face at W - 0.2. The accent wall on the opposite side uses the same offset.
    int paper = b.box(lv, "Wallpaper_" + fs, "Wallpaper_Stripes", {W - 0.21f, 1.4f, D / 2}, {0.02f, 2.6f, 2.4f});
    b.info(paper, "Wallpaper " + fs, "wallpaper-" + fs, "Walls", f);

    if (f == 0) {
        int accent = b.box(lv, "AccentWall_0", "Custom_Unlisted_Paint", {0.21f, 1.4f, D / 2}, {0.02f, 2.6f, 2.0f});
        b.info(accent, "Accent wall", "accent-0", "Walls", 0);
        int hall = b.box(lv, "HallFloor_0", "Oak_Parquet_Herringbone", {c.doorX, 0.005f, 1.2f}, {1.6f, 0.01f, 2.0f});
        b.walkable(hall);
        b.info(hall, "Hall floor", "hall-0", "Floors", 0);

        // Kitchen: two design options on the same spot.
        const Room& room = rooms[0];
        // The counter is 2.8 wide, so it starts 0.2 from the room's edge. Being 0.6 deep, it keeps
        // 0.05 free behind it.
        const Vec3 anchor = {room.x0 + 1.6f, 0, room.z1 - 0.35f};
        const std::string fronts = b.pick({"Oak_Door", "Walnut_Veneer"});
        const std::string top = b.pick({"Marble_White", "Stone_Tiles", "Concrete_Smooth"});
        // Two turns make the kitchen face the front of the house, so its local +z points to lower
        // z on the level. The block at local z = 1.5 therefore stands 1.5 in front of the anchor.
        int island = b.group(lv, "Kitchen_Island", anchor, 2);
        b.box(island, "Kitchen_Island_Counter", fronts, {0, 0.45f, 0}, {2.8f, 0.9f, 0.6f});
        int islandTop = b.box(island, "Kitchen_Island_Top", top, {0, 0.92f, 0}, {2.84f, 0.04f, 0.64f});
        b.box(island, "Kitchen_Island_Block", fronts, {0, 0.45f, 1.5f}, {1.8f, 0.9f, 0.9f});
        b.box(island, "Kitchen_Island_BlockTop", top, {0, 0.92f, 1.5f}, {1.84f, 0.04f, 0.94f});
        b.box(island, "Kitchen_Island_Sink", "Ceramic_White", {0.6f, 0.95f, 0}, {0.5f, 0.05f, 0.4f});
        b.box(island, "Kitchen_Island_Tap", "Chrome", {0.6f, 1.1f, -0.2f}, {0.03f, 0.3f, 0.03f});
        int corner = b.group(lv, "Kitchen_Corner", anchor, 2);
        // Both kitchens share one anchor, so the second is switched off. This has to match the
        // set's active index 0, which selects the island.
        b.setActive(corner, false);
        b.box(corner, "Kitchen_Corner_Counter", fronts, {0, 0.45f, 0}, {2.8f, 0.9f, 0.6f});
        b.box(corner, "Kitchen_Corner_Leg", fronts, {1.1f, 0.45f, 1.1f}, {0.6f, 0.9f, 1.6f});
        b.box(corner, "Kitchen_Corner_Top", top, {0, 0.92f, 0}, {2.84f, 0.04f, 0.64f});
        b.box(corner, "Kitchen_Corner_LegTop", top, {1.1f, 0.92f, 1.1f}, {0.64f, 0.04f, 1.64f});
        b.box(corner, "Kitchen_Corner_Sink", "Ceramic_White", {-0.6f, 0.95f, 0}, {0.5f, 0.05f, 0.4f});
        int splash = b.box(lv, "Kitchen_Backsplash", "Kitchen_Tiles", {anchor[0], 1.3f, room.z1 + 0.01f}, {2.8f, 0.7f, 0.02f});
        b.info(splash, "Backsplash", "kitchen-backsplash", "Kitchen", 0);
        b.info(island, "Kitchen with island", "kitchen-island", "Kitchen", 0);
        b.info(corner, "Corner kitchen", "kitchen-corner", "Kitchen", 0);
        b.meshTarget(island, islandTop, "Marble_White");
        // The plan shows the island version: 1.95 in front of the anchor is the far edge of the
        // block (1.5 + 0.45), and 0.3 behind it is the back of the counter.
        plan.furniture.push_back({anchor[0] - 1.4f, anchor[2] - 1.95f, anchor[0] + 1.4f, anchor[2] + 0.3f});

        const std::string setId = "dos-" + std::to_string(c.spec.modelId) + "-kitchen";
        Json elementA = {{"sceneObject", island}, {"position", vec(b.localOf(island))}, {"positionUpdated", false},
                         {"localPositionSet", false}, {"worldPositionSet", false},
                         {"rotation", Json::array({0, 0, 0, 1})}, {"rotationUpdated", false},
                         {"localRotationSet", false}, {"worldRotationSet", false}};
        // The same two turns that the corner group was created with, so the rotation stored in the
        // option equals the node's own. Turn both together.
        const auto q = quarterTurn(2);
        Json elementB = {{"sceneObject", corner}, {"position", vec(b.localOf(corner))}, {"positionUpdated", true},
                         {"localPositionSet", true}, {"worldPositionSet", false},
                         {"rotation", Json::array({q[0], q[1], q[2], q[3]})}, {"rotationUpdated", true},
                         {"localRotationSet", true}, {"worldRotationSet", false}};
        Json set = {{"name", "Keuken"}, {"id", setId}, {"active", 0},
                    {"designOptions",
                     Json::array({{{"name", "Kitchen_Island"}, {"friendlyName", "Keuken met kookeiland"},
                                   {"shortDescription", "Kookeiland"}, {"description", "Open keuken met kookeiland en spoelbak."},
                                   {"id", setId + "-island"}, {"isPrimary", true}, {"price", 0},
                                   {"elements", Json::array({elementA})}},
                                  {{"name", "Kitchen_Corner"}, {"friendlyName", "Hoekkeuken"},
                                   {"shortDescription", "L-vorm"}, {"description", "Hoekkeuken langs de achtergevel."},
                                   {"id", setId + "-corner"}, {"isPrimary", false}, {"price", 4500},
                                   {"elements", Json::array({elementB})}}})}};
        // The ids are spelled out again for the caller and have to equal those in the JSON above,
        // in the same order.
        b.designOptionSet(set, {setId, "Keuken", {setId + "-island", setId + "-corner"}});
    } else {
        // Hangs outside the front wall, from z = -1.2 to 0, with the top of its floor level with
        // the storey's slab.
        int balcony = b.group(lv, "Balcony_" + fs, {W / 2, 0, 0});
        int floor = b.box(balcony, "Balcony_" + fs + "_Floor", b.pick({"Stone_Tiles", "Concrete_Smooth"}), {0, -0.05f, -0.6f},
                          {2.4f, 0.1f, 1.2f});
        b.walkable(floor);
        b.box(balcony, "Balcony_" + fs + "_Railing", "Perforated_Metal", {0, 0.5f, -1.19f}, {2.4f, 1.0f, 0.03f});
        b.box(balcony, "Balcony_" + fs + "_Side_L", "Perforated_Metal", {-1.19f, 0.5f, -0.6f}, {0.03f, 1.0f, 1.2f});
        b.box(balcony, "Balcony_" + fs + "_Side_R", "Perforated_Metal", {1.19f, 0.5f, -0.6f}, {0.03f, 1.0f, 1.2f});
        b.info(balcony, "Balcony " + fs, "balcony-" + fs, "Balconies", f);
    }
}

// Sits on top of the last storey: with two levels the group is at height 6. The slab sticks out
// 0.2 on each side and carries the parapets, which start at its upper face, 0.2. Elements are
// registered with the level count, one past the index of the last storey.
void roof(Context& c, int root) {
    Builder& b = c.b;
    const float W = c.W, D = c.D;
    int r = b.group(root, "Roof", {0, kLevelHeight * static_cast<float>(c.spec.levels), 0});
    int slab = b.box(r, "Roof_Slab", "Roof_Tiles_Anthracite", {W / 2, 0.1f, D / 2}, {W + 0.4f, 0.2f, D + 0.4f});
    b.info(slab, "Roof", "roof-slab", "Roof", c.spec.levels);
    const char* names[4] = {"Roof_Parapet_S", "Roof_Parapet_E", "Roof_Parapet_N", "Roof_Parapet_W"};
    const Vec3 centers[4] = {{W / 2, 0.45f, -0.1f}, {W + 0.1f, 0.45f, D / 2}, {W / 2, 0.45f, D + 0.1f}, {-0.1f, 0.45f, D / 2}};
    const Vec3 sizes[4] = {{W + 0.4f, 0.5f, 0.2f}, {0.2f, 0.5f, D + 0.4f}, {W + 0.4f, 0.5f, 0.2f}, {0.2f, 0.5f, D + 0.4f}};
    for (int i = 0; i < 4; ++i) {
        int p = b.box(r, names[i], "Plaster_Grey", centers[i], sizes[i]);
        b.info(p, "Parapet", "parapet-" + std::to_string(i), "Roof", c.spec.levels);
    }
    b.box(r, "Roof_Railing", "Perforated_Metal", {W / 2, 0.95f, -0.15f}, {W * 0.6f, 0.5f, 0.03f});
}

// Adds option sets whose variants share one position, with the first variant visible and the other
// nodes switched off. It reads the door position, so it has to follow the ground floor.
void designOptionsOutside(Context& c, int root) {
    Builder& b = c.b;
    const std::string mid = std::to_string(c.spec.modelId);
    // Canopy over the front door: two variants and "none".
    const Vec3 at = {c.doorX, 2.45f, -0.7f};
    int flat = b.group(root, "Canopy_Flat", at);
    b.box(flat, "Canopy_Flat_Plate", b.pick({"Concrete_Smooth", "Plaster_Grey"}), {0, 0, 0}, {1.8f, 0.1f, 1.2f});
    int glass = b.group(root, "Canopy_Glass", at);
    b.setActive(glass, false);
    b.box(glass, "Canopy_Glass_Pane", b.pick({"Glass_Tinted", "Glass_Clear"}), {0, 0, 0}, {1.8f, 0.03f, 1.2f});
    b.box(glass, "Canopy_Glass_Bar_L", "Metal_Black", {-0.8f, -0.05f, 0}, {0.05f, 0.05f, 1.2f});
    b.box(glass, "Canopy_Glass_Bar_R", "Metal_Black", {0.8f, -0.05f, 0}, {0.05f, 0.05f, 1.2f});
    b.info(flat, "Flat canopy", "canopy-flat", "Site", 0);
    b.info(glass, "Glass canopy", "canopy-glass", "Site", 0);
    // Takes the position relative to the parent. The variants hang directly under the root and are
    // not turned, which is why the fixed identity rotation matches their nodes.
    auto element = [&](int node) {
        return Json{{"sceneObject", node}, {"position", vec(b.localOf(node))}, {"positionUpdated", false},
                    {"localPositionSet", false}, {"worldPositionSet", false}, {"rotation", Json::array({0, 0, 0, 1})},
                    {"rotationUpdated", false}, {"localRotationSet", false}, {"worldRotationSet", false}};
    };
    const std::string canopyId = "dos-" + mid + "-canopy";
    auto option = [](const std::string& name, const std::string& friendly, const std::string& id, bool primary, int price,
                     Json elements) {
        return Json{{"name", name}, {"friendlyName", friendly}, {"shortDescription", friendly}, {"description", ""},
                    {"id", id}, {"isPrimary", primary}, {"price", price}, {"elements", std::move(elements)}};
    };
    // The third option has an empty element list, so choosing no canopy needs no node of its own.
    // Its price is negative, a reduction against the first option.
    Json canopy = {{"name", "Luifel"}, {"id", canopyId}, {"active", 0},
                   {"designOptions", Json::array({option("Canopy_Flat", "Platte luifel", canopyId + "-flat", true, 0,
                                                         Json::array({element(flat)})),
                                                  option("Canopy_Glass", "Glazen luifel", canopyId + "-glass", false, 1200,
                                                         Json::array({element(glass)})),
                                                  option("Canopy_None", "Geen luifel", canopyId + "-none", false, -300,
                                                         Json::array())})}};
    b.designOptionSet(canopy, {canopyId, "Luifel", {canopyId + "-flat", canopyId + "-glass", canopyId + "-none"}});

    // The canopy set is made for every project model; the garden set depends on the specification.
    if (!c.spec.gardenOptions) return;
    // Shed and pond share this point. site() keeps trees away from x beyond W + 3.5 and z between
    // D/2 - 2 and D/2 + 4, so moving it means moving that zone as well.
    const Vec3 g = {c.W + 6.5f, 0, c.D / 2 + 1.f};
    int shed = b.group(root, "Garden_Shed", g);
    const std::string wood = b.pick({"Pine_Wood", "Walnut_Veneer"});
    b.box(shed, "Garden_Shed_Wall_S", wood, {0, 1.1f, -1.1f}, {2.4f, 2.2f, 0.1f});
    b.box(shed, "Garden_Shed_Wall_N", wood, {0, 1.1f, 1.1f}, {2.4f, 2.2f, 0.1f});
    b.box(shed, "Garden_Shed_Wall_E", wood, {1.15f, 1.1f, 0}, {0.1f, 2.2f, 2.2f});
    b.box(shed, "Garden_Shed_Wall_W", wood, {-1.15f, 1.1f, 0}, {0.1f, 2.2f, 2.2f});
    b.box(shed, "Garden_Shed_Roof", "Roof_Tiles_Anthracite", {0, 2.25f, 0}, {2.6f, 0.1f, 2.6f});
    int pond = b.group(root, "Garden_Pond", g);
    b.setActive(pond, false);
    b.box(pond, "Garden_Pond_Water", b.pick({"Glass_Tinted", "Glass_Clear"}), {0, -0.05f, 0}, {2.4f, 0.05f, 1.8f});
    // The index's parity chooses the side and its half chooses front or back, which puts one stone
    // near each corner of the water. Each stone picks its own material.
    for (int i = 0; i < 4; ++i)
        b.box(pond, "Garden_Pond_Stone_" + std::to_string(i + 1), b.pick({"Slate_Floor", "Stone_Tiles"}),
              {(i % 2 == 0 ? -1.3f : 1.3f), 0.1f, (i < 2 ? -0.5f : 0.5f)}, {0.3f, 0.2f, 0.4f});
    b.info(shed, "Garden shed", "garden-shed", "Site", 0, true);
    b.info(pond, "Pond", "garden-pond", "Site", 0);
    const std::string gardenId = "dos-" + mid + "-garden";
    Json garden = {{"name", "Tuin"}, {"id", gardenId}, {"active", 0},
                   {"designOptions", Json::array({option("Garden_Shed", "Tuinhuis", gardenId + "-shed", true, 0,
                                                         Json::array({element(shed)})),
                                                  option("Garden_Pond", "Vijver", gardenId + "-pond", false, 2500,
                                                         Json::array({element(pond)}))})}};
    b.designOptionSet(garden, {gardenId, "Tuin", {gardenId + "-shed", gardenId + "-pond"}});
}

// Lays out the garden around the house. The lawn reaches 12 past the outline and its top lies at
// -0.1, just below the floors; the path and the terrace rest on that height.
void site(Context& c, int root) {
    Builder& b = c.b;
    const float W = c.W, D = c.D;
    int s = b.group(root, "Site", {0, 0, 0});
    int ground = b.box(s, "Site_Ground", "Grass_Lawn", {W / 2, -0.2f, D / 2}, {W + 24.f, 0.2f, D + 24.f});
    b.walkable(ground);
    b.info(ground, "Garden", "site-ground", "Site", 0);
    int path = b.box(s, "Site_Path", "Gravel_Path", {c.doorX, -0.09f, -6.f}, {1.4f, 0.02f, 12.f});
    b.walkable(path);
    b.info(path, "Path", "site-path", "Site", 0);
    int terrace = b.box(s, "Site_Terrace", "Stone_Tiles", {W / 2, -0.05f, D + 1.5f}, {W * 0.6f, 0.1f, 3.f});
    b.walkable(terrace);
    b.info(terrace, "Terrace", "site-terrace", "Site", 0);
    int ivy = b.box(s, "Site_Ivy", "Ivy_Wall", {W / 2, 1.5f, D + 0.02f}, {W * 0.4f, 2.6f, 0.02f});
    b.info(ivy, "Ivy", "site-ivy", "Site", 0);

    const int trees = b.rng().range(6, 10);
    int placed = 0;
    // Positions are tried at random and rejected when they fall in a reserved zone. The limit of
    // 400 attempts guarantees an end, so a tight plot may get fewer trees than drawn.
    for (int attempt = 0; attempt < 400 && placed < trees; ++attempt) {
        // Places trees on a half-unit grid from -9 to 9 past the outline: with W = 10 the draw
        // runs to 56, which gives x = 19. Drawing x and z in separate statements fixes their
        // order.
        const float x = -9.f + 0.5f * static_cast<float>(b.rng().range(0, static_cast<int>(2 * (W + 18))));
        const float z = -9.f + 0.5f * static_cast<float>(b.rng().range(0, static_cast<int>(2 * (D + 18))));
        // Zones for house and terrace, path, garden options, material samples and annex. They
        // repeat positions chosen by the other steps and apply even when the annex or garden
        // options are left out, so those switches do not alter the test itself.
        const bool nearHouse = x > -2.f && x < W + 2.f && z > -2.f && z < D + 4.f;
        const bool nearPath = std::abs(x - c.doorX) < 1.6f && z < 0.f;
        const bool nearGarden = x > W + 3.5f && z > D / 2 - 2.f && z < D / 2 + 4.f;
        const bool nearSamples = z > D + 4.5f && z < D + 7.5f;
        const bool nearAnnex = x > W && x < W + 5.f && z < 4.5f;
        if (nearHouse || nearPath || nearGarden || nearSamples || nearAnnex) continue;
        const std::string n = "Tree_" + std::to_string(placed);
        int t = b.group(s, n, {x, 0, z});
        b.box(t, n + "_Trunk", b.pick({"Pine_Wood", "Walnut_Veneer"}), {0, 1.25f, 0}, {0.25f, 2.5f, 0.25f});
        b.box(t, n + "_Crown", "Tree_Crown", {0, 3.2f, 0}, {2.0f, 1.8f, 2.0f});
        b.box(t, n + "_Top", "Tree_Crown", {0, 4.4f, 0}, {1.2f, 1.0f, 1.2f});
        b.info(t, "Tree", "tree-" + std::to_string(placed), "Site", 0, true);
        ++placed;
    }
    int hedge = 0;
    // Pieces are 3 long and placed while they fit before W + 10: a width of 10 gives ten
    // positions. One whose centre is within 2 of the door's x is dropped to leave the path open,
    // and it uses up no number.
    for (float x = -10.f; x + 3.f <= W + 10.f; x += 3.f) {
        if (std::abs(x + 1.5f - c.doorX) < 2.f) continue;
        const std::string n = "Hedge_" + std::to_string(hedge++);
        int h = b.box(s, n, "Hedge_Leaves", {x + 1.5f, 0.5f, -10.f}, {2.9f, 1.0f, 0.6f});
        b.info(h, "Hedge", "hedge-" + std::to_string(hedge - 1), "Site", 0);
    }
    int fence = 0;
    // The back fence has no opening. Each section carries one post at its low-x end, so a
    // section's far end is held by the post of the next.
    for (float x = -10.f; x + 2.5f <= W + 10.f; x += 2.5f) {
        const std::string n = "Fence_" + std::to_string(fence++);
        int f = b.group(s, n, {x + 1.25f, 0, D + 10.f});
        b.box(f, n + "_Panel", "Fence_Lattice", {0, 0.8f, 0}, {2.4f, 1.6f, 0.04f});
        b.box(f, n + "_Post", "Pine_Wood", {-1.22f, 0.85f, 0}, {0.08f, 1.7f, 0.08f});
        b.info(f, "Fence", "fence-" + std::to_string(fence - 1), "Site", 0);
    }
}

// A garden room of 3 by 3 beside the house, spanning W + 1 to W + 4 and z from 0.5 to 3.5. It has
// walls on three sides and is open towards the house. site() reserves this area from trees, so
// both need the same bounds.
void annex(Context& c, int root) {
    Builder& b = c.b;
    int a = b.group(root, "Annex", {c.W + 1.0f, 0, 0.5f});
    const std::string wall = c.exterior;
    int slab = b.box(a, "Annex_Slab", b.pick({"Slate_Floor", "Stone_Tiles"}), {1.5f, -0.1f, 1.5f}, {3.f, 0.2f, 3.f});
    b.walkable(slab);
    int s = b.box(a, "Annex_Wall_S", wall, {1.5f, 1.25f, 0.1f}, {3.f, 2.5f, 0.2f});
    int e = b.box(a, "Annex_Wall_E", wall, {2.9f, 1.25f, 1.5f}, {0.2f, 2.5f, 3.f});
    int n = b.box(a, "Annex_Wall_N", wall, {1.5f, 1.25f, 2.9f}, {3.f, 2.5f, 0.2f});
    b.box(a, "Annex_Window", b.pick({"Glass_Clear", "Glass_Tinted"}), {1.5f, 1.3f, -0.01f}, {1.6f, 1.0f, 0.02f});
    int r = b.box(a, "Annex_Roof", "Roof_Tiles_Anthracite", {1.5f, 2.6f, 1.5f}, {3.2f, 0.2f, 3.2f});
    b.info(slab, "Garden room floor", "annex-slab", "Floors", 0);
    b.info(s, "Garden room wall S", "annex-wall-s", "Walls", 0);
    b.info(e, "Garden room wall E", "annex-wall-e", "Walls", 0);
    b.info(n, "Garden room wall N", "annex-wall-n", "Walls", 0);
    b.info(r, "Garden room roof", "annex-roof", "Roof", 0);
}

}  // namespace

// The order of the steps matters twice: later steps read values set by earlier ones, and the
// random draws are shared, so moving a step gives a different house for the same seed.
BuiltModel buildProjectModel(const ModelSpec& spec, const Catalog& catalog) {
    BuiltModel out;
    out.width = spec.width;
    out.depth = spec.depth;
    out.levels = spec.levels;
    Builder b(spec, catalog, out);
    Context c{b, spec, out, static_cast<float>(spec.width), static_cast<float>(spec.depth)};
    c.exterior = b.pick({"Brick_Red", "Brick_Yellow", "Plaster_Grey", "Concrete_Smooth"});
    // Sized before the loop, because level() holds a reference to its plan while it runs and
    // growing the vector would invalidate it.
    out.plans.resize(static_cast<std::size_t>(spec.levels));
    for (int f = 0; f < spec.levels; ++f) level(c, b.root(), f, out.plans[static_cast<std::size_t>(f)]);
    roof(c, b.root());
    designOptionsOutside(c, b.root());
    site(c, b.root());
    if (spec.annex) annex(c, b.root());
    // Comes after the other parts so that it sees which materials they used. The row at z = D + 6
    // lies in the strip that site() keeps free of trees.
    b.sampleUnused({-8.f, 0, c.D + 6.f});
    b.finish();
    return out;
}

// Makes the requested number of boxes in blocks of 100, with the last block taking the rest: 250
// boxes give blocks of 100, 100 and 50. The groups, the ground and the root come on top of that
// number. The specification has to name at least one material. There are no floor plans.
BuiltModel buildBenchmarkModel(const ModelSpec& spec, const Catalog& catalog, int objects) {
    BuiltModel out;
    out.levels = 1;
    Builder b(spec, catalog, out);
    const int perBlock = 100;
    const int blocks = (objects + perBlock - 1) / perBlock;
    const int columns = 32;
    const std::size_t materials = std::max<std::size_t>(1, spec.materials.size());
    int made = 0;
    for (int i = 0; i < blocks; ++i) {
        const std::string bn = "Block_" + std::to_string(i);
        // Blocks fill rows of 32 at a distance of 12, so block 33 stands in column 1 of row 1, at
        // {12, 0, 12}.
        int g = b.group(b.root(), bn, {static_cast<float>(i % columns) * 12.f, 0, static_cast<float>(i / columns) * 12.f});
        for (int j = 0; j < perBlock && made < objects; ++j, ++made) {
            // Heights run from 1.0 to 3.0 in steps of 0.5 and follow from the indices, not from
            // the random generator. Box 1 of block 0 has 7 % 5 = 2 and is 2.0 high.
            const float h = 1.f + 0.5f * static_cast<float>((j * 7 + i) % 5);
            // Cycles by the overall count, so the materials continue across blocks instead of
            // restarting in each.
            const std::string& mat = spec.materials[static_cast<std::size_t>(made) % materials];
            b.box(g, bn + "_Box_" + std::to_string(j), mat,
                  {static_cast<float>(j % 10) * 1.1f, h / 2, static_cast<float>(j / 10) * 1.1f}, {1.f, h, 1.f});
        }
        b.info(g, "Block " + std::to_string(i), "block-" + std::to_string(i), "Blocks", 0);
    }
    // The ground spans 32 columns whatever the number of blocks, and as many rows as are started:
    // 3 blocks give one row, 384 by 12.
    int ground = b.box(b.root(), "Bench_Ground", spec.materials.front(),
                       {static_cast<float>(columns) * 6.f, -0.1f, static_cast<float>((blocks + columns - 1) / columns) * 6.f},
                       {static_cast<float>(columns) * 12.f, 0.2f, static_cast<float>((blocks + columns - 1) / columns) * 12.f});
    b.walkable(ground);
    b.finish();
    return out;
}

}  // namespace Ardentix::Content

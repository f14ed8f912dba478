/*
 * Turns a parsed bundle into a report, either as a JSON value or as an indented text tree.
 * readBundle fills a BundleData; describe and describeText then go through it in the same order:
 * scenes with their node trees and metadata, assets, meshes, materials. Nodes, meshes and
 * materials refer to each other by index into the vectors of BundleData, so the walkers need the
 * whole bundle and rely on those indices being in range. Both walkers leave out values that equal
 * the default, so a missing entry means the default and not an unknown value.
 */
#include "InspectCommand.h"

#include <sstream>

#include "ToolSupport.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/files/Files.h"
#include "lumeo/MetaObjectName.h"
#include "platform/json/JsonFull.h"
#include "platform/json/ShortestFloat.h"

namespace Ardentix::BundleTool {

using Engine::Bundle::BundleData;
using Engine::Bundle::NodeData;
using Engine::Json::Value;
using Support::absolute;
using Support::fail;

namespace {

// --- numbers as short text ---

using Engine::Json::shortestNumber;
using Engine::Json::shortestText;

// Works for whatever can be indexed, such as a glm vector or a material colour; n must not exceed
// its length.
template <class V>
Value array(const V& v, int n) {
    Value out = Value::array();
    // A float widened straight to double would be written with its rounding error, 0.1f as
    // 0.10000000149011612, hence the detour through shortestNumber.
    for (int i = 0; i < n; ++i) out.push_back(shortestNumber(v[i]));
    return out;
}
template <class V>
std::string tuple(const V& v, int n) {
    std::string out = "(";
    for (int i = 0; i < n; ++i) out += (i ? ", " : "") + shortestText(v[i]);
    return out + ")";
}

// Prints node i, then its components, then its children one level deeper. The recursion has no
// depth limit and ends because children form a tree; an index that led back to a parent would not
// end.
void walkText(const BundleData& data, int i, int depth, std::ostringstream& out) {
    const NodeData& n = data.nodes[static_cast<std::size_t>(i)];
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << (n.name.empty() ? "(unnamed)" : n.name) << "  #" << i;
    if (n.mesh >= 0) out << "  mesh " << data.meshes[static_cast<std::size_t>(n.mesh)].name;
    if (n.position != glm::vec3(0)) out << "  position " << tuple(n.position, 3);
    // glm::quat takes w first, so (1, 0, 0, 0) is no rotation. The output puts w last: a half turn
    // about y prints as (0, 1, 0, 0).
    if (n.rotation != glm::quat(1, 0, 0, 0))
        out << "  rotation " << tuple(glm::vec4(n.rotation.x, n.rotation.y, n.rotation.z, n.rotation.w), 4);
    if (n.scale != glm::vec3(1)) out << "  scale " << tuple(n.scale, 3);
    // A layer name wins over the number; the number is shown when there is no name and it is not
    // 0.
    if (!n.layerName.empty())
        out << "  layer " << n.layerName;
    else if (n.layer != 0)
        out << "  layer " << n.layer;
    if (!n.tag.empty() && n.tag != "Untagged") out << "  tag " << n.tag;
    if (!n.active) out << "  inactive";
    out << "\n";
    // Components stand two steps deeper than their node, children one step. At depth 1 the node
    // has 2 spaces, its components 6 and its children 4, so the two kinds of line do not align.
    for (const auto& c : n.components)
        out << std::string(static_cast<std::size_t>(depth) * 2 + 4, ' ') << "+ " << c.type << " "
            << Engine::Json::write(*c.fields) << "\n";
    for (int child : n.children) walkText(data, child, depth + 1, out);
}

// The JSON counterpart of walkText, with the same tests for what to leave out; change both
// together, or the two reports will disagree. "index" is the position in data.nodes, the number
// the text shows after "#".
Value walkJson(const BundleData& data, int i) {
    const NodeData& n = data.nodes[static_cast<std::size_t>(i)];
    Value node = {{"index", i}, {"name", n.name}};
    if (n.position != glm::vec3(0)) node["position"] = array(n.position, 3);
    if (n.rotation != glm::quat(1, 0, 0, 0))
        node["rotation"] = array(glm::vec4(n.rotation.x, n.rotation.y, n.rotation.z, n.rotation.w), 4);
    if (n.scale != glm::vec3(1)) node["scale"] = array(n.scale, 3);
    if (n.mesh >= 0) node["mesh"] = data.meshes[static_cast<std::size_t>(n.mesh)].name;
    if (!n.layerName.empty())
        node["layer"] = n.layerName;
    else if (n.layer != 0)
        node["layer"] = n.layer;
    if (!n.tag.empty() && n.tag != "Untagged") node["tag"] = n.tag;
    if (!n.active) node["active"] = false;
    if (!n.components.empty()) {
        Value components = Value::array();
        // Copies the fields object as it is; the component's type is not added separately, as it
        // is in the text tree.
        for (const auto& c : n.components) components.push_back(*c.fields);
        node["components"] = std::move(components);
    }
    if (!n.children.empty()) {
        Value children = Value::array();
        for (int c : n.children) children.push_back(walkJson(data, c));
        node["children"] = std::move(children);
    }
    return node;
}

// Key → value pairs of the scene's "lumeo::meta" root, in order.
std::vector<std::pair<std::string, std::string>> metadata(const BundleData& data, const Engine::Bundle::SceneData& scene) {
    std::vector<std::pair<std::string, std::string>> out;
    // The metadata is stored as nodes: each child of the meta root is a key, and the name of that
    // child's first child is the value. A node "author" with a child "Studio" gives the pair
    // author, Studio. Several meta roots would all add to the same list.
    for (int root : scene.roots) {
        const NodeData& meta = data.nodes[static_cast<std::size_t>(root)];
        if (meta.name != Ardentix::Lumeo::kMetaObjectName) continue;
        for (int k : meta.children) {
            const NodeData& key = data.nodes[static_cast<std::size_t>(k)];
            // A key node without children yields an empty value; children after the first are
            // ignored.
            std::string value = key.children.empty() ? "" : data.nodes[static_cast<std::size_t>(key.children[0])].name;
            out.emplace_back(key.name, value);
        }
    }
    return out;
}

}  // namespace

bool readBundle(const std::string& path, BundleData& out, std::string& error) {
    auto bytes = Engine::Files::readAll(absolute(path));
    if (!bytes.ok()) return fail(error, bytes.error);
    // parseBundle leaves its reason in error. The prefixed text is built from it before fail is
    // called, so using error as both source and target works.
    if (!Engine::Bundle::parseBundle(bytes.data.data(), bytes.data.size(), out, error))
        return fail(error, path + ": " + error);
    return true;
}

Value describe(const BundleData& data) {
    Value out = Value::object();
    out["generator"] = data.generator;
    Value scenes = Value::array();
    for (std::size_t s = 0; s < data.scenes.size(); ++s) {
        const auto& scene = data.scenes[s];
        // A negative defaultScene matches no index, so no scene is then marked as default.
        Value v = {{"name", scene.name}, {"path", scene.path}, {"default", static_cast<int>(s) == data.defaultScene}};
        Value roots = Value::array();
        for (int r : scene.roots) roots.push_back(walkJson(data, r));
        v["nodes"] = std::move(roots);
        auto meta = metadata(data, scene);
        if (!meta.empty()) {
            Value m = Value::object();
            // A repeated key keeps its last value in the JSON object, while the text report prints
            // each pair.
            for (auto& [k, val] : meta) m[k] = val;
            v["metadata"] = std::move(m);
        }
        scenes.push_back(std::move(v));
    }
    out["scenes"] = std::move(scenes);
    Value assets = Value::array();
    for (int a : data.assets) assets.push_back(walkJson(data, a));
    out["assets"] = std::move(assets);
    Value meshes = Value::array();
    for (const auto& m : data.meshes) {
        Value prims = Value::array();
        for (const auto& p : m.primitives) {
            // Three indices make a triangle: 36 indices count as 12. Vertices are counted by
            // positions, so a vertex shared by several triangles counts once.
            Value pv = {{"vertices", p.positions.size()}, {"triangles", p.indices.size() / 3},
                        {"normals", !p.normals.empty()}, {"uvs", !p.uvs.empty()}};
            // The key is written even without a material, with an empty Value in place of the
            // name, so that each primitive has the same members.
            pv["material"] = p.material >= 0 ? Value(data.materials[static_cast<std::size_t>(p.material)].name) : Value();
            prims.push_back(std::move(pv));
        }
        meshes.push_back({{"name", m.name}, {"primitives", std::move(prims)}});
    }
    out["meshes"] = std::move(meshes);
    Value materials = Value::array();
    for (const auto& m : data.materials)
        materials.push_back({{"name", m.name},
                             {"shader", m.shader},
                             {"_Color", array(m.color, 4)},
                             {"metallic", shortestNumber(m.metallic)},
                             {"roughness", shortestNumber(m.roughness)},
                             {"transparent", m.transparent},
                             {"doubleSided", m.doubleSided}});
    out["materials"] = std::move(materials);
    return out;
}

std::string describeJsonText(const BundleData& data) { return Engine::Json::writePretty(describe(data)) + "\n"; }

// Uses the same walk order as describe, but reads BundleData directly instead of going through the
// JSON. Node trees start at depth 1 so that they sit indented below their "scene" or "assets"
// line.
std::string describeText(const BundleData& data) {
    std::ostringstream out;
    if (!data.generator.empty()) out << "generator: " << data.generator << "\n";
    out << "scenes: " << data.scenes.size() << (data.scenes.empty() ? " (not a scene bundle)" : "") << "\n";
    for (std::size_t s = 0; s < data.scenes.size(); ++s) {
        const auto& scene = data.scenes[s];
        out << "scene " << scene.name << "  path " << scene.path
            << (static_cast<int>(s) == data.defaultScene ? "  (default)" : "") << "\n";
        for (int r : scene.roots) walkText(data, r, 1, out);
        auto meta = metadata(data, scene);
        if (!meta.empty()) {
            out << "  metadata:\n";
            for (auto& [k, v] : meta) out << "    " << k << " = " << v << "\n";
        }
    }
    if (!data.assets.empty()) {
        out << "assets: " << data.assets.size() << "\n";
        for (int a : data.assets) walkText(data, a, 1, out);
    }
    out << "meshes: " << data.meshes.size() << "\n";
    for (std::size_t i = 0; i < data.meshes.size(); ++i) {
        const auto& m = data.meshes[i];
        // The number after "#" is the index nodes use to refer to the mesh. It tells meshes of the
        // same name apart, which the node lines, showing the name alone, cannot.
        out << "  " << m.name << "  #" << i << "\n";
        for (const auto& p : m.primitives) {
            out << "    " << p.positions.size() << " vertices, " << p.indices.size() / 3 << " triangles";
            if (!p.normals.empty()) out << ", normals";
            if (!p.uvs.empty()) out << ", uvs";
            if (p.material >= 0) out << ", material " << data.materials[static_cast<std::size_t>(p.material)].name;
            out << "\n";
        }
    }
    out << "materials: " << data.materials.size() << "\n";
    for (const auto& m : data.materials)
        out << "  " << m.name << "  shader " << m.shader << "  _Color " << tuple(m.color, 4)
            << (m.transparent ? "  transparent" : "") << (m.doubleSided ? "  double-sided" : "") << "\n";
    // Warnings appear in the text report only; describe does not put them into the JSON.
    for (const auto& w : data.warnings) out << "warning: " << w << "\n";
    return out.str();
}
}  // namespace Ardentix::BundleTool

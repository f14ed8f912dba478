/*
 * Turns a parsed glTF model and an optional JSON description into the bytes of a content bundle.
 * Data runs one way: pack reads the model and adjusts it in place, buildModel copies it into a
 * BundleModel, gathers scene roots and applies the description, and the writer serializes the
 * result. Node references in the description go through one NodeIndex, built only after the roots
 * are gathered. Failures travel as false plus a message in a shared error string, to which callers
 * add context on the way up. Indices are carried over from the input unchanged, so the order of
 * additions matters throughout.
 */
#include "PackCommand.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>

#include "ToolSupport.h"
#include "lumeo/MetaObjectName.h"
#include "platform/files/Files.h"
#include "platform/json/JsonFull.h"

namespace Ardentix::BundleTool {

using Engine::Bundle::BundleData;
using Engine::Bundle::BundleModel;
using Engine::Bundle::NodeData;
using Engine::Json::Value;
using Support::absolute;
using Support::fail;
namespace fs = std::filesystem;

namespace {

// --- description ---

// Finds nodes of the model being built by name, by index ("#3") or by a path from a root whose
// steps are names or indices ("House/#4/Window"). Paths start at a root of the input model, also
// when pack gathered the roots under a model root (which is a root itself).
struct NodeIndex {
    // Refers to the model's own vector, so the model must outlive this object. The tables below
    // are snapshots taken at construction.
    const std::vector<Engine::Bundle::NodeDesc>& nodes;
    // Parent index per node, -1 for a node that is nobody's child.
    std::vector<int> parents;
    std::vector<int> starts;  // where paths begin
    std::multimap<std::string, int> byName;

    // The children of an added root count as starting points as well as the added root itself. If
    // roots A and B were gathered under a new node "House", both "A/Window" and "House/A/Window"
    // resolve.
    NodeIndex(const BundleModel& model, const std::vector<int>& addedRoots)
        : nodes(model.nodes), parents(model.nodes.size(), -1) {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            for (int c : nodes[i].children) parents[static_cast<std::size_t>(c)] = static_cast<int>(i);
        // Needs the finished parent table: a parent can come after its child in the node list, so
        // the two loops can't be merged.
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            byName.emplace(nodes[i].name, static_cast<int>(i));
            if (parents[i] < 0 || std::find(addedRoots.begin(), addedRoots.end(), parents[i]) != addedRoots.end())
                starts.push_back(static_cast<int>(i));
        }
    }

    // "#<index>" → the index, -1 when the text is no index, -2 when it is out of range.
    int indexOf(const std::string& step) const {
        // A lone "#" is treated as a name, and so is text such as "#3x", "#-1" or a number too
        // large for int. Only digits up to the end of the step make an index.
        if (step.size() < 2 || step[0] != '#') return -1;
        int value = 0;
        auto [end, ec] = std::from_chars(step.data() + 1, step.data() + step.size(), value);
        if (ec != std::errc() || end != step.data() + step.size() || value < 0) return -1;
        return static_cast<std::size_t>(value) < nodes.size() ? value : -2;
    }

    // Returns the node's index, or -1 with error set. A key without '/' is searched in the whole
    // model at any depth, while one with '/' is walked down from the starting nodes; a name that
    // itself contains '/' is therefore reachable only by index.
    int find(const std::string& key, std::string& error) const {
        if (key.find('/') == std::string::npos) {
            // An out-of-range index such as "#99" is an error at once and is not retried as a
            // name; only -1 falls through to the name lookup.
            if (int i = indexOf(key); i != -1) {
                if (i == -2) error = "no node " + key + " (the model has " + std::to_string(nodes.size()) + " nodes)";
                return i < 0 ? -1 : i;
            }
            auto [first, last] = byName.equal_range(key);
            if (first == last) {
                error = "no node named '" + key + "' (nodes without a name are addressed by index, as \"#3\")";
                return -1;
            }
            if (std::next(first) != last) {
                // Nodes were inserted in index order and a multimap keeps equal keys in that
                // order, so the index suggested is the lowest one with this name.
                error = "node name '" + key + "' is not unique; use its path from the root or its index (\"#" +
                        std::to_string(first->second) + "\")";
                return -1;
            }
            return first->second;
        }
        // For "House/#4/Window", House is sought among the starts, node 4 must then be a direct
        // child of House, and Window a direct child of node 4.
        std::vector<int> candidates = starts;
        int found = -1;
        std::size_t from = 0;
        // The bound includes key.size() so that a trailing '/' yields one last empty step, which
        // matches a child without a name. After the final step from is key.size() + 1 and the loop
        // ends.
        while (from <= key.size()) {
            std::size_t to = key.find('/', from);
            if (to == std::string::npos) to = key.size();
            const std::string step = key.substr(from, to - from);
            const int index = indexOf(step);
            found = -1;
            for (int c : candidates) {
                // With a valid index only that node matches, with -2 nothing does, and with -1 the
                // step is compared as a name.
                if (index >= 0 ? c != index : (index == -2 || nodes[static_cast<std::size_t>(c)].name != step)) continue;
                // Two matches fail the path immediately, without looking further down: with two
                // siblings "Wall", "Wall/Window" is refused even if only one of them has a Window.
                if (found >= 0) {
                    error = "node path '" + key + "' is not unique; use indices (\"#" + std::to_string(found) + "\")";
                    return -1;
                }
                found = c;
            }
            if (found < 0) {
                error = "no node at path '" + key + "'";
                return -1;
            }
            candidates = nodes[static_cast<std::size_t>(found)].children;
            from = to + 1;
        }
        return found;
    }
};

// Replaces every { "$node": "<name or path>" } by the node's index.
bool resolveReferences(Value& v, const NodeIndex& index, std::string& error) {
    // Works in place and recurses through objects and arrays. An object holding "$node" beside
    // other members is not a reference and is searched like any other. On failure some references
    // may already be replaced, so pass a copy.
    if (v.is_object()) {
        if (v.size() == 1 && v.contains("$node")) {
            const Value& key = v["$node"];
            if (!key.is_string()) return fail(error, "\"$node\" must name a node");
            int node = index.find(key.get<std::string>(), error);
            if (node < 0) return false;
            // The assignment destroys the object that key refers into, so key must not be used
            // after it.
            v = node;
            return true;
        }
        for (auto& [k, member] : v.items())
            if (!resolveReferences(member, index, error)) return false;
    } else if (v.is_array()) {
        for (auto& member : v)
            if (!resolveReferences(member, index, error)) return false;
    }
    return true;
}

// The type is stored separately in the component description, so it is left out of the field JSON.
// A component with nothing but a type gives an empty object.
std::string fieldsWithoutType(const Value& component) {
    Value fields = Value::object();
    for (auto& [k, v] : component.items())
        if (k != "type") fields[k] = v;
    return Engine::Json::write(fields);
}

// Layer, tag and active replace what the input model set, whereas components are appended to those
// already there. Members applied before a failing one stay applied.
bool applyNodeDescription(const Value& desc, const std::string& key, const NodeIndex& index,
                          Engine::Bundle::NodeDesc& node, std::string& error) {
    std::string where = "description of node '" + key + "'";
    if (!desc.is_object()) return fail(error, where + ": not an object");
    for (auto& [member, value] : desc.items()) {
        if (member == "layer") {
            // The range is tested on 64 bits before narrowing to int; otherwise 4294967304 could
            // pass as layer 8. A number written as 8.0 is not an integer here and is refused.
            if (value.is_number_integer() && value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= 31) {
                node.layer = value.get<int>();
                node.extrasJson.clear();
            } else if (value.is_string() && !value.get<std::string>().empty()) {
                // A named layer is kept in the extras with the number at 0, and a numeric layer
                // clears the extras, so the two forms never coexist. buildModel follows the same
                // convention for layers from the input.
                node.layer = 0;
                node.extrasJson = Engine::Json::write(Value{{"layer", value}});
            } else {
                return fail(error, where + ": layer must be 0..31 or a layer name");
            }
        } else if (member == "tag") {
            if (!value.is_string() || value.get<std::string>().empty()) return fail(error, where + ": tag must be a name");
            node.tag = value.get<std::string>();
        } else if (member == "active") {
            if (!value.is_boolean()) return fail(error, where + ": active must be true or false");
            node.active = value.get<bool>();
        } else if (member == "components") {
            if (!value.is_array()) return fail(error, where + ": components must be an array");
            for (const Value& c : value) {
                if (!c.is_object() || !c.contains("type") || !c["type"].is_string() || c["type"].get<std::string>().empty())
                    return fail(error, where + ": every component needs a \"type\"");
                // References are replaced in place, and the description is const, so the work is
                // done on a copy.
                Value resolved = c;
                if (!resolveReferences(resolved, index, error)) return fail(error, where + ": " + error);
                node.components.push_back({resolved["type"].get<std::string>(), fieldsWithoutType(resolved)});
            }
        } else {
            return fail(error, where + ": unknown member '" + member + "'");
        }
    }
    return true;
}

}  // namespace

// Materials, meshes and nodes are added in input order with none left out, because primitives,
// nodes and scenes keep the indices they had in the input. On failure out may be partly filled and
// must not be used.
bool buildModel(const BundleData& data, const Value* description, BundleModel& out, std::string& error,
                const std::string& modelRoot) {
    out = BundleModel{};
    out.generator = data.generator;
    for (const auto& m : data.materials) {
        Engine::Bundle::MaterialDesc mat;
        mat.name = m.name;
        mat.baseColor = {m.color.r, m.color.g, m.color.b, m.color.a};
        mat.shader = m.shader;
        mat.metallic = m.metallic;
        mat.roughness = m.roughness;
        mat.doubleSided = m.doubleSided;
        out.addMaterial(std::move(mat));
    }
    for (std::size_t i = 0; i < data.meshes.size(); ++i) {
        const auto& m = data.meshes[i];
        Engine::Bundle::MeshDesc mesh;
        mesh.name = m.name;
        for (const auto& p : m.primitives) {
            if (p.indices.empty()) continue;  // e.g. a strip of degenerate triangles only
            Engine::Bundle::Primitive prim;
            // Flattens the vectors into one run of floats: 4 vertices become 12 position values,
            // 12 normal values and 8 texture coordinates. Absent normals or texture coordinates
            // stay empty.
            prim.positions.assign(&p.positions.data()->x, &p.positions.data()->x + p.positions.size() * 3);
            if (!p.normals.empty()) prim.normals.assign(&p.normals.data()->x, &p.normals.data()->x + p.normals.size() * 3);
            if (!p.uvs.empty()) prim.uvs.assign(&p.uvs.data()->x, &p.uvs.data()->x + p.uvs.size() * 2);
            prim.indices = p.indices;
            prim.material = p.material;
            mesh.primitives.push_back(std::move(prim));
        }
        // A mesh left without primitives is an error rather than skipped, since dropping it would
        // shift the mesh indices held by the nodes.
        if (mesh.primitives.empty())
            return fail(error, "mesh " + std::to_string(i) + " ('" + m.name + "') has no triangles");
        out.addMesh(std::move(mesh));
    }
    for (const NodeData& n : data.nodes) {
        Engine::Bundle::NodeDesc node;
        node.name = n.name;
        node.children = n.children;
        node.translation = {n.position.x, n.position.y, n.position.z};
        node.rotation = {n.rotation.x, n.rotation.y, n.rotation.z, n.rotation.w};
        node.scale = {n.scale.x, n.scale.y, n.scale.z};
        node.mesh = n.mesh;
        node.layer = n.layerName.empty() ? n.layer : 0;
        if (!n.layerName.empty()) node.extrasJson = Engine::Json::write(Value{{"layer", n.layerName}});
        node.tag = n.tag.empty() ? "Untagged" : n.tag;
        node.active = n.active;
        for (const auto& c : n.components) node.components.push_back({c.type, fieldsWithoutType(*c.fields)});
        out.addNode(std::move(node));
    }
    // Scenes keep their input order too; the renaming below uses an index found in data to address
    // out.scenes.
    for (const auto& s : data.scenes) {
        int scene = out.addScene(s.name);
        out.scenes[static_cast<std::size_t>(scene)].nodes = s.roots;
    }
    // An input without a default scene falls back to the first one. If there are no scenes at all,
    // 0 refers to nothing, which is why meta checks for that case first.
    out.defaultScene = data.defaultScene < 0 ? 0 : data.defaultScene;

    // Several roots of a scene go under one model root (the metadata root stays beside it).
    std::vector<int> addedRoots;
    // An empty name turns gathering off and leaves the scene roots as they were.
    if (!modelRoot.empty()) {
        for (auto& scene : out.scenes) {
            std::vector<int> model, meta;
            for (int r : scene.nodes)
                (out.nodes[static_cast<std::size_t>(r)].name == Ardentix::Lumeo::kMetaObjectName ? meta : model).push_back(r);
            if (model.size() < 2) continue;
            // Gathering a node twice would give it two parents. With scene roots {0, 1} and {1,
            // 2}, node 1 already sits under the first added root when the second scene is handled,
            // so the build is refused.
            for (int r : model)
                for (int added : addedRoots)
                    if (std::ranges::count(out.nodes[static_cast<std::size_t>(added)].children, r))
                        return fail(error, "node " + std::to_string(r) + " is a root of several scenes with several roots; "
                                           "give each scene one root node");
            Engine::Bundle::NodeDesc root;
            root.name = modelRoot;
            root.children = model;
            const int index = out.addNode(std::move(root));
            addedRoots.push_back(index);
            // Roots {0, 1, 2} with 1 as the metadata node in a three-node model become {3, 1},
            // where the new node 3 has children 0 and 2.
            scene.nodes = {index};
            scene.nodes.insert(scene.nodes.end(), meta.begin(), meta.end());
        }
    }

    if (description) {
        if (!description->is_object()) return fail(error, "description: not a JSON object");
        // Built after gathering, so the description can also address an added root by name or
        // index.
        NodeIndex index(out, addedRoots);
        for (auto& [member, value] : description->items()) {
            if (member == "scenes") {
                if (!value.is_object()) return fail(error, "description: scenes must map scene names to new names");
                for (auto& [from, to] : value.items()) {
                    // Looks up the input's name in data, not in out, so earlier renames have no
                    // effect on later ones and two scenes can swap names.
                    int s = data.findScene(from);
                    if (s < 0) return fail(error, "description: no scene '" + from + "'");
                    if (!to.is_string() || to.get<std::string>().empty())
                        return fail(error, "description: new name of scene '" + from + "' must be a text");
                    out.scenes[static_cast<std::size_t>(s)].name = to.get<std::string>();
                }
            } else if (member == "nodes") {
                if (!value.is_object()) return fail(error, "description: nodes must map node names to descriptions");
                for (auto& [key, desc] : value.items()) {
                    int node = index.find(key, error);
                    if (node < 0) return fail(error, "description: " + error);
                    if (!applyNodeDescription(desc, key, index, out.nodes[static_cast<std::size_t>(node)], error))
                        return false;
                }
            } else if (member == "materials") {
                if (!value.is_object()) return fail(error, "description: materials must map material names to settings");
                for (auto& [name, desc] : value.items()) {
                    // Material names need not be unique: the settings go to each material with the
                    // name, unlike node names, where a duplicate is an error.
                    bool found = false;
                    for (auto& mat : out.materials) {
                        if (mat.name != name) continue;
                        found = true;
                        if (!desc.is_object()) return fail(error, "description of material '" + name + "': not an object");
                        for (auto& [k, v] : desc.items()) {
                            if (k == "shader" && v.is_string() && !v.get<std::string>().empty())
                                mat.shader = v.get<std::string>();
                            else
                                return fail(error, "description of material '" + name + "': unknown or bad member '" + k + "'");
                        }
                    }
                    if (!found) return fail(error, "description: no material '" + name + "'");
                }
            } else if (member == "meta") {
                if (!value.is_object()) return fail(error, "description: meta must map keys to values");
                if (out.scenes.empty()) return fail(error, "description: meta needs a scene in the model");
                // Values are stored as text, so 501 and "501" give the same entry; booleans and
                // fractions are refused. The entries are complete before the node is added, so a
                // bad value adds none.
                std::vector<std::pair<std::string, std::string>> entries;
                for (auto& [k, v] : value.items()) {
                    if (v.is_string())
                        entries.emplace_back(k, v.get<std::string>());
                    else if (v.is_number_integer())
                        entries.emplace_back(k, std::to_string(v.get<std::int64_t>()));
                    else
                        return fail(error, "description: meta value of '" + k + "' must be a text or an integer");
                }
                for (int root : out.scenes[static_cast<std::size_t>(out.defaultScene)].nodes)
                    if (out.nodes[static_cast<std::size_t>(root)].name == Ardentix::Lumeo::kMetaObjectName)
                        return fail(error, "description: the model already has a \"lumeo::meta\" node");
                out.addMetaNode(out.defaultScene, Ardentix::Lumeo::kMetaObjectName, entries);
            } else {
                return fail(error, "description: unknown member '" + member + "'");
            }
        }
    }
    return true;
}

// The adjustments to data come before buildModel, which copies the geometry. The output file is
// written last, so a failure in reading, describing or serializing leaves it untouched.
bool pack(const PackOptions& options, std::string& error, std::vector<std::string>* warnings) {
    BundleData data;
    if (!readModel(options.input, data, error)) return false;
    if (options.convertCoordinates) {
        mirrorZ(data);
        flipTextureV(data);
    }
    if (options.metresPerUnit != 1.0) scaleToMetres(data, options.metresPerUnit);
    if (std::size_t n = repairNormals(data))
        data.warnings.push_back(std::to_string(n) + " normal(s) of zero length rebuilt from their faces");
    // Measured after scaling because unitWarning expects metres: a height of 250 with 0.01 metres
    // per unit is judged as 2.5.
    if (glm::vec3 size; modelSize(data, size))
        if (std::string w = unitWarning(size); !w.empty()) data.warnings.push_back(w);
    // Declared outside the if because buildModel receives a pointer into it.
    Engine::Json::Document description;
    if (!options.description.empty()) {
        auto text = Engine::Files::readText(absolute(options.description));
        if (!text.ok()) return fail(error, text.error);
        description = Engine::Json::parse(text.data);
        if (!description) return fail(error, options.description + ": " + description.error());
    }
    BundleModel model;
    std::string root = options.modelRoot;
    // "models/house.glb" gives "house", so a scene with several roots is gathered even when no
    // root name was chosen.
    if (root.empty()) root = fs::path(options.input).stem().string();
    if (!buildModel(data, description ? &description.value() : nullptr, model, error, root))
        return fail(error, options.input + ": " + error);
    // Replaces the generator that buildModel copied from the input model.
    model.generator = options.generator;
    std::string writeError;
    auto bytes = Engine::Bundle::BundleWriter::write(model, &writeError);
    // The writer signals failure by returning no bytes, with the reason in writeError.
    if (bytes.empty()) return fail(error, "cannot write the bundle: " + writeError);
    auto status = Engine::Files::writeAll(absolute(options.output), bytes, true);
    if (!status) return fail(error, status.error);
    // Filled only on success, replacing the caller's list; it holds the reader's warnings as well
    // as those added above.
    if (warnings) *warnings = data.warnings;
    return true;
}

}  // namespace Ardentix::BundleTool

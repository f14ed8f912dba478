#include "PackCommand.h"

#include <cstring>
#include <filesystem>
#include <limits>
#include <map>

#include <tiny_gltf.h>

#include "ToolSupport.h"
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

// --- reading the input model: files only from inside the input's folder ---

struct InputFolder {
    fs::path root;
    std::vector<std::string> refused;
    bool inside(const std::string& path) {
        std::error_code ec;
        fs::path p = fs::weakly_canonical(path, ec);
        if (ec) return false;
        auto rel = p.lexically_relative(root);
        bool ok = !rel.empty() && *rel.begin() != ".." && !rel.is_absolute();
        if (!ok) refused.push_back(path);
        return ok;
    }
};

bool inputExists(const std::string& path, void* user) {
    auto* folder = static_cast<InputFolder*>(user);
    std::error_code ec;
    return folder->inside(path) && fs::is_regular_file(path, ec);
}
std::string inputPath(const std::string& path, void*) { return path; }
bool inputRead(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    auto* folder = static_cast<InputFolder*>(user);
    if (!folder->inside(path)) {
        if (err) *err += "refusing to read a file outside the model's folder: " + path + "\n";
        return false;
    }
    auto bytes = Engine::Files::readAll(path);
    if (!bytes.ok()) {
        if (err) *err += bytes.error + "\n";
        return false;
    }
    out->assign(bytes.data.begin(), bytes.data.end());
    return true;
}
bool inputWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err += "writing is not allowed\n";
    return false;
}
bool ignoreImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
    return true;
}

std::string trimNewline(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// --- description ---

struct NodeIndex {
    std::vector<std::string> paths;
    std::multimap<std::string, int> byName;
    std::multimap<std::string, int> byPath;

    explicit NodeIndex(const BundleData& data) {
        paths.resize(data.nodes.size());
        for (std::size_t i = 0; i < data.nodes.size(); ++i) {
            std::string path = data.nodes[i].name;
            for (int p = data.nodes[i].parent; p >= 0; p = data.nodes[static_cast<std::size_t>(p)].parent)
                path = data.nodes[static_cast<std::size_t>(p)].name + "/" + path;
            paths[i] = path;
            byPath.emplace(path, static_cast<int>(i));
            byName.emplace(data.nodes[i].name, static_cast<int>(i));
        }
    }
    // A path from a root, or a name that only one node has.
    int find(const std::string& key, std::string& error) const {
        if (key.find('/') != std::string::npos) {
            auto it = byPath.find(key);
            if (it == byPath.end()) {
                error = "no node at path '" + key + "'";
                return -1;
            }
            if (byPath.count(key) > 1) {
                error = "node path '" + key + "' is not unique";
                return -1;
            }
            return it->second;
        }
        auto [first, last] = byName.equal_range(key);
        if (first == last) {
            error = "no node named '" + key + "'";
            return -1;
        }
        if (std::next(first) != last) {
            error = "node name '" + key + "' is not unique; use its path from the root";
            return -1;
        }
        return first->second;
    }
};

// Replaces every { "$node": "<name or path>" } by the node's index.
bool resolveReferences(Value& v, const NodeIndex& index, std::string& error) {
    if (v.is_object()) {
        if (v.size() == 1 && v.contains("$node")) {
            const Value& key = v["$node"];
            if (!key.is_string()) return fail(error, "\"$node\" must name a node");
            int node = index.find(key.get<std::string>(), error);
            if (node < 0) return false;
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

std::string fieldsWithoutType(const Value& component) {
    Value fields = Value::object();
    for (auto& [k, v] : component.items())
        if (k != "type") fields[k] = v;
    return Engine::Json::write(fields);
}

bool applyNodeDescription(const Value& desc, const std::string& key, const NodeIndex& index,
                          Engine::Bundle::NodeDesc& node, std::string& error) {
    std::string where = "description of node '" + key + "'";
    if (!desc.is_object()) return fail(error, where + ": not an object");
    for (auto& [member, value] : desc.items()) {
        if (member == "layer") {
            if (value.is_number_integer() && value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= 31) {
                node.layer = value.get<int>();
                node.extrasJson.clear();
            } else if (value.is_string() && !value.get<std::string>().empty()) {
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

bool readModel(const std::string& path, BundleData& out, std::string& error) {
    std::string full = absolute(path);
    auto bytes = Engine::Files::readAll(full);
    if (!bytes.ok()) return fail(error, bytes.error);
    InputFolder folder;
    std::error_code ec;
    folder.root = fs::weakly_canonical(fs::path(full).parent_path(), ec);
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks({inputExists, inputPath, inputRead, inputWrite, &folder});
    loader.SetImageLoader(ignoreImage, nullptr);
    loader.SetStoreOriginalJSONForExtrasAndExtensions(true);
    tinygltf::Model model;
    std::string err, warn;
    std::string base = folder.root.string();
    bool ok;
    if (bytes.data.size() >= 4 && std::memcmp(bytes.data.data(), "glTF", 4) == 0) {
        if (bytes.data.size() > std::numeric_limits<unsigned int>::max()) return fail(error, full + ": larger than 4 GB");
        ok = loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data.data(),
                                         static_cast<unsigned int>(bytes.data.size()), base);
    } else {
        std::string json(bytes.data.begin(), bytes.data.end());
        ok = loader.LoadASCIIFromString(&model, &err, &warn, json.data(), static_cast<unsigned int>(json.size()), base);
    }
    if (!folder.refused.empty()) return fail(error, full + ": refers to a file outside its folder: " + folder.refused.front());
    if (!ok) return fail(error, full + ": " + trimNewline(err.empty() ? warn : err));
    if (!Engine::Bundle::convertModel(model, out, error)) return fail(error, full + ": " + error);
    if (!warn.empty()) out.warnings.push_back(trimNewline(warn));
    if (!model.images.empty() || !model.textures.empty())
        out.warnings.push_back("images and textures are not packed (bundles carry none)");
    return true;
}

void mirrorZ(BundleData& data) {
    for (NodeData& n : data.nodes) {
        n.position.z = -n.position.z;
        n.rotation = glm::quat(n.rotation.w, -n.rotation.x, -n.rotation.y, n.rotation.z);
    }
    for (auto& mesh : data.meshes)
        for (auto& p : mesh.primitives) {
            for (auto& v : p.positions) v.z = -v.z;
            for (auto& v : p.normals) v.z = -v.z;
            for (std::size_t i = 0; i + 2 < p.indices.size(); i += 3) std::swap(p.indices[i + 1], p.indices[i + 2]);
        }
}

bool buildModel(const BundleData& data, const Value* description, BundleModel& out, std::string& error) {
    out = BundleModel{};
    out.generator = data.generator;
    for (const auto& m : data.materials) {
        Engine::Bundle::MaterialDesc mat;
        mat.name = m.name;
        mat.baseColor = {m.color.r, m.color.g, m.color.b, m.color.a};
        mat.shader = m.shader;
        mat.metallic = m.metallic;
        mat.roughness = m.roughness;
        out.addMaterial(std::move(mat));
    }
    for (const auto& m : data.meshes) {
        Engine::Bundle::MeshDesc mesh;
        mesh.name = m.name;
        for (const auto& p : m.primitives) {
            Engine::Bundle::Primitive prim;
            prim.positions.assign(&p.positions.data()->x, &p.positions.data()->x + p.positions.size() * 3);
            if (!p.normals.empty()) prim.normals.assign(&p.normals.data()->x, &p.normals.data()->x + p.normals.size() * 3);
            if (!p.uvs.empty()) prim.uvs.assign(&p.uvs.data()->x, &p.uvs.data()->x + p.uvs.size() * 2);
            prim.indices = p.indices;
            prim.material = p.material;
            mesh.primitives.push_back(std::move(prim));
        }
        if (mesh.primitives.empty()) return fail(error, "mesh '" + m.name + "' has no triangles");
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
    for (const auto& s : data.scenes) {
        int scene = out.addScene(s.name);
        out.scenes[static_cast<std::size_t>(scene)].nodes = s.roots;
    }
    out.defaultScene = data.defaultScene < 0 ? 0 : data.defaultScene;

    if (description) {
        if (!description->is_object()) return fail(error, "description: not a JSON object");
        NodeIndex index(data);
        for (auto& [member, value] : description->items()) {
            if (member == "scenes") {
                if (!value.is_object()) return fail(error, "description: scenes must map scene names to new names");
                for (auto& [from, to] : value.items()) {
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
                    if (out.nodes[static_cast<std::size_t>(root)].name == Engine::Bundle::kMetaNodeName)
                        return fail(error, "description: the model already has a \"lumeo::meta\" node");
                out.addMetaNode(out.defaultScene, entries);
            } else {
                return fail(error, "description: unknown member '" + member + "'");
            }
        }
    }
    return true;
}

bool pack(const PackOptions& options, std::string& error, std::vector<std::string>* warnings) {
    BundleData data;
    if (!readModel(options.input, data, error)) return false;
    if (options.convertCoordinates) mirrorZ(data);
    Engine::Json::Document description;
    if (!options.description.empty()) {
        auto text = Engine::Files::readText(absolute(options.description));
        if (!text.ok()) return fail(error, text.error);
        description = Engine::Json::parse(text.data);
        if (!description) return fail(error, options.description + ": " + description.error());
    }
    BundleModel model;
    if (!buildModel(data, description ? &description.value() : nullptr, model, error)) return false;
    model.generator = options.generator;
    std::string writeError;
    auto bytes = Engine::Bundle::BundleWriter::write(model, &writeError);
    if (bytes.empty()) return fail(error, "cannot write the bundle: " + writeError);
    auto status = Engine::Files::writeAll(absolute(options.output), bytes, true);
    if (!status) return fail(error, status.error);
    if (warnings) *warnings = data.warnings;
    return true;
}

}  // namespace Ardentix::BundleTool

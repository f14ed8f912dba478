#include "platform/bundle/BundleWriter.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/json/ShortestFloat.h"

namespace Engine::Bundle {

using Json = nlohmann::ordered_json;

int BundleModel::addScene(std::string name) {
    scenes.push_back(SceneDesc{std::move(name), {}});
    return static_cast<int>(scenes.size()) - 1;
}

int BundleModel::addMesh(MeshDesc mesh) {
    meshes.push_back(std::move(mesh));
    return static_cast<int>(meshes.size()) - 1;
}

int BundleModel::addMaterial(MaterialDesc material) {
    materials.push_back(std::move(material));
    return static_cast<int>(materials.size()) - 1;
}

int BundleModel::addNode(NodeDesc node) {
    nodes.push_back(std::move(node));
    return static_cast<int>(nodes.size()) - 1;
}

int BundleModel::addRoot(int scene, NodeDesc node) {
    int index = addNode(std::move(node));
    scenes.at(static_cast<std::size_t>(scene)).nodes.push_back(index);
    return index;
}

int BundleModel::addChild(int parent, NodeDesc node) {
    int index = addNode(std::move(node));
    nodes.at(static_cast<std::size_t>(parent)).children.push_back(index);
    return index;
}

int BundleModel::addMetaNode(int scene, std::string name, const std::vector<std::pair<std::string, std::string>>& entries) {
    NodeDesc meta;
    meta.name = std::move(name);
    int metaIndex = addRoot(scene, std::move(meta));
    for (const auto& [key, value] : entries) {
        NodeDesc keyNode;
        keyNode.name = key;
        int keyIndex = addChild(metaIndex, std::move(keyNode));
        NodeDesc valueNode;
        valueNode.name = value;
        addChild(keyIndex, std::move(valueNode));
    }
    return metaIndex;
}

namespace {

template <std::size_t N> Json floats(const std::array<float, N>& values) {
    Json out = Json::array();
    for (float v : values) out.push_back(Engine::Json::shortestNumber(v));
    return out;
}

struct BinBuilder {
    std::vector<std::uint8_t> bytes;
    Json bufferViews = Json::array();
    Json accessors = Json::array();

    int addView(const void* data, std::size_t size, int target) {
        while (bytes.size() % 4 != 0) bytes.push_back(0);
        Json view = {{"buffer", 0}, {"byteOffset", bytes.size()}, {"byteLength", size}};
        if (target != 0) view["target"] = target;
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        bufferViews.push_back(std::move(view));
        return static_cast<int>(bufferViews.size()) - 1;
    }

    int addFloatAccessor(const std::vector<float>& values, int components, const char* type, bool minMax) {
        int view = addView(values.data(), values.size() * sizeof(float), 34962);
        std::size_t count = values.size() / static_cast<std::size_t>(components);
        Json accessor = {{"bufferView", view}, {"componentType", 5126}, {"count", count}, {"type", type}};
        if (minMax) {
            Json mins = Json::array(), maxs = Json::array();
            for (int c = 0; c < components; ++c) {
                float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
                for (std::size_t i = 0; i < count; ++i) {
                    float v = values[i * static_cast<std::size_t>(components) + static_cast<std::size_t>(c)];
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
                mins.push_back(Engine::Json::shortestNumber(lo));
                maxs.push_back(Engine::Json::shortestNumber(hi));
            }
            accessor["min"] = std::move(mins);
            accessor["max"] = std::move(maxs);
        }
        accessors.push_back(std::move(accessor));
        return static_cast<int>(accessors.size()) - 1;
    }

    int addIndexAccessor(const std::vector<std::uint32_t>& indices, std::uint32_t maxIndex) {
        int view;
        int componentType;
        if (maxIndex <= 0xFFFF) {
            std::vector<std::uint16_t> narrow(indices.begin(), indices.end());
            view = addView(narrow.data(), narrow.size() * sizeof(std::uint16_t), 34963);
            componentType = 5123;
        } else {
            view = addView(indices.data(), indices.size() * sizeof(std::uint32_t), 34963);
            componentType = 5125;
        }
        Json accessor = {{"bufferView", view}, {"componentType", componentType}, {"count", indices.size()},
                         {"type", "SCALAR"}};
        accessors.push_back(std::move(accessor));
        return static_cast<int>(accessors.size()) - 1;
    }
};

bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// Parses optional JSON object text; an empty text is an empty object.
bool parseObject(const std::string& text, Json& out, const std::string& what, std::string* error) {
    if (text.empty()) {
        out = Json::object();
        return true;
    }
    out = Json::parse(text, nullptr, false);
    if (out.is_discarded() || !out.is_object()) return fail(error, what + ": not a JSON object");
    return true;
}

bool validateStructure(const BundleModel& model, std::string* error) {
    const int nodeCount = static_cast<int>(model.nodes.size());
    std::vector<int> parent(model.nodes.size(), -1);
    for (int i = 0; i < nodeCount; ++i) {
        const NodeDesc& node = model.nodes[static_cast<std::size_t>(i)];
        for (int child : node.children) {
            if (child < 0 || child >= nodeCount)
                return fail(error, "node " + std::to_string(i) + " has child index " + std::to_string(child) +
                                       " out of range");
            if (child == i) return fail(error, "node " + std::to_string(i) + " is its own child");
            if (parent[static_cast<std::size_t>(child)] != -1)
                return fail(error, "node " + std::to_string(child) + " has more than one parent");
            parent[static_cast<std::size_t>(child)] = i;
        }
        if (node.mesh < -1 || node.mesh >= static_cast<int>(model.meshes.size()))
            return fail(error, "node " + std::to_string(i) + " has mesh index out of range");
        if (node.layer < 0 || node.layer > 31)
            return fail(error, "node " + std::to_string(i) + " has layer outside 0..31");
    }
    // Cycles: walking up from any node must end at a root within nodeCount steps.
    for (int i = 0; i < nodeCount; ++i) {
        int steps = 0;
        for (int p = parent[static_cast<std::size_t>(i)]; p != -1; p = parent[static_cast<std::size_t>(p)]) {
            if (++steps > nodeCount) return fail(error, "node hierarchy has a cycle");
        }
    }
    for (std::size_t s = 0; s < model.scenes.size(); ++s) {
        for (int root : model.scenes[s].nodes) {
            if (root < 0 || root >= nodeCount)
                return fail(error, "scene " + std::to_string(s) + " has node index out of range");
            if (parent[static_cast<std::size_t>(root)] != -1)
                return fail(error, "scene " + std::to_string(s) + " lists node " + std::to_string(root) +
                                       " that has a parent");
        }
    }
    if (!model.scenes.empty() && (model.defaultScene < 0 || model.defaultScene >= static_cast<int>(model.scenes.size())))
        return fail(error, "default scene index out of range");
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        const MeshDesc& mesh = model.meshes[m];
        if (mesh.primitives.empty()) return fail(error, "mesh " + std::to_string(m) + " has no primitives");
        for (const Primitive& prim : mesh.primitives) {
            std::string where = "mesh " + std::to_string(m) + " (" + mesh.name + ")";
            if (prim.positions.empty() || prim.positions.size() % 3 != 0)
                return fail(error, where + ": positions must be a non-empty multiple of 3");
            std::size_t vertices = prim.positions.size() / 3;
            if (!prim.normals.empty() && prim.normals.size() != vertices * 3)
                return fail(error, where + ": normal count differs from vertex count");
            if (!prim.uvs.empty() && prim.uvs.size() != vertices * 2)
                return fail(error, where + ": uv count differs from vertex count");
            if (prim.indices.size() % 3 != 0) return fail(error, where + ": index count is not a multiple of 3");
            if (prim.indices.empty() && vertices % 3 != 0)
                return fail(error, where + ": vertex count is not a multiple of 3");
            for (std::uint32_t index : prim.indices)
                if (index >= vertices) return fail(error, where + ": index out of range");
            if (prim.material < -1 || prim.material >= static_cast<int>(model.materials.size()))
                return fail(error, where + ": material index out of range");
        }
    }
    return true;
}

void appendChunk(std::vector<std::uint8_t>& out, std::uint32_t type, const std::uint8_t* data, std::size_t size,
                 std::uint8_t pad) {
    std::size_t padded = (size + 3) & ~std::size_t{3};
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put32(static_cast<std::uint32_t>(padded));
    put32(type);
    out.insert(out.end(), data, data + size);
    out.insert(out.end(), padded - size, pad);
}

bool buildDocument(const BundleModel& model, Json& doc, BinBuilder& bin, std::string* error) {
    doc["asset"] = {{"version", "2.0"}, {"generator", model.generator}};

    if (!model.scenes.empty()) {
        doc["scene"] = model.defaultScene;
        Json scenes = Json::array();
        for (const SceneDesc& scene : model.scenes) {
            Json s = {{"name", scene.name}};
            s["nodes"] = scene.nodes;
            scenes.push_back(std::move(s));
        }
        doc["scenes"] = std::move(scenes);
    }

    if (!model.nodes.empty()) {
        Json nodes = Json::array();
        for (std::size_t i = 0; i < model.nodes.size(); ++i) {
            const NodeDesc& node = model.nodes[i];
            Json n = {{"name", node.name}};
            if (!node.children.empty()) n["children"] = node.children;
            if (node.mesh >= 0) n["mesh"] = node.mesh;
            if (node.translation != std::array<float, 3>{0.f, 0.f, 0.f}) n["translation"] = floats(node.translation);
            if (node.rotation != std::array<float, 4>{0.f, 0.f, 0.f, 1.f}) n["rotation"] = floats(node.rotation);
            if (node.scale != std::array<float, 3>{1.f, 1.f, 1.f}) n["scale"] = floats(node.scale);

            Json extras;
            if (!parseObject(node.extrasJson, extras, "extras of node " + std::to_string(i), error)) return false;
            if (node.layer != 0) extras["layer"] = node.layer;
            if (node.tag != "Untagged") extras["tag"] = node.tag;
            if (!node.active) extras["active"] = false;
            if (!node.components.empty()) {
                Json components = Json::array();
                for (const ComponentDesc& component : node.components) {
                    if (component.type.empty())
                        return fail(error, "node " + std::to_string(i) + " has a component without type");
                    Json fields;
                    std::string what = component.type + " on node " + std::to_string(i);
                    if (!parseObject(component.fieldsJson, fields, what, error)) return false;
                    if (fields.contains("type"))
                        return fail(error, what + ": fields may not contain \"type\"");
                    Json c = {{"type", component.type}};
                    for (auto& [key, value] : fields.items()) c[key] = std::move(value);
                    components.push_back(std::move(c));
                }
                extras["components"] = std::move(components);
            }
            if (!extras.empty()) n["extras"] = std::move(extras);
            nodes.push_back(std::move(n));
        }
        doc["nodes"] = std::move(nodes);
    }

    if (!model.meshes.empty()) {
        Json meshes = Json::array();
        for (const MeshDesc& mesh : model.meshes) {
            Json primitives = Json::array();
            for (const Primitive& prim : mesh.primitives) {
                Json attributes = Json::object();
                attributes["POSITION"] = bin.addFloatAccessor(prim.positions, 3, "VEC3", true);
                if (!prim.normals.empty()) attributes["NORMAL"] = bin.addFloatAccessor(prim.normals, 3, "VEC3", false);
                if (!prim.uvs.empty()) attributes["TEXCOORD_0"] = bin.addFloatAccessor(prim.uvs, 2, "VEC2", false);
                Json p = {{"attributes", std::move(attributes)}};
                if (!prim.indices.empty()) {
                    std::uint32_t maxIndex = 0;
                    for (std::uint32_t index : prim.indices) maxIndex = std::max(maxIndex, index);
                    p["indices"] = bin.addIndexAccessor(prim.indices, maxIndex);
                }
                if (prim.material >= 0) p["material"] = prim.material;
                p["mode"] = 4;
                primitives.push_back(std::move(p));
            }
            meshes.push_back({{"name", mesh.name}, {"primitives", std::move(primitives)}});
        }
        doc["meshes"] = std::move(meshes);
    }

    if (!model.materials.empty()) {
        Json materials = Json::array();
        for (std::size_t i = 0; i < model.materials.size(); ++i) {
            const MaterialDesc& material = model.materials[i];
            Json extras;
            if (!parseObject(material.extrasJson, extras, "extras of material " + std::to_string(i), error)) return false;
            extras["shader"] = material.shader;
            Json pbr = {{"baseColorFactor", floats(material.baseColor)},
                        {"metallicFactor", Engine::Json::shortestNumber(material.metallic)},
                        {"roughnessFactor", Engine::Json::shortestNumber(material.roughness)}};
            Json m = {{"name", material.name}, {"pbrMetallicRoughness", std::move(pbr)}};
            if (material.baseColor[3] < 1.f) m["alphaMode"] = "BLEND";
            if (material.doubleSided) m["doubleSided"] = true;
            m["extras"] = std::move(extras);
            materials.push_back(std::move(m));
        }
        doc["materials"] = std::move(materials);
    }

    return true;
}

}  // namespace

std::vector<std::uint8_t> BundleWriter::write(const BundleModel& model, std::string* error) {
    if (!validateStructure(model, error)) return {};
    BinBuilder bin;
    Json doc = Json::object();
    if (!buildDocument(model, doc, bin, error)) return {};

    while (bin.bytes.size() % 4 != 0) bin.bytes.push_back(0);
    if (!bin.bytes.empty()) {
        doc["accessors"] = std::move(bin.accessors);
        doc["bufferViews"] = std::move(bin.bufferViews);
        doc["buffers"] = Json::array({Json{{"byteLength", bin.bytes.size()}}});
    }

    std::string text = doc.dump(-1, ' ', false, Json::error_handler_t::replace);

    std::vector<std::uint8_t> out;
    out.reserve(12 + 8 + text.size() + 3 + 8 + bin.bytes.size());
    const std::uint8_t header[12] = {'g', 'l', 'T', 'F', 2, 0, 0, 0, 0, 0, 0, 0};
    out.insert(out.end(), header, header + 12);
    appendChunk(out, 0x4E4F534Au, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), ' ');
    if (!bin.bytes.empty()) appendChunk(out, 0x004E4942u, bin.bytes.data(), bin.bytes.size(), 0);
    auto total = static_cast<std::uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(total >> (8 * i));
    return out;
}

}  // namespace Engine::Bundle

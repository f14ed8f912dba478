// GLB bytes → BundleData, through tinygltf with every file-system access refused.
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>

#include <tiny_gltf.h>

#include "platform/bundle/BundleData.h"
#include "platform/json/JsonFull.h"

namespace Engine::Bundle {

namespace {

// --- file system and images: a bundle never reaches outside its bytes ---

struct FsGuard {
    std::vector<std::string> refused;
};

bool refuseExists(const std::string& path, void* user) {
    static_cast<FsGuard*>(user)->refused.push_back(path);
    return false;
}
std::string keepPath(const std::string& path, void*) { return path; }
bool refuseRead(std::vector<unsigned char>*, std::string* err, const std::string& path, void* user) {
    static_cast<FsGuard*>(user)->refused.push_back(path);
    if (err) *err += "file access refused: " + path + "\n";
    return false;
}
bool refuseWrite(std::string* err, const std::string& path, const std::vector<unsigned char>&, void* user) {
    static_cast<FsGuard*>(user)->refused.push_back(path);
    if (err) *err += "file access refused: " + path + "\n";
    return false;
}
// Bundles carry no images; embedded ones are skipped undecoded.
bool skipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
    return true;
}

// --- helpers ---

std::string trimNewline(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

bool fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

std::size_t componentSize(int componentType) {
    switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
        case TINYGLTF_COMPONENT_TYPE_INT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
        default: return 0;
    }
}

int componentCount(int type) {
    switch (type) {
        case TINYGLTF_TYPE_SCALAR: return 1;
        case TINYGLTF_TYPE_VEC2: return 2;
        case TINYGLTF_TYPE_VEC3: return 3;
        case TINYGLTF_TYPE_VEC4: return 4;
        default: return 0;
    }
}

// The bytes of an accessor's elements after every bound was checked.
struct AccessorView {
    const std::uint8_t* data = nullptr;
    std::size_t count = 0;
    std::size_t stride = 0;
};

bool viewAccessor(const tinygltf::Model& m, int index, int wantType, AccessorView& out, std::string& error,
                  const std::string& where) {
    if (index < 0 || static_cast<std::size_t>(index) >= m.accessors.size())
        return fail(error, where + ": accessor index " + std::to_string(index) + " out of range");
    const tinygltf::Accessor& a = m.accessors[static_cast<std::size_t>(index)];
    if (a.sparse.isSparse) return fail(error, where + ": sparse accessors are not supported");
    if (wantType != 0 && a.type != wantType) return fail(error, where + ": accessor " + std::to_string(index) + " has the wrong type");
    std::size_t elementSize = componentSize(a.componentType) * static_cast<std::size_t>(componentCount(a.type));
    if (elementSize == 0) return fail(error, where + ": accessor " + std::to_string(index) + " has an unknown component type");
    out.count = a.count;
    if (a.count == 0) return true;
    if (a.bufferView < 0 || static_cast<std::size_t>(a.bufferView) >= m.bufferViews.size())
        return fail(error, where + ": accessor " + std::to_string(index) + " has no buffer view");
    const tinygltf::BufferView& v = m.bufferViews[static_cast<std::size_t>(a.bufferView)];
    if (v.buffer < 0 || static_cast<std::size_t>(v.buffer) >= m.buffers.size())
        return fail(error, where + ": buffer view " + std::to_string(a.bufferView) + " has no buffer");
    const std::vector<unsigned char>& buffer = m.buffers[static_cast<std::size_t>(v.buffer)].data;
    std::size_t stride = v.byteStride != 0 ? v.byteStride : elementSize;
    if (stride < elementSize) return fail(error, where + ": buffer view stride is smaller than an element");
    // Overflow-safe: every quantity is checked against the buffer size before it is combined.
    if (v.byteOffset > buffer.size() || v.byteLength > buffer.size() - v.byteOffset)
        return fail(error, where + ": buffer view " + std::to_string(a.bufferView) + " lies outside its buffer");
    if (a.byteOffset > v.byteLength) return fail(error, where + ": accessor lies outside its buffer view");
    std::size_t room = v.byteLength - a.byteOffset;
    if (elementSize > room || (a.count - 1) > (room - elementSize) / stride)
        return fail(error, where + ": accessor " + std::to_string(index) + " lies outside its buffer view");
    out.data = buffer.data() + v.byteOffset + a.byteOffset;
    out.stride = stride;
    return true;
}

// Float elements; with `normalized`, also normalized unsigned bytes and shorts (as glTF allows for
// texture coordinates), read as 0..1.
bool readFloats(const tinygltf::Model& m, int index, int type, std::vector<float>& out, std::string& error,
                const std::string& where, bool normalized = false) {
    AccessorView view;
    if (!viewAccessor(m, index, type, view, error, where)) return false;
    const tinygltf::Accessor& a = m.accessors[static_cast<std::size_t>(index)];
    int n = componentCount(type);
    if (normalized && a.normalized &&
        (a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE || a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)) {
        const bool bytes = a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
        out.resize(view.count * static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < view.count; ++i)
            for (int k = 0; k < n; ++k) {
                const std::uint8_t* p = view.data + i * view.stride + static_cast<std::size_t>(k) * (bytes ? 1 : 2);
                std::uint16_t v = *p;
                if (!bytes) std::memcpy(&v, p, 2);
                out[i * static_cast<std::size_t>(n) + static_cast<std::size_t>(k)] = static_cast<float>(v) / (bytes ? 255.0f : 65535.0f);
            }
        return true;
    }
    if (a.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT)
        return fail(error, where + ": accessor " + std::to_string(index) + " is not float");
    out.resize(view.count * static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < view.count; ++i)
        std::memcpy(out.data() + i * static_cast<std::size_t>(n), view.data + i * view.stride, sizeof(float) * static_cast<std::size_t>(n));
    for (float f : out)
        if (!std::isfinite(f)) return fail(error, where + ": accessor " + std::to_string(index) + " holds a non-finite number");
    return true;
}

bool readIndices(const tinygltf::Model& m, int index, std::vector<std::uint32_t>& out, std::string& error,
                 const std::string& where) {
    AccessorView view;
    if (!viewAccessor(m, index, TINYGLTF_TYPE_SCALAR, view, error, where)) return false;
    const tinygltf::Accessor& a = m.accessors[static_cast<std::size_t>(index)];
    out.resize(view.count);
    for (std::size_t i = 0; i < view.count; ++i) {
        const std::uint8_t* p = view.data + i * view.stride;
        switch (a.componentType) {
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: out[i] = *p; break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                std::uint16_t v;
                std::memcpy(&v, p, 2);
                out[i] = v;
                break;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: std::memcpy(&out[i], p, 4); break;
            default: return fail(error, where + ": index accessor must be unsigned byte, short or int");
        }
    }
    return true;
}

// A strip's or fan's triangles as a list, with the strip's alternating winding made uniform and
// degenerate triangles (a repeated index) left out.
std::vector<std::uint32_t> triangleList(const std::vector<std::uint32_t>& in, bool fan) {
    std::vector<std::uint32_t> out;
    if (in.size() < 3) return out;
    out.reserve((in.size() - 2) * 3);
    for (std::size_t i = 0; i + 2 < in.size(); ++i) {
        std::uint32_t a, b, c;
        if (fan) {
            a = in[i + 1], b = in[i + 2], c = in[0];
        } else if (i % 2 == 0) {
            a = in[i], b = in[i + 1], c = in[i + 2];
        } else {
            a = in[i + 1], b = in[i], c = in[i + 2];
        }
        if (a == b || b == c || a == c) continue;
        out.insert(out.end(), {a, b, c});
    }
    return out;
}

template <class V>
void toVectors(const std::vector<float>& flat, std::vector<V>& out) {
    constexpr int n = V::length();
    out.resize(flat.size() / n);
    if (!out.empty()) std::memcpy(out.data(), flat.data(), out.size() * sizeof(V));
}

bool readPrimitive(const tinygltf::Model& m, const tinygltf::Primitive& p, PrimitiveData& out, std::string& error,
                   const std::string& where) {
    auto pos = p.attributes.find("POSITION");
    if (pos == p.attributes.end()) return fail(error, where + ": primitive without POSITION");
    std::vector<float> flat;
    if (!readFloats(m, pos->second, TINYGLTF_TYPE_VEC3, flat, error, where)) return false;
    toVectors(flat, out.positions);
    const std::size_t vertices = out.positions.size();
    if (auto it = p.attributes.find("NORMAL"); it != p.attributes.end()) {
        if (!readFloats(m, it->second, TINYGLTF_TYPE_VEC3, flat, error, where)) return false;
        toVectors(flat, out.normals);
        if (out.normals.size() != vertices) return fail(error, where + ": NORMAL count differs from POSITION count");
    }
    if (auto it = p.attributes.find("TEXCOORD_0"); it != p.attributes.end()) {
        if (!readFloats(m, it->second, TINYGLTF_TYPE_VEC2, flat, error, where, true)) return false;
        toVectors(flat, out.uvs);
        if (out.uvs.size() != vertices) return fail(error, where + ": TEXCOORD_0 count differs from POSITION count");
    }
    if (p.indices >= 0) {
        if (!readIndices(m, p.indices, out.indices, error, where)) return false;
        for (std::uint32_t i : out.indices)
            if (i >= vertices) return fail(error, where + ": index " + std::to_string(i) + " out of range");
    } else {
        out.indices.resize(vertices);
        for (std::size_t i = 0; i < vertices; ++i) out.indices[i] = static_cast<std::uint32_t>(i);
    }
    if (p.mode == TINYGLTF_MODE_TRIANGLE_STRIP || p.mode == TINYGLTF_MODE_TRIANGLE_FAN) {
        out.indices = triangleList(out.indices, p.mode == TINYGLTF_MODE_TRIANGLE_FAN);
    } else if (out.indices.size() % 3 != 0) {
        return fail(error, where + ": index count is not a multiple of 3");
    }
    if (p.material >= static_cast<int>(m.materials.size()))
        return fail(error, where + ": material index out of range");
    out.material = p.material;
    return true;
}

// Application data of a node's extras (the original JSON text, which keeps 64-bit integers and
// nulls that tinygltf's own value type would lose).
void readNodeExtras(const std::string& text, NodeData& node, std::size_t index, std::vector<std::string>& warnings) {
    if (text.empty()) return;
    Json::Document doc = Json::parse(text);
    std::string where = "node " + std::to_string(index) + " (" + node.name + ")";
    if (!doc || !doc.value().is_object()) {
        warnings.push_back(where + ": extras are not a JSON object");
        return;
    }
    const Json::Value& extras = doc.value();
    if (const Json::Value* layer = Json::member(extras, "layer")) {
        if (layer->is_number_integer() && layer->get<std::int64_t>() >= 0 && layer->get<std::int64_t>() <= 31)
            node.layer = layer->get<int>();
        else if (layer->is_string() && !layer->get<std::string>().empty())
            node.layerName = layer->get<std::string>();
        else if (!layer->is_null())
            warnings.push_back(where + ": layer must be 0..31 or a layer name; using 0");
    }
    if (const Json::Value* tag = Json::member(extras, "tag")) {
        if (tag->is_string())
            node.tag = tag->get<std::string>();
        else if (!tag->is_null())
            warnings.push_back(where + ": tag is not a string");
    }
    if (const Json::Value* active = Json::member(extras, "active")) {
        if (active->is_boolean())
            node.active = active->get<bool>();
        else if (!active->is_null())
            warnings.push_back(where + ": active is not a boolean");
    }
    if (const Json::Value* components = Json::member(extras, "components")) {
        if (!components->is_array()) {
            if (!components->is_null()) warnings.push_back(where + ": components is not an array");
            return;
        }
        for (std::size_t c = 0; c < components->size(); ++c) {
            const Json::Value& entry = (*components)[c];
            const Json::Value* type = entry.is_object() ? Json::member(entry, "type") : nullptr;
            if (!type || !type->is_string() || type->get<std::string>().empty()) {
                warnings.push_back(where + ": component " + std::to_string(c) + " has no type");
                continue;
            }
            node.components.push_back({type->get<std::string>(), std::make_shared<const Json::Value>(entry)});
        }
    }
}

void decomposeMatrix(const std::vector<double>& m, NodeData& node) {
    glm::mat4 mat(1.0f);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) mat[c][r] = static_cast<float>(m[static_cast<std::size_t>(c * 4 + r)]);
    node.position = glm::vec3(mat[3]);
    glm::vec3 axes[3] = {glm::vec3(mat[0]), glm::vec3(mat[1]), glm::vec3(mat[2])};
    for (int i = 0; i < 3; ++i) node.scale[i] = glm::length(axes[i]);
    if (glm::dot(glm::cross(axes[0], axes[1]), axes[2]) < 0) node.scale.x = -node.scale.x;
    glm::mat3 rot;
    for (int i = 0; i < 3; ++i) rot[i] = node.scale[i] != 0 ? axes[i] / node.scale[i] : glm::vec3(0);
    node.rotation = glm::normalize(glm::quat_cast(rot));
}

bool isFinite(const std::vector<double>& values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

std::string scenePathFor(const std::string& sceneName) { return "scenes/" + sceneName; }

int BundleData::findScene(const std::string& pathOrName) const {
    for (std::size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i].path == pathOrName) return static_cast<int>(i);
    for (std::size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i].name == pathOrName) return static_cast<int>(i);
    return -1;
}

std::size_t BundleData::subtreeSize(int node) const {
    std::size_t n = 0;
    std::vector<int> stack{node};
    while (!stack.empty()) {
        int i = stack.back();
        stack.pop_back();
        ++n;
        for (int c : nodes[static_cast<std::size_t>(i)].children) stack.push_back(c);
    }
    return n;
}

bool parseBundle(const std::uint8_t* bytes, std::size_t size, BundleData& out, std::string& error) {
    out = BundleData{};
    if (!bytes || size < 20 || std::memcmp(bytes, "glTF", 4) != 0)
        return fail(error, "not a glTF binary (GLB) file");
    std::uint32_t version;
    std::memcpy(&version, bytes + 4, 4);
    if (version != 2) return fail(error, "unsupported GLB version " + std::to_string(version));
    if (size > std::numeric_limits<unsigned int>::max()) return fail(error, "bundle larger than 4 GB");

    FsGuard guard;
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks({refuseExists, keepPath, refuseRead, refuseWrite, &guard});
    loader.SetImageLoader(skipImage, nullptr);
    loader.SetStoreOriginalJSONForExtrasAndExtensions(true);
    tinygltf::Model m;
    std::string err, warn;
    bool ok = loader.LoadBinaryFromMemory(&m, &err, &warn, bytes, static_cast<unsigned int>(size), "");
    if (!guard.refused.empty()) return fail(error, "bundle refers to an external file: " + guard.refused.front());
    if (!ok) return fail(error, "invalid glTF: " + trimNewline(err.empty() ? warn : err));

    // Everything must come from the GLB's own BIN chunk.
    for (std::size_t i = 0; i < m.buffers.size(); ++i)
        if (!m.buffers[i].uri.empty())
            return fail(error, "buffer " + std::to_string(i) + " refers to data outside the bundle");
    for (std::size_t i = 0; i < m.images.size(); ++i)
        if (!m.images[i].uri.empty())
            return fail(error, "image " + std::to_string(i) + " refers to data outside the bundle");
    if (!convertModel(m, out, error)) return false;
    if (!warn.empty()) out.warnings.insert(out.warnings.begin(), trimNewline(warn));
    return true;
}

bool convertModel(const tinygltf::Model& m, BundleData& out, std::string& error) {
    out = BundleData{};
    out.generator = m.asset.generator;

    // Nodes and hierarchy.
    const std::size_t nodeCount = m.nodes.size();
    out.nodes.resize(nodeCount);
    for (std::size_t i = 0; i < nodeCount; ++i) {
        const tinygltf::Node& src = m.nodes[i];
        NodeData& node = out.nodes[i];
        node.name = src.name;
        std::string where = "node " + std::to_string(i);
        if (!src.matrix.empty()) {
            if (src.matrix.size() != 16 || !isFinite(src.matrix)) return fail(error, where + ": invalid matrix");
            decomposeMatrix(src.matrix, node);
        } else {
            if ((!src.translation.empty() && src.translation.size() != 3) ||
                (!src.rotation.empty() && src.rotation.size() != 4) || (!src.scale.empty() && src.scale.size() != 3) ||
                !isFinite(src.translation) || !isFinite(src.rotation) || !isFinite(src.scale))
                return fail(error, where + ": invalid transform");
            if (!src.translation.empty())
                node.position = {float(src.translation[0]), float(src.translation[1]), float(src.translation[2])};
            if (!src.rotation.empty()) {
                glm::quat q(float(src.rotation[3]), float(src.rotation[0]), float(src.rotation[1]), float(src.rotation[2]));
                float len = glm::length(q);
                node.rotation = len > 0 ? q / len : glm::quat(1, 0, 0, 0);
            }
            if (!src.scale.empty()) node.scale = {float(src.scale[0]), float(src.scale[1]), float(src.scale[2])};
        }
        if (src.mesh >= static_cast<int>(m.meshes.size())) return fail(error, where + ": mesh index out of range");
        node.mesh = src.mesh < 0 ? -1 : src.mesh;
        node.children.reserve(src.children.size());
        for (int child : src.children) {
            if (child < 0 || static_cast<std::size_t>(child) >= nodeCount)
                return fail(error, where + ": child index " + std::to_string(child) + " out of range");
            if (static_cast<std::size_t>(child) == i) return fail(error, where + " is its own child");
            NodeData& c = out.nodes[static_cast<std::size_t>(child)];
            if (c.parent != -1) return fail(error, "node " + std::to_string(child) + " has more than one parent");
            c.parent = static_cast<int>(i);
            node.children.push_back(child);
        }
        readNodeExtras(src.extras_json_string, node, i, out.warnings);
    }
    for (std::size_t i = 0; i < nodeCount; ++i) {
        std::size_t steps = 0;
        for (int p = out.nodes[i].parent; p != -1; p = out.nodes[static_cast<std::size_t>(p)].parent)
            if (++steps > nodeCount) return fail(error, "node hierarchy has a cycle");
    }

    // Scenes: unique paths derived from the names.
    std::vector<bool> listed(nodeCount, false);
    std::unordered_map<std::string, int> pathUse;
    for (std::size_t s = 0; s < m.scenes.size(); ++s) {
        SceneData scene;
        scene.name = m.scenes[s].name.empty() ? "Scene_" + std::to_string(s) : m.scenes[s].name;
        scene.path = scenePathFor(scene.name);
        if (pathUse[scene.path]++ > 0) {
            out.warnings.push_back("scene name '" + scene.name + "' is used twice; path of scene " + std::to_string(s) +
                                   " gets a suffix");
            scene.path += "_" + std::to_string(s);
        }
        for (int root : m.scenes[s].nodes) {
            if (root < 0 || static_cast<std::size_t>(root) >= nodeCount)
                return fail(error, "scene " + std::to_string(s) + ": node index " + std::to_string(root) + " out of range");
            if (out.nodes[static_cast<std::size_t>(root)].parent != -1)
                return fail(error, "scene " + std::to_string(s) + " lists node " + std::to_string(root) + " that has a parent");
            if (std::find(scene.roots.begin(), scene.roots.end(), root) != scene.roots.end())
                return fail(error, "scene " + std::to_string(s) + " lists node " + std::to_string(root) + " twice");
            scene.roots.push_back(root);
            listed[static_cast<std::size_t>(root)] = true;
        }
        out.scenes.push_back(std::move(scene));
    }
    if (!out.scenes.empty())
        out.defaultScene = m.defaultScene >= 0 && static_cast<std::size_t>(m.defaultScene) < out.scenes.size() ? m.defaultScene : 0;
    for (std::size_t i = 0; i < nodeCount; ++i)
        if (out.nodes[i].parent == -1 && !listed[i]) out.assets.push_back(static_cast<int>(i));

    // Materials.
    out.materials.reserve(m.materials.size());
    for (const tinygltf::Material& src : m.materials) {
        MaterialData mat;
        mat.name = src.name;
        const auto& f = src.pbrMetallicRoughness.baseColorFactor;
        if (f.size() == 4 && isFinite(f)) mat.color = {float(f[0]), float(f[1]), float(f[2]), float(f[3])};
        mat.metallic = float(src.pbrMetallicRoughness.metallicFactor);
        mat.roughness = float(src.pbrMetallicRoughness.roughnessFactor);
        mat.transparent = src.alphaMode == "BLEND";
        mat.doubleSided = src.doubleSided;
        if (src.extras.IsObject() && src.extras.Has("shader")) {
            const tinygltf::Value& shader = src.extras.Get("shader");
            if (shader.IsString() && !shader.Get<std::string>().empty())
                mat.shader = shader.Get<std::string>();
            else
                out.warnings.push_back("material '" + src.name + "': shader is not a name; using Standard");
        }
        out.materials.push_back(std::move(mat));
    }

    // Meshes.
    out.meshes.reserve(m.meshes.size());
    for (std::size_t i = 0; i < m.meshes.size(); ++i) {
        const tinygltf::Mesh& src = m.meshes[i];
        MeshData mesh;
        mesh.name = src.name;
        std::string where = "mesh " + std::to_string(i) + " (" + src.name + ")";
        for (const tinygltf::Primitive& p : src.primitives) {
            if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1 && p.mode != TINYGLTF_MODE_TRIANGLE_STRIP &&
                p.mode != TINYGLTF_MODE_TRIANGLE_FAN) {
                out.warnings.push_back(where + ": primitive mode " + std::to_string(p.mode) + " is not made of triangles; skipped");
                continue;
            }
            PrimitiveData prim;
            if (!readPrimitive(m, p, prim, error, where)) return false;
            mesh.primitives.push_back(std::move(prim));
        }
        out.meshes.push_back(std::move(mesh));
    }
    return true;
}

}  // namespace Engine::Bundle

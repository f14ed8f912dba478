// GLB bytes → BundleData: the container and its JSON read here, once, and nothing outside the
// bytes ever reached (buffers and images that name a file or a data URI are refused). A model that
// tinygltf has already loaded (the content tool's glTF input) is converted through the same code.
#include <algorithm>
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

// --- helpers ---

bool fail(std::string& error, std::string message) {
    // Returns false so that callers can write `return fail(...)` and report the reason in one
    // expression. Any earlier text in `error` is replaced.
    error = std::move(message);
    return false;
}

// --- what the loader reads of a glTF document, from the GLB's JSON or from a tinygltf model ---

constexpr int kTypeScalar = 1, kTypeVec2 = 2, kTypeVec3 = 3, kTypeVec4 = 4;

// Both input routes fill this form, and build() turns it into BundleData. An index of -1 means
// absent. Names and number lists are owned, but `buffers` and Node::extras only borrow, so the GLB
// bytes (or the tinygltf model) and the parsed JSON have to outlive it.
struct Source {
    // convertModel fills this struct by position, so changing the order of the fields means
    // changing that initializer too. The same holds for BufferView and Scene.
    struct Accessor {
        int bufferView = -1;
        std::size_t byteOffset = 0;
        int componentType = 0;
        std::size_t count = 0;
        int type = 0;  // components per element (kTypeScalar...), 0 for other types
        bool normalized = false;
        // Only noted while reading. viewAccessor refuses it when a primitive uses the accessor, so
        // an unused sparse accessor does not stop a bundle from loading.
        bool sparse = false;
    };
    struct BufferView {
        int buffer = -1;
        // A byteStride of 0 means the elements are packed without gaps; viewAccessor then uses the
        // element size.
        std::size_t byteOffset = 0, byteLength = 0, byteStride = 0;
    };
    struct Primitive {
        int position = -1, normal = -1, texcoord = -1;
        int indices = -1;
        int material = -1;
        int mode = TINYGLTF_MODE_TRIANGLES;
    };
    struct Mesh {
        std::string name;
        std::vector<Primitive> primitives;
    };
    struct Node {
        std::string name;
        // Empty means the document did not give the property, and the default in NodeData stays. A
        // matrix that is present takes precedence over the other three.
        std::vector<double> matrix, translation, rotation, scale;
        int mesh = -1;
        std::vector<int> children;
        // Borrowed and deliberately not const: readNodeExtras moves the component objects out of
        // it. Null when the node has no extras.
        Json::Value* extras = nullptr;
    };
    struct Material {
        std::string name;
        std::vector<double> baseColor;
        // The glTF defaults for factors that are absent. build() copies them unconditionally, so a
        // material without a metallicFactor ends up with 1.0 and not with the 0.0 that
        // MaterialData starts from.
        double metallic = 1.0, roughness = 1.0;
        bool blend = false;
        bool doubleSided = false;
        // Kept apart from `shader` so that build() can tell "no shader given" (silently Standard)
        // from "given but not usable as a name" (Standard with a warning).
        bool hasShader = false;
        std::string shader;  // empty when "shader" is no name
    };
    struct Scene {
        std::string name;
        std::vector<int> nodes;
    };
    std::string generator;
    std::vector<Node> nodes;
    std::vector<Mesh> meshes;
    std::vector<Material> materials;
    std::vector<Scene> scenes;
    int defaultScene = -1;
    std::vector<Accessor> accessors;
    std::vector<BufferView> bufferViews;
    // Start and length of each buffer; the bytes belong to the caller.
    std::vector<std::pair<const std::uint8_t*, std::size_t>> buffers;
};

// Bytes per component. The 0 for an unknown code makes the element size 0 in viewAccessor, which
// reports it as an error.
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

// Works because each kType constant equals its number of components, so the range check is all
// that is needed. Other values give 0.
int componentCount(int type) { return type >= kTypeScalar && type <= kTypeVec4 ? type : 0; }

// tinygltf's scalar constant is not 1, so its codes cannot be used as component counts directly.
// Matrix types become 0, and viewAccessor refuses those if a primitive refers to them.
int typeOfTinygltf(int type) {
    switch (type) {
        case TINYGLTF_TYPE_SCALAR: return kTypeScalar;
        case TINYGLTF_TYPE_VEC2: return kTypeVec2;
        case TINYGLTF_TYPE_VEC3: return kTypeVec3;
        case TINYGLTF_TYPE_VEC4: return kTypeVec4;
        default: return 0;
    }
}

// The bytes of an accessor's elements after every bound was checked.
struct AccessorView {
    // Stays null for an accessor with no elements, so it may be read only for indices below
    // `count`.
    const std::uint8_t* data = nullptr;
    std::size_t count = 0;
    std::size_t stride = 0;
};

// Resolves accessor, buffer view and buffer in turn and fills `out` only with a range proven to
// lie inside the buffer. The readers below index `out.data` without further checks, so a new bound
// has to be enforced here. A wantType of 0 would accept any type that has a known element size.
bool viewAccessor(const Source& m, int index, int wantType, AccessorView& out, std::string& error,
                  const std::string& where) {
    if (index < 0 || static_cast<std::size_t>(index) >= m.accessors.size())
        return fail(error, where + ": accessor index " + std::to_string(index) + " out of range");
    const Source::Accessor& a = m.accessors[static_cast<std::size_t>(index)];
    if (a.sparse) return fail(error, where + ": sparse accessors are not supported");
    if (wantType != 0 && a.type != wantType) return fail(error, where + ": accessor " + std::to_string(index) + " has the wrong type");
    // For example, a float VEC3 has 4 * 3 = 12 bytes. Either factor is 0 for a kind that is not
    // known, which the next check catches before the size is used as a divisor.
    std::size_t elementSize = componentSize(a.componentType) * static_cast<std::size_t>(componentCount(a.type));
    if (elementSize == 0) return fail(error, where + ": accessor " + std::to_string(index) + " has an unknown component type");
    out.count = a.count;
    // An empty accessor succeeds before its buffer view is looked at, so it needs none. It also
    // keeps `a.count - 1` below from wrapping around.
    if (a.count == 0) return true;
    if (a.bufferView < 0 || static_cast<std::size_t>(a.bufferView) >= m.bufferViews.size())
        return fail(error, where + ": accessor " + std::to_string(index) + " has no buffer view");
    const Source::BufferView& v = m.bufferViews[static_cast<std::size_t>(a.bufferView)];
    if (v.buffer < 0 || static_cast<std::size_t>(v.buffer) >= m.buffers.size())
        return fail(error, where + ": buffer view " + std::to_string(a.bufferView) + " has no buffer");
    struct {
        const std::uint8_t* bytes;
        std::size_t length;
        const std::uint8_t* data() const { return bytes; }
        std::size_t size() const { return length; }
    } buffer{m.buffers[static_cast<std::size_t>(v.buffer)].first, m.buffers[static_cast<std::size_t>(v.buffer)].second};
    // Interleaved data has a stride larger than the element: position, normal and texture
    // coordinates as floats in one view give 12 + 12 + 8 = 32 bytes from one position to the next.
    std::size_t stride = v.byteStride != 0 ? v.byteStride : elementSize;
    // A smaller stride would make elements overlap, and the bound below counts on each step being
    // at least one element long.
    if (stride < elementSize) return fail(error, where + ": buffer view stride is smaller than an element");
    // Overflow-safe: every quantity is checked against the buffer size before it is combined.
    if (v.byteOffset > buffer.size() || v.byteLength > buffer.size() - v.byteOffset)
        return fail(error, where + ": buffer view " + std::to_string(a.bufferView) + " lies outside its buffer");
    if (a.byteOffset > v.byteLength) return fail(error, where + ": accessor lies outside its buffer view");
    // Bytes from the accessor's start to the end of its view. The last element needs only its own
    // size, not a whole stride. With elements of 12 bytes, stride 16 and room 44, (44 - 12) / 16 =
    // 2 steps fit, so a count of 3 passes: the third element covers bytes 32 to 44. Dividing
    // avoids the product count * stride, which could overflow.
    std::size_t room = v.byteLength - a.byteOffset;
    if (elementSize > room || (a.count - 1) > (room - elementSize) / stride)
        return fail(error, where + ": accessor " + std::to_string(index) + " lies outside its buffer view");
    out.data = buffer.data() + v.byteOffset + a.byteOffset;
    out.stride = stride;
    return true;
}

// Float elements; with `normalized`, also normalized unsigned bytes and shorts (as glTF allows for
// texture coordinates), read as 0..1.
bool readFloats(const Source& m, int index, int type, std::vector<float>& out, std::string& error,
                const std::string& where, bool normalized = false) {
    // The view supplies start, count and stride; the values are then copied into `out` without
    // gaps, so toVectors can treat them as a plain array.
    AccessorView view;
    if (!viewAccessor(m, index, type, view, error, where)) return false;
    const Source::Accessor& a = m.accessors[static_cast<std::size_t>(index)];
    int n = componentCount(type);
    // Only readPrimitive's texture coordinates ask for this branch. Anything else, including
    // integer data not marked as normalized, goes on to the float check below.
    if (normalized && a.normalized &&
        (a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE || a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)) {
        const bool bytes = a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
        out.resize(view.count * static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < view.count; ++i)
            for (int k = 0; k < n; ++k) {
                // Components sit directly after each other within an element, while `stride`
                // separates the elements. In a 16-bit VEC2 with stride 8, the second component of
                // element 3 starts at byte 3 * 8 + 1 * 2 = 26.
                const std::uint8_t* p = view.data + i * view.stride + static_cast<std::size_t>(k) * (bytes ? 1 : 2);
                std::uint16_t v = *p;
                // The copy replaces the single byte read above and works at any alignment, as the
                // offsets in the file are not required here to be even.
                if (!bytes) std::memcpy(&v, p, 2);
                // The largest stored value maps to exactly 1: 255 / 255 for bytes and 65535 /
                // 65535 for shorts. A byte of 51 becomes 0.2. The results are finite, so this
                // branch needs no check for that.
                out[i * static_cast<std::size_t>(n) + static_cast<std::size_t>(k)] = static_cast<float>(v) / (bytes ? 255.0f : 65535.0f);
            }
        return true;
    }
    if (a.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT)
        return fail(error, where + ": accessor " + std::to_string(index) + " is not float");
    out.resize(view.count * static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < view.count; ++i)
        std::memcpy(out.data() + i * static_cast<std::size_t>(n), view.data + i * view.stride, sizeof(float) * static_cast<std::size_t>(n));
    // Done after copying, so `out` may already hold the refused values when this fails. NaN and
    // infinity are stopped here and do not reach the mesh data.
    for (float f : out)
        if (!std::isfinite(f)) return fail(error, where + ": accessor " + std::to_string(index) + " holds a non-finite number");
    return true;
}

// Widens the three index sizes glTF allows to 32 bits. It does not know the number of vertices, so
// readPrimitive compares the values with it afterwards.
bool readIndices(const Source& m, int index, std::vector<std::uint32_t>& out, std::string& error,
                 const std::string& where) {
    AccessorView view;
    if (!viewAccessor(m, index, kTypeScalar, view, error, where)) return false;
    const Source::Accessor& a = m.accessors[static_cast<std::size_t>(index)];
    out.resize(view.count);
    for (std::size_t i = 0; i < view.count; ++i) {
        const std::uint8_t* p = view.data + i * view.stride;
        // The component type is tested per element, so an unsuitable type goes unnoticed when the
        // accessor is empty. memcpy is used because the data may not be aligned.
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
    // Fewer than three indices make no triangle, and without this return `in.size() - 2` would
    // wrap around in the reserve call.
    if (in.size() < 3) return out;
    out.reserve((in.size() - 2) * 3);
    // Each position starts one triangle with its two successors. The strip 0 1 2 3 4 gives
    // (0,1,2), (2,1,3), (2,3,4), and the fan 0 1 2 3 gives (1,2,0), (2,3,0).
    for (std::size_t i = 0; i + 2 < in.size(); ++i) {
        std::uint32_t a, b, c;
        if (fan) {
            a = in[i + 1], b = in[i + 2], c = in[0];
        } else if (i % 2 == 0) {
            a = in[i], b = in[i + 1], c = in[i + 2];
        } else {
            // Odd triangles of a strip run the other way round, so their first two corners are
            // swapped to keep the faces on the same side for back-face culling.
            a = in[i + 1], b = in[i], c = in[i + 2];
        }
        // Parity follows the position `i` and not the number of triangles written, so leaving out
        // a degenerate triangle does not flip those after it. Strips joined by repeated indices
        // depend on that.
        if (a == b || b == c || a == c) continue;
        out.insert(out.end(), {a, b, c});
    }
    return out;
}

// Regroups a flat float array into glm vectors. The byte copy relies on V being just its floats
// without padding, which holds for the vec2 and vec3 it is used with.
template <class V>
void toVectors(const std::vector<float>& flat, std::vector<V>& out) {
    constexpr int n = V::length();
    out.resize(flat.size() / n);
    // With nothing to copy both pointers may be null, which memcpy does not permit even for zero
    // bytes.
    if (!out.empty()) std::memcpy(out.data(), flat.data(), out.size() * sizeof(V));
}

// Reads the positions first, since their count is what normals, texture coordinates and indices
// are checked against. On success the optional arrays are empty or match the positions, and each
// index is below the vertex count. On failure `out` is partly filled and has to be dropped, as
// build() does.
bool readPrimitive(const Source& m, const Source::Primitive& p, PrimitiveData& out, std::string& error,
                   const std::string& where) {
    if (p.position < 0) return fail(error, where + ": primitive without POSITION");
    // Shared by the three attribute reads; readFloats resizes and fills it anew each time, so no
    // values carry over.
    std::vector<float> flat;
    if (!readFloats(m, p.position, kTypeVec3, flat, error, where)) return false;
    toVectors(flat, out.positions);
    const std::size_t vertices = out.positions.size();
    if (p.normal >= 0) {
        if (!readFloats(m, p.normal, kTypeVec3, flat, error, where)) return false;
        toVectors(flat, out.normals);
        if (out.normals.size() != vertices) return fail(error, where + ": NORMAL count differs from POSITION count");
    }
    if (p.texcoord >= 0) {
        if (!readFloats(m, p.texcoord, kTypeVec2, flat, error, where, true)) return false;
        toVectors(flat, out.uvs);
        if (out.uvs.size() != vertices) return fail(error, where + ": TEXCOORD_0 count differs from POSITION count");
    }
    if (p.indices >= 0) {
        if (!readIndices(m, p.indices, out.indices, error, where)) return false;
        // Checked before any conversion to a list. triangleList only rearranges existing indices,
        // so its result stays in range as well.
        for (std::uint32_t i : out.indices)
            if (i >= vertices) return fail(error, where + ": index " + std::to_string(i) + " out of range");
    } else {
        // Without an index accessor the vertices are used in file order, which still lets strips
        // and fans pass through the same conversion below.
        out.indices.resize(vertices);
        for (std::size_t i = 0; i < vertices; ++i) out.indices[i] = static_cast<std::uint32_t>(i);
    }
    // A list needs three indices per triangle, but a strip or fan does not: a strip of 5 indices
    // makes 3 triangles. The multiple-of-3 test therefore applies to plain lists only.
    if (p.mode == TINYGLTF_MODE_TRIANGLE_STRIP || p.mode == TINYGLTF_MODE_TRIANGLE_FAN) {
        out.indices = triangleList(out.indices, p.mode == TINYGLTF_MODE_TRIANGLE_FAN);
    } else if (out.indices.size() % 3 != 0) {
        return fail(error, where + ": index count is not a multiple of 3");
    }
    // Only the upper bound matters here, as a negative index stands for no material and is passed
    // on. The cast keeps the comparison signed; against an unsigned size, -1 would count as huge.
    if (p.material >= static_cast<int>(m.materials.size()))
        return fail(error, where + ": material index out of range");
    out.material = p.material;
    return true;
}

// Members of every object in name order, as bundles have always been read (the content tool's
// repacking gives them in that order, and a bundle reads the same however it was made).
void sortMembers(Json::Value& v) {
    // Arrays keep their order, which carries meaning for components; only the objects inside them
    // are sorted.
    if (v.is_array()) {
        for (Json::Value& e : v) sortMembers(e);
        return;
    }
    if (!v.is_object()) return;
    auto& members = v.get_ref<Json::Value::object_t&>();
    bool sorted = true;
    const std::string* previous = nullptr;
    for (auto& member : members) {
        // Nested values are visited even when this object's own names are already in order, so the
        // early return below cannot leave an unsorted object deeper down.
        sortMembers(member.second);
        if (previous && member.first < *previous) sorted = false;
        previous = &member.first;
    }
    if (sorted) return;
    std::vector<std::pair<std::string, Json::Value>> items;
    items.reserve(members.size());
    // Values are moved, so rebuilding does not copy whole subtrees. The names are copied.
    // Inserting them again in sorted order gives the object its new order.
    for (auto& [key, value] : members) items.emplace_back(key, std::move(value));
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    members.clear();
    for (auto& [key, value] : items) members.emplace(std::move(key), std::move(value));
}

// Application data of a node's extras; the component entries are moved out of `extras`.
void readNodeExtras(Json::Value& extras, NodeData& node, std::size_t index, std::vector<std::string>& warnings) {
    std::string where = "node " + std::to_string(index) + " (" + node.name + ")";
    // Faults in extras are warnings and not errors: the field concerned keeps its default and the
    // bundle still loads.
    if (!extras.is_object()) {
        warnings.push_back(where + ": extras are not a JSON object");
        return;
    }
    if (const Json::Value* layer = Json::member(extras, "layer")) {
        // The type is tested before get() is called. A number such as 40 or 2.5 and an empty
        // string end in the warning, while null counts as not given. A layer name leaves
        // node.layer at 0, since only one of the two fields is set.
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
    if (Json::Value* components = Json::member(extras, "components")) {
        if (!components->is_array()) {
            if (!components->is_null()) warnings.push_back(where + ": components is not an array");
            // Nothing after this point depends on the extras, so returning skips only the
            // components.
            return;
        }
        for (std::size_t c = 0; c < components->size(); ++c) {
            Json::Value& entry = (*components)[c];
            const Json::Value* type = entry.is_object() ? Json::member(entry, "type") : nullptr;
            if (!type || !type->is_string() || type->get<std::string>().empty()) {
                // The entry is dropped and the rest are still read. The number in the warning is
                // the position in the file, which can differ from the position in node.components.
                warnings.push_back(where + ": component " + std::to_string(c) + " has no type");
                continue;
            }
            // `type` points into `entry`, so the name has to be copied out before `entry` is moved
            // on the next line.
            std::string name = type->get<std::string>();
            node.components.push_back({std::move(name), std::make_shared<const Json::Value>(std::move(entry))});
        }
    }
}

// Splits a matrix of 16 values into position, rotation and scale. The values are stored column by
// column, so the translation is in elements 12 to 14. The caller has checked the count and that
// the values are finite. Shear cannot be expressed in the three parts and is lost.
void decomposeMatrix(const std::vector<double>& m, NodeData& node) {
    glm::mat4 mat(1.0f);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) mat[c][r] = static_cast<float>(m[static_cast<std::size_t>(c * 4 + r)]);
    node.position = glm::vec3(mat[3]);
    glm::vec3 axes[3] = {glm::vec3(mat[0]), glm::vec3(mat[1]), glm::vec3(mat[2])};
    for (int i = 0; i < 3; ++i) node.scale[i] = glm::length(axes[i]);
    // A negative triple product means the matrix mirrors, which a rotation cannot express, so the
    // mirroring goes into the x scale. With the diagonal (2, -3, 4) the lengths are 2, 3, 4 and x
    // becomes -2. The remaining axes (-1,0,0), (0,-1,0), (0,0,1) are a half turn about z, and
    // together they give back the original.
    if (glm::dot(glm::cross(axes[0], axes[1]), axes[2]) < 0) node.scale.x = -node.scale.x;
    glm::mat3 rot;
    // Has to come after the sign change, so that dividing by the negative x scale turns the axes
    // into a proper rotation. An axis of length 0 is not divided by.
    for (int i = 0; i < 3; ++i) rot[i] = node.scale[i] != 0 ? axes[i] / node.scale[i] : glm::vec3(0);
    node.rotation = glm::normalize(glm::quat_cast(rot));
}

// True for an empty list, which lets build() test transform parts that were not given without
// treating them separately.
bool isFinite(const std::vector<double>& values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// --- the GLB's JSON, read once into the source form ---

struct JsonReader {
    std::string& error;

    bool bad(const std::string& what) { return fail(error, "invalid glTF: " + what); }

    // Null means either absent or not an array, and `ok` tells them apart. It is cleared on error
    // and not set back, so readDocument has to test it after each block.
    const Json::Value* array(const Json::Value& o, const char* key, const std::string& where, bool& ok) {
        const Json::Value* v = Json::member(o, key);
        if (!v) return nullptr;
        if (!v->is_array()) ok = bad(where + "'" + key + "' is not an array");
        return ok ? v : nullptr;
    }
    bool integer(const Json::Value& o, const char* key, std::int64_t& out, const std::string& where, bool required = false) {
        const Json::Value* v = Json::member(o, key);
        if (!v) return required ? bad(where + "'" + key + "' is missing") : true;
        if (!v->is_number_integer()) return bad(where + "'" + key + "' is not an integer");
        out = v->get<std::int64_t>();
        return true;
    }
    bool index(const Json::Value& o, const char* key, int& out, const std::string& where, bool required = false) {
        // Starts from the current value so that a missing member writes the same number back.
        std::int64_t v = out;
        if (!integer(o, key, v, where, required)) return false;
        // -1 is allowed and reads like an absent index. The upper limit makes the narrowing to int
        // lossless. Whether the index exists in its array is checked later, in build() and the
        // functions it calls.
        if (v < -1 || v > std::numeric_limits<int>::max()) return bad(where + "'" + key + "' is out of range");
        out = static_cast<int>(v);
        return true;
    }
    bool size(const Json::Value& o, const char* key, std::size_t& out, const std::string& where, bool required = false) {
        std::int64_t v = static_cast<std::int64_t>(out);
        if (!integer(o, key, v, where, required)) return false;
        if (v < 0) return bad(where + "'" + key + "' is negative");
        out = static_cast<std::size_t>(v);
        return true;
    }
    bool number(const Json::Value& o, const char* key, double& out, const std::string& where) {
        const Json::Value* v = Json::member(o, key);
        if (!v) return true;
        if (!v->is_number()) return bad(where + "'" + key + "' is not a number");
        out = v->get<double>();
        return true;
    }
    bool string(const Json::Value& o, const char* key, std::string& out, const std::string& where) {
        const Json::Value* v = Json::member(o, key);
        if (!v) return true;
        if (!v->is_string()) return bad(where + "'" + key + "' is not a string");
        out = v->get<std::string>();
        return true;
    }
    bool numbers(const Json::Value& o, const char* key, std::vector<double>& out, const std::string& where) {
        const Json::Value* v = Json::member(o, key);
        if (!v) return true;
        if (!v->is_array()) return bad(where + "'" + key + "' is not an array");
        out.clear();
        out.reserve(v->size());
        for (const Json::Value& e : *v) {
            if (!e.is_number()) return bad(where + "'" + key + "' holds a value that is not a number");
            out.push_back(e.get<double>());
        }
        return true;
    }
    bool indices(const Json::Value& o, const char* key, std::vector<int>& out, const std::string& where) {
        const Json::Value* v = Json::member(o, key);
        if (!v) return true;
        if (!v->is_array()) return bad(where + "'" + key + "' is not an array");
        // Appends without clearing, unlike numbers(), so it expects an empty list. A value of -1
        // is refused here, because an entry in a list of indices cannot mean absent.
        out.reserve(v->size());
        for (const Json::Value& e : *v) {
            if (!e.is_number_integer()) return bad(where + "'" + key + "' holds a value that is not an integer");
            const std::int64_t i = e.get<std::int64_t>();
            out.push_back(i < 0 || i > std::numeric_limits<int>::max() ? -1 : static_cast<int>(i));
            if (out.back() < 0) return bad(where + "'" + key + "' holds an index out of range");
        }
        return true;
    }
    bool object(const Json::Value& v, const std::string& where) {
        return v.is_object() ? true : bad(where + "is not an object");
    }
};

// Matrix types and unknown names give 0 instead of an error, so an accessor that no primitive uses
// may have them.
int accessorType(const std::string& type) {
    if (type == "SCALAR") return kTypeScalar;
    if (type == "VEC2") return kTypeVec2;
    if (type == "VEC3") return kTypeVec3;
    if (type == "VEC4") return kTypeVec4;
    return 0;
}

// Its result is false in both cases, so callers return it directly. rfind with position 0 tests
// only the start of the text. The message for a data URI leaves the URI out, as it can hold a
// whole file.
bool outsideUri(const std::string& uri, const char* what, std::size_t i, std::string& error) {
    if (uri.rfind("data:", 0) == 0)
        return fail(error, std::string(what) + " " + std::to_string(i) + " refers to data outside the bundle");
    return fail(error, "bundle refers to an external file: " + uri);
}

// Copies the parts of the document that are needed into `m`, stopping at the first malformed
// value. References between the arrays are not followed here; build() checks them once everything
// is present. `m` keeps pointers into `doc` and `bin`, and `doc` is changed, as extras are sorted
// in place.
bool readDocument(Json::Value& doc, const std::uint8_t* bin, std::size_t binSize, bool hasBin, Source& m,
                  std::string& error) {
    JsonReader r{error};
    if (!doc.is_object()) return r.bad("the document is not an object");
    bool ok = true;
    if (const Json::Value* asset = Json::member(doc, "asset")) {
        if (!r.object(*asset, "asset ") || !r.string(*asset, "generator", m.generator, "asset ")) return false;
    } else {
        return r.bad("'asset' is missing");
    }

    if (const Json::Value* buffers = r.array(doc, "buffers", "", ok)) {
        for (std::size_t i = 0; i < buffers->size(); ++i) {
            const Json::Value& b = (*buffers)[i];
            const std::string where = "buffer " + std::to_string(i) + ": ";
            std::string uri;
            std::size_t length = 0;
            if (!r.object(b, where) || !r.string(b, "uri", uri, where) || !r.size(b, "byteLength", length, where, true))
                return false;
            if (!uri.empty()) return outsideUri(uri, "buffer", i, error);
            // In a GLB only the first buffer can take its data from the BIN chunk, so a second
            // buffer, or any buffer without that chunk, has no bytes to refer to.
            if (i != 0 || !hasBin) return r.bad(where + "no BIN chunk holds its data");
            // The chunk may be longer than the buffer, for instance through padding. The declared
            // length is what gets stored, so accessors cannot reach into the surplus.
            if (length > binSize) return r.bad(where + "byteLength is larger than the BIN chunk");
            m.buffers.emplace_back(bin, length);
        }
    }
    if (!ok) return false;
    // Images are looked at only to refuse those with a URI. One held in a buffer view passes, and
    // nothing of it goes into the result.
    if (const Json::Value* images = r.array(doc, "images", "", ok)) {
        for (std::size_t i = 0; i < images->size(); ++i) {
            std::string uri;
            if (!r.object((*images)[i], "image ") || !r.string((*images)[i], "uri", uri, "image ")) return false;
            if (!uri.empty()) return outsideUri(uri, "image", i, error);
        }
    }
    if (!ok) return false;
    if (const Json::Value* views = r.array(doc, "bufferViews", "", ok)) {
        m.bufferViews.resize(views->size());
        for (std::size_t i = 0; i < views->size(); ++i) {
            const Json::Value& v = (*views)[i];
            Source::BufferView& out = m.bufferViews[i];
            const std::string where = "buffer view " + std::to_string(i) + ": ";
            if (!r.object(v, where) || !r.index(v, "buffer", out.buffer, where, true) ||
                !r.size(v, "byteOffset", out.byteOffset, where) || !r.size(v, "byteLength", out.byteLength, where, true) ||
                !r.size(v, "byteStride", out.byteStride, where))
                return false;
        }
    }
    if (!ok) return false;
    if (const Json::Value* accessors = r.array(doc, "accessors", "", ok)) {
        m.accessors.resize(accessors->size());
        for (std::size_t i = 0; i < accessors->size(); ++i) {
            const Json::Value& a = (*accessors)[i];
            Source::Accessor& out = m.accessors[i];
            const std::string where = "accessor " + std::to_string(i) + ": ";
            std::string type;
            std::int64_t componentType = 0;
            if (!r.object(a, where) || !r.index(a, "bufferView", out.bufferView, where) ||
                !r.size(a, "byteOffset", out.byteOffset, where) ||
                !r.integer(a, "componentType", componentType, where, true) || !r.size(a, "count", out.count, where, true) ||
                !r.string(a, "type", type, where))
                return false;
            if (type.empty()) return r.bad(where + "'type' is missing");
            // Values that do not fit the range become 0, which is no known component type. The
            // accessor is then refused when used, and the narrowing cast cannot turn it into a
            // valid code by accident.
            out.componentType = componentType >= 0 && componentType < 1 << 16 ? static_cast<int>(componentType) : 0;
            out.type = accessorType(type);
            if (const Json::Value* n = Json::member(a, "normalized")) {
                if (!n->is_boolean()) return r.bad(where + "'normalized' is not a boolean");
                out.normalized = n->get<bool>();
            }
            // Presence is enough, whatever the value is; the content is not read.
            out.sparse = Json::member(a, "sparse") != nullptr;
        }
    }
    if (!ok) return false;
    if (const Json::Value* materials = r.array(doc, "materials", "", ok)) {
        m.materials.resize(materials->size());
        for (std::size_t i = 0; i < materials->size(); ++i) {
            const Json::Value& v = (*materials)[i];
            Source::Material& out = m.materials[i];
            const std::string where = "material " + std::to_string(i) + ": ";
            std::string alphaMode;
            if (!r.object(v, where) || !r.string(v, "name", out.name, where) || !r.string(v, "alphaMode", alphaMode, where))
                return false;
            // The other modes, or none at all, count as opaque.
            out.blend = alphaMode == "BLEND";
            if (const Json::Value* d = Json::member(v, "doubleSided")) {
                if (!d->is_boolean()) return r.bad(where + "'doubleSided' is not a boolean");
                out.doubleSided = d->get<bool>();
            }
            if (const Json::Value* pbr = Json::member(v, "pbrMetallicRoughness")) {
                if (!r.object(*pbr, where + "pbrMetallicRoughness ") ||
                    !r.numbers(*pbr, "baseColorFactor", out.baseColor, where) ||
                    !r.number(*pbr, "metallicFactor", out.metallic, where) ||
                    !r.number(*pbr, "roughnessFactor", out.roughness, where))
                    return false;
            }
            // Material extras that are not an object are ignored without a warning.
            if (const Json::Value* extras = Json::member(v, "extras"); extras && extras->is_object())
                if (const Json::Value* shader = Json::member(*extras, "shader")) {
                    out.hasShader = true;
                    if (shader->is_string()) out.shader = shader->get<std::string>();
                }
        }
    }
    if (!ok) return false;
    if (const Json::Value* meshes = r.array(doc, "meshes", "", ok)) {
        m.meshes.resize(meshes->size());
        for (std::size_t i = 0; i < meshes->size(); ++i) {
            const Json::Value& v = (*meshes)[i];
            Source::Mesh& out = m.meshes[i];
            const std::string where = "mesh " + std::to_string(i) + ": ";
            if (!r.object(v, where) || !r.string(v, "name", out.name, where)) return false;
            const Json::Value* prims = Json::member(v, "primitives");
            if (!prims || !prims->is_array()) return r.bad(where + "'primitives' is missing or not an array");
            out.primitives.resize(prims->size());
            for (std::size_t k = 0; k < prims->size(); ++k) {
                const Json::Value& p = (*prims)[k];
                Source::Primitive& prim = out.primitives[k];
                const std::string pw = where + "primitive " + std::to_string(k) + ": ";
                // An absent mode keeps the triangle default of Source::Primitive. Other modes are
                // accepted here, and build() decides which to skip.
                if (!r.object(p, pw) || !r.index(p, "indices", prim.indices, pw) || !r.index(p, "material", prim.material, pw) ||
                    !r.index(p, "mode", prim.mode, pw))
                    return false;
                const Json::Value* attributes = Json::member(p, "attributes");
                if (!attributes || !attributes->is_object()) return r.bad(pw + "'attributes' is missing or not an object");
                if (!r.index(*attributes, "POSITION", prim.position, pw) || !r.index(*attributes, "NORMAL", prim.normal, pw) ||
                    !r.index(*attributes, "TEXCOORD_0", prim.texcoord, pw))
                    return false;
            }
        }
    }
    if (!ok) return false;
    // Taken through the non-const member() instead of the array() helper, because extras are
    // sorted here and later emptied by readNodeExtras.
    if (Json::Value* nodes = Json::member(doc, "nodes")) {
        if (!nodes->is_array()) return r.bad("'nodes' is not an array");
        m.nodes.resize(nodes->size());
        for (std::size_t i = 0; i < nodes->size(); ++i) {
            Json::Value& v = (*nodes)[i];
            Source::Node& out = m.nodes[i];
            const std::string where = "node " + std::to_string(i) + ": ";
            if (!r.object(v, where) || !r.string(v, "name", out.name, where) || !r.index(v, "mesh", out.mesh, where) ||
                !r.indices(v, "children", out.children, where) || !r.numbers(v, "matrix", out.matrix, where) ||
                !r.numbers(v, "translation", out.translation, where) || !r.numbers(v, "rotation", out.rotation, where) ||
                !r.numbers(v, "scale", out.scale, where))
                return false;
            // null counts as no extras. Other values that are not objects are passed on, so that
            // readNodeExtras can warn about them.
            if (Json::Value* extras = Json::member(v, "extras"); extras && !extras->is_null()) {
                sortMembers(*extras);
                out.extras = extras;
            }
        }
    }
    if (const Json::Value* scenes = r.array(doc, "scenes", "", ok)) {
        m.scenes.resize(scenes->size());
        for (std::size_t i = 0; i < scenes->size(); ++i) {
            const Json::Value& v = (*scenes)[i];
            const std::string where = "scene " + std::to_string(i) + ": ";
            if (!r.object(v, where) || !r.string(v, "name", m.scenes[i].name, where) ||
                !r.indices(v, "nodes", m.scenes[i].nodes, where))
                return false;
        }
    }
    if (!ok) return false;
    // The default scene may be absent, leaving -1, or too large; build() replaces both with a
    // scene that exists.
    return r.index(doc, "scene", m.defaultScene, "");
}

// The copy avoids an unaligned read. It takes the bytes in the machine's own order, which matches
// the GLB format on little-endian machines. The caller ensures that four bytes are there.
std::uint32_t read32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Checks the references between the arrays and fills `out` in the order nodes, scenes, materials,
// meshes; the scene checks need the parents set in the node loop. Array positions are kept, so
// indices from the file stay valid. Component data is moved out of the extras, so `m` can be built
// from only once. On false, `out` may be half filled.
bool build(Source& m, BundleData& out, std::string& error) {
    out = BundleData{};
    out.generator = m.generator;

    // Nodes and hierarchy.
    const std::size_t nodeCount = m.nodes.size();
    // Sized before the loop because a node writes to its children's entries, which can come
    // earlier or later in the array. For the same reason a node's fields are set one by one:
    // assigning a whole NodeData would erase a parent that is already recorded.
    out.nodes.resize(nodeCount);
    for (std::size_t i = 0; i < nodeCount; ++i) {
        Source::Node& src = m.nodes[i];
        NodeData& node = out.nodes[i];
        node.name = src.name;
        std::string where = "node " + std::to_string(i);
        if (!src.matrix.empty()) {
            // The size test has to come before decomposeMatrix, which reads 16 elements without
            // checking.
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
                // glTF stores a quaternion as x, y, z, w, while this constructor takes w first.
                // Hence element 3 leads.
                glm::quat q(float(src.rotation[3]), float(src.rotation[0]), float(src.rotation[1]), float(src.rotation[2]));
                float len = glm::length(q);
                // Brings the rotation to unit length, so [0, 0, 0, 2] becomes the identity. A
                // quaternion of length 0 has no direction and is replaced by the identity instead
                // of being divided by zero.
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
            // Also catches a child listed twice by the same node. With at most one parent per
            // node, walking upwards follows a single path, which the cycle check below relies on.
            if (c.parent != -1) return fail(error, "node " + std::to_string(child) + " has more than one parent");
            c.parent = static_cast<int>(i);
            node.children.push_back(child);
        }
        if (src.extras) readNodeExtras(*src.extras, node, i, out.warnings);
    }
    for (std::size_t i = 0; i < nodeCount; ++i) {
        std::size_t steps = 0;
        // A path without a loop takes fewer steps than there are nodes, so exceeding that count
        // proves a cycle. If nodes 0 and 1 are each other's child, the walk from 0 reaches step 3
        // with 2 nodes and fails. subtreeSize depends on this check to come to an end.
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
        // The first use of a path creates the entry at 0, passes the test and raises it to 1;
        // later uses find a higher count. Two scenes called "Hall" at positions 0 and 1 get
        // "scenes/Hall" and "scenes/Hall_1". The names stay the same.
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
            // Refuses a repetition within one scene. The same root in two different scenes is
            // allowed.
            if (std::find(scene.roots.begin(), scene.roots.end(), root) != scene.roots.end())
                return fail(error, "scene " + std::to_string(s) + " lists node " + std::to_string(root) + " twice");
            scene.roots.push_back(root);
            listed[static_cast<std::size_t>(root)] = true;
        }
        out.scenes.push_back(std::move(scene));
    }
    // Falls back to the first scene when the document names none or one that does not exist.
    // Without scenes the value stays -1.
    if (!out.scenes.empty())
        out.defaultScene = m.defaultScene >= 0 && static_cast<std::size_t>(m.defaultScene) < out.scenes.size() ? m.defaultScene : 0;
    for (std::size_t i = 0; i < nodeCount; ++i)
        if (out.nodes[i].parent == -1 && !listed[i]) out.assets.push_back(static_cast<int>(i));

    // Materials.
    out.materials.reserve(m.materials.size());
    for (const Source::Material& src : m.materials) {
        MaterialData mat;
        mat.name = src.name;
        const auto& f = src.baseColor;
        // A color without exactly four finite values is ignored without a warning, and the
        // material stays opaque white in color.
        if (f.size() == 4 && isFinite(f)) mat.color = {float(f[0]), float(f[1]), float(f[2]), float(f[3])};
        mat.metallic = float(src.metallic);
        mat.roughness = float(src.roughness);
        mat.transparent = src.blend;
        mat.doubleSided = src.doubleSided;
        if (src.hasShader) {
            if (!src.shader.empty())
                mat.shader = src.shader;
            else
                out.warnings.push_back("material '" + src.name + "': shader is not a name; using Standard");
        }
        out.materials.push_back(std::move(mat));
    }

    // Meshes.
    out.meshes.reserve(m.meshes.size());
    for (std::size_t i = 0; i < m.meshes.size(); ++i) {
        const Source::Mesh& src = m.meshes[i];
        MeshData mesh;
        mesh.name = src.name;
        std::string where = "mesh " + std::to_string(i) + " (" + src.name + ")";
        for (const Source::Primitive& p : src.primitives) {
            if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != TINYGLTF_MODE_TRIANGLE_STRIP &&
                p.mode != TINYGLTF_MODE_TRIANGLE_FAN) {
                // Points and lines are skipped before their accessors are looked at, so errors in
                // those do not matter. The mesh is still added, possibly without primitives,
                // because nodes refer to meshes by position.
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

}  // namespace

std::string scenePathFor(const std::string& sceneName) { return "scenes/" + sceneName; }

int BundleData::findScene(const std::string& pathOrName) const {
    // The paths of all scenes are tried before any name, so a path match wins even if an earlier
    // scene's name is the same text. A scene named "scenes/B" has the path "scenes/scenes/B", so
    // "scenes/B" finds the scene named "B".
    for (std::size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i].path == pathOrName) return static_cast<int>(i);
    // When a name is used twice, this finds the first of the scenes; the others are reached by
    // their path with the suffix.
    for (std::size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i].name == pathOrName) return static_cast<int>(i);
    return -1;
}

std::size_t BundleData::subtreeSize(int node) const {
    std::size_t n = 0;
    // An explicit stack instead of recursion, so a deep hierarchy does not use up the call stack.
    // `node` has to be a valid index. A parse that succeeded has no cycles and no shared children,
    // so each node is counted once. A node with two children, one of which has a child of its own,
    // gives 4.
    std::vector<int> stack{node};
    while (!stack.empty()) {
        int i = stack.back();
        stack.pop_back();
        ++n;
        for (int c : nodes[static_cast<std::size_t>(i)].children) stack.push_back(c);
    }
    return n;
}

// The GLB container is read here and its JSON parsed once; node extras are taken from that parse.
bool parseBundle(const std::uint8_t* bytes, std::size_t size, BundleData& out, std::string& error) {
    out = BundleData{};
    // 20 bytes are the 12-byte file header plus the 8-byte header of the first chunk, so the fixed
    // reads below stay inside the input.
    if (!bytes || size < 20 || std::memcmp(bytes, "glTF", 4) != 0)
        return fail(error, "not a glTF binary (GLB) file");
    const std::uint32_t version = read32(bytes + 4);
    if (version != 2) return fail(error, "unsupported GLB version " + std::to_string(version));
    if (size > std::numeric_limits<unsigned int>::max()) return fail(error, "bundle larger than 4 GB");
    // From here on `total`, the length in the header, is the limit and not `size`; bytes after it
    // are ignored.
    const std::size_t total = read32(bytes + 8);
    if (total > size) return fail(error, "invalid glTF: the file is shorter than its header says (truncated)");
    // Keeps `total - 20` below from wrapping around.
    if (total < 20) return fail(error, "invalid glTF: the header's length is too small");
    const std::size_t jsonLength = read32(bytes + 12);
    if (read32(bytes + 16) != 0x4E4F534Au) return fail(error, "invalid glTF: the first chunk is not JSON");
    if (jsonLength > total - 20) return fail(error, "invalid glTF: the JSON chunk runs past the end of the file");
    const std::uint8_t* bin = nullptr;
    std::size_t binLength = 0;
    bool hasBin = false;
    // Chunks start at multiples of 4, so the JSON length is rounded up: 101 bytes of JSON put the
    // next chunk at 20 + 104 = 124.
    std::size_t next = 20 + ((jsonLength + 3) & ~std::size_t{3});
    // A file that ends after the JSON is accepted as having no BIN chunk, and so is one whose
    // second chunk is of another type. It then fails only if the document declares a buffer.
    if (next + 8 <= total) {
        const std::size_t length = read32(bytes + next);
        if (read32(bytes + next + 4) == 0x004E4942u) {
            // The condition above guarantees next + 8 <= total, so the subtraction cannot wrap
            // around.
            if (length > total - next - 8) return fail(error, "invalid glTF: the BIN chunk runs past the end of the file");
            bin = bytes + next + 8;
            binLength = length;
            // Recorded separately from the length, because an empty BIN chunk is still present and
            // may back a buffer of length 0.
            hasBin = true;
        }
    }
    Json::Document doc = Json::parse(std::string_view(reinterpret_cast<const char*>(bytes + 20), jsonLength));
    if (!doc) return fail(error, "invalid glTF: " + doc.error());
    Source m;
    // `doc` has to stay alive until build() returns, as the nodes in `m` point into it. The
    // finished BundleData holds copies and moved values, so the caller may release `bytes`
    // afterwards.
    if (!readDocument(doc.value(), bin, binLength, hasBin, m, error)) return false;
    return build(m, out, error);
}

// Fills the same Source from the model and leaves the checks on indices, bounds and transforms to
// build(). The model is only borrowed for the duration of the call, since its buffers are read in
// place. The checks in readDocument, such as the refusal of URIs, do not apply on this route.
bool convertModel(const tinygltf::Model& model, BundleData& out, std::string& error) {
    Source m;
    m.generator = model.asset.generator;
    for (const auto& b : model.buffers) m.buffers.emplace_back(b.data.data(), b.data.size());
    for (const auto& v : model.bufferViews) m.bufferViews.push_back({v.buffer, v.byteOffset, v.byteLength, v.byteStride});
    for (const auto& a : model.accessors)
        m.accessors.push_back({a.bufferView, a.byteOffset, a.componentType, a.count, typeOfTinygltf(a.type), a.normalized,
                               a.sparse.isSparse});
    for (const auto& src : model.materials) {
        Source::Material mat;
        mat.name = src.name;
        mat.baseColor = src.pbrMetallicRoughness.baseColorFactor;
        mat.metallic = src.pbrMetallicRoughness.metallicFactor;
        mat.roughness = src.pbrMetallicRoughness.roughnessFactor;
        mat.blend = src.alphaMode == "BLEND";
        mat.doubleSided = src.doubleSided;
        // The type is tested before Has(), as extras may be any kind of value. A shader that is
        // not a string leaves the name empty, which build() reports.
        if (src.extras.IsObject() && src.extras.Has("shader")) {
            mat.hasShader = true;
            const tinygltf::Value& shader = src.extras.Get("shader");
            if (shader.IsString()) mat.shader = shader.Get<std::string>();
        }
        m.materials.push_back(std::move(mat));
    }
    for (const auto& src : model.meshes) {
        Source::Mesh mesh;
        mesh.name = src.name;
        for (const auto& p : src.primitives) {
            Source::Primitive prim;
            // A missing attribute gives -1, the same value that an absent one has when read from
            // JSON.
            auto attribute = [&](const char* name) {
                auto it = p.attributes.find(name);
                return it == p.attributes.end() ? -1 : it->second;
            };
            prim.position = attribute("POSITION");
            prim.normal = attribute("NORMAL");
            prim.texcoord = attribute("TEXCOORD_0");
            prim.indices = p.indices;
            prim.material = p.material;
            // tinygltf leaves -1 when no mode is set; without this replacement build() would skip
            // the primitive as not made of triangles.
            prim.mode = p.mode == -1 ? TINYGLTF_MODE_TRIANGLES : p.mode;
            mesh.primitives.push_back(prim);
        }
        m.meshes.push_back(std::move(mesh));
    }
    // Node extras as their original JSON text (which keeps 64-bit integers and nulls that
    // tinygltf's own value type would lose), parsed here.
    std::vector<Json::Value> extras(model.nodes.size());
    std::vector<std::string> badExtras;
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        const tinygltf::Node& src = model.nodes[i];
        Source::Node node;
        node.name = src.name;
        node.matrix = src.matrix;
        node.translation = src.translation;
        node.rotation = src.rotation;
        node.scale = src.scale;
        node.mesh = src.mesh;
        node.children = src.children;
        // An empty text means there are no extras, and node.extras stays null.
        if (!src.extras_json_string.empty()) {
            Json::Document doc = Json::parse(src.extras_json_string);
            // Unreadable text reads as a non-object, which the extras check reports.
            extras[i] = doc ? std::move(doc.value()) : Json::Value(false);
            // This pointer stays valid because `extras` was given its full size before the loop
            // and does not grow. It also lives until build() has returned.
            node.extras = &extras[i];
        }
        m.nodes.push_back(std::move(node));
    }
    for (const auto& s : model.scenes) m.scenes.push_back({s.name, s.nodes});
    m.defaultScene = model.defaultScene;
    // From here both routes are the same, so equal input gives the same errors and warnings.
    return build(m, out, error);
}

}  // namespace Engine::Bundle

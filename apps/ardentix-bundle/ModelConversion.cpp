// The conversions `pack` makes to standard glTF contents: handedness, texture orientation, units,
// and normals the bundle can keep.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include <glm/gtc/matrix_transform.hpp>

#include "PackCommand.h"

namespace Ardentix::BundleTool {

using Engine::Bundle::BundleData;
using Engine::Bundle::NodeData;

// Changes handedness by negating z throughout. Scale stays as it is, because a mirror along an
// axis commutes with scaling along the axes. Running it twice restores the original data, so it
// must be applied exactly once per model.
void mirrorZ(BundleData& data) {
    for (NodeData& n : data.nodes) {
        n.position.z = -n.position.z;
        // Mirroring z reverses turns about x and y and keeps those about z. A quarter turn about
        // y, (w 0.707, y 0.707), becomes (w 0.707, y -0.707).
        n.rotation = glm::quat(n.rotation.w, -n.rotation.x, -n.rotation.y, n.rotation.z);
    }
    for (auto& mesh : data.meshes)
        for (auto& p : mesh.primitives) {
            for (auto& v : p.positions) v.z = -v.z;
            for (auto& v : p.normals) v.z = -v.z;
            // A mirror turns front faces into back faces. Swapping two corners, (0, 1, 2) to (0,
            // 2, 1), restores the facing; an incomplete triple at the end is left alone.
            for (std::size_t i = 0; i + 2 < p.indices.size(); i += 3) std::swap(p.indices[i + 1], p.indices[i + 2]);
        }
}

// Moves the texture origin between the top and bottom edge: v 0.25 becomes 0.75. Like the
// mirroring, a second run would undo it.
void flipTextureV(BundleData& data) {
    for (auto& mesh : data.meshes)
        for (auto& p : mesh.primitives)
            for (auto& uv : p.uvs) uv.y = 1.0f - uv.y;
}

// Tries the unit names first, then a number: "cm" gives 0.01 and "0.5" gives 0.5. On failure
// metres keeps its former value.
bool parseUnit(const std::string& text, double& metres, std::string& error) {
    static const std::pair<const char*, double> units[] = {
        {"m", 1.0}, {"cm", 0.01}, {"mm", 0.001}, {"in", 0.0254}, {"ft", 0.3048}};
    for (const auto& [name, factor] : units)
        if (text == name) {
            metres = factor;
            return true;
        }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // end must reach the end of the text, which refuses "2x". The finite and positive tests refuse
    // "inf", "nan", "1e999", "0" and "-1", none of which could scale a model.
    if (!text.empty() && end == text.c_str() + text.size() && std::isfinite(value) && value > 0) {
        metres = value;
        return true;
    }
    error = "unit '" + text + "' is not m, cm, mm, in, ft or a positive number of metres per model unit";
    return false;
}

// Scales node positions and vertices but not the nodes' own scale, which would apply the factor
// twice. With millimetres, a vertex at 1000 under a node at 2000 goes from 3000 to 1 + 2 = 3.
void scaleToMetres(BundleData& data, double metresPerUnit) {
    // In double, so that 3000 mm become 3 m exactly.
    auto scaled = [metresPerUnit](const glm::vec3& v) { return glm::vec3(glm::dvec3(v) * metresPerUnit); };
    for (NodeData& n : data.nodes) n.position = scaled(n.position);
    for (auto& mesh : data.meshes)
        for (auto& p : mesh.primitives)
            for (auto& v : p.positions) v = scaled(v);
}

// Brings normals to unit length and rebuilds those that have no direction, returning how many were
// rebuilt. Normals that merely had the wrong length are not counted, and primitives without
// normals stay without. Positions and normals must be parallel arrays, as one index addresses
// both.
std::size_t repairNormals(BundleData& data) {
    std::size_t rebuilt = 0;
    for (auto& mesh : data.meshes)
        for (auto& p : mesh.primitives) {
            if (p.normals.empty()) continue;
            std::vector<bool> bad(p.normals.size(), false);
            bool anyBad = false;
            for (std::size_t i = 0; i < p.normals.size(); ++i) {
                const float len = glm::length(p.normals[i]);
                if (std::isfinite(len) && len > 1e-6f) {
                    p.normals[i] /= len;
                } else {
                    bad[i] = anyBad = true;
                }
            }
            if (!anyBad) continue;
            // Face normals (area-weighted, as wound in bundle coordinates) of the triangles around it.
            std::vector<glm::vec3> sum(p.normals.size(), glm::vec3(0.0f));
            for (std::size_t t = 0; t + 2 < p.indices.size(); t += 3) {
                const std::uint32_t a = p.indices[t], b = p.indices[t + 1], c = p.indices[t + 2];
                // The cross product is as long as twice the triangle's area, so adding it without
                // normalising gives large triangles more weight.
                const glm::vec3 n = glm::cross(p.positions[b] - p.positions[a], p.positions[c] - p.positions[a]);
                for (std::uint32_t v : {a, b, c})
                    if (bad[v]) sum[v] += n;
            }
            for (std::size_t i = 0; i < p.normals.size(); ++i) {
                if (!bad[i]) continue;
                const float len = glm::length(sum[i]);
                // A vertex in no triangle, or whose triangles have no area or cancel out, gets a
                // normal pointing up. The limit is far below the 1e-6 above because products of
                // short edges are tiny: edges of 1e-5 give about 1e-10.
                p.normals[i] = len > 1e-12f ? sum[i] / len : glm::vec3(0.0f, 1.0f, 0.0f);
                ++rebuilt;
            }
        }
    return rebuilt;
}

namespace {

// Read from right to left: a vertex is scaled, then rotated, then moved.
glm::mat4 localMatrix(const NodeData& n) {
    return glm::translate(glm::mat4(1.0f), n.position) * glm::mat4_cast(n.rotation) * glm::scale(glm::mat4(1.0f), n.scale);
}

// Carries the product of the parent matrices down the tree and grows one box shared by the whole
// recursion. A mesh used by two nodes counts at both places.
void extendBounds(const BundleData& data, int node, const glm::mat4& parent, glm::vec3& lo, glm::vec3& hi, bool& any) {
    const NodeData& n = data.nodes[static_cast<std::size_t>(node)];
    const glm::mat4 world = parent * localMatrix(n);
    if (n.mesh >= 0)
        for (const auto& p : data.meshes[static_cast<std::size_t>(n.mesh)].primitives)
            for (const auto& v : p.positions) {
                const glm::vec3 w(world * glm::vec4(v, 1.0f));
                // The first vertex sets both corners. Starting from the zero vectors would pull in
                // the origin: a model from x 10 to 12 would measure 12 instead of 2.
                lo = any ? glm::min(lo, w) : w;
                hi = any ? glm::max(hi, w) : w;
                any = true;
            }
    for (int c : n.children) extendBounds(data, c, world, lo, hi, any);
}

// Two decimals below 10 and none from there on: 3.456 gives "3.46" and 152.4 gives "152".
std::string metres(float v) {
    std::ostringstream out;
    out.precision(v < 10 ? 2 : 0);
    out << std::fixed << v;
    return out.str();
}

}  // namespace

// Measures the default scene, or the first one when no default is set. Returns false when no
// vertex was found, and size is then no measurement.
bool modelSize(const BundleData& data, glm::vec3& size) {
    if (data.scenes.empty()) return false;
    const auto& scene = data.scenes[static_cast<std::size_t>(data.defaultScene < 0 ? 0 : data.defaultScene)];
    glm::vec3 lo(0.0f), hi(0.0f);
    bool any = false;
    for (int root : scene.roots) extendBounds(data, root, glm::mat4(1.0f), lo, hi, any);
    size = hi - lo;
    return any;
}

// Returns an empty string when the size is plausible. A 1.8 m figure drawn in millimetres but read
// as metres is 1800 high and passes the height limit; a largest side of 0.04 falls under the lower
// one. Height has its own, smaller limit, so wide sites up to 1000 m pass without a warning.
std::string unitWarning(const glm::vec3& size) {
    const float largest = std::max({size.x, size.y, size.z});
    const std::string dims = metres(size.x) + " x " + metres(size.y) + " x " + metres(size.z) + " m";
    if (size.y > 150.0f || largest > 1000.0f)
        return "the model is " + dims + " (width x height x depth): if its unit is not metres, give it with --unit";
    if (largest < 0.05f)
        return "the model is only " + dims + ": if its unit is not metres, give it with --unit";
    return {};
}

}  // namespace Ardentix::BundleTool

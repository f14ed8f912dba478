#pragma once
// Small glTF files made by code for the import tests: accessors over one buffer file written next
// to the .gltf, and the JSON of meshes, nodes, materials and scenes given as text.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace GltfTest {

class Gltf {
public:
    Gltf();
    ~Gltf();
    Gltf(const Gltf&) = delete;
    Gltf& operator=(const Gltf&) = delete;

    // An accessor over float data with `components` per element (2 or 3); POSITION accessors
    // (withBounds) carry min and max. Returns the accessor index.
    int floats(const std::vector<float>& values, int components, bool withBounds = false);
    int indices(const std::vector<std::uint16_t>& values);
    // A VEC2 accessor of normalized unsigned bytes (each element padded to 4 bytes).
    int normalizedBytes2(const std::vector<std::uint8_t>& values);
    // Appends the JSON text (an object) to the top-level array `member`; returns its index.
    int add(const std::string& member, const std::string& json);
    // Sets a top-level member to the JSON text.
    void set(const std::string& member, const std::string& json);
    // Writes `<name>.gltf` and `<name>.bin` into `folder`; returns the .gltf path.
    std::string write(const std::string& folder, const std::string& name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A unit quad in the XY plane facing +Z (glTF's front), counter-clockwise: a POSITION, NORMAL and
// TEXCOORD_0 accessor in glTF's texture convention (v = 0 at the top of the image) and the
// accessor of its six indices.
struct Quad {
    int positions, normals, uvs, indices;
};
Quad addQuad(Gltf& gltf);

// Copies a bundle a test wrote into $ARDENTIX_KEEP_BUNDLES (when set), for the validator run.
void keepBundle(const std::string& path);

}  // namespace GltfTest

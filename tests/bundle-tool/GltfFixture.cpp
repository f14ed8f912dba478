/*
 * Builds small glTF documents in memory and saves each as JSON text beside one binary file. The
 * accessor methods append their bytes to a shared buffer through view(), which describes the range
 * in bufferViews, and then register an accessor whose index the caller can use in the JSON it
 * passes to add() or set(). The views refer to buffer 0, which write() declares once the name and
 * final size are known.
 */
#include "GltfFixture.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <nlohmann/json.hpp>

namespace GltfTest {

struct Gltf::Impl {
    nlohmann::json doc = {{"asset", {{"version", "2.0"}, {"generator", "import test"}}}};
    std::string bin;

    int view(const void* data, std::size_t size) {
        while (bin.size() % 4) bin.push_back('\0');
        // Taken after the padding, so each view starts on a 4-byte boundary: after 6 bytes of
        // indices the next one starts at 8. byteLength leaves the padding out.
        const std::size_t offset = bin.size();
        bin.append(static_cast<const char*>(data), size);
        doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", size}});
        return static_cast<int>(doc["bufferViews"].size()) - 1;
    }
    int accessor(nlohmann::json a) {
        doc["accessors"].push_back(std::move(a));
        return static_cast<int>(doc["accessors"].size()) - 1;
    }
};

Gltf::Gltf() : impl_(std::make_unique<Impl>()) {}
Gltf::~Gltf() = default;

int Gltf::floats(const std::vector<float>& values, int components, bool withBounds) {
    const int view = impl_->view(values.data(), values.size() * sizeof(float));
    nlohmann::json a = {{"bufferView", view},
                        {"componentType", 5126},
                        {"count", values.size() / static_cast<std::size_t>(components)},
                        {"type", components == 2 ? "VEC2" : "VEC3"}};
    if (withBounds) {
        // The bounds start from the first element, so withBounds needs at least `components`
        // values. The remainder below picks the axis: index 7 of a VEC3 list counts towards y.
        std::vector<float> lo(values.begin(), values.begin() + components), hi = lo;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::size_t k = i % static_cast<std::size_t>(components);
            lo[k] = std::min(lo[k], values[i]);
            hi[k] = std::max(hi[k], values[i]);
        }
        a["min"] = lo;
        a["max"] = hi;
    }
    return impl_->accessor(std::move(a));
}

int Gltf::indices(const std::vector<std::uint16_t>& values) {
    const int view = impl_->view(values.data(), values.size() * sizeof(std::uint16_t));
    return impl_->accessor({{"bufferView", view}, {"componentType", 5123}, {"count", values.size()}, {"type", "SCALAR"}});
}

int Gltf::normalizedBytes2(const std::vector<std::uint8_t>& values) {
    std::vector<std::uint8_t> padded;
    // {a, b, c, d} becomes {a, b, 0, 0, c, d, 0, 0}; an odd last byte is dropped, and count rounds
    // down the same way.
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) padded.insert(padded.end(), {values[i], values[i + 1], 0, 0});
    const int view = impl_->view(padded.data(), padded.size());
    // Without the stride a reader would take the elements as tightly packed and read the padding
    // as coordinates.
    impl_->doc["bufferViews"][static_cast<std::size_t>(view)]["byteStride"] = 4;
    return impl_->accessor({{"bufferView", view}, {"componentType", 5121}, {"normalized", true},
                            {"count", values.size() / 2}, {"type", "VEC2"}});
}

int Gltf::add(const std::string& member, const std::string& json) {
    // push_back turns a member that does not exist yet into an array; malformed text makes parse()
    // throw.
    impl_->doc[member].push_back(nlohmann::json::parse(json));
    return static_cast<int>(impl_->doc[member].size()) - 1;
}

void Gltf::set(const std::string& member, const std::string& json) { impl_->doc[member] = nlohmann::json::parse(json); }

std::string Gltf::write(const std::string& folder, const std::string& name) const {
    // A copy, so writing again under another name gives that name's uri. A "buffers" member set by
    // the caller is kept.
    nlohmann::json doc = impl_->doc;
    if (!impl_->bin.empty() && !doc.contains("buffers")) doc["buffers"] = {{{"uri", name + ".bin"}, {"byteLength", impl_->bin.size()}}};
    std::ofstream(folder + "/" + name + ".bin", std::ios::binary) << impl_->bin;
    const std::string path = folder + "/" + name + ".gltf";
    std::ofstream(path, std::ios::binary) << doc.dump(1);
    return path;
}

Quad addQuad(Gltf& gltf) {
    Quad q;
    // Corners: bottom-left, bottom-right, top-right, top-left (seen from +Z).
    q.positions = gltf.floats({-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0}, 3, true);
    q.normals = gltf.floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, 3);
    q.uvs = gltf.floats({0, 1, 1, 1, 1, 0, 0, 0}, 2);
    q.indices = gltf.indices({0, 1, 2, 0, 2, 3});
    return q;
}

void keepBundle(const std::string& path) {
    const char* folder = std::getenv("ARDENTIX_KEEP_BUNDLES");
    if (!folder || !*folder) return;
    // Together with the process id this keeps copies of equally named bundles apart, across calls
    // and test processes.
    static std::atomic<int> counter{0};
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string name = std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
                             std::filesystem::path(path).filename().string();
    std::filesystem::copy_file(path, std::filesystem::path(folder) / name,
                               std::filesystem::copy_options::overwrite_existing, ec);
}

}  // namespace GltfTest

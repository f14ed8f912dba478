#include "platform/image/Image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstring>
#include <limits>

#include "platform/files/Files.h"

namespace Engine::Image {

Type sniff(std::span<const std::uint8_t> b) {
    static const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() >= 8 && std::memcmp(b.data(), png, 8) == 0) return Type::Png;
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return Type::Jpeg;
    return Type::Unknown;
}

const char* typeName(Type type) {
    switch (type) {
        case Type::Png: return "PNG";
        case Type::Jpeg: return "JPEG";
        default: return "unknown";
    }
}

Decoded decode(std::span<const std::uint8_t> bytes) {
    Decoded d;
    if (sniff(bytes) == Type::Unknown) {
        d.error = "Not a PNG or JPEG image";
        return d;
    }
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        d.error = "Image too large";
        return d;
    }
    int w = 0, h = 0, channels = 0;
    stbi_uc* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!data) {
        const char* why = stbi_failure_reason();
        d.error = std::string("Cannot decode image: ") + (why ? why : "unknown reason");
        return d;
    }
    d.pixels.width = w;
    d.pixels.height = h;
    d.pixels.rgba.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(data);
    d.ok = true;
    return d;
}

namespace {
void appendTo(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}
}  // namespace

std::vector<std::uint8_t> encodePng(const Pixels& pixels) {
    std::vector<std::uint8_t> out;
    if (pixels.empty() || pixels.rgba.size() != static_cast<std::size_t>(pixels.width) * pixels.height * 4) return out;
    if (!stbi_write_png_to_func(&appendTo, &out, pixels.width, pixels.height, 4, pixels.rgba.data(), pixels.width * 4)) {
        out.clear();
    }
    return out;
}

std::string writePng(const std::string& path, const Pixels& pixels) {
    std::vector<std::uint8_t> png = encodePng(pixels);
    if (png.empty()) return "Cannot encode PNG image";
    auto r = Files::writeAll(path, png, false, Files::Access::Shared);
    return r.ok() ? std::string() : r.error;
}

}  // namespace Engine::Image

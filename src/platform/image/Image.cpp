#include "platform/image/Image.h"

// The decoder is compiled here, file-local, instead of taken from the shared stb library: that build
// keeps stb's internal assertions, and a JPEG with damaged Huffman data trips one and aborts the whole
// process. Compiled here, a failed check is no abort; the decode goes on over the bad data and ends
// in an error or in a picture of garbage.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ASSERT(x) ((void)0)
// Zeroed, so that a Huffman table a scan names but the file never defines finds no codes.
#define STBI_MALLOC(size) calloc(1, size)
#define STBI_REALLOC(p, size) realloc(p, size)
#define STBI_FREE(p) free(p)
// No texture or picture of this app is wider or higher than this.
#define STBI_MAX_DIMENSIONS 16384
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstring>
#include <limits>
#include <vector>

#include "platform/files/Files.h"

namespace Engine::Image {

namespace {
// 8192 x 8192: a quarter of a gigabyte as RGBA.
constexpr std::int64_t kMaxPixels = std::int64_t{8192} * 8192;
}  // namespace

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

namespace {
// This stb_image trusts a JPEG's Huffman table headers: a table announcing more than 256 codes is
// written past the decoder's arrays. Walks the markers as the decoder reads them and refuses such a
// file before it gets there.
bool huffmanTablesFit(std::span<const std::uint8_t> b) {
    std::size_t i = 2;
    while (i + 4 <= b.size()) {
        const std::uint8_t m = b[i + 1];
        if (b[i] != 0xFF || m == 0xFF) { ++i; continue; }  // entropy-coded data or fill bytes
        if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD8)) { i += 2; continue; }
        if (m == 0xD9) return true;
        const std::size_t length = (std::size_t(b[i + 2]) << 8) | b[i + 3];
        if (m == 0xC4) {
            long left = static_cast<long>(length) - 2;
            for (std::size_t p = i + 4; left > 0 && p < b.size();) {
                std::size_t codes = 0;
                for (std::size_t k = p + 1; k <= p + 16 && k < b.size(); ++k) codes += b[k];
                if (codes > 256) return false;
                p += 17 + codes;
                left -= static_cast<long>(17 + codes);
            }
        }
        i += 2 + length;
    }
    return true;
}

// Walks a PNG's chunks as stb reads them, up to IEND.
// - stb grows its image-data buffer to a chunk's announced length before it reads the chunk, so a few
//   bytes announcing a chunk of gigabytes cost gigabytes: a chunk that runs past the end is refused.
// - stb copies the first image-data chunk into a buffer it allocates only for a non-empty chunk, so an
//   empty first IDAT is a zero-length copy to a null pointer. Empty IDAT chunks carry no data: they are
//   dropped (`cleaned` is the file without them, empty when there were none).
struct PngChunks {
    bool complete = true;
    std::vector<std::uint8_t> cleaned;
};

PngChunks walkPngChunks(std::span<const std::uint8_t> b) {
    PngChunks r;
    std::size_t copiedUpTo = 0;
    for (std::size_t i = 8; i + 8 <= b.size();) {
        const std::size_t length = (std::size_t(b[i]) << 24) | (std::size_t(b[i + 1]) << 16) |
                                   (std::size_t(b[i + 2]) << 8) | b[i + 3];
        if (i + 12 + length > b.size()) {
            r.complete = false;
            break;
        }
        const bool last = std::memcmp(&b[i + 4], "IEND", 4) == 0;
        if (length == 0 && std::memcmp(&b[i + 4], "IDAT", 4) == 0) {
            r.cleaned.insert(r.cleaned.end(), b.begin() + static_cast<std::ptrdiff_t>(copiedUpTo),
                             b.begin() + static_cast<std::ptrdiff_t>(i));
            copiedUpTo = i + 12;
        }
        i += 12 + length;
        if (last) break;
    }
    if (copiedUpTo != 0) r.cleaned.insert(r.cleaned.end(), b.begin() + static_cast<std::ptrdiff_t>(copiedUpTo), b.end());
    return r;
}
}  // namespace

Decoded decode(std::span<const std::uint8_t> bytes) {
    Decoded d;
    const Type type = sniff(bytes);
    if (type == Type::Unknown) {
        d.error = "Not a PNG or JPEG image";
        return d;
    }
    if (type == Type::Jpeg && !huffmanTablesFit(bytes)) {
        d.error = "Cannot decode image: bad Huffman table";
        return d;
    }
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        d.error = "Image too large";
        return d;
    }
    const PngChunks png = type == Type::Png ? walkPngChunks(bytes) : PngChunks{};
    if (!png.complete) {
        d.error = "Cannot decode image: a PNG chunk runs past the end of the file";
        return d;
    }
    if (!png.cleaned.empty()) bytes = png.cleaned;
    int w = 0, h = 0, channels = 0;
    // stb sizes its buffers from the header before it reads any pixel, so a file of a few hundred
    // bytes announcing 12000 x 12000 pixels would cost gigabytes first.
    if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels) &&
        static_cast<std::int64_t>(w) * h > kMaxPixels) {
        d.error = "Cannot decode image: ";
        d.error.append(std::to_string(w)).append(" x ").append(std::to_string(h)).append(" pixels is too large");
        return d;
    }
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

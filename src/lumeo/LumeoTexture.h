#pragma once
// One texture of a material definition: validated from its property object and registered with
// the download queue (LumeoTextureDownloader) on creation, through the hook the queue installs.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/json/Json.h"

namespace Engine {
class Texture2D;
}

namespace Ardentix::Lumeo {

class LumeoTexture {
public:
    enum class DownloadState { Waiting = 0, Queued = 1, Downloading = 2, Finished = 3, Error = 4 };
    enum class DownloadPriority { High = 0, Medium = 1, Low = 2 };

    DownloadState State = DownloadState::Waiting;
    DownloadPriority Priority = DownloadPriority::High;
    std::int32_t texId = 0;
    std::int32_t byteSize = 0;
    std::string extension;
    bool appliedToMaterial = false;
    std::shared_ptr<Engine::Texture2D> texture;
    std::int32_t downloadAttempts = 0;
    std::int32_t ByteHash = 0;
    bool MipMaps = false;
    glm::ivec2 TextureDimensions{0, 0};
    std::vector<std::string> compressions;  // lower case

    // Validates the texture property object ("value" and "media"; keys ignore case) and registers
    // the texture. A failed check is logged as a warning with its message and nothing is
    // registered; the object is returned all the same (it never receives a texture).
    static std::shared_ptr<LumeoTexture> create(const Engine::Json::Value& textureData, DownloadPriority priority);
    // Sets the three fields and registers.
    static std::shared_ptr<LumeoTexture> create(std::int32_t texId, std::int32_t byteSize, std::string extension);

    // The first failing check's message, or empty when `textureData` is valid (then `out` holds
    // the texture's fields).
    static std::string validate(const Engine::Json::Value& textureData, LumeoTexture& out);

    void incrementAttempt() { ++downloadAttempts; }
    void SetTexture(std::shared_ptr<Engine::Texture2D> gen) { texture = std::move(gen); }
    // "." and the lower-case extension; ".jpg" without one.
    std::string GetExtension() const;
    // Passed validation and was handed to the queue.
    bool valid = false;

    // Hands a valid new texture to the download queue. LumeoTextureDownloader installs it when the
    // program starts, so that this file stays below the queue that downloads its textures.
    static inline void (*registerWithQueue)(const std::shared_ptr<LumeoTexture>& texture) = nullptr;
};

// One decoded texture kept for reuse.
struct LumeoTextureHash {
    std::string byteHash;  // MD5, 32 lower-case hex digits
    std::int32_t byteSize = 0;
    std::shared_ptr<Engine::Texture2D> texture;
    std::int32_t textureId = 0;
};

}  // namespace Ardentix::Lumeo

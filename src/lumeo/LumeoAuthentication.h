#pragma once
// The model's local metadata (the "lumeo::meta" root object of a model scene) and the model
// identity derived from it. Both are cached per scene name for the lifetime of the app.
//
// The model key is the bearer token towards the model service: it is never logged.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "lumeo/MetaObjectName.h"

namespace Engine {
class Scene;
}

namespace Ardentix::Lumeo {

struct LumeoMetaCache {
    std::map<std::string, std::string> meta;
};

class LumeoLocalMetaReader {
public:
    // Scene name -> metadata read from it.
    static inline std::map<std::string, LumeoMetaCache> CachedMetaData;

    // The key/value pairs of the scene's metadata object: each direct child with exactly one child
    // gives key = child's name, value = grandchild's name (the first occurrence of a key wins).
    // Cached per scene name; a scene without the object gives an empty dictionary, not cached.
    // With deleteMetaObject the object is destroyed after reading.
    static std::map<std::string, std::string> GetMetaFromLoadedScenes(Engine::Scene* scene, bool deleteMetaObject = true);

    static constexpr std::string_view kMetaObjectName = Lumeo::kMetaObjectName;
};

// Parses a decimal 32-bit integer (optional sign, surrounding blanks allowed).
std::optional<std::int32_t> parseInt32(std::string_view text);

class LumeoAuthentication {
public:
    std::string Key;            // model key
    std::int32_t ModelId = -1;
    std::int32_t ProjectId = -1;
    std::int32_t Version = -1;

    bool HasKey() const { return !Key.empty(); }
    bool HasModelId() const { return ModelId >= 0; }
    bool HasProjectId() const { return ProjectId >= 0; }
    bool HasVersion() const { return Version >= 0; }

    // Scene name -> identity; entries are added once per name and never replaced.
    static inline std::map<std::string, LumeoAuthentication> authentications;

    // Reads the scene's metadata and stores its identity, unless the name has one already.
    static void TryReadFromLocalMeta(Engine::Scene* scene);
    // The identity of the scene's name, or null.
    static LumeoAuthentication* Get(const Engine::Scene* scene);
    static LumeoAuthentication* Get(const std::string& sceneName);

    // The identity the rules give for a metadata dictionary.
    static LumeoAuthentication fromMeta(const std::map<std::string, std::string>& meta);
};

}  // namespace Ardentix::Lumeo

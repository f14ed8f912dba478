#pragma once
// Every URL of the model service. The base URL (`Domain`, ending in "/api/") is the build setting
// `modelServiceUrl`. Texts placed into a query string or a path (material names, extensions,
// versions) are percent-encoded, so names holding blanks, "&", "#" or "/" reach the service intact.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Ardentix::Lumeo {

class LumeoTexture;

class LumeoCommunication {
public:
    // The model service's base URL (from the settings unless set here; tests and tools set it).
    static std::string Domain();
    static void setDomain(std::string baseUrl);
    static constexpr std::string_view Version = "v2/";
    // Seconds a model-service request may take before it ends as a failure.
    static constexpr double requestTimeOut = 60.0;

    // Full URL templates.
    static std::string DownloadTextureObjects();      // .../api/v2/material/textures?
    static std::string DownloadMaterialInformation(); // .../api/v2/material/infoV2
    static std::string DownloadMetadata();            // .../project/{PROJECTID}/model/{MODELID}/{VERSION}/metadata
    static std::string UpdateMetaData();              // ... /metadata/update
    static std::string LoadChanges();                 // .../project/{PROJECTID}/model/{MODELID}/{VERSION}/changes
    static std::string LoadLibraryChanges();          // .../library/{PROJECTID}/model/{MODELID}/{VERSION}/changes

    // Chunk size handed to the texture queue; never assigned.
    static inline std::int32_t ChunkSize = 0;

    // "id[]=<id>" per texture joined by "&", then "&compression=" and the compression upper-cased.
    static std::string GetDownloadTexturesURL(const std::vector<std::shared_ptr<LumeoTexture>>& textures,
                                              std::string_view compression);
    static std::string GetDownloadTexturesURL(const std::vector<std::int32_t>& textureIds, std::string_view compression);
    // The bare URL for no names; else "?" and "names[]=<name>" per name joined by "&".
    static std::string GetDownloadMaterialInfoURL(const std::vector<std::string>& data);
    static std::string GetDownloadMetadataURL(std::int32_t modelId, std::int32_t projectId, std::int32_t VERSION);
    static std::string GetUpdateMetadataURL(std::int32_t modelId, std::int32_t projectId, std::int32_t VERSION);
    static std::string GetModelChanges(std::int32_t modelId, const std::string& VERSION, std::int32_t projectId);
    static std::string GetLibraryChanges(std::int32_t modelId, const std::string& VERSION, std::int32_t projectId);

    // Percent-encoding of one query value or path segment: everything but A-Z a-z 0-9 "-._~".
    static std::string escape(std::string_view text);
};

}  // namespace Ardentix::Lumeo

#pragma once
// A company preset: the edition of the app built for one company on the portal. The signed-in
// user's company record extends this with its run-time state (project tiles, downloaded logo).
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "platform/engine/Object.h"

namespace Engine {
class SceneObject;
}

namespace Ardentix {

struct CompanyPreset {
    // Display name of the edition (side menu; tells the editions apart).
    std::string appName;
    // Id of the company on the portal.
    std::int32_t companyID = 0;
    // Sent in "x-api-key" for company-level requests.
    std::string companyApiKey;
    // RGBA, each 0..1.
    glm::vec4 primaryColor{1.0f, 1.0f, 1.0f, 1.0f};
    // Scene objects carrying AR markers; filled by the scene that builds the edition.
    std::vector<Engine::Ref<Engine::SceneObject>> customMarkers;
    // Path of the built-in logo image (replaced at run time by the downloaded logo).
    std::string logo;
    // Packaging details no run-time operation reads.
    std::string bundleId;
    std::string customStartScreen;
    std::string icon;
    std::vector<std::string> splashImages;
};

}  // namespace Ardentix

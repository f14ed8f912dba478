#pragma once
// The signed-in user's company: the preset fields of the edition plus its run-time state (portal
// id and name, colour, downloaded logo) and the project tiles loaded so far. Pages of ten
// projects are downloaded by downloadProjects, which runs on the ProjectManager or the SaaS object.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/CompanyPreset.h"
#include "platform/engine/Routine.h"
#include "platform/json/Json.h"

namespace Engine {
class Sprite;
}

namespace Ardentix {
struct Authentication;
class Project;
}  // namespace Ardentix

class Company : public Ardentix::CompanyPreset, public std::enable_shared_from_this<Company> {
public:
    // primaryColor magenta, no projects.
    Company(std::int32_t id, std::string name);

    std::int32_t id = 0;
    std::string name;
    std::string description;
    // The downloaded logo (the preset's image path stays reachable as CompanyPreset::logo).
    std::shared_ptr<Engine::Sprite> logo;
    std::vector<std::shared_ptr<Ardentix::Project>> projects;
    // No page download is running and the last one finished.
    bool projectBatchDownloaded = false;
    // The last page held fewer projects than were asked for.
    bool allProjectsReceived = false;
    // The last page download failed (the user was told). Paging stays stopped, but pulling the
    // list down tries again.
    bool projectPageFailed = false;

    // The run-time logo of the build's company preset (Config::activeCompany), set with every
    // downloaded logo.
    static inline std::shared_ptr<Engine::Sprite> activeCompanyLogo;

    // Logo, then the first page of projects, then one frame.
    Engine::Routine downloadSettings(Ardentix::Authentication userAuthentication);
    Engine::Routine downloadLogoStyle(Ardentix::Authentication authentication);
    // Projects [held, to) or, refreshing, [0, to) replacing the held tiles.
    Engine::Routine downloadProjects(bool render, int to, Ardentix::Authentication authentication, bool pullToRefresh);

    // A tile from one project object; throws std::runtime_error when the object has no
    // "screenshots" array or an empty "versions" array.
    static std::shared_ptr<Ardentix::Project> processProject(const Engine::Json::Value& projectData);
    // The version rule: "version" (any case) as text or "1.0.0"; when "versions" (any case) is
    // present, the "version" of its first element instead (none when that has none, or when
    // "versions" is no array). Throws std::runtime_error for an empty "versions" array.
    static std::optional<std::string> GetVersion(const Engine::Json::Value* projectData);

    void fadeToPrimaryColor();
    void applyLogos();
    // Destroys the scene object of every tile and forgets the tiles.
    void destroyTiles();

private:
    // A page that could not be had: marks it, ends a refresh and tells the user why.
    void pageFailed(bool pullToRefresh, const std::string& reason);
};

#include "ardentix-portal/ContentFixture.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace Ardentix::Portal {

namespace {

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeJson(const fs::path& path, const Json& value) { writeFile(path, value.dump(2)); }

Json version(std::int64_t id, std::int64_t projectId, const std::string& text) {
    return Json{{"id", id},
                {"project_id", projectId},
                {"description", "Release " + text},
                {"version", text},
                {"has_data", true},
                {"created_by", nullptr},
                {"created_at", "2023-03-01 09:00:00"},
                {"updated_at", "2023-03-01 09:00:00"}};
}

Json textureProperty(const char* name, std::int64_t id, const char* extension, int size, int w, int h, Json mipmaps,
                     Json compressions) {
    return Json{{"name", name},
                {"value", id},
                {"media", Json::array({Json{{"size", size},
                                            {"extension", extension},
                                            {"mipmaps", mipmaps},
                                            {"width", w},
                                            {"height", h},
                                            {"compressions", compressions}}})}};
}

}  // namespace

std::uint64_t etcDataSize(int width, int height, bool mipmaps) {
    std::uint64_t total = 0;
    while (true) {
        total += std::uint64_t((width + 3) / 4) * std::uint64_t((height + 3) / 4) * 8;
        if (!mipmaps || (width == 1 && height == 1)) return total;
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
}

std::string FixtureContent::bundleBytes(std::int64_t projectId, const std::string& version) {
    return "glTF-bundle project " + std::to_string(projectId) + " version " + version;
}

std::string FixtureContent::itemBundleBytes(std::int64_t itemId) { return "glTF-bundle item " + std::to_string(itemId); }

std::string FixtureContent::demoBundleBytes() { return "glTF-bundle demo model"; }

FixtureContent writeContentFixture(const std::string& dirText, const FixtureOptions& options) {
    const fs::path dir(dirText);
    FixtureContent c;
    c.dir = dirText;
    c.identityKey = "Qm7TzR2vLk9PwXa4HcJ8NsYd3FgUe6Bt";
    c.outdatedIdentityKey = "Zr4WcX8mPq2LtN6vBy9KdH3sJf7GaE5u";
    c.companyApiKey = "company-key-7f3a9c2e";
    c.demoEmail = options.demoEmail;
    c.demoPassword = options.demoPassword;
    c.limitedEmail = "viewer@ardentix.test";
    c.limitedPassword = "viewer-password-2";
    c.cloneHash = "c0ffee12";
    c.versions = {"1.0.0", "1.1.0"};
    c.floorPlanFile = "ground-floor.png";
    c.pdfFile = "brochure.pdf";
    c.projectModel = {501, "model-key-501-a1b2c3"};
    c.itemModel = {601, "model-key-601-d4e5f6"};

    writeJson(dir / "portal.json", Json{{"identity_keys", Json{{"accepted", Json::array({c.identityKey})},
                                                               {"outdated", Json::array({c.outdatedIdentityKey})}}},
                                        {"token_lifetime_seconds", 3600},
                                        {"temporary_link_lifetime_seconds", 300}});
    writeJson(dir / "company.json", Json{{"id", c.companyId},
                                         {"name", "Orlanthe Bouw"},
                                         {"description", "Builder of family homes"},
                                         {"primary_color", "#1E88E5"},
                                         {"created_by", nullptr},
                                         {"created_at", "2023-01-02 10:00:00"},
                                         {"updated_at", "2023-01-02 10:00:00"},
                                         {"deleted_at", nullptr},
                                         {"request_key", nullptr},
                                         {"apikey", c.companyApiKey},
                                         {"details", Json{{"company_name", "Orlanthe Bouw B.V."},
                                                          {"email", "info@orlanthe.test"},
                                                          {"phone", "+31 20 123 4567"},
                                                          {"address", "Kade 1"},
                                                          {"postal_code", "1011 AB"},
                                                          {"city", "Amsterdam"},
                                                          {"country", "Nederland"},
                                                          {"website", "www.orlanthe.test"}}}});
    writeFile(dir / "logo.png", "PNG logo of company 7");
    writeJson(dir / "accounts.json", Json::array({Json{{"id", 1},
                                                       {"email", c.demoEmail},
                                                       {"password", c.demoPassword},
                                                       {"name", "Demo User"},
                                                       {"language", "nl"},
                                                       {"role_id", 2},
                                                       {"function", "Buyer"},
                                                       {"phone_number", "+31 6 1234 5678"},
                                                       {"permissions", Json::array({"lc.project.view", "project.view"})}},
                                                  Json{{"id", 2},
                                                       {"email", c.limitedEmail},
                                                       {"password", c.limitedPassword},
                                                       {"name", "Viewer"},
                                                       {"permissions", Json::array()}}}));
    writeFile(dir / "demo" / "bundle.glb", FixtureContent::demoBundleBytes());

    for (int i = 0; i < options.projectCount; ++i) {
        const std::int64_t id = 12 + i;
        c.projectIds.push_back(id);
        const fs::path p = dir / "projects" / std::to_string(id);
        const bool first = i == 0;
        Json versions = Json::array();
        const std::vector<std::string> texts = first ? c.versions : std::vector<std::string>{"1.0.0"};
        for (std::size_t v = 0; v < texts.size(); ++v) {
            versions.push_back(version(id * 10 + std::int64_t(v), id, texts[v]));
            writeFile(p / "versions" / texts[v] / "bundle.glb", FixtureContent::bundleBytes(id, texts[v]));
        }
        Json record{{"id", id},
                    {"name", first ? "Villa Nova" : "Project " + std::to_string(id)},
                    {"description", "Description of project " + std::to_string(id)},
                    {"company_id", c.companyId},
                    {"created_by", nullptr},
                    {"created_at", "2023-02-01 12:00:00"},
                    {"updated_at", "2023-02-01 12:00:00"},
                    {"deleted_at", nullptr},
                    {"category_id", nullptr},
                    {"external_cloning_status", nullptr},
                    {"external_cloning_message", nullptr},
                    {"status", nullptr},
                    {"status_message", nullptr},
                    {"base_price", 250000 + i}};
        if (first) record["clone_hash"] = c.cloneHash;
        record["screenshots"] = Json::array({"main.png"});
        record["versions"] = versions;
        writeJson(p / "project.json", record);
        writeFile(p / "screenshots" / "main.png", "PNG screenshot of project " + std::to_string(id));
    }

    // The first project has documents, a team, a library and floors.
    const fs::path p = dir / "projects" / std::to_string(c.projectId);
    writeJson(p / "documents.json", Json::array({Json{{"id", c.floorPlanDocumentId},
                                                      {"project_id", c.projectId},
                                                      {"name", "Ground floor"},
                                                      {"description", "Plan 1:100"},
                                                      {"filename", c.floorPlanFile},
                                                      {"type", "floorplan"}},
                                                 Json{{"id", 402},
                                                      {"project_id", c.projectId},
                                                      {"name", "Brochure"},
                                                      {"description", "Sales brochure"},
                                                      {"filename", c.pdfFile},
                                                      {"type", "pdf"}}}));
    writeFile(p / "documents" / c.floorPlanFile, "PNG plan of the ground floor");
    writeFile(p / "documents" / c.pdfFile, "%PDF-1.4 brochure");
    writeFile(p / "documents" / "unlisted.pdf", "%PDF-1.4 not a listed document");
    writeJson(p / "team.json", Json::array({Json{{"id", 1},
                                                 {"project_id", c.projectId},
                                                 {"name", "Anna de Vries"},
                                                 {"function", "Sales"},
                                                 {"email", "anna@orlanthe.test"},
                                                 {"phone_number", "+31 20 765 4321"},
                                                 {"created_at", "2023-02-01 12:00:00"},
                                                 {"updated_at", "2023-02-01 12:00:00"},
                                                 {"authorized", true},
                                                 {"activation_code", nullptr}}}));
    writeJson(p / "libraries.json", Json::array({c.libraryId}));
    writeJson(p / "floors.json", Json::array({Json{{"id", 21},
                                                   {"name", "Begane grond"},
                                                   {"floor_height", 0},
                                                   {"description", ""},
                                                   {"content_id", c.floorPlanDocumentId},
                                                   {"plan_size", "A2"},
                                                   {"plan_width", 594},
                                                   {"plan_height", 420},
                                                   {"scale", 100},
                                                   {"unit", 1}},
                                              Json{{"id", 22},
                                                   {"name", "Eerste verdieping"},
                                                   {"floor_height", 3},
                                                   {"description", ""},
                                                   {"content_id", nullptr},
                                                   {"plan_size", "A2"},
                                                   {"plan_width", 594},
                                                   {"plan_height", 420},
                                                   {"scale", 100},
                                                   {"unit", 1}}}));

    writeJson(dir / "libraries" / std::to_string(c.libraryId) / "library.json", Json{{"id", c.libraryId},
                                                                                     {"name", "Woonkamer"},
                                                                                     {"description", "Living room"},
                                                                                     {"company_id", c.companyId},
                                                                                     {"created_at", "2023-02-01 12:00:00"},
                                                                                     {"updated_at", "2023-02-01 12:00:00"},
                                                                                     {"deleted_at", nullptr},
                                                                                     {"request_key", "lib-3"},
                                                                                     {"hash", 1234567890123LL},
                                                                                     {"item_ids", Json::array({c.itemId})}});
    writeJson(dir / "libraries" / "4" / "library.json", Json{{"id", 4},
                                                             {"name", "Keuken"},
                                                             {"description", "Kitchen"},
                                                             {"company_id", c.companyId},
                                                             {"item_ids", Json::array({c.otherItemId})}});
    for (auto itemId : {c.itemId, c.otherItemId}) {
        writeJson(dir / "library-items" / std::to_string(itemId) / "item.json",
                  Json{{"id", itemId},
                       {"project_id", c.projectId},
                       {"name", itemId == c.itemId ? "Chair_Oak" : "Table"},
                       {"friendly_name", "Oak chair"},
                       {"short_description", "Chair"},
                       {"description", "A chair of oak"},
                       {"external_id", 9001},
                       {"price", nullptr},
                       {"edit_price", nullptr},
                       {"delete_price", nullptr},
                       {"key", itemId == c.itemId ? c.itemModel.key : "no-model"},
                       {"versions", Json::array({version(700 + itemId, c.projectId, "1.0.0")})}});
        writeFile(dir / "library-items" / std::to_string(itemId) / "bundle.glb", FixtureContent::itemBundleBytes(itemId));
    }

    // Models.
    const fs::path pm = dir / "models" / std::to_string(c.projectModel.id);
    writeJson(pm / "model.json", Json{{"id", c.projectModel.id},
                                      {"key", c.projectModel.key},
                                      {"kind", "project"},
                                      {"project_id", c.projectId},
                                      {"version", 1}});
    writeJson(pm / "metadata.json", Json{{"wall-17", Json{{"FireRating", "EI30"}, {"Area", 12.5}, {"Count", 3}}},
                                         {"door-2", Json{{"Width", 930}, {"Painted", true}}}});
    auto changeSet = [](int id, const std::string& objectName) {
        return Json{
            {"id", id},
            {"version", 1},
            {"materials",
             Json::array({Json{{"Id", "Oak_Floor"}, {"gameObjectid", objectName}, {"mainMeshId", objectName + "_mesh"}}})},
            {"design_options", Json::array({Json{{"set_id", "kitchen"}, {"active_id", "island"}}})},
            {"family_instances", Json::array()},
            {"model_changes", Json::array({Json{{"name", objectName},
                                                {"id", "chg-" + std::to_string(id)},
                                                {"position", Json{{"old_position", Json{{"x", 0}, {"y", 0}, {"z", 0}}},
                                                                  {"new_position", Json{{"x", 1}, {"y", 2}, {"z", 3}}},
                                                                  {"pivot", Json{{"x", 0.5}, {"y", 0}, {"z", 0.5}}}}},
                                                {"rotation", Json{{"old_rotation", Json{{"x", 0}, {"y", 0}, {"z", 0}}}}},
                                                {"isVisible", true},
                                                {"isChanged", true},
                                                {"heightOffset", 250}}})}};
    };
    writeJson(pm / "changes.json", Json{{"default", changeSet(1, "Default_Object")},
                                        {"versions", Json{{"1.1.0", changeSet(2, "Version_Object")}}},
                                        {"clones", Json{{c.cloneHash, changeSet(3, "Clone_Object")}}}});
    const fs::path im = dir / "models" / std::to_string(c.itemModel.id);
    writeJson(
        im / "model.json",
        Json{{"id", c.itemModel.id}, {"key", c.itemModel.key}, {"kind", "library"}, {"project_id", c.projectId}, {"version", 1}});
    writeJson(im / "metadata.json", Json{{"LibraryItem", Json{{"Pivot", "0.5 0 0.25"}, {"Width", 600}}}});
    writeJson(im / "changes.json",
              Json{{"default",
                    Json{{"id", 9},
                         {"version", 1},
                         {"materials", Json::array({Json{{"Id", "Fabric_Blue"}, {"gameObjectid", ""}, {"mainMeshId", "Seat"}}})},
                         {"design_options", Json::array()},
                         {"family_instances", Json::array()},
                         {"model_changes", Json::array()}}}});

    // Materials and textures.
    const std::string png = "PNG texture 812", jpg = "JPEG texture 813";
    writeJson(
        dir / "materials" / "materials.json",
        Json::array({Json{{"name", "Oak_Floor"},
                          {"properties", Json::array({Json{{"name", "shader"}, {"value", 15}},
                                                      Json{{"name", "albedocolor"}, {"value", Json::array({255, 240, 220, 255})}},
                                                      textureProperty("albedotexture", c.pngTextureId, "png", int(png.size()), 8,
                                                                      8, 1, Json::array({"etc2", "etc"}))})}},
                     Json{{"name", "Fabric_Blue"},
                          {"properties", Json::array({Json{{"name", "shader"}, {"value", 0}},
                                                      Json{{"name", "albedocolor"}, {"value", Json::array({30, 60, 200})}}})}},
                     Json{{"name", "Brick"},
                          {"properties", Json::array({textureProperty("albedotexture", c.jpgTextureId, "jpg", int(jpg.size()), 4,
                                                                      4, 0, Json::array({"etc2"}))})}},
                     Json{{"name", "Broken"},
                          {"properties", Json::array({textureProperty("albedotexture", c.brokenTextureId, "png", 10, 8, 8, true,
                                                                      Json::array({"etc2"}))})}}}));
    writeFile(dir / "textures" / (std::to_string(c.pngTextureId) + ".png"), png);
    writeFile(dir / "textures" / (std::to_string(c.pngTextureId) + ".etc2"), std::string(etcDataSize(8, 8, true), '\x2A'));
    writeFile(dir / "textures" / (std::to_string(c.pngTextureId) + ".etc"), std::string(etcDataSize(8, 8, true), '\x15'));
    writeFile(dir / "textures" / (std::to_string(c.jpgTextureId) + ".jpg"), jpg);
    writeFile(dir / "textures" / (std::to_string(c.jpgTextureId) + ".etc2"), std::string(etcDataSize(4, 4, false), '\x33'));
    writeFile(dir / "textures" / (std::to_string(c.brokenTextureId) + ".png"), "PNG texture 814");
    writeFile(dir / "textures" / (std::to_string(c.brokenTextureId) + ".etc2"), std::string(40, '\x01'));
    return c;
}

}  // namespace Ardentix::Portal

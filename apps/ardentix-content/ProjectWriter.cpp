#include "ProjectWriter.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "Building.h"
#include "Pdf.h"
#include "Pictures.h"
#include "Raster.h"

namespace Ardentix::Content {

bool writeBundle(Output& out, const std::string& path, const Engine::Bundle::BundleModel& model, std::string* error) {
    std::string why;
    std::vector<std::uint8_t> glb = Engine::Bundle::BundleWriter::write(model, &why);
    if (glb.empty()) {
        if (error) *error = path + ": " + why;
        return false;
    }
    if (!out.write(path, glb)) {
        if (error) *error = out.error();
        return false;
    }
    return true;
}

bool writeProject(const Project& p, const Catalog& catalog, const std::vector<ItemSpec>& items, const Random& root, Output& out,
                  ProjectResult& result, std::string* error) {
    auto check = [&](bool ok) {
        if (!ok && error && error->empty()) *error = out.error();
        return ok;
    };
    Random teamRng = root.fork("team").fork(static_cast<std::uint64_t>(p.index));
    int docId = p.docBase;
    const std::string dir = "projects/" + std::to_string(p.id) + "/";
    std::vector<BuiltModel> models;
    for (const Version& v : p.versions) {
        ModelSpec spec;
        spec.projectId = p.id;
        spec.rootName = p.name;
        spec.modelId = v.modelId;
        spec.modelKey = v.key;
        spec.modelVersion = v.modelVersion;
        spec.projectVersion = v.text;
        spec.levels = p.levels;
        spec.width = p.width;
        spec.depth = p.depth;
        spec.seed = p.seed;  // the same building in every version
        spec.materials = p.materials;
        spec.annex = v.modelVersion > 1;
        spec.gardenOptions = p.gardenOptions;
        BuiltModel model = buildProjectModel(spec, catalog);
        result.largestModel = std::max(result.largestModel, model.objectCount);
        if (!writeBundle(out, dir + "versions/" + v.text + "/bundle.glb", model.bundle, error)) return false;
        ++result.bundles;
        const std::string mdir = "models/" + std::to_string(v.modelId) + "/";
        if (!check(out.writeJson(mdir + "model.json", modelRecord(v.modelId, v.key, "project", p.id, v.modelVersion))))
            return false;
        if (!check(out.writeJson(mdir + "metadata.json", metadataFor(model, p)))) return false;
        Random changeRng = Random(p.seed).fork("changes").fork(static_cast<std::uint64_t>(v.modelVersion));
        Json changes = {{"default", changeSet(model, p, v, items, false, changeRng)},
                        {"versions", {{v.text, changeSet(model, p, v, items, true, changeRng)}}}};
        if (!p.cloneHash.empty()) changes["clones"] = {{p.cloneHash, changeSet(model, p, v, items, true, changeRng)}};
        if (!check(out.writeJson(mdir + "changes.json", changes))) return false;
        models.push_back(std::move(model));
    }
    const BuiltModel& current = models.front();

    // Screenshots.
    Json screenshots = Json::array();
    if (p.screenshots) {
        if (!check(out.write(dir + "screenshots/main.png", encodePng(drawScreenshot(p.name, p.levels, p.width, 0, p.seed)))))
            return false;
        screenshots.push_back("main.png");
        if (p.index % 2 == 0) {
            if (!check(
                    out.write(dir + "screenshots/garden.jpg", encodeJpeg(drawScreenshot(p.name, p.levels, p.width, 1, p.seed)))))
                return false;
            screenshots.push_back("garden.jpg");
        }
    }

    // Documents: floor plans (PNG and JPEG), a brochure PDF, sometimes a site photo.
    Json documents = Json::array();
    Json floors = Json::array();
    const Sheet sheet = p.scale == 50 ? Sheet{"A2", 594, 420} : Sheet{"A3", 420, 297};
    if (p.floorPlans) {
        for (int f = 0; f < p.levels; ++f) {
            const bool jpeg = (f + p.index) % 2 == 1;
            const std::string file = "plattegrond-" + std::to_string(f) + (jpeg ? ".jpg" : ".png");
            const std::string title = p.name + " - " + kLevelNames[f];
            Raster plan = drawPlan(current, f, sheet, p.scale, title);
            if (!check(out.write(dir + "documents/" + file, jpeg ? encodeJpeg(plan, 90) : encodePng(plan)))) return false;
            const int id = ++docId;
            documents.push_back({{"id", id},
                                 {"project_id", p.id},
                                 {"name", kLevelNames[f]},
                                 {"description", "Plattegrond 1:" + std::to_string(p.scale)},
                                 {"filename", file},
                                 {"type", "floorplan"}});
            Json floor = {{"id", p.id * 10 + f}, {"name", kLevelNames[f]}};
            if (!(f == 0 && p.index % 6 == 1)) floor["floor_height"] = 3 * f;  // sometimes no height: counts as 0
            floor["description"] = "";
            floor["content_id"] = id;
            floor["plan_size"] = sheet.size;
            floor["plan_width"] = sheet.width;
            floor["plan_height"] = sheet.height;
            floor["scale"] = p.scale;
            floor["unit"] = 1;
            floors.push_back(std::move(floor));
        }
        if (p.index % 5 == 1) {  // a floor without plan document is left out by the app
            floors.push_back({{"id", p.id * 10 + 9},
                              {"name", "Kelder"},
                              {"floor_height", -3},
                              {"description", "Berging"},
                              {"content_id", nullptr},
                              {"plan_size", sheet.size},
                              {"plan_width", sheet.width},
                              {"plan_height", sheet.height},
                              {"scale", p.scale},
                              {"unit", 1}});
        }
        if (p.index % 2 == 1) std::reverse(floors.begin(), floors.end());  // server order is not height order
    }
    {
        std::vector<std::string> lines = {
            "Project " + p.name,
            std::to_string(p.levels) + (p.levels == 1 ? " bouwlaag, " : " bouwlagen, ") + std::to_string(p.width * p.depth * p.levels) + " m2 bruto",
            "Versie " + p.versions.front().text, "Orlanthe Bouw - demo"};
        std::vector<PdfRect> rects;
        for (int f = 0; f < p.levels; ++f)
            rects.push_back({100.f, 300.f + static_cast<float>(f) * 60.f, static_cast<float>(p.width) * 15.f, 55.f});
        if (!check(out.write(dir + "documents/brochure.pdf", makePdf(p.name + " - brochure", lines, rects)))) return false;
        documents.push_back({{"id", ++docId},
                             {"project_id", p.id},
                             {"name", "Brochure"},
                             {"description", "Projectbrochure (PDF)"},
                             {"filename", "brochure.pdf"},
                             {"type", "document"}});
    }
    if (p.index % 3 == 1 && p.screenshots) {
        if (!check(
                out.write(dir + "documents/situatie.jpg", encodeJpeg(drawScreenshot(p.name, p.levels, p.width, 1, p.seed ^ 7)))))
            return false;
        documents.push_back({{"id", ++docId},
                             {"project_id", p.id},
                             {"name", "Situatie"},
                             {"description", "Situatietekening"},
                             {"filename", "situatie.jpg"},
                             {"type", "image"}});
    }
    if (!check(out.writeJson(dir + "documents.json", documents))) return false;
    if (p.floorPlans && !check(out.writeJson(dir + "floors.json", floors))) return false;
    if (!check(out.writeJson(dir + "libraries.json", p.libraries))) return false;

    // Team.
    Json team = Json::array();
    const int members = teamRng.range(2, 4);
    for (int m = 0; m < members; ++m) {
        const std::string first = teamRng.pick(std::vector<std::string>(std::begin(kFirstNames), std::end(kFirstNames)));
        const std::string last = teamRng.pick(std::vector<std::string>(std::begin(kLastNames), std::end(kLastNames)));
        char phone[32];
        std::snprintf(phone, sizeof phone, "+31 20 555 %04d", teamRng.range(1000, 9999));
        team.push_back({{"id", p.id * 10 + m},
                        {"project_id", p.id},
                        {"name", first + " " + last},
                        {"function", kFunctions[m % 5]},
                        {"email", email(first, last)},
                        {"phone_number", phone},
                        {"created_at", date(p.day)},
                        {"updated_at", date(p.day + 2)},
                        {"authorized", m != 3},
                        {"activation_code", nullptr}});
    }
    if (!check(out.writeJson(dir + "team.json", team))) return false;

    // The project record.
    Json versions = Json::array();
    int vday = p.day + 30 * static_cast<int>(p.versions.size());
    for (const Version& v : p.versions) versions.push_back(versionRecord(p, v, vday)), vday -= 30;
    Json record = {{"id", p.id},
                   {"name", p.name},
                   {"description", std::to_string(p.levels) + (p.levels == 1 ? " bouwlaag, " : " bouwlagen, ") + std::to_string(p.width) + " x " +
                                       std::to_string(p.depth) + " m, tuin"},
                   {"company_id", p.companyId},
                   {"created_by", nullptr},
                   {"created_at", date(p.day)},
                   {"updated_at", date(p.day + 30 * static_cast<int>(p.versions.size()))},
                   {"deleted_at", nullptr},
                   {"category_id", nullptr},
                   {"external_cloning_status", nullptr},
                   {"external_cloning_message", nullptr},
                   {"status", nullptr},
                   {"status_message", nullptr},
                   {"base_price", 250000 + 5000 * (p.width * p.depth * p.levels / 10)}};
    if (!p.cloneHash.empty()) record["clone_hash"] = p.cloneHash;
    record["screenshots"] = std::move(screenshots);
    record["versions"] = std::move(versions);
    if (!check(out.writeJson(dir + "project.json", record))) return false;
    return true;
}

}  // namespace Ardentix::Content

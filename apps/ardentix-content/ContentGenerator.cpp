#include "ContentGenerator.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "Building.h"
#include "Catalog.h"
#include "Items.h"
#include "Output.h"
#include "MarkerSheet.h"
#include "Pictures.h"
#include "ProjectWriter.h"
#include "Random.h"
#include "Records.h"

namespace Ardentix::Content {

namespace {

constexpr int kFirstProjectId = 101;

// One run of the generator: its options, where it writes, and what the steps pass on.
struct Run {
    const Options& options;
    Output& out;
    std::string* error;
    const Random root;
    Summary s;
    Catalog catalog;
    std::vector<ItemSpec> items;
    std::vector<Project> projects;

    bool fail(const std::string& message) {
        if (error) *error = message;
        return false;
    }
    // An Output call's result, with the Output's reason in `error` when it failed.
    bool check(bool ok) {
        if (!ok && error && error->empty()) *error = out.error();
        return ok;
    }
};

// Textures and materials of the model service.
bool writeMaterials(Run& run) {
    run.catalog = demoCatalog();
    if (run.options.large) addBenchmarkMaterials(run.catalog, run.options.largeTextures, 5000);
    std::atomic<int> badTexture{-1};
    parallelFor(run.catalog.textures.size(), [&](std::size_t i) {
        if (writeTexture(run.catalog.textures[i], run.out)) return true;
        badTexture = run.catalog.textures[i].id;
        return false;
    });
    if (badTexture >= 0) return run.fail("cannot write texture " + std::to_string(badTexture) + " " + run.out.error());
    if (!run.check(run.out.writeJson("materials/materials.json", materialRecords(run.catalog)))) return false;
    run.s.textures = static_cast<int>(run.catalog.textures.size());
    run.s.materials = static_cast<int>(run.catalog.materials.size());
    return true;
}

// Portal, company and accounts.
bool writePortalAndCompany(Run& run) {
    const Options& options = run.options;
    Output& out = run.out;
    if (!run.check(out.writeJson(
            "portal.json", {{"identity_keys", {{"accepted", {options.identityKey}}, {"outdated", {options.outdatedIdentityKey}}}},
                            {"token_lifetime_seconds", 2592000},
                            {"temporary_link_lifetime_seconds", 300}})))
        return false;
    const Rgba color = companyColor();
    char hexColor[8];
    std::snprintf(hexColor, sizeof hexColor, "#%02X%02X%02X", color.r, color.g, color.b);
    if (!run.check(out.writeJson("company.json", {{"id", options.companyId},
                                                  {"name", "Orlanthe Bouw"},
                                                  {"description", "Bouwer van woningen en appartementen."},
                                                  {"primary_color", hexColor},
                                                  {"created_by", nullptr},
                                                  {"created_at", date(1)},
                                                  {"updated_at", date(40)},
                                                  {"deleted_at", nullptr},
                                                  {"request_key", nullptr},
                                                  {"apikey", options.companyApiKey},
                                                  {"details",
                                                   {{"company_name", "Orlanthe Bouw B.V."},
                                                    {"email", "info@orlanthe-bouw.example"},
                                                    {"phone", "+31 20 555 0100"},
                                                    {"address", "Noordkade 12"},
                                                    {"postal_code", "1013 AB"},
                                                    {"city", "Amsterdam"},
                                                    {"country", "Nederland"},
                                                    {"website", "https://www.orlanthe-bouw.example"}}}})))
        return false;
    if (!run.check(out.write("logo.png", encodePng(drawLogo())))) return false;
    if (!writeMarkerSheets(out, {options.markerFamily, options.markerId, options.markerSize, ""}, run.error)) return false;
    if (!run.check(out.writeJson("accounts.json", Json::array({{{"id", 1},
                                                                {"email", options.demoEmail},
                                                                {"password", options.demoPassword},
                                                                {"name", "Demo Gebruiker"},
                                                                {"language", "nl"},
                                                                {"role_id", 2},
                                                                {"function", "Koper"},
                                                                {"phone_number", "+31 6 5550 1234"},
                                                                {"permissions", {"lc.project.view"}}},
                                                               {{"id", 2},
                                                                {"email", "viewer@ardentix.test"},
                                                                {"password", options.demoPassword + "-kijker"},
                                                                {"name", "Kijker Zonder Indeling"},
                                                                {"language", "en"},
                                                                {"role_id", 3},
                                                                {"function", "Bezoeker"},
                                                                {"phone_number", "+31 6 5550 5678"},
                                                                {"permissions", Json::array()}}}))))
        return false;
    return true;
}

// Library items, each with its bundle, model record, metadata and saved changes.
bool writeLibraryItems(Run& run) {
    Random itemRng = run.root.fork("library-items");
    run.items = demoItems(55, 700, kFirstProjectId, itemRng);
    int versionId = 3000;
    for (const ItemSpec& item : run.items) {
        const std::string dir = "library-items/" + std::to_string(item.id) + "/";
        Json versions = Json::array();
        for (const std::string& v : item.versions)
            versions.push_back({{"id", ++versionId},
                                {"project_id", item.projectId},
                                {"description", ""},
                                {"version", v},
                                {"has_data", true},
                                {"created_by", nullptr},
                                {"created_at", date(20)},
                                {"updated_at", date(21)}});
        Json record = {{"id", item.id},
                       {"project_id", item.projectId},
                       {"name", item.name},
                       {"friendly_name", item.friendlyName},
                       {"short_description", item.shortDescription},
                       {"description", item.description},
                       {"external_id", item.externalId ? Json(item.externalId) : Json(nullptr)},
                       {"price", (item.id % 3 == 0) ? Json(nullptr) : Json(100 + 25 * (item.id % 7))},
                       {"edit_price", nullptr},
                       {"delete_price", nullptr},
                       {"key", item.key},
                       {"versions", std::move(versions)}};
        if (!run.check(run.out.writeJson(dir + "item.json", record))) return false;
        if (!writeBundle(run.out, dir + "bundle.glb", buildItemBundle(item, run.catalog), run.error)) return false;
        const std::string mdir = "models/" + std::to_string(item.modelId) + "/";
        if (!run.check(run.out.writeJson(mdir + "model.json", modelRecord(item.modelId, item.key, "library", item.projectId, 1))))
            return false;
        Json meta = {{"LibraryItem",
                      {{"Pivot", pivotText(item.pivot)},
                       {"Width", static_cast<int>(item.size[0] * 1000)},
                       {"Depth", static_cast<int>(item.size[2] * 1000)},
                       {"Height", static_cast<int>(item.size[1] * 1000)},
                       {"Name", item.friendlyName}}}};
        if (!run.check(run.out.writeJson(mdir + "metadata.json", meta))) return false;
        Json changes = Json::object();
        if (!item.changeMaterial.empty()) {
            Json set = emptyChanges(item.modelId * 10, 1);
            set["materials"].push_back({{"Id", item.changeMaterial}, {"gameObjectid", ""}, {"mainMeshId", item.changeMesh}});
            changes["default"] = std::move(set);
        }
        if (!run.check(run.out.writeJson(mdir + "changes.json", changes))) return false;
        ++run.s.bundles;
    }
    run.s.libraryItems = static_cast<int>(run.items.size());
    return true;
}

// The two libraries over the items.
bool writeLibraries(Run& run) {
    struct LibraryDef {
        int id;
        const char* name;
        const char* description;
        std::vector<int> itemIndexes;
    };
    const LibraryDef libraries[2] = {{3, "Woonkamer", "Meubels voor woonkamer en eetkamer", {0, 1, 2, 3, 4, 5, 6, 7}},
                                     {4, "Slaapkamer en werkplek", "Bedden, kasten en bureaus", {8, 9, 10, 11, 12, 0, 3, 4}}};
    Random libraryRng = run.root.fork("libraries");
    for (const LibraryDef& l : libraries) {
        Json ids = Json::array();
        for (int i : l.itemIndexes) ids.push_back(run.items[static_cast<std::size_t>(i)].id);
        const std::uint64_t hash = libraryRng.next() >> 16;
        if (!run.check(
                run.out.writeJson("libraries/" + std::to_string(l.id) + "/library.json", {{"id", l.id},
                                                                                          {"name", l.name},
                                                                                          {"description", l.description},
                                                                                          {"company_id", run.options.companyId},
                                                                                          {"created_at", date(15)},
                                                                                          {"updated_at", date(30)},
                                                                                          {"deleted_at", nullptr},
                                                                                          {"request_key", libraryRng.hex(16)},
                                                                                          {"hash", hash},
                                                                                          {"item_ids", std::move(ids)}})))
            return false;
    }
    return true;
}

// The projects' names, sizes, materials and versions, drawn from the seed.
void planProjects(Run& run) {
    int modelId = 500;
    int versionId = 30;
    for (int i = 0; i < run.options.projects; ++i) {
        Project p;
        Random r = run.root.fork("project").fork(static_cast<std::uint64_t>(i));
        p.index = i;
        p.id = kFirstProjectId + i;
        p.name = kProjectNames[static_cast<std::size_t>(i) % std::size(kProjectNames)];
        if (i >= static_cast<int>(std::size(kProjectNames))) p.name += " " + std::to_string(i / std::size(kProjectNames) + 1);
        p.seed = r.next();
        p.levels = r.range(1, 3);
        p.width = r.range(9, 16);
        p.depth = r.range(7, 12);
        p.day = 10 + i * 9;
        p.docBase = 400 + 10 * i;
        p.companyId = run.options.companyId;
        p.cloneHash = (i % 8 == 3) ? std::string() : r.hex(8);
        p.screenshots = i != run.options.projects - 3;
        p.floorPlans = i != run.options.projects - 2;
        p.gardenOptions = i % 3 == 0;
        p.scale = (i % 5 == 4) ? 50 : 100;
        if (i == run.options.projects - 4)
            p.libraries = {};
        else if (i % 4 == 2)
            p.libraries = {3};
        else
            p.libraries = {3, 4};
        std::vector<std::string> optional = kOptionalMaterials;
        r.shuffle(optional);
        p.materials = kRequiredMaterials;
        const int extra = r.range(0, static_cast<int>(optional.size()));
        p.materials.insert(p.materials.end(), optional.begin(), optional.begin() + extra);
        const int versionCount = i == 0 ? 2 : r.range(1, 3);
        static const char* const kVersionTexts[3] = {"1.0.0", "1.1.0", "2.0.0"};
        for (int v = 0; v < versionCount; ++v) {
            Version ver;
            ver.id = ++versionId;
            ver.text = kVersionTexts[v];
            ver.modelId = ++modelId;
            ver.key = r.hex(32);
            ver.modelVersion = v + 1;
            p.versions.insert(p.versions.begin(), ver);  // newest first
        }
        run.projects.push_back(std::move(p));
    }
}

// Every project, in parallel (ProjectWriter.cpp).
bool writeProjects(Run& run) {
    std::vector<ProjectResult> results(run.projects.size());
    std::vector<std::string> errors(run.projects.size());
    parallelFor(run.projects.size(), [&](std::size_t i) {
        return writeProject(run.projects[i], run.catalog, run.items, run.root, run.out, results[i], &errors[i]);
    });
    for (std::size_t i = 0; i < run.projects.size(); ++i) {
        if (!errors[i].empty()) return run.fail(errors[i]);
        run.s.bundles += results[i].bundles;
        run.s.largestModelObjects = std::max(run.s.largestModelObjects, results[i].largestModel);
        ++run.s.projects;
    }
    return true;
}

// The company's demo model.
bool writeDemoModel(Run& run) {
    Random demoRng = run.root.fork("demo");
    ModelSpec spec;
    spec.projectId = 0;
    spec.rootName = "Demowoning";
    spec.modelId = 600;
    spec.modelKey = demoRng.hex(32);
    spec.levels = 2;
    spec.width = 10;
    spec.depth = 8;
    spec.seed = demoRng.next();
    spec.projectVersion = "1.0.0";
    spec.materials = kRequiredMaterials;
    spec.materials.insert(spec.materials.end(), kOptionalMaterials.begin(), kOptionalMaterials.end());
    spec.gardenOptions = true;
    BuiltModel model = buildProjectModel(spec, run.catalog);
    if (!writeBundle(run.out, "demo/bundle.glb", model.bundle, run.error)) return false;
    ++run.s.bundles;
    if (!run.check(run.out.writeJson("models/600/model.json", modelRecord(600, spec.modelKey, "project", 0, 1)))) return false;
    Project demo;
    demo.name = spec.rootName;
    if (!run.check(run.out.writeJson("models/600/metadata.json", metadataFor(model, demo)))) return false;
    if (!run.check(run.out.writeJson("models/600/changes.json", Json::object()))) return false;
    return true;
}

// The benchmark model, on request only.
bool writeBenchmarkModel(Run& run) {
    if (!run.options.large) return true;
    Random largeRng = run.root.fork("large");
    Project p;
    p.id = 900;
    p.index = 99;
    p.name = "Benchmark Toren";
    p.cloneHash = "";
    Version v;
    v.id = 899;
    v.text = "1.0.0";
    v.modelId = 990;
    v.key = largeRng.hex(32);
    p.versions = {v};
    ModelSpec spec;
    spec.projectId = p.id;
    spec.rootName = p.name;
    spec.modelId = v.modelId;
    spec.modelKey = v.key;
    spec.projectVersion = v.text;
    spec.seed = largeRng.next();
    for (const MaterialInfo& m : run.catalog.materials)
        if (m.name.rfind("Bench_", 0) == 0) spec.materials.push_back(m.name);
    BuiltModel model = buildBenchmarkModel(spec, run.catalog, run.options.largeObjects);
    run.s.largestModelObjects = std::max(run.s.largestModelObjects, model.objectCount);
    const std::string dir = "projects/900/";
    if (!writeBundle(run.out, dir + "versions/1.0.0/bundle.glb", model.bundle, run.error)) return false;
    ++run.s.bundles;
    if (!run.check(run.out.writeJson("models/990/model.json", modelRecord(990, v.key, "project", p.id, 1)))) return false;
    if (!run.check(run.out.writeJson("models/990/metadata.json", Json::object()))) return false;
    if (!run.check(run.out.writeJson("models/990/changes.json", Json::object()))) return false;
    Json record = {{"id", p.id},
                   {"name", p.name},
                   {"description", "Benchmarkmodel"},
                   {"company_id", run.options.companyId},
                   {"created_by", nullptr},
                   {"created_at", date(300)},
                   {"updated_at", date(300)},
                   {"deleted_at", nullptr},
                   {"category_id", nullptr},
                   {"external_cloning_status", nullptr},
                   {"external_cloning_message", nullptr},
                   {"status", nullptr},
                   {"status_message", nullptr},
                   {"base_price", 0},
                   {"screenshots", Json::array()},
                   {"versions", Json::array({versionRecord(p, v, 300)})}};
    if (!run.check(run.out.writeJson(dir + "project.json", record))) return false;
    ++run.s.projects;
    return true;
}

}  // namespace

bool generate(const Options& options, Summary* summary, std::string* error) {
    if (options.outDir.empty()) {
        if (error) *error = "no output folder given";
        return false;
    }
    if (options.projects < 3 || options.projects > 200) {
        if (error) *error = "the number of projects must be between 3 and 200";
        return false;
    }
    Output out(options.outDir);
    if (!out.prepare(error)) return false;
    Run run{options, out, error, Random(options.seed), {}, {}, {}, {}};

    if (!writeMaterials(run)) return false;
    if (!writePortalAndCompany(run)) return false;
    if (!writeLibraryItems(run)) return false;
    if (!writeLibraries(run)) return false;
    planProjects(run);
    if (!writeProjects(run)) return false;
    if (!writeDemoModel(run)) return false;
    if (!writeBenchmarkModel(run)) return false;

    run.s.files = out.files();
    run.s.bytes = out.bytes();
    if (summary) *summary = run.s;
    return true;
}

}  // namespace Ardentix::Content

#include "ContentGenerator.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <charconv>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "Building.h"
#include "Catalog.h"
#include "Items.h"
#include "Output.h"
#include "Pdf.h"
#include "Random.h"
#include "Raster.h"
#include "platform/bundle/BundleWriter.h"

namespace Ardentix::Content {

using Json = nlohmann::ordered_json;

namespace {

// A float as the double with the same shortest text, so JSON shows 2.5 and not 2.5000000xxx.
double num(float v) {
    char buffer[32];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    *r.ptr = '\0';
    return std::strtod(buffer, nullptr);
}

float round2(float v) { return static_cast<float>(static_cast<int>(v * 100.f + (v < 0 ? -0.5f : 0.5f))) / 100.f; }

Json coords(Vec3 v) { return {{"x", num(v[0])}, {"y", num(v[1])}, {"z", num(v[2])}}; }

// "YYYY-MM-DD hh:mm:ss", `day` days after 2023-01-01.
std::string date(int day, int hour = 10, int minute = 0) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = 2023, month = 0;
    while (true) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        const int inMonth = kDays[month] + (month == 1 && leap ? 1 : 0);
        if (day < inMonth) break;
        day -= inMonth;
        if (++month == 12) month = 0, ++year;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:00", year, month + 1, day + 1, hour % 24, minute % 60);
    return buffer;
}

const char* const kProjectNames[] = {
    "Villa Nova",   "Het Anker",   "De Linde",     "Zonnehof",    "Parkzicht",  "De Meander",  "Havenkwartier",
    "Het Erf",      "De Boomgaard", "Waterrijk",   "Duinzicht",   "De Wilgen",  "Kerkplein",   "Molenwaard",
    "Oranjehof",    "De Vlinder",  "Rivierpark",   "Het Baken",   "Lindehof",   "De Kroon",    "Stadstuin",
    "Vijverhof",    "De Brink",    "Zeezicht",     "Korenbloem",  "Het Veld",   "Bloemendaal", "De Horst",
    "Eikenlaan",    "Het Kasteel", "Beukenrode",   "De Polder"};
const char* const kFirstNames[] = {"Anna", "Daan", "Sanne", "Lucas", "Eva", "Thijs", "Fleur", "Bram", "Noor", "Sem"};
const char* const kLastNames[] = {"de Vries", "Jansen", "Bakker", "Visser", "Smit", "Meijer", "de Boer", "Mulder"};
const char* const kFunctions[] = {"Verkoop", "Projectleider", "Architect", "Hypotheekadviseur", "Kopersbegeleider"};
const char* const kLevelNames[] = {"Begane grond", "Eerste verdieping", "Tweede verdieping"};

const std::vector<std::string> kRequiredMaterials = {
    "Paint_White", "Plaster_Grey", "Metal_Black", "Fabric_Blue", "Ceramic_White", "Glass_Clear",
    "Frosted_Glass_Pattern", "Perforated_Metal", "Hedge_Leaves", "Fence_Lattice", "Curtain_Sheer", "Lace_Screen",
    "Ivy_Wall", "Tree_Crown", "Brick_Red", "Stone_Tiles", "Roof_Tiles_Anthracite", "Oak_Parquet_Herringbone",
    "Gravel_Path", "Oak_Floor", "Oak_Door", "Kitchen_Tiles", "Wallpaper_Stripes", "Grass_Lawn", "Pine_Wood", "Chrome",
    "Steel_Brushed", "Rubber_Black", "Custom_Unlisted_Paint"};
const std::vector<std::string> kOptionalMaterials = {"Fabric_Green", "Fabric_Red", "Concrete_Smooth", "Glass_Tinted",
                                                     "Brick_Yellow", "Slate_Floor", "Walnut_Veneer", "Carpet_Beige",
                                                     "Marble_White"};

std::string slug(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z') out.push_back(static_cast<char>(c - 'A' + 'a'));
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(c);
        else if (!out.empty() && out.back() != '-') out.push_back('-');
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

std::string email(const std::string& first, const std::string& last) {
    return slug(first) + "." + slug(last) + "@orlanthe-bouw.example";
}

// ---- pictures ----

Rgba companyColor() { return {0x1E, 0x88, 0xE5, 255}; }

Raster drawLogo() {
    const int s = 256;
    Raster img(s, s, {0, 0, 0, 0});
    const Rgba blue = companyColor();
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const int dx = x - s / 2, dy = y - s / 2;
            if (dx * dx + dy * dy <= 120 * 120) img.set(x, y, blue);
        }
    // A roof and a house front in white.
    const Rgba white{255, 255, 255, 255};
    img.line(58, 110, 128, 50, 8, white);
    img.line(128, 50, 198, 110, 8, white);
    img.fillRect(78, 110, 178, 190, white);
    img.fillRect(113, 140, 143, 190, blue);
    img.text(93, 200, "OB", 4, white);
    return img;
}

Raster drawScreenshot(const std::string& name, int levels, int width, int variant, std::uint64_t seed) {
    const int w = 320, h = 180;
    Raster img(w, h);
    for (int y = 0; y < h; ++y) {
        const Rgba sky = mix({120, 170, 230, 255}, {215, 232, 250, 255}, y * 255 / h);
        img.fillRect(0, y, w, y + 1, y < 120 ? sky : mix({80, 140, 60, 255}, {60, 110, 45, 255}, (y - 120) * 255 / 60));
    }
    const int bw = 40 + width * 8, bh = 32 * levels;
    const int x0 = (w - bw) / 2 + (variant == 0 ? 0 : -40), y1 = 130;
    const Rgba wall = (seed & 1) ? Rgba{180, 80, 60, 255} : Rgba{225, 200, 140, 255};
    img.fillRect(x0, y1 - bh, x0 + bw, y1, wall);
    img.fillRect(x0 - 6, y1 - bh - 8, x0 + bw + 6, y1 - bh, {60, 60, 65, 255});
    for (int l = 0; l < levels; ++l)
        for (int wx = x0 + 10; wx + 18 < x0 + bw; wx += 28)
            img.fillRect(wx, y1 - bh + l * 32 + 8, wx + 18, y1 - bh + l * 32 + 24, {170, 200, 220, 255});
    img.fillRect(x0 + bw / 2 - 8, y1 - 26, x0 + bw / 2 + 8, y1, {110, 75, 45, 255});
    for (int t = 0; t < 3; ++t) {
        const int tx = (t * 97 + static_cast<int>(seed % 50)) % w;
        img.fillRect(tx, 105, tx + 4, 135, {90, 60, 35, 255});
        for (int y = 80; y < 110; ++y)
            for (int x = tx - 14; x < tx + 18; ++x)
                if ((x - tx - 2) * (x - tx - 2) + (y - 95) * (y - 95) < 200) img.set(x, y, {50, 110, 45, 255});
    }
    img.text(8, 8, name, 2, {255, 255, 255, 255});
    return img;
}

struct Sheet {
    const char* size;
    int width, height;  // millimetres = pixels
};

Raster drawPlan(const BuiltModel& model, int level, const Sheet& sheet, int scale, const std::string& title) {
    Raster img(sheet.width, sheet.height, {255, 255, 255, 255});
    const float ppm = 1000.f / static_cast<float>(scale);
    const float W = static_cast<float>(model.width), D = static_cast<float>(model.depth);
    const float ox = (static_cast<float>(sheet.width) - W * ppm) / 2, oz = (static_cast<float>(sheet.height) - D * ppm) / 2;
    auto px = [&](float x) { return static_cast<int>(ox + x * ppm); };
    auto py = [&](float z) { return static_cast<int>(oz + (D - z) * ppm); };
    img.strokeRect(8, 8, sheet.width - 8, sheet.height - 8, 2, {40, 40, 40, 255});
    // Metre grid.
    for (int m = 0; m <= model.width; ++m) img.line(px(static_cast<float>(m)), py(0) + 6, px(static_cast<float>(m)), py(0) + 9, 1, {150, 150, 150, 255});
    const LevelPlan& plan = model.plans[static_cast<std::size_t>(level)];
    for (const auto& f : plan.furniture)
        img.strokeRect(px(f[0]), py(f[3]), px(f[2]) + 1, py(f[1]) + 1, 1, {150, 150, 150, 255});
    const int wall = std::max(2, static_cast<int>(0.2f * ppm));
    for (const PlanLine& l : plan.lines) {
        if (l.door) {
            img.line(px(l.x0), py(l.z0), px(l.x1), py(l.z1), 1, {200, 120, 40, 255});
        } else if (l.window) {
            img.line(px(l.x0), py(l.z0), px(l.x1), py(l.z1), wall, {60, 60, 60, 255});
            img.line(px(l.x0), py(l.z0), px(l.x1), py(l.z1), std::max(1, wall / 3), {120, 180, 230, 255});
        } else {
            img.line(px(l.x0), py(l.z0), px(l.x1), py(l.z1), wall, {20, 20, 20, 255});
        }
    }
    // North arrow and title block.
    img.line(sheet.width - 40, 60, sheet.width - 40, 30, 2, {20, 20, 20, 255});
    img.text(sheet.width - 43, 16, "N", 1, {20, 20, 20, 255});
    img.fillRect(sheet.width - 210, sheet.height - 40, sheet.width - 10, sheet.height - 10, {235, 235, 235, 255});
    img.text(sheet.width - 205, sheet.height - 35, title, 1, {20, 20, 20, 255});
    img.text(sheet.width - 205, sheet.height - 22, "SCHAAL 1:" + std::to_string(scale) + " " + sheet.size, 1, {20, 20, 20, 255});
    return img;
}

// ---- records ----

struct Version {
    int id = 0;
    std::string text;
    int modelId = 0;
    std::string key;
    int modelVersion = 1;
};

struct Project {
    int id = 0;
    int index = 0;
    std::string name;
    std::string cloneHash;  // empty: none
    std::vector<Version> versions;  // newest first
    int levels = 2, width = 12, depth = 9;
    std::uint64_t seed = 0;
    std::vector<std::string> materials;
    bool screenshots = true;
    bool floorPlans = true;
    bool gardenOptions = false;
    std::vector<int> libraries;
    int scale = 100;
    int day = 0;
    int docBase = 0;  // document ids of the project follow this one
    int companyId = 0;
};

struct ProjectResult {
    int bundles = 0;
    std::size_t largestModel = 0;
};

// Runs fn(0..n-1) on a few threads; stops handing out work once one call returns false.
template <class Fn> void parallelFor(std::size_t n, Fn fn) {
    const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto run = [&] {
        for (std::size_t i; !failed && (i = next++) < n;)
            if (!fn(i)) failed = true;
    };
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < std::min(workers, n); ++t) threads.emplace_back(run);
    run();
    for (std::thread& t : threads) t.join();
}

Json versionRecord(const Project& p, const Version& v, int day) {
    return {{"id", v.id},
            {"project_id", p.id},
            {"description", v.modelVersion == 1 ? "Eerste uitgave" : "Herziene uitgave " + v.text},
            {"version", v.text},
            {"has_data", true},
            {"created_by", nullptr},
            {"created_at", date(day)},
            {"updated_at", date(day, 14)}};
}

Json libraryItemRecord(const ItemSpec& item, int libraryId, int projectId, const std::string& instanceId,
                       const std::string& pivotString, Vec3 pivot, int degrees) {
    Json externalId = item.externalId ? Json(item.externalId) : Json(nullptr);
    return {{"name", item.name},
            {"friendlyName", item.friendlyName},
            {"id", std::to_string(item.id)},
            {"hash", item.key},
            {"libraryId", std::to_string(libraryId)},
            {"externalId", externalId},
            {"shortDescription", item.shortDescription},
            {"description", item.description},
            {"project", projectId},
            {"version", item.versions.empty() ? std::string("1.0.0") : item.versions.front()},
            {"instanceId", instanceId},
            {"pivotString", pivotString},
            {"pivot", coords(pivot)},
            {"isPartOfScene", false},
            {"relativeHeight", 0},
            {"offset", 0},
            {"degreeRotation", degrees},
            {"restrictedCategory", ""},
            {"canDuplicateAndSwap", true}};
}

Json emptyChanges(int id, int version) {
    return {{"id", id},
            {"version", version},
            {"materials", Json::array()},
            {"design_options", Json::array()},
            {"family_instances", Json::array()},
            {"model_changes", Json::array()}};
}

Json projectChange(const std::string& name, const std::string& id, Vec3 oldPos, const Vec3* newPos, Vec3 pivot,
                   Vec3 oldRot, const Vec3* newRot, bool visible, float heightOffset) {
    Json position = {{"old_position", coords(oldPos)}};
    if (newPos) position["new_position"] = coords(*newPos);
    position["pivot"] = coords(pivot);
    Json rotation = {{"old_rotation", coords(oldRot)}};
    if (newRot) rotation["new_rotation"] = coords(*newRot);
    return {{"name", name},
            {"id", id},
            {"position", std::move(position)},
            {"rotation", std::move(rotation)},
            {"isVisible", visible},
            {"isChanged", true},
            {"connectedIdentifier", ""},
            {"restrictedCategory", ""},
            {"heightOffset", num(heightOffset)}};
}

// The saved changes of one project model: object changes, design options, material changes and
// placed library items. `full` false gives the smaller default set.
Json changeSet(const BuiltModel& model, const Project& p, const Version& v, const std::vector<ItemSpec>& items,
               bool full, Random rng) {
    Json set = emptyChanges(v.modelId * 10 + (full ? 1 : 0), v.modelVersion);
    std::vector<const Element*> movable, trees;
    for (const Element& e : model.elements) {
        if (e.movable && e.category == "Furniture") movable.push_back(&e);
        if (e.name.rfind("Tree_", 0) == 0) trees.push_back(&e);
    }
    Json& changes = set["model_changes"];
    int n = 0;
    auto id = [&] { return "mc-" + std::to_string(v.modelId) + "-" + std::to_string(++n); };
    auto euler = [](int turns) { return Vec3{0, static_cast<float>(90 * turns), 0}; };
    if (!movable.empty()) {  // moved
        const Element& e = *movable[0];
        const Vec3 to = {round2(e.world[0] + 0.5f), e.world[1], round2(e.world[2] + 0.3f)};
        changes.push_back(projectChange(e.name, id(), e.world, &to, {0, 0, 0}, euler(e.quarterTurns), nullptr, true, 0));
    }
    if (!full) return set;
    if (movable.size() > 1) {  // turned, no new position
        const Element& e = *movable[1];
        const Vec3 turned = euler(e.quarterTurns + 1);
        changes.push_back(projectChange(e.name, id(), e.world, nullptr, {0, 0, 0}, euler(e.quarterTurns), &turned, true, 0));
    }
    if (movable.size() > 2) {  // moved through a pivot and raised
        const Element& e = *movable[2];
        const Vec3 pivot = {0.2f, 0, 0.2f};
        const Vec3 to = {round2(e.world[0] - 0.3f + pivot[0]), e.world[1], round2(e.world[2] + pivot[2])};
        changes.push_back(projectChange(e.name, id(), e.world, &to, pivot, euler(e.quarterTurns), nullptr, true, 50));
    }
    if (!trees.empty()) {  // hidden
        const Element& e = *trees[static_cast<std::size_t>(rng.range(0, static_cast<int>(trees.size()) - 1))];
        changes.push_back(projectChange(e.name, id(), e.world, nullptr, {0, 0, 0}, euler(0), nullptr, false, 0));
    }
    for (const DesignOptionInfo& d : model.designOptionSets)
        if (d.optionIds.size() > 1) set["design_options"].push_back({{"set_id", d.setId}, {"active_id", d.optionIds[1]}});
    for (std::size_t i = 0; i < model.meshTargets.size() && i < 3; ++i) {
        const MeshTarget& t = model.meshTargets[(i * 7 + static_cast<std::size_t>(p.index)) % model.meshTargets.size()];
        set["materials"].push_back({{"Id", t.material}, {"gameObjectid", t.object}, {"mainMeshId", t.mesh}});
    }
    // Placed library items: chair, lamp, chair again (two groups, the first with two instances).
    if (!p.libraries.empty() && items.size() > 3) {
        const ItemSpec& chairItem = items[0];
        const ItemSpec& lampItem = items[3];
        const int library = p.libraries.front();
        const float W = static_cast<float>(model.width), D = static_cast<float>(model.depth);
        struct Placement {
            const ItemSpec* item;
            Vec3 at;
            int degrees;
            bool oldPivot;
        };
        const Placement placements[3] = {{&chairItem, {round2(W * 0.25f), 0, round2(D * 0.3f)}, 90, true},
                                         {&lampItem, {round2(W * 0.3f), 0, round2(D * 0.7f)}, 0, false},
                                         {&chairItem, {round2(W * 0.25f + 0.8f), 0, round2(D * 0.3f)}, 270, false}};
        int identifier = 0;
        for (const Placement& pl : placements) {
            const std::string instanceId = std::to_string(p.id * 100 + 11 + identifier);
            // The first chair was saved when the item's pivot was still 0 0 0.
            const Vec3 savedPivot = pl.oldPivot ? Vec3{0, 0, 0} : pl.item->pivot;
            Json record = libraryItemRecord(*pl.item, library, p.id, instanceId, pivotText(savedPivot), savedPivot, pl.degrees);
            set["family_instances"].push_back(
                {{"libraryItem", std::move(record)},
                 {"Accepted", true},
                 {"Changes",
                  {{"Position", {{"New", coords(pl.at)}}},
                   {"Rotation", {{"New", coords({0, static_cast<float>(pl.degrees), 0})}}},
                   {"RestrictionData", Json::object()}}},
                 {"identifier", ++identifier}});
        }
    }
    return set;
}

Json metadataFor(const BuiltModel& model, const Project& p) {
    Json data = Json::object();
    data["Model"] = {{"Name", p.name}, {"Architect", "Studio Orlanthe"}, {"Levels", model.levels},
                     {"GrossFloorArea", model.width * model.depth * model.levels}};
    for (const Element& e : model.elements) {
        Json props = {{"Name", e.name}, {"Category", e.category}, {"Level", e.level}};
        if (e.category == "Walls") props["FireRating"] = (e.level == 0 ? "EI60" : "EI30"), props["Insulation"] = num(3.7f);
        else if (e.category == "Windows") props["UValue"] = num(1.1f), props["Glazing"] = "HR++";
        else if (e.category == "Doors") props["Width"] = 930, props["Burglary"] = "RC2";
        else if (e.category == "Furniture") props["Supplier"] = "Orlanthe Interieur", props["Price"] = 250 + 50 * (static_cast<int>(e.name.size()) % 9);
        else if (e.category == "Floors") props["Finish"] = "Parket";
        data[e.identifier] = std::move(props);
    }
    return data;
}

Json modelRecord(int id, const std::string& key, const char* kind, int projectId, int version) {
    return {{"id", id}, {"key", key}, {"kind", kind}, {"project_id", projectId}, {"version", version}};
}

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

// Everything of one project: its version bundles and models, screenshots, documents, floors,
// team and the project record. Projects are independent, so they are written in parallel.
bool writeProject(const Project& p, const Catalog& catalog, const std::vector<ItemSpec>& items, const Random& root,
                  Output& out, ProjectResult& result, std::string* error) {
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
        if (!check(out.writeJson(mdir + "model.json", modelRecord(v.modelId, v.key, "project", p.id, v.modelVersion)))) return false;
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
        if (!check(out.write(dir + "screenshots/main.png", encodePng(drawScreenshot(p.name, p.levels, p.width, 0, p.seed))))) return false;
        screenshots.push_back("main.png");
        if (p.index % 2 == 0) {
            if (!check(out.write(dir + "screenshots/garden.jpg", encodeJpeg(drawScreenshot(p.name, p.levels, p.width, 1, p.seed))))) return false;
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
            documents.push_back({{"id", id}, {"project_id", p.id}, {"name", kLevelNames[f]},
                                 {"description", "Plattegrond 1:" + std::to_string(p.scale)}, {"filename", file},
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
            floors.push_back({{"id", p.id * 10 + 9}, {"name", "Kelder"}, {"floor_height", -3}, {"description", "Berging"},
                              {"content_id", nullptr}, {"plan_size", sheet.size}, {"plan_width", sheet.width},
                              {"plan_height", sheet.height}, {"scale", p.scale}, {"unit", 1}});
        }
        if (p.index % 2 == 1) std::reverse(floors.begin(), floors.end());  // server order is not height order
    }
    {
        std::vector<std::string> lines = {"Project " + p.name, std::to_string(p.levels) + (p.levels == 1 ? " bouwlaag, " : " bouwlagen, ") +
                                                                   std::to_string(p.width * p.depth * p.levels) + " m2 bruto",
                                          "Versie " + p.versions.front().text, "Orlanthe Bouw - demo"};
        std::vector<PdfRect> rects;
        for (int f = 0; f < p.levels; ++f)
            rects.push_back({100.f, 300.f + static_cast<float>(f) * 60.f, static_cast<float>(p.width) * 15.f, 55.f});
        if (!check(out.write(dir + "documents/brochure.pdf", makePdf(p.name + " - brochure", lines, rects)))) return false;
        documents.push_back({{"id", ++docId}, {"project_id", p.id}, {"name", "Brochure"},
                             {"description", "Projectbrochure (PDF)"}, {"filename", "brochure.pdf"}, {"type", "document"}});
    }
    if (p.index % 3 == 1 && p.screenshots) {
        if (!check(out.write(dir + "documents/situatie.jpg", encodeJpeg(drawScreenshot(p.name, p.levels, p.width, 1, p.seed ^ 7))))) return false;
        documents.push_back({{"id", ++docId}, {"project_id", p.id}, {"name", "Situatie"}, {"description", "Situatietekening"},
                             {"filename", "situatie.jpg"}, {"type", "image"}});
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
        team.push_back({{"id", p.id * 10 + m}, {"project_id", p.id}, {"name", first + " " + last},
                        {"function", kFunctions[m % 5]}, {"email", email(first, last)}, {"phone_number", phone},
                        {"created_at", date(p.day)}, {"updated_at", date(p.day + 2)}, {"authorized", m != 3},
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

}  // namespace

bool generate(const Options& options, Summary* summary, std::string* error) {
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    if (options.outDir.empty()) return fail("no output folder given");
    if (options.projects < 3 || options.projects > 200) return fail("the number of projects must be between 3 and 200");
    Output out(options.outDir);
    if (!out.prepare(error)) return false;
    auto check = [&](bool ok) {
        if (!ok && error && error->empty()) *error = out.error();
        return ok;
    };
    Summary s;
    const Random root(options.seed);
    const int companyId = options.companyId;

    // Textures and materials of the model service.
    Catalog catalog = demoCatalog();
    if (options.large) addBenchmarkMaterials(catalog, options.largeTextures, 5000);
    std::atomic<int> badTexture{-1};
    parallelFor(catalog.textures.size(), [&](std::size_t i) {
        if (writeTexture(catalog.textures[i], out)) return true;
        badTexture = catalog.textures[i].id;
        return false;
    });
    if (badTexture >= 0) return fail("cannot write texture " + std::to_string(badTexture) + " " + out.error());
    if (!check(out.writeJson("materials/materials.json", materialRecords(catalog)))) return false;
    s.textures = static_cast<int>(catalog.textures.size());
    s.materials = static_cast<int>(catalog.materials.size());

    // Portal, company and accounts.
    if (!check(out.writeJson("portal.json", {{"identity_keys", {{"accepted", {options.identityKey}},
                                                                {"outdated", {options.outdatedIdentityKey}}}},
                                             {"token_lifetime_seconds", 2592000},
                                             {"temporary_link_lifetime_seconds", 300}})))
        return false;
    const Rgba color = companyColor();
    char hexColor[8];
    std::snprintf(hexColor, sizeof hexColor, "#%02X%02X%02X", color.r, color.g, color.b);
    if (!check(out.writeJson(
            "company.json",
            {{"id", companyId}, {"name", "Orlanthe Bouw"},
             {"description", "Bouwer van woningen en appartementen."},
             {"primary_color", hexColor}, {"created_by", nullptr}, {"created_at", date(1)}, {"updated_at", date(40)},
             {"deleted_at", nullptr}, {"request_key", nullptr}, {"apikey", options.companyApiKey},
             {"details", {{"company_name", "Orlanthe Bouw B.V."}, {"email", "info@orlanthe-bouw.example"},
                          {"phone", "+31 20 555 0100"}, {"address", "Noordkade 12"}, {"postal_code", "1013 AB"},
                          {"city", "Amsterdam"}, {"country", "Nederland"}, {"website", "https://www.orlanthe-bouw.example"}}}})))
        return false;
    if (!check(out.write("logo.png", encodePng(drawLogo())))) return false;
    if (!check(out.writeJson(
            "accounts.json",
            Json::array({{{"id", 1}, {"email", options.demoEmail}, {"password", options.demoPassword}, {"name", "Demo Gebruiker"},
                          {"language", "nl"}, {"role_id", 2}, {"function", "Koper"}, {"phone_number", "+31 6 5550 1234"},
                          {"permissions", {"lc.project.view"}}},
                         {{"id", 2}, {"email", "viewer@ardentix.test"}, {"password", options.demoPassword + "-kijker"},
                          {"name", "Kijker Zonder Indeling"}, {"language", "en"}, {"role_id", 3}, {"function", "Bezoeker"},
                          {"phone_number", "+31 6 5550 5678"}, {"permissions", Json::array()}}}))))
        return false;

    // Library items and the two libraries.
    const int firstProjectId = 101;
    Random itemRng = root.fork("library-items");
    std::vector<ItemSpec> items = demoItems(55, 700, firstProjectId, itemRng);
    int versionId = 3000;
    for (const ItemSpec& item : items) {
        const std::string dir = "library-items/" + std::to_string(item.id) + "/";
        Json versions = Json::array();
        for (const std::string& v : item.versions)
            versions.push_back({{"id", ++versionId}, {"project_id", item.projectId}, {"description", ""}, {"version", v},
                                {"has_data", true}, {"created_by", nullptr}, {"created_at", date(20)},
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
        if (!check(out.writeJson(dir + "item.json", record))) return false;
        if (!writeBundle(out, dir + "bundle.glb", buildItemBundle(item, catalog), error)) return false;
        const std::string mdir = "models/" + std::to_string(item.modelId) + "/";
        if (!check(out.writeJson(mdir + "model.json", modelRecord(item.modelId, item.key, "library", item.projectId, 1)))) return false;
        Json meta = {{"LibraryItem",
                      {{"Pivot", pivotText(item.pivot)},
                       {"Width", static_cast<int>(item.size[0] * 1000)},
                       {"Depth", static_cast<int>(item.size[2] * 1000)},
                       {"Height", static_cast<int>(item.size[1] * 1000)},
                       {"Name", item.friendlyName}}}};
        if (!check(out.writeJson(mdir + "metadata.json", meta))) return false;
        Json changes = Json::object();
        if (!item.changeMaterial.empty()) {
            Json set = emptyChanges(item.modelId * 10, 1);
            set["materials"].push_back({{"Id", item.changeMaterial}, {"gameObjectid", ""}, {"mainMeshId", item.changeMesh}});
            changes["default"] = std::move(set);
        }
        if (!check(out.writeJson(mdir + "changes.json", changes))) return false;
        ++s.bundles;
    }
    s.libraryItems = static_cast<int>(items.size());
    struct LibraryDef {
        int id;
        const char* name;
        const char* description;
        std::vector<int> itemIndexes;
    };
    const LibraryDef libraries[2] = {
        {3, "Woonkamer", "Meubels voor woonkamer en eetkamer", {0, 1, 2, 3, 4, 5, 6, 7}},
        {4, "Slaapkamer en werkplek", "Bedden, kasten en bureaus", {8, 9, 10, 11, 12, 0, 3, 4}}};
    Random libraryRng = root.fork("libraries");
    for (const LibraryDef& l : libraries) {
        Json ids = Json::array();
        for (int i : l.itemIndexes) ids.push_back(items[static_cast<std::size_t>(i)].id);
        const std::uint64_t hash = libraryRng.next() >> 16;
        if (!check(out.writeJson("libraries/" + std::to_string(l.id) + "/library.json",
                                 {{"id", l.id}, {"name", l.name}, {"description", l.description}, {"company_id", companyId},
                                  {"created_at", date(15)}, {"updated_at", date(30)}, {"deleted_at", nullptr},
                                  {"request_key", libraryRng.hex(16)}, {"hash", hash}, {"item_ids", std::move(ids)}})))
            return false;
    }

    // Projects.
    std::vector<Project> projects;
    int modelId = 500;
    versionId = 30;
    for (int i = 0; i < options.projects; ++i) {
        Project p;
        Random r = root.fork("project").fork(static_cast<std::uint64_t>(i));
        p.index = i;
        p.id = firstProjectId + i;
        p.name = kProjectNames[static_cast<std::size_t>(i) % std::size(kProjectNames)];
        if (i >= static_cast<int>(std::size(kProjectNames))) p.name += " " + std::to_string(i / std::size(kProjectNames) + 1);
        p.seed = r.next();
        p.levels = r.range(1, 3);
        p.width = r.range(9, 16);
        p.depth = r.range(7, 12);
        p.day = 10 + i * 9;
        p.docBase = 400 + 10 * i;
        p.companyId = companyId;
        p.cloneHash = (i % 8 == 3) ? std::string() : r.hex(8);
        p.screenshots = i != options.projects - 3;
        p.floorPlans = i != options.projects - 2;
        p.gardenOptions = i % 3 == 0;
        p.scale = (i % 5 == 4) ? 50 : 100;
        if (i == options.projects - 4) p.libraries = {};
        else if (i % 4 == 2) p.libraries = {3};
        else p.libraries = {3, 4};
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
        projects.push_back(std::move(p));
    }
    std::vector<ProjectResult> results(projects.size());
    std::vector<std::string> errors(projects.size());
    parallelFor(projects.size(), [&](std::size_t i) {
        return writeProject(projects[i], catalog, items, root, out, results[i], &errors[i]);
    });
    for (std::size_t i = 0; i < projects.size(); ++i) {
        if (!errors[i].empty()) return fail(errors[i]);
        s.bundles += results[i].bundles;
        s.largestModelObjects = std::max(s.largestModelObjects, results[i].largestModel);
        ++s.projects;
    }

    // The company's demo model.
    {
        Random demoRng = root.fork("demo");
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
        BuiltModel model = buildProjectModel(spec, catalog);
        if (!writeBundle(out, "demo/bundle.glb", model.bundle, error)) return false;
        ++s.bundles;
        if (!check(out.writeJson("models/600/model.json", modelRecord(600, spec.modelKey, "project", 0, 1)))) return false;
        Project demo;
        demo.name = spec.rootName;
        if (!check(out.writeJson("models/600/metadata.json", metadataFor(model, demo)))) return false;
        if (!check(out.writeJson("models/600/changes.json", Json::object()))) return false;
    }

    // The benchmark model, on request only.
    if (options.large) {
        Random largeRng = root.fork("large");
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
        for (const MaterialInfo& m : catalog.materials)
            if (m.name.rfind("Bench_", 0) == 0) spec.materials.push_back(m.name);
        BuiltModel model = buildBenchmarkModel(spec, catalog, options.largeObjects);
        s.largestModelObjects = std::max(s.largestModelObjects, model.objectCount);
        const std::string dir = "projects/900/";
        if (!writeBundle(out, dir + "versions/1.0.0/bundle.glb", model.bundle, error)) return false;
        ++s.bundles;
        if (!check(out.writeJson("models/990/model.json", modelRecord(990, v.key, "project", p.id, 1)))) return false;
        if (!check(out.writeJson("models/990/metadata.json", Json::object()))) return false;
        if (!check(out.writeJson("models/990/changes.json", Json::object()))) return false;
        Json record = {{"id", p.id}, {"name", p.name}, {"description", "Benchmarkmodel"}, {"company_id", companyId},
                       {"created_by", nullptr}, {"created_at", date(300)}, {"updated_at", date(300)}, {"deleted_at", nullptr},
                       {"category_id", nullptr}, {"external_cloning_status", nullptr}, {"external_cloning_message", nullptr},
                       {"status", nullptr}, {"status_message", nullptr}, {"base_price", 0},
                       {"screenshots", Json::array()}, {"versions", Json::array({versionRecord(p, v, 300)})}};
        if (!check(out.writeJson(dir + "project.json", record))) return false;
        ++s.projects;
    }

    s.files = out.files();
    s.bytes = out.bytes();
    if (summary) *summary = s;
    return true;
}

}  // namespace Ardentix::Content

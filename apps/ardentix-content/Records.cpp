/*
 * Builds the demo content's JSON records as plain return values, next to the fixed name and
 * material tables. Floats pass through num, directly or through coords, before they enter a
 * record. A saved change set starts as emptyChanges, whose lists changeSet then fills:
 * projectChange makes the entries for moved, turned and hidden objects, and libraryItemRecord
 * makes the item inside a placed instance. The functions share no changing state, so they can be
 * called in any order. Members appear in the JSON in the order in which the code adds them,
 * because Json is ordered_json.
 */
#include "Records.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "platform/json/ShortestFloat.h"

namespace Ardentix::Content {

double num(float v) { return Engine::Json::shortestNumber(v); }

// Rounds to two decimals with halves away from zero. The cast to int cuts towards zero, so the
// half is added with the sign of v: 1.234 becomes 123.4, then 123.9, then 123, giving 1.23, and
// -1.236 becomes -124.1, then -124, giving -1.24. v * 100 has to fit an int, which limits v to
// about 21 million either way.
float round2(float v) { return static_cast<float>(static_cast<int>(v * 100.f + (v < 0 ? -0.5f : 0.5f))) / 100.f; }

Json coords(Vec3 v) { return {{"x", num(v[0])}, {"y", num(v[1])}, {"z", num(v[2])}}; }

// Walks forward month by month from January 2023, taking each month's length off day until the
// rest falls inside the current month. Day 31 gives 2023-02-01. Day 424 loses 365 for 2023 and 31
// for January, and the 28 left is 2024-02-29. day must not be negative, since the walk has no step
// backwards.
std::string date(int day, int hour, int minute) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = 2023, month = 0;
    while (true) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        const int inMonth = kDays[month] + (month == 1 && leap ? 1 : 0);
        // day counts from zero, so a value equal to the month's length already belongs to the next
        // month. That is also why one is added when the date is printed.
        if (day < inMonth) break;
        day -= inMonth;
        if (++month == 12) month = 0, ++year;
    }
    char buffer[64];
    // Hours and minutes wrap without a carry: hour 25 prints as 01 on the same day, and minute 60
    // as 00 in the same hour.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:00", year, month + 1, day + 1, hour % 24, minute % 60);
    return buffer;
}

// A const at namespace scope has internal linkage by default. The extern declarations in
// Records.h, included above, are what make these tables visible to other files, and the array
// sizes given there must agree with the ones here.
const char* const kProjectNames[32] = {
    "Villa Nova",   "Het Anker", "De Linde",    "Zonnehof",  "Parkzicht", "De Meander",  "Havenkwartier", "Het Erf",
    "De Boomgaard", "Waterrijk", "Duinzicht",   "De Wilgen", "Kerkplein", "Molenwaard",  "Oranjehof",     "De Vlinder",
    "Rivierpark",   "Het Baken", "Lindehof",    "De Kroon",  "Stadstuin", "Vijverhof",   "De Brink",      "Zeezicht",
    "Korenbloem",   "Het Veld",  "Bloemendaal", "De Horst",  "Eikenlaan", "Het Kasteel", "Beukenrode",    "De Polder"};
const char* const kFirstNames[10] = {"Anna", "Daan", "Sanne", "Lucas", "Eva", "Thijs", "Fleur", "Bram", "Noor", "Sem"};
const char* const kLastNames[8] = {"de Vries", "Jansen", "Bakker", "Visser", "Smit", "Meijer", "de Boer", "Mulder"};
const char* const kFunctions[5] = {"Verkoop", "Projectleider", "Architect", "Hypotheekadviseur", "Kopersbegeleider"};
const char* const kLevelNames[3] = {"Begane grond", "Eerste verdieping", "Tweede verdieping"};

// Unlike the pointer tables above, the two material vectors are filled at run time during
// start-up, so a static initialiser in another file cannot count on finding them filled. In a
// materials.json, checkMaterials of the portal reports names that hold a space or one of & # % +
// ?, a rule to keep when adding a name.
const std::vector<std::string> kRequiredMaterials = {"Paint_White",
                                                     "Plaster_Grey",
                                                     "Metal_Black",
                                                     "Fabric_Blue",
                                                     "Ceramic_White",
                                                     "Glass_Clear",
                                                     "Frosted_Glass_Pattern",
                                                     "Perforated_Metal",
                                                     "Hedge_Leaves",
                                                     "Fence_Lattice",
                                                     "Curtain_Sheer",
                                                     "Lace_Screen",
                                                     "Ivy_Wall",
                                                     "Tree_Crown",
                                                     "Brick_Red",
                                                     "Stone_Tiles",
                                                     "Roof_Tiles_Anthracite",
                                                     "Oak_Parquet_Herringbone",
                                                     "Gravel_Path",
                                                     "Oak_Floor",
                                                     "Oak_Door",
                                                     "Kitchen_Tiles",
                                                     "Wallpaper_Stripes",
                                                     "Grass_Lawn",
                                                     "Pine_Wood",
                                                     "Chrome",
                                                     "Steel_Brushed",
                                                     "Rubber_Black",
                                                     "Custom_Unlisted_Paint"};
const std::vector<std::string> kOptionalMaterials = {"Fabric_Green",  "Fabric_Red",   "Concrete_Smooth",
                                                     "Glass_Tinted",  "Brick_Yellow", "Slate_Floor",
                                                     "Walnut_Veneer", "Carpet_Beige", "Marble_White"};

// Keeps ASCII letters, lowered, and digits, and turns each run of other bytes into one dash: "de
// Vries" gives "de-vries". Bytes of accented letters count as separators too. A name without a
// letter or digit gives an empty string.
std::string slug(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z')
            out.push_back(static_cast<char>(c - 'A' + 'a'));
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out.push_back(c);
        else if (!out.empty() && out.back() != '-')
            out.push_back('-');
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

// The parts are slugged separately, so the dot between them is the only one before the at sign:
// "Bram" and "de Boer" give bram.de-boer. The same pair of names gives the same address again,
// while checkTop in the portal reports accounts that share one.
std::string email(const std::string& first, const std::string& last) {
    return slug(first) + "." + slug(last) + "@orlanthe-bouw.example";
}

// The first model version is described as a first issue, and later ones as a revision followed by
// the version text. Both times fall on the same day, created at the default 10:00 and updated at
// 14:00, so the update stays after the creation.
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

// The item id and library id are written as text but the project id as a number, so a reader must
// not expect one type for all three. The pivot goes in twice, as text and as coordinates. The two
// are not compared here, so the caller has to derive both from the same vector.
Json libraryItemRecord(const ItemSpec& item, int libraryId, int projectId, const std::string& instanceId,
                       const std::string& pivotString, Vec3 pivot, int degrees) {
    // An externalId that tests false is written as JSON null. Both branches are wrapped in Json
    // because a conditional expression needs one common type.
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

// The four lists are created as explicit arrays, so a list that receives nothing is written as []
// and is neither null nor absent.
Json emptyChanges(int id, int version) {
    return {{"id", id},
            {"version", version},
            {"materials", Json::array()},
            {"design_options", Json::array()},
            {"family_instances", Json::array()},
            {"model_changes", Json::array()}};
}

// newPos and newRot may be null, and then the new_position or new_rotation member is left out
// altogether, not written as null. The pointers are read only during the call, so they may point
// at locals of the caller.
Json projectChange(const std::string& name, const std::string& id, Vec3 oldPos, const Vec3* newPos, Vec3 pivot, Vec3 oldRot,
                   const Vec3* newRot, bool visible, float heightOffset) {
    // The double braces make an object with one member. The object keeps insertion order, so
    // new_position has to be added before pivot to stand between the two.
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

Json changeSet(const BuiltModel& model, const Project& p, const Version& v, const std::vector<ItemSpec>& items, bool full,
               Random rng) {
    // The last digit of the id tells the two sets of one model apart: model 12 gives 120 for the
    // default set and 121 for the full one.
    Json set = emptyChanges(v.modelId * 10 + (full ? 1 : 0), v.modelVersion);
    // These point into model.elements, which stays unchanged for the whole call. Both lists keep
    // the order of the elements, so the same model gives the same choices below.
    std::vector<const Element*> movable, trees;
    for (const Element& e : model.elements) {
        if (e.movable && e.category == "Furniture") movable.push_back(&e);
        // rfind with start position 0 can match only at the beginning, so this is a prefix test.
        // Trees are collected whether or not they are movable.
        if (e.name.rfind("Tree_", 0) == 0) trees.push_back(&e);
    }
    // ordered_json keeps its members in a vector, so adding a new member to set could move them
    // and leave this reference dangling. The members used below already exist from emptyChanges. A
    // new one must not be added while changes is in use.
    Json& changes = set["model_changes"];
    int n = 0;
    // The counter goes up per change written, not per kind of change, so the numbers have no gaps.
    // A full set for model 7 with one movable piece and a tree holds mc-7-1 for the move and
    // mc-7-2 for the hidden tree.
    auto id = [&] { return "mc-" + std::to_string(v.modelId) + "-" + std::to_string(++n); };
    auto euler = [](int turns) { return Vec3{0, static_cast<float>(90 * turns), 0}; };
    if (!movable.empty()) {  // moved
        const Element& e = *movable[0];
        const Vec3 to = {round2(e.world[0] + 0.5f), e.world[1], round2(e.world[2] + 0.3f)};
        changes.push_back(projectChange(e.name, id(), e.world, &to, {0, 0, 0}, euler(e.quarterTurns), nullptr, true, 0));
    }
    // The default set ends here with at most one moved piece of furniture. Its other lists stay
    // empty arrays.
    if (!full) return set;
    if (movable.size() > 1) {  // turned, no new position
        const Element& e = *movable[1];
        // The angle is not reduced to a single circle: a piece that already has three quarter
        // turns gets 360 here, not 0.
        const Vec3 turned = euler(e.quarterTurns + 1);
        changes.push_back(projectChange(e.name, id(), e.world, nullptr, {0, 0, 0}, euler(e.quarterTurns), &turned, true, 0));
    }
    if (movable.size() > 2) {  // moved through a pivot and raised
        const Element& e = *movable[2];
        const Vec3 pivot = {0.2f, 0, 0.2f};
        // The new position includes the pivot. A piece at x 4, z 3 is saved at x 3.9, z 3.2, and
        // taking off the pivot of 0.2 leaves a move of -0.3 in x and none in z. The height stays
        // as it was, because the raise is carried by the heightOffset of 50.
        const Vec3 to = {round2(e.world[0] - 0.3f + pivot[0]), e.world[1], round2(e.world[2] + pivot[2])};
        changes.push_back(projectChange(e.name, id(), e.world, &to, pivot, euler(e.quarterTurns), nullptr, true, 50));
    }
    if (!trees.empty()) {  // hidden
        // The only random choice in the set. The upper bound passed is the last index, and the
        // check for an empty list keeps it from becoming -1.
        const Element& e = *trees[static_cast<std::size_t>(rng.range(0, static_cast<int>(trees.size()) - 1))];
        changes.push_back(projectChange(e.name, id(), e.world, nullptr, {0, 0, 0}, euler(0), nullptr, false, 0));
    }
    // Makes the second option of a set the active one. Sets with fewer than two options have no
    // such entry and are skipped.
    for (const DesignOptionInfo& d : model.designOptionSets)
        if (d.optionIds.size() > 1) set["design_options"].push_back({{"set_id", d.setId}, {"active_id", d.optionIds[1]}});
    for (std::size_t i = 0; i < model.meshTargets.size() && i < 3; ++i) {
        // Takes up to three targets, seven apart and starting at the project's index, so that
        // projects differ. With 10 targets and index 2 the picks are 2, 9 and 6. The loop does not
        // run on an empty list, so the remainder never divides by zero.
        const MeshTarget& t = model.meshTargets[(i * 7 + static_cast<std::size_t>(p.index)) % model.meshTargets.size()];
        set["materials"].push_back({{"Id", t.material}, {"gameObjectid", t.object}, {"mainMeshId", t.mesh}});
    }
    // Placed library items: chair, lamp, chair again indoors (two groups, the first with two
    // instances); outside beyond the north-west corner, in view of the 3D camera, a dining table
    // between two plants.
    if (!p.libraries.empty() && items.size() > 4) {
        // Items are picked by position, which is why the list must hold more than four. Reordering
        // it would place other items under these names without an error.
        const ItemSpec& chairItem = items[0];
        const ItemSpec& tableItem = items[1];
        const ItemSpec& lampItem = items[3];
        const ItemSpec& plantItem = items[4];
        const int library = p.libraries.front();
        const float W = static_cast<float>(model.width), D = static_cast<float>(model.depth);
        struct Placement {
            const ItemSpec* item;
            Vec3 at;
            int degrees;
            bool oldPivot;
        };
        // Indoor places are fractions of the footprint and scale with the house. At 12 by 9 the
        // first chair stands at x 3, z 2.7, the second at x 3.8 on the same z, and the lamp at x
        // 3.6, z 6.3. The outdoor row lies at z 10, one beyond the depth, with negative x.
        const Placement placements[6] = {{&chairItem, {round2(W * 0.25f), 0, round2(D * 0.3f)}, 90, true},
                                         {&lampItem, {round2(W * 0.3f), 0, round2(D * 0.7f)}, 0, false},
                                         {&chairItem, {round2(W * 0.25f + 0.8f), 0, round2(D * 0.3f)}, 270, false},
                                         {&plantItem, {-1.f, 0, round2(D + 1.f)}, 0, false},
                                         {&tableItem, {-3.f, 0, round2(D + 1.f)}, 90, false},
                                         {&plantItem, {-5.f, 0, round2(D + 1.f)}, 45, false}};
        int identifier = 0;
        for (const Placement& pl : placements) {
            // Uses identifier before it is raised below. For project 5 the six instances are 511
            // to 516 while their identifiers run from 1 to 6. The added part stays under 100, so
            // two projects cannot produce the same instance id.
            const std::string instanceId = std::to_string(p.id * 100 + 11 + identifier);
            // The first chair was saved when the item's pivot was still 0 0 0.
            const Vec3 savedPivot = pl.oldPivot ? Vec3{0, 0, 0} : pl.item->pivot;
            // The text and the coordinates both come from savedPivot, so they agree within a
            // record, also for the chair that keeps the old pivot.
            Json record = libraryItemRecord(*pl.item, library, p.id, instanceId, pivotText(savedPivot), savedPivot, pl.degrees);
            set["family_instances"].push_back({{"libraryItem", std::move(record)},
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

// Returns one object that holds the model's own data under "Model" and the properties of each
// element under its identifier. The floor area is width times depth times levels: 12 by 9 on 2
// levels gives 216.
Json metadataFor(const BuiltModel& model, const Project& p) {
    Json data = Json::object();
    data["Model"] = {{"Name", p.name},
                     {"Architect", "Studio Orlanthe"},
                     {"Levels", model.levels},
                     {"GrossFloorArea", model.width * model.depth * model.levels}};
    for (const Element& e : model.elements) {
        Json props = {{"Name", e.name}, {"Category", e.category}, {"Level", e.level}};
        // The commas join the assignments into one statement, which lets the branches do without
        // braces. Categories not named here keep just the three common properties. The furniture
        // price depends on the length of the name: 13 characters leave 4 after division by 9 and
        // give 450, within a range of 250 to 650.
        if (e.category == "Walls")
            props["FireRating"] = (e.level == 0 ? "EI60" : "EI30"), props["Insulation"] = num(3.7f);
        else if (e.category == "Windows")
            props["UValue"] = num(1.1f), props["Glazing"] = "HR++";
        else if (e.category == "Doors")
            props["Width"] = 930, props["Burglary"] = "RC2";
        else if (e.category == "Furniture")
            props["Supplier"] = "Orlanthe Interieur", props["Price"] = 250 + 50 * (static_cast<int>(e.name.size()) % 9);
        else if (e.category == "Floors")
            props["Finish"] = "Parket";
        // Identifiers have to be unique within the model, since a repeated one would replace the
        // properties stored earlier.
        data[e.identifier] = std::move(props);
    }
    return data;
}

// The portal's modelFromKey reads members named key, kind and project_id from a model.json.
// checkModels there accepts only "project" and "library" as the kind and wants a key that is not
// empty and not shared.
Json modelRecord(int id, const std::string& key, const char* kind, int projectId, int version) {
    return {{"id", id}, {"key", key}, {"kind", kind}, {"project_id", projectId}, {"version", version}};
}

}  // namespace Ardentix::Content

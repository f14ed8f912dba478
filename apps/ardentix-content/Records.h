#pragma once
// The demo content's records: dates and numbers as the portal writes them, the demo names, and the
// JSON records of versions, models, metadata and saved changes.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Building.h"
#include "Items.h"
#include "Random.h"

namespace Ardentix::Content {

using Json = nlohmann::ordered_json;

// A float as the double with the same shortest text, so JSON shows 2.5 and not 2.5000000xxx.
double num(float v);
float round2(float v);
Json coords(Vec3 v);
// "YYYY-MM-DD hh:mm:ss", `day` days after 2023-01-01.
std::string date(int day, int hour = 10, int minute = 0);
std::string slug(const std::string& name);
// A team member's address at the demo company.
std::string email(const std::string& first, const std::string& last);

extern const char* const kProjectNames[32];
extern const char* const kFirstNames[10];
extern const char* const kLastNames[8];
extern const char* const kFunctions[5];
extern const char* const kLevelNames[3];
extern const std::vector<std::string> kRequiredMaterials;
extern const std::vector<std::string> kOptionalMaterials;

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
    std::string cloneHash;          // empty: none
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

Json versionRecord(const Project& p, const Version& v, int day);
Json libraryItemRecord(const ItemSpec& item, int libraryId, int projectId, const std::string& instanceId,
                       const std::string& pivotString, Vec3 pivot, int degrees);
Json emptyChanges(int id, int version);
Json projectChange(const std::string& name, const std::string& id, Vec3 oldPos, const Vec3* newPos, Vec3 pivot, Vec3 oldRot,
                   const Vec3* newRot, bool visible, float heightOffset);
// The saved changes of one project model: object changes, design options, material changes and
// placed library items. `full` false gives the smaller default set.
Json changeSet(const BuiltModel& model, const Project& p, const Version& v, const std::vector<ItemSpec>& items, bool full,
               Random rng);
Json metadataFor(const BuiltModel& model, const Project& p);
Json modelRecord(int id, const std::string& key, const char* kind, int projectId, int version);

}  // namespace Ardentix::Content

#pragma once
// The records of the portal's library list: one library with its items and their versions. The
// JSON member names are the field names. Reading a record whose members have the wrong JSON type
// throws LibraryDataError; missing members keep their defaults.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lumeo/ModelChangesManager.h"
#include "platform/json/Json.h"

namespace Ardentix::Data::LibraryData {

class LibraryDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Pivot {
    std::int32_t project_id = 0;
    std::int32_t library_id = 0;
};

// One version of an item (the record kept by the model-changes store).
using Version = Lumeo::LibraryVersions::Version;

struct Item {
    std::int32_t id = 0;
    std::int32_t project_id = 0;
    std::string name;
    std::string friendly_name;
    std::string short_description;
    std::string description;
    std::optional<std::int32_t> external_id;
    std::optional<std::int32_t> price, edit_price, delete_price;
    std::string key;
    // Absent or null: none.
    std::optional<std::vector<Version>> versions;
};

struct Libraries {
    std::int32_t id = 0;
    std::string name;
    std::string description;
    std::int32_t company_id = 0;
    std::string created_at, updated_at, deleted_at;
    std::string request_key;
    Pivot pivot;
    std::optional<std::vector<Item>> items;
    std::int64_t hash = 0;
};

// Declared with the list format; no request reads them.
struct ItemPivot {
    std::int32_t library_id = 0;
    std::int32_t library_items_id = 0;
    std::string created_at, updated_at;
};
struct Rootobject {
    std::int32_t status = 0;
    std::string message;
    bool success = false;
    std::vector<Libraries> data;
};

// Typed reading; throws LibraryDataError naming the member that does not fit.
Libraries readLibraries(const Engine::Json::Value& value);
Item readItem(const Engine::Json::Value& value);
Version readVersion(const Engine::Json::Value& value);

}  // namespace Ardentix::Data::LibraryData

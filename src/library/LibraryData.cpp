/*
 * Turns parsed JSON into typed library records. readLibraries calls readItem for each item, and
 * readItem calls readVersion for each version; all three fetch members through the same small
 * helpers. The helpers treat null like a missing member but throw on a wrong type, so one bad
 * member at any depth ends the whole read and no partial record is returned.
 */
#include "library/LibraryData.h"

#include <limits>

#include "platform/json/JsonFull.h"

namespace Ardentix::Data::LibraryData {

using Engine::Json::Value;

namespace {

// Gives messages such as "Item.price: expected an integer, got ", followed by the JSON type found.
[[noreturn]] void wrongType(std::string_view record, std::string_view name, const Value& v, std::string_view wanted) {
    throw LibraryDataError(std::string(record) + "." + std::string(name) + ": expected " + std::string(wanted) + ", got " +
                           Engine::Json::typeName(v));
}

// Null and missing both come back as nullptr, so callers need only one test.
const Value* present(const Value& o, std::string_view name) {
    const Value* v = Engine::Json::member(o, name);
    return v && !v->is_null() ? v : nullptr;
}

// Accepts only whole JSON numbers: 5.0 and "5" both throw. The fallback is used for a missing or
// null member, never for a wrong one.
template <class Int>
Int integer(const Value& o, std::string_view record, std::string_view name, Int fallback = 0) {
    const Value* v = present(o, name);
    if (!v) return fallback;
    if (!v->is_number_integer()) wrongType(record, name, *v, "an integer");
    // Unsigned values are compared as 64-bit unsigned first, so a huge number cannot turn negative
    // on the way. Read as int32, 3000000000 is above 2147483647 and throws instead of wrapping.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) wrongType(record, name, *v, "a smaller integer");
        return static_cast<Int>(u);
    }
    const auto i = v->get<std::int64_t>();
    if (i < std::numeric_limits<Int>::min() || i > std::numeric_limits<Int>::max()) wrongType(record, name, *v, "a smaller integer");
    return static_cast<Int>(i);
}

// Keeps "no value" apart from zero: a null price gives nullopt, a price of 0 gives 0.
std::optional<std::int32_t> optionalInt(const Value& o, std::string_view record, std::string_view name) {
    if (!present(o, name)) return std::nullopt;
    return integer<std::int32_t>(o, record, name);
}

std::string text(const Value& o, std::string_view record, std::string_view name) {
    const Value* v = present(o, name);
    if (!v) return {};
    if (!v->is_string()) wrongType(record, name, *v, "a string");
    return v->get<std::string>();
}

// Only true and false are accepted; a 0 or 1 throws.
bool boolean(const Value& o, std::string_view record, std::string_view name) {
    const Value* v = present(o, name);
    if (!v) return false;
    if (!v->is_boolean()) wrongType(record, name, *v, "a boolean");
    return v->get<bool>();
}

void needObject(const Value& v, std::string_view record) {
    if (!v.is_object()) throw LibraryDataError(std::string(record) + ": expected an object, got " + Engine::Json::typeName(v));
}

}  // namespace

Version readVersion(const Value& v) {
    needObject(v, "Version");
    Version out;
    out.id = integer<std::int32_t>(v, "Version", "id");
    out.project_id = integer<std::int32_t>(v, "Version", "project_id");
    out.description = text(v, "Version", "description");
    out.version = text(v, "Version", "version");
    out.has_data = boolean(v, "Version", "has_data");
    // Kept as JSON text whatever its type, so this member cannot fail the type check.
    if (const Value* c = present(v, "created_by")) out.created_by = Engine::Json::write(*c);
    out.created_at = text(v, "Version", "created_at");
    out.updated_at = text(v, "Version", "updated_at");
    return out;
}

Item readItem(const Value& v) {
    needObject(v, "Item");
    Item out;
    out.id = integer<std::int32_t>(v, "Item", "id");
    out.project_id = integer<std::int32_t>(v, "Item", "project_id");
    out.name = text(v, "Item", "name");
    out.friendly_name = text(v, "Item", "friendly_name");
    out.short_description = text(v, "Item", "short_description");
    out.description = text(v, "Item", "description");
    out.external_id = optionalInt(v, "Item", "external_id");
    out.price = optionalInt(v, "Item", "price");
    out.edit_price = optionalInt(v, "Item", "edit_price");
    out.delete_price = optionalInt(v, "Item", "delete_price");
    out.key = text(v, "Item", "key");
    if (const Value* versions = present(v, "versions")) {
        if (!versions->is_array()) wrongType("Item", "versions", *versions, "an array");
        // Created before the loop, so an empty array gives an empty list while a missing member
        // leaves versions unset.
        out.versions.emplace();
        for (const Value& e : *versions) out.versions->push_back(readVersion(e));
    }
    return out;
}

Libraries readLibraries(const Value& v) {
    needObject(v, "Libraries");
    Libraries out;
    out.id = integer<std::int32_t>(v, "Libraries", "id");
    out.name = text(v, "Libraries", "name");
    out.description = text(v, "Libraries", "description");
    out.company_id = integer<std::int32_t>(v, "Libraries", "company_id");
    out.created_at = text(v, "Libraries", "created_at");
    out.updated_at = text(v, "Libraries", "updated_at");
    out.deleted_at = text(v, "Libraries", "deleted_at");
    out.request_key = text(v, "Libraries", "request_key");
    // Without this member both ids stay 0.
    if (const Value* p = present(v, "pivot")) {
        needObject(*p, "Pivot");
        out.pivot.project_id = integer<std::int32_t>(*p, "Pivot", "project_id");
        out.pivot.library_id = integer<std::int32_t>(*p, "Pivot", "library_id");
    }
    if (const Value* items = present(v, "items")) {
        if (!items->is_array()) wrongType("Libraries", "items", *items, "an array");
        out.items.emplace();
        // Entries are not filtered: a null in the array throws in readItem.
        for (const Value& e : *items) out.items->push_back(readItem(e));
    }
    // Read as 64 bits, so values beyond the int32 range are kept.
    out.hash = integer<std::int64_t>(v, "Libraries", "hash");
    return out;
}

}  // namespace Ardentix::Data::LibraryData

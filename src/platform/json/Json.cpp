#include <cctype>
#include <cmath>
#include <limits>

#include "platform/json/JsonFull.h"
#include "platform/engine/Utf8.h"

namespace Engine::Json {

Document::Document() = default;
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

bool Document::isObject() const { return value_ && value_->is_object(); }
bool Document::isArray() const { return value_ && value_->is_array(); }

Document Document::success(std::unique_ptr<Value> value) {
    Document d;
    d.value_ = std::move(value);
    return d;
}

Document Document::failure(std::string error) {
    Document d;
    d.error_ = std::move(error);
    return d;
}

namespace {
// Deepest nesting of arrays and objects, outside strings.
int nestingDepth(std::string_view text) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

bool namesMatch(std::string_view a, std::string_view b, Case match) {
    if (match == Case::Exact) return a == b;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}
}  // namespace

Document parse(std::string_view text, int maxDepth) {
    if (nestingDepth(text) > maxDepth) {
        return Document::failure("JSON nesting deeper than " + std::to_string(maxDepth) + " levels");
    }
    try {
        auto value = std::make_unique<Value>(Value::parse(text.begin(), text.end()));
        return Document::success(std::move(value));
    } catch (const std::exception& e) {
        // The parser quotes what it last read: raw answer bytes, possibly a long string.
        return Document::failure(Utf8::excerpt(e.what(), 200));
    }
}

bool isObjectText(std::string_view text) {
    Document d = parse(text);
    return d.isObject();
}

const char* typeName(const Value& value) {
    switch (value.type()) {
        case Value::value_t::object: return "Object";
        case Value::value_t::array: return "Array";
        case Value::value_t::string: return "String";
        case Value::value_t::number_integer:
        case Value::value_t::number_unsigned: return "Integer";
        case Value::value_t::number_float: return "Float";
        case Value::value_t::boolean: return "Boolean";
        default: return "Null";
    }
}

const Value* member(const Value& object, std::string_view name, Case match) {
    if (!object.is_object()) return nullptr;
    if (match == Case::Exact) {
        auto it = object.find(name);
        return it == object.end() ? nullptr : &*it;
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (namesMatch(it.key(), name, match)) return &it.value();
    }
    return nullptr;
}

Value* member(Value& object, std::string_view name, Case match) {
    return const_cast<Value*>(member(static_cast<const Value&>(object), name, match));
}

bool has(const Value& object, std::string_view name, Case match) { return member(object, name, match) != nullptr; }

namespace {
bool asString(const Value* v, std::string& out) {
    if (!v || !v->is_string()) return false;
    out = v->get_ref<const std::string&>();
    return true;
}
bool asInt(const Value* v, std::int64_t& out) {
    if (!v) return false;
    if (v->is_number_integer() && !v->is_number_unsigned()) {
        out = v->get<std::int64_t>();
        return true;
    }
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
        out = static_cast<std::int64_t>(u);
        return true;
    }
    if (v->is_number_float()) {
        double d = v->get<double>();
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9.2e18 || d > 9.2e18) return false;
        out = static_cast<std::int64_t>(d);
        return true;
    }
    return false;
}
bool asFloat(const Value* v, double& out) {
    if (!v || !v->is_number()) return false;
    out = v->get<double>();
    return true;
}
bool asBool(const Value* v, bool& out) {
    if (!v || !v->is_boolean()) return false;
    out = v->get<bool>();
    return true;
}
}  // namespace

std::string readString(const Value& object, std::string_view name, std::string fallback, Case match) {
    asString(member(object, name, match), fallback);
    return fallback;
}

std::int64_t readInt(const Value& object, std::string_view name, std::int64_t fallback, Case match) {
    asInt(member(object, name, match), fallback);
    return fallback;
}

double readFloat(const Value& object, std::string_view name, double fallback, Case match) {
    asFloat(member(object, name, match), fallback);
    return fallback;
}

bool readBool(const Value& object, std::string_view name, bool fallback, Case match) {
    asBool(member(object, name, match), fallback);
    return fallback;
}

bool Record::isObject() const { return object_.is_object(); }
bool Record::has(std::string_view name) const { return member(name) != nullptr; }
const Value* Record::member(std::string_view name) const { return Json::member(object_, name, match_); }
bool Record::get(std::string_view name, std::string& out) const { return asString(member(name), out); }
bool Record::get(std::string_view name, std::int64_t& out) const { return asInt(member(name), out); }
bool Record::get(std::string_view name, bool& out) const { return asBool(member(name), out); }
bool Record::get(std::string_view name, double& out) const { return asFloat(member(name), out); }

bool Record::get(std::string_view name, int& out) const {
    std::int64_t v = 0;
    if (!asInt(member(name), v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(v);
    return true;
}

bool Record::get(std::string_view name, float& out) const {
    double v = 0;
    if (!asFloat(member(name), v)) return false;
    out = static_cast<float>(v);
    return true;
}

std::string write(const Value& value) { return value.dump(-1, ' ', false, Value::error_handler_t::replace); }

std::string writePretty(const Value& value, int indent) {
    return value.dump(indent, ' ', false, Value::error_handler_t::replace);
}

}  // namespace Engine::Json

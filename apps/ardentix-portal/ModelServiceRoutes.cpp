// The model service: material definitions, textures, metadata and saved changes, authorised by
// the model key of the model's bundle.
#include <algorithm>
#include <set>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "ardentix-portal/ServerImpl.h"

namespace Ardentix::Portal {

namespace {

// The configured service path becomes part of a route's regular expression, so its special
// characters must be taken literally; "/v1.0" becomes "/v1\.0" and its dot no longer matches other
// characters.
std::string regexEscape(const std::string& text) {
    static const std::string special = R"(\^$.|?*+()[]{})";
    std::string out;
    for (char c : text) {
        if (special.find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The file extension that holds a texture in the requested compression.
std::string textureExtension(const std::string& compression) {
    // Names without a mapping are returned in lower case, not rejected, so the caller must check
    // the result before building a file name from it.
    const std::string c = lower(compression);
    if (c == "etc2" || c == "etc2_rgba1") return "etc2";
    if (c == "etc" || c == "etc_rgb4") return "etc";
    if (c == "jpeg") return "jpg";
    return c;
}

bool isBlockFormat(const std::string& extension) { return extension == "etc" || extension == "etc2"; }

// Bytes of 8-byte-per-block data of a texture with or without its mip chain down to 1 x 1.
std::uint64_t blockDataSize(std::int64_t width, std::int64_t height, bool mipmaps) {
    std::uint64_t total = 0;
    while (true) {
        // Each level is rounded up to whole 4 x 4 blocks, so even a 1 x 1 level takes 8 bytes. An
        // 8 x 8 texture needs 32 bytes alone, and 32 + 8 + 8 + 8 = 56 with its mip chain.
        total += std::uint64_t((width + 3) / 4) * std::uint64_t((height + 3) / 4) * 8;
        if (!mipmaps || (width == 1 && height == 1)) break;
        // Each side stops at 1 separately, so a long texture keeps halving its longer side: 8 x 2
        // is followed by 4 x 1, 2 x 1 and 1 x 1.
        width = std::max<std::int64_t>(1, width / 2);
        height = std::max<std::int64_t>(1, height / 2);
    }
    return total;
}

// The first media record that describes a texture id in the material records.
std::optional<Json> textureMedia(const Json& materials, std::int64_t textureId) {
    if (!materials.is_array()) return std::nullopt;
    for (const auto& material : materials) {
        if (!material.is_object() || !material.contains("properties") || !material["properties"].is_array()) continue;
        for (const auto& property : material["properties"]) {
            // Reading a missing key from a const JSON object is not allowed, so presence and type
            // are checked before each access. Records of another shape are skipped, not reported
            // as errors.
            if (!property.is_object() || !property.contains("media") || !property["media"].is_array() ||
                property["media"].empty() || !property.contains("value"))
                continue;
            const auto& value = property["value"];
            std::optional<std::int64_t> id;
            if (value.is_number_integer())
                id = value.get<std::int64_t>();
            else if (value.is_string())
                id = ContentStore::parseId(value.get<std::string>());
            // The id may be stored as an integer or as decimal text. When it is neither, the
            // optional stays empty and compares unequal to every texture id.
            if (id == textureId) return property["media"][0];
        }
    }
    return std::nullopt;
}

}  // namespace

void ServerImpl::registerModelServiceRoutes() {
    const std::string api = regexEscape(options.modelServicePath) + "/api/v2/";

    // The model ids in a path are 0 (the key identifies the model) or the model's own.
    auto pathMatches = [](const Model& model, const std::string& projectText, const std::string& modelText) {
        const auto projectId = ContentStore::parseId(projectText);
        const auto modelId = ContentStore::parseId(modelText);
        // Ids that do not parse fail the match, which covers digit runs too long for parseId even
        // though the route pattern accepts them.
        return projectId && modelId && (*projectId == 0 || *projectId == model.projectId) &&
               (*modelId == 0 || *modelId == model.id);
    };
    // A missing file counts as an empty list, while a file that is malformed or not an array
    // raises an error, so broken content is not mistaken for absent content. The handlers below
    // capture this helper by value because they outlive this function's local variables.
    auto materials = [this]() -> Json {
        bool invalid = false;
        auto records = content.json({"materials", "materials.json"}, &invalid);
        if (invalid || (records && !records->is_array())) throw ContentError("materials/materials.json is not a JSON array");
        return records ? *records : Json::array();
    };

    addRoute("GET", api + "material/infoV2", "service.material.info", [this, materials](Call& call) {
        if (!modelFromKey(call)) return;
        const Json records = materials();
        Json data = Json::array();
        std::set<std::string> seen;
        for (const auto& name : params(call.req, "names[]")) {
            // A repeated name is answered once. Results follow the order of the request, the first
            // record with a name wins, and unknown names are left out, so the answer can be
            // shorter than the list of names.
            if (!seen.insert(name).second) continue;
            for (const auto& record : records) {
                if (record.is_object() && record.contains("name") && record["name"].is_string() &&
                    record["name"].get<std::string>() == name) {
                    data.push_back(record);
                    break;
                }
            }
        }
        sendServiceData(call.res, data);
    });

    addRoute("GET", api + "material/textures", "service.material.textures", [this, materials](Call& call) {
        if (!modelFromKey(call)) return;
        const auto ids = params(call.req, "id[]");
        const auto compression = param(call.req, "compression");
        if (ids.empty() || !compression || compression->empty()) {
            sendServiceMessage(call.res, 422, "id[] and compression are required.");
            return;
        }
        const std::string extension = textureExtension(*compression);
        // The extension comes from the request and ends up in a file name. isSafeName permits
        // dots, so they are refused separately, which leaves the id and one plain extension as the
        // only parts of the name.
        if (!ContentStore::isSafeName(extension) || extension.find('.') != std::string::npos) {
            sendServiceMessage(call.res, 422, "Unknown compression " + *compression + ".");
            return;
        }
        std::string body;
        // Material records are needed only for the size check of block formats, so other formats
        // do not load them.
        const Json records = isBlockFormat(extension) ? materials() : Json::array();
        for (const auto& idText : ids) {
            const auto id = ContentStore::parseId(idText);
            if (!id) {
                sendServiceMessage(call.res, 422, "Texture ids must be integers.");
                return;
            }
            // The name is built from the parsed number, not from the request's text.
            const std::string file = std::to_string(*id) + "." + extension;
            auto bytes = content.bytes({"textures", file});
            if (!bytes && extension == "jpg") bytes = content.bytes({"textures", std::to_string(*id) + ".jpeg"});
            // One missing texture fails the whole request. The files are joined without
            // separators, so a silently skipped one would shift those after it, and the client
            // could not tell which was absent.
            if (!bytes) {
                sendServiceMessage(call.res, 404,
                                   "Texture " + std::to_string(*id) + " is not available as " + *compression + ".");
                return;
            }
            if (isBlockFormat(extension)) {
                // A texture without a media record is sent without a size check. With one, an 8 x
                // 8 texture must have exactly 32 bytes, or 56 when the record says it has mipmaps,
                // given as true or as the integer 1.
                if (auto media = textureMedia(records, *id)) {
                    const auto& m = *media;
                    const bool mipmaps =
                        m.contains("mipmaps") && ((m["mipmaps"].is_boolean() && m["mipmaps"].get<bool>()) ||
                                                  (m["mipmaps"].is_number_integer() && m["mipmaps"].get<int>() == 1));
                    // The order of these tests matters: presence and integer type come before the
                    // values are read, and both sides must be positive before the size is
                    // computed.
                    if (!m.contains("width") || !m["width"].is_number_integer() || !m.contains("height") ||
                        !m["height"].is_number_integer() || m["width"].get<std::int64_t>() <= 0 ||
                        m["height"].get<std::int64_t>() <= 0 ||
                        blockDataSize(m["width"].get<std::int64_t>(), m["height"].get<std::int64_t>(), mipmaps) != bytes->size())
                        throw ContentError("textures/" + file + " does not match the size its media record describes");
                }
            }
            body += *bytes;
        }
        const std::string type = extension == "png"   ? "image/png"
                                 : extension == "jpg" ? "image/jpeg"
                                                      : "application/octet-stream";
        sendBytes(call.res, std::move(body), type);
    });

    // Element metadata, with the stored edits over the content's values.
    auto metadata = [this](const Model& model) {
        bool invalid = false;
        auto base = content.json({"models", std::to_string(model.id), "metadata.json"}, &invalid);
        if (invalid || (base && !base->is_object()))
            throw ContentError("metadata of model " + std::to_string(model.id) + " is not a JSON object");
        // The parsed file is shared through the cache and is const, so the edits are applied to a
        // copy.
        Json merged = base ? *base : Json::object();
        for (const auto& edit : state.metadataEdits(model.id)) {
            // An edit may name an element the content lacks or holds as something other than an
            // object. An empty object is put there first so that the property can be set; other
            // properties of an existing object remain.
            if (!merged.contains(edit.element) || !merged[edit.element].is_object()) merged[edit.element] = Json::object();
            merged[edit.element][edit.property] = Json::parse(edit.valueJson, nullptr, false);
        }
        return merged;
    };

    addRoute("POST", api + R"(project/(\d+)/model/(\d+)/(\d+)/metadata)", "service.metadata",
             [this, pathMatches, metadata](Call& call) {
                 auto model = modelFromKey(call);
                 if (!model) return;
                 // Only the first two numbers are compared with the model. The third is required
                 // by the route pattern but does not affect the answer.
                 if (!pathMatches(*model, call.groups[0], call.groups[1])) {
                     sendServiceMessage(call.res, 404, "Model not found.");
                     return;
                 }
                 const Json all = metadata(*model);
                 const auto elements = params(call.req, "elements[]");
                 // An empty list asks for the metadata of the whole model, not for none of it.
                 if (elements.empty()) {
                     sendServiceData(call.res, all);
                     return;
                 }
                 // Elements that the model does not have are left out without an error, so a
                 // request naming only unknown ones gets an empty object.
                 Json data = Json::object();
                 for (const auto& element : elements)
                     if (all.contains(element) && !data.contains(element)) data[element] = all[element];
                 sendServiceData(call.res, data);
             });

    addRoute("POST", api + R"(project/(\d+)/model/(\d+)/(\d+)/metadata/update)", "service.metadata.update",
             [this, pathMatches](Call& call) {
                 auto model = modelFromKey(call);
                 if (!model) return;
                 if (!pathMatches(*model, call.groups[0], call.groups[1])) {
                     sendServiceMessage(call.res, 404, "Model not found.");
                     return;
                 }
                 const auto text = param(call.req, "metadata");
                 if (!text) {
                     sendServiceMessage(call.res, 422, "The metadata field is required.");
                     return;
                 }
                 // With exceptions turned off, malformed text gives a discarded value, which is
                 // handled below as a 422 like any other wrong shape.
                 const auto parsed = Json::parse(*text, nullptr, false);
                 bool valid = !parsed.is_discarded() && parsed.is_object();
                 std::vector<StateStore::MetadataEdit> edits;
                 if (valid) {
                     // The edits are gathered completely before anything is stored, so one element
                     // that is not an object rejects the whole request and leaves the stored
                     // metadata unchanged.
                     for (const auto& [element, properties] : parsed.items()) {
                         if (!properties.is_object()) {
                             valid = false;
                             break;
                         }
                         // Each value is stored as JSON text, which keeps its type: the number 5
                         // becomes 5 and the string "5" keeps its quotes. The metadata helper
                         // parses this text again when it merges the edits.
                         for (const auto& [property, value] : properties.items())
                             edits.push_back({element, property, value.dump()});
                     }
                 }
                 if (!valid) {
                     sendServiceMessage(call.res, 422, "metadata must be a JSON object of element objects.");
                     return;
                 }
                 if (!state.saveMetadataEdits(model->id, edits, now())) {
                     sendServiceMessage(call.res, 500, "Could not store the metadata.");
                     return;
                 }
                 Json data = Json::object();
                 // This counts properties, not elements: {"12":{"a":1,"b":2},"13":{}} reports 2,
                 // since element 13 contributes no edit.
                 data["updated"] = edits.size();
                 sendServiceData(call.res, data);
             });

    // Saved changes: by clone hash when one is sent, else by version, else the default record.
    auto changes = [this, pathMatches](Call& call, const char* kind) {
        auto model = modelFromKey(call);
        if (!model) return;
        // A model of the other kind is answered like an unknown one, so a project model's key does
        // not open the library route, nor the reverse.
        if (model->kind != kind || !pathMatches(*model, call.groups[0], call.groups[1])) {
            sendServiceMessage(call.res, 404, "Model not found.");
            return;
        }
        bool invalid = false;
        auto record = content.json({"models", std::to_string(model->id), "changes.json"}, &invalid);
        if (invalid || (record && !record->is_object()))
            throw ContentError("changes of model " + std::to_string(model->id) + " are not a JSON object");
        // The answer stays an empty array when the model has no changes file or nothing in it fits
        // the request.
        Json data = Json::array();
        if (record) {
            const std::string cloneHash = trim(header(call.req, "clone-hash"));
            const std::string& version = call.groups[2];
            // The returned pointer refers into the parsed file, which the shared pointer in record
            // keeps alive until the chosen value has been copied. A missing group or key gives
            // null.
            auto pick = [&](const char* group, const std::string& key) -> const Json* {
                if (!record->contains(group) || !(*record)[group].is_object() || !(*record)[group].contains(key)) return nullptr;
                return &(*record)[group][key];
            };
            const Json* chosen = nullptr;
            // A clone hash decides alone: if it is unknown, the answer is empty and neither the
            // version nor the default is tried. Without a hash, an unknown version falls back to
            // the default, so with only version "3" stored, a request for "4" gets the default
            // record.
            if (!cloneHash.empty())
                chosen = pick("clones", cloneHash);
            else if (!(chosen = pick("versions", version)) && record->contains("default"))
                chosen = &(*record)["default"];
            if (chosen) data = *chosen;
        }
        sendServiceData(call.res, data);
    };
    // The version segment accepts any text without a slash, unlike the numeric segment of the
    // metadata routes, because it is used as a key and not parsed as a number.
    addRoute("GET", api + R"(project/(\d+)/model/(\d+)/([^/]+)/changes)", "service.changes",
             [changes](Call& call) { changes(call, "project"); });
    addRoute("GET", api + R"(library/(\d+)/model/(\d+)/([^/]+)/changes)", "service.library.changes",
             [changes](Call& call) { changes(call, "library"); });
}

}  // namespace Ardentix::Portal

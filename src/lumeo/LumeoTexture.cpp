#include "lumeo/LumeoTexture.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "lumeo/LumeoAuthentication.h"
#include "platform/engine/Log.h"
#include "platform/json/JsonFull.h"

namespace Ardentix::Lumeo {

namespace {
using Engine::Json::Case;
using Engine::Json::Value;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
// A JSON value as text: strings as they are, anything else in its JSON form.
std::string asText(const Value& v) { return v.is_string() ? v.get<std::string>() : Engine::Json::write(v); }
std::int32_t toInt32(const Value& v) {
    const auto i = v.get<std::int64_t>();
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(i, INT32_MIN, INT32_MAX));
}
}  // namespace

std::string LumeoTexture::validate(const Value& textureData, LumeoTexture& out) {
    const std::string json = Engine::Json::write(textureData);
    const Value* value = Engine::Json::member(textureData, "value", Case::Ignore);
    std::optional<std::int32_t> id;
    if (value && (value->is_string() || value->is_number())) id = parseInt32(asText(*value));
    if (!id) return "Invalid material creation with data " + json;
    out.texId = *id;

    const Value* media = Engine::Json::member(textureData, "media", Case::Ignore);
    if (!media) return "No media instance linked to texture data " + json;
    if (!media->is_array()) return std::string("Invalid media array type, must be array ") + Engine::Json::typeName(*media) + "given.";
    if (media->empty()) return "No media textures linked to the texture set!" + json;
    const Value& m = (*media)[0];
    if (!m.is_object()) return "Invalid media json object!" + json;

    const Value* size = Engine::Json::member(m, "size", Case::Ignore);
    if (!size) return "A byte size component is required in the media instance!";
    if (!size->is_number_integer()) return "The byte size component in the media is not of type integer!";
    out.byteSize = toInt32(*size);

    const Value* extension = Engine::Json::member(m, "extension", Case::Ignore);
    if (!extension) return "The extension component is required in the media instance!";
    out.extension = asText(*extension);

    const Value* mipmaps = Engine::Json::member(m, "mipmaps", Case::Ignore);
    if (!mipmaps) return "The mipmaps component is required in the media instance";
    if (mipmaps->is_number_integer())
        out.MipMaps = mipmaps->get<std::int64_t>() == 1;
    else if (mipmaps->is_boolean())
        out.MipMaps = mipmaps->get<bool>();
    else
        return std::string("The mipmaps component must be given as an integer or boolean value, given: ") +
               Engine::Json::typeName(*mipmaps);

    const Value* width = Engine::Json::member(m, "width", Case::Ignore);
    if (!width) return "The width component is required in the media instance!";
    if (!width->is_number_integer())
        return std::string("The width component received from the media instance must be an integer, given: ") +
               Engine::Json::typeName(*width);
    const Value* height = Engine::Json::member(m, "height", Case::Ignore);
    if (!height) return "The height component is required in the media instance!";
    if (!height->is_number_integer())
        return std::string("The height component received from the media instance must be an integer, given: ") +
               Engine::Json::typeName(*height);
    out.TextureDimensions = {toInt32(*width), toInt32(*height)};

    const Value* compressions = Engine::Json::member(m, "compressions", Case::Ignore);
    if (!compressions) return "The compressions component is required in the media instance and must be an array!";
    if (!compressions->is_array())
        return std::string("The compressions component is not an array! given type: ") + Engine::Json::typeName(*compressions);
    out.compressions.clear();
    for (const auto& c : *compressions) out.compressions.push_back(lower(asText(c)));
    return {};
}

std::shared_ptr<LumeoTexture> LumeoTexture::create(const Value& textureData, DownloadPriority priority) {
    auto texture = std::make_shared<LumeoTexture>();
    texture->Priority = priority;
    const std::string problem = validate(textureData, *texture);
    if (!problem.empty()) {
        Engine::Log::warning(problem);
        return texture;
    }
    texture->valid = true;
    if (registerWithQueue) registerWithQueue(texture);
    return texture;
}

std::shared_ptr<LumeoTexture> LumeoTexture::create(std::int32_t texId, std::int32_t byteSize, std::string extension) {
    auto texture = std::make_shared<LumeoTexture>();
    texture->texId = texId;
    texture->byteSize = byteSize;
    texture->extension = std::move(extension);
    texture->valid = true;
    if (registerWithQueue) registerWithQueue(texture);
    return texture;
}

std::string LumeoTexture::GetExtension() const {
    if (extension.empty()) return ".jpg";
    std::string out = ".";  // appended, not prepended: GCC 12 warns (-Wrestrict) on "." + string
    out += lower(extension);
    return out;
}

}  // namespace Ardentix::Lumeo

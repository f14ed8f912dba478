#include "lumeo/MaterialProperty.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "lumeo/LumeoTexture.h"
#include "platform/engine/Log.h"
#include "platform/json/JsonFull.h"
#include "platform/render/Material.h"
#include "platform/render/Shader.h"
#include "platform/render/Texture2D.h"

namespace Ardentix::Lumeo {

namespace {


std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

float number(const Engine::Json::Value& property) {
    const auto* v = Engine::Json::member(property, "value");
    if (!v) return 0.0f;
    if (v->is_number()) return v->get<float>();
    if (v->is_string()) {
        try {
            return std::stof(v->get<std::string>());
        } catch (...) {
        }
    }
    return 0.0f;
}

int integer(const Engine::Json::Value& property) {
    const auto* v = Engine::Json::member(property, "value");
    if (!v) return 0;
    if (v->is_number_integer()) return static_cast<int>(v->get<std::int64_t>());
    if (v->is_number()) return static_cast<int>(v->get<double>());
    if (v->is_string()) {
        try {
            return std::stoi(v->get<std::string>());
        } catch (...) {
        }
    }
    return 0;
}

std::uint8_t channel(const Engine::Json::Value& v) {
    double d = 0;
    if (v.is_number()) d = v.get<double>();
    return static_cast<std::uint8_t>(std::clamp(d, 0.0, 255.0));
}

bool contains(const Engine::Shader* shader, std::string_view part) {
    return shader && shader->name().find(part) != std::string::npos;
}

}  // namespace

std::string_view MaterialProperty::ShaderName(int value) {
    const auto& family = Engine::Shader::orlantheFamily();
    if (value < 0 || value >= static_cast<int>(family.size())) return "Standard";
    return family[static_cast<std::size_t>(value)];
}

Engine::Color MaterialProperty::ConvertToColor(const Engine::Json::Value& value) {
    if (value.is_array() && (value.size() == 4 || value.size() == 3)) {
        const std::uint8_t a = value.size() == 4 ? channel(value[3]) : 255;
        return Engine::Color32(channel(value[0]), channel(value[1]), channel(value[2]), a).toColor();
    }
    return Engine::Color32(255, 192, 203, 255).toColor();
}

MaterialProperty::MaterialProperty(const Engine::Json::Value& properties) {
    Shader = Engine::Shader::find("Standard");
    if (!properties.is_array()) return;
    for (const auto& property : properties) {
        if (!property.is_object()) continue;
        const auto* nameValue = Engine::Json::member(property, "name");
        if (!nameValue || !nameValue->is_string()) continue;
        const std::string name = lower(nameValue->get<std::string>());
        static const Engine::Json::Value kNull;
        const auto* valuePtr = Engine::Json::member(property, "value");
        const Engine::Json::Value& value = valuePtr ? *valuePtr : kNull;

        if (name == "shader") {
            const Engine::Shader* found = Engine::Shader::find(ShaderName(integer(property)));
            if (!found) {
                Engine::Log::error("Failed to find shader!");
                found = Engine::Shader::find("Standard");
            }
            Shader = found;
        } else if (name == "albedocolor") {
            albedoColor = ConvertToColor(value);
        } else if (name == "specularcolor") {
            specularColor = ConvertToColor(value);
        } else if (name == "metallic") {
            metallic = number(property);
        } else if (name == "glossiness") {
            smoothness = number(property);
        } else if (name == "normalintensity") {
            normalIntensity = number(property);
        } else if (name == "materialpositionrotation") {
            rotation = number(property);
        } else if (name == "scalesizex") {
            if (const float v = number(property); v != 0.0f) ScaleDimensions.x = 1000.0f / v;  // 0 would give an infinite scale
        } else if (name == "scalesizey") {
            if (const float v = number(property); v != 0.0f) ScaleDimensions.y = 1000.0f / v;
        } else if (name == "materialpositionoffsetx") {
            TextureOffset.x = number(property) / 1000.0f;
        } else if (name == "materialpositionoffsety") {
            TextureOffset.y = number(property) / 1000.0f;
        } else if (name == "albedotexture") {
            albedoTexture = LumeoTexture::create(property, LumeoTexture::DownloadPriority::High);
        } else if (name == "speculartexture") {
            specularTexture = LumeoTexture::create(property, LumeoTexture::DownloadPriority::Medium);
        } else if (name == "normaltexture") {
            normalTexture = LumeoTexture::create(property, LumeoTexture::DownloadPriority::Low);
        }
    }
}

std::shared_ptr<Engine::Material> MaterialProperty::GenerateNonTexturedMaterialInstance(const std::string& name) {
    Engine::Log::detail("Generating new material with name: " + name);
    auto material = Engine::Material::create(Shader, name);
    material->setColor("_Color", albedoColor);
    material->setFloat("_Metallic", metallic);
    material->setFloat("_Smoothness", smoothness);
    const Engine::Shader* shader = material->shader();
    if (contains(shader, "Rotation")) material->setFloat("_Rotation", rotation * 0.017453292f);
    if (contains(shader, "Texture")) {
        material->setTextureScale("_Texture", ScaleDimensions);
        material->setTextureOffset("_Texture", TextureOffset);
        if (contains(shader, "Bump")) {
            material->setTextureScale("_BumpMap", ScaleDimensions);
            material->setTextureOffset("_BumpMap", TextureOffset);
            material->setFloat("_BumpValue", normalIntensity);
        }
    }
    GeneratedMaterial = material;
    return material;
}

void MaterialProperty::AddTexturesToMaterial() {
    if (!GeneratedMaterial) return;
    auto usable = [](const std::shared_ptr<LumeoTexture>& t) {
        return t && t->texture && t->texture->width() > 0 && t->texture->height() > 0;
    };
    if (albedoTexture && !albedoTextureApplied && usable(albedoTexture)) {
        albedoTexture->texture->apply(!isCompressed(albedoTexture->texture->format()));
        GeneratedMaterial->setTexture("_Texture", albedoTexture->texture);
        albedoTextureApplied = true;
    }
    if (normalTexture && !normalTextureApplied) {
        GeneratedMaterial->enableKeyword("_NORMALMAP");
        if (usable(normalTexture)) {
            normalTexture->texture->apply(!isCompressed(normalTexture->texture->format()));
            GeneratedMaterial->setTexture("_BumpMap", normalTexture->texture);
            normalTextureApplied = true;
        }
    }
}

}  // namespace Ardentix::Lumeo

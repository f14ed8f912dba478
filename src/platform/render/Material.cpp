#include "platform/render/Material.h"

#include "platform/render/RenderChanges.h"

#include <algorithm>

namespace Engine {

namespace {
template <class V>
auto findIn(V& v, std::string_view name) {
    return std::find_if(v.begin(), v.end(), [&](const auto& p) { return p.first == name; });
}
template <class V, class T>
void put(V& v, std::string_view name, const T& value) {
    auto it = findIn(v, name);
    if (it != v.end())
        it->second = value;
    else
        v.emplace_back(std::string(name), value);
}
}  // namespace

Material::Material(const Shader* shader, std::string name) : name_(std::move(name)), shader_(shader) {
    if (!shader_) shader_ = Shader::find("Standard");
}

Material& Material::operator=(const Material& other) {
    if (this == &other) return *this;
    name_ = other.name_;
    shader_ = other.shader_;
    renderQueue_ = other.renderQueue_;
    doubleSided_ = other.doubleSided_;
    colors_ = other.colors_;
    floats_ = other.floats_;
    vectors_ = other.vectors_;
    textures_ = other.textures_;
    keywords_ = other.keywords_;
    RenderChanges::note();
    return *this;
}

void Material::setShader(const Shader* shader) {
    if (shader && shader != shader_) {
        shader_ = shader;
        RenderChanges::note();
    }
}

void Material::setRenderQueue(int queue) {
    if (queue == renderQueue_) return;
    renderQueue_ = queue;
    RenderChanges::note();
}

void Material::setColor(std::string_view name, const Color& c) { put(colors_, name, c); }
Color Material::getColor(std::string_view name) const {
    auto it = findIn(colors_, name);
    return it != colors_.end() ? it->second : Color::white();
}
bool Material::hasColor(std::string_view name) const { return findIn(colors_, name) != colors_.end(); }

void Material::setFloat(std::string_view name, float v) { put(floats_, name, v); }
float Material::getFloat(std::string_view name) const {
    auto it = findIn(floats_, name);
    return it != floats_.end() ? it->second : 0.0f;
}
bool Material::hasFloat(std::string_view name) const { return findIn(floats_, name) != floats_.end(); }

void Material::setVector(std::string_view name, const glm::vec4& v) { put(vectors_, name, v); }
glm::vec4 Material::getVector(std::string_view name) const {
    auto it = findIn(vectors_, name);
    return it != vectors_.end() ? it->second : glm::vec4(0.0f);
}
bool Material::hasVector(std::string_view name) const { return findIn(vectors_, name) != vectors_.end(); }

Material::TextureSlot& Material::slot(std::string_view name) {
    auto it = std::find_if(textures_.begin(), textures_.end(), [&](const TextureSlot& s) { return s.name == name; });
    if (it != textures_.end()) return *it;
    textures_.push_back(TextureSlot{std::string(name), nullptr, glm::vec2(1.0f), glm::vec2(0.0f)});
    return textures_.back();
}
const Material::TextureSlot* Material::findSlot(std::string_view name) const {
    auto it = std::find_if(textures_.begin(), textures_.end(), [&](const TextureSlot& s) { return s.name == name; });
    return it != textures_.end() ? &*it : nullptr;
}

void Material::setTexture(std::string_view name, std::shared_ptr<Texture2D> t) { slot(name).texture = std::move(t); }
std::shared_ptr<Texture2D> Material::getTexture(std::string_view name) const {
    const TextureSlot* s = findSlot(name);
    return s ? s->texture : nullptr;
}
bool Material::hasTexture(std::string_view name) const {
    const TextureSlot* s = findSlot(name);
    return s && s->texture;
}
void Material::setTextureScale(std::string_view name, const glm::vec2& s) { slot(name).scale = s; }
glm::vec2 Material::getTextureScale(std::string_view name) const {
    const TextureSlot* s = findSlot(name);
    return s ? s->scale : glm::vec2(1.0f);
}
void Material::setTextureOffset(std::string_view name, const glm::vec2& o) { slot(name).offset = o; }
glm::vec2 Material::getTextureOffset(std::string_view name) const {
    const TextureSlot* s = findSlot(name);
    return s ? s->offset : glm::vec2(0.0f);
}

bool Material::hasProperty(std::string_view name) const {
    return shader_->hasProperty(name) || hasColor(name) || hasFloat(name) || hasVector(name) || findSlot(name);
}

void Material::enableKeyword(std::string_view k) {
    if (!isKeywordEnabled(k)) keywords_.emplace_back(k);
}
void Material::disableKeyword(std::string_view k) {
    std::erase_if(keywords_, [&](const std::string& s) { return s == k; });
}
bool Material::isKeywordEnabled(std::string_view k) const {
    return std::find(keywords_.begin(), keywords_.end(), k) != keywords_.end();
}

void Material::copyPropertiesFrom(const Material& o) {
    colors_ = o.colors_;
    floats_ = o.floats_;
    vectors_ = o.vectors_;
    textures_ = o.textures_;
    keywords_ = o.keywords_;
    renderQueue_ = o.renderQueue_;
    doubleSided_ = o.doubleSided_;
}

}  // namespace Engine

#pragma once
// A material: a shader plus named parameters (colours, floats, vectors, textures with scale and
// offset) and shader keywords. Shared between renderers through std::shared_ptr; copying gives an
// independent instance with the same values.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "platform/render/Color.h"
#include "platform/render/Shader.h"
#include "platform/render/Texture2D.h"

namespace Engine {

class Material {
public:
    struct TextureSlot {
        std::string name;
        std::shared_ptr<Texture2D> texture;
        glm::vec2 scale{1.0f};
        glm::vec2 offset{0.0f};
    };

    // A null shader falls back to "Standard".
    explicit Material(const Shader* shader, std::string name = {});
    Material(const Material& other) = default;
    Material& operator=(const Material& other);
    static std::shared_ptr<Material> create(const Shader* shader, std::string name = {}) {
        return std::make_shared<Material>(shader, std::move(name));
    }

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const Shader* shader() const { return shader_; }
    void setShader(const Shader* shader);

    // -1 means the shader's queue.
    int renderQueue() const { return renderQueue_ >= 0 ? renderQueue_ : shader_->renderQueue(); }
    void setRenderQueue(int queue);

    // Both sides of its faces are drawn (no back-face culling; back faces lit from their side).
    bool doubleSided() const { return doubleSided_; }
    void setDoubleSided(bool on) { doubleSided_ = on; }

    // Values not set read as white / 0 / null. hasX tells whether the material holds the value.
    void setColor(std::string_view name, const Color& c);
    Color getColor(std::string_view name) const;
    bool hasColor(std::string_view name) const;
    void setFloat(std::string_view name, float v);
    float getFloat(std::string_view name) const;
    bool hasFloat(std::string_view name) const;
    void setInt(std::string_view name, int v) { setFloat(name, static_cast<float>(v)); }
    int getInt(std::string_view name) const { return static_cast<int>(getFloat(name)); }
    void setVector(std::string_view name, const glm::vec4& v);
    glm::vec4 getVector(std::string_view name) const;
    bool hasVector(std::string_view name) const;

    void setTexture(std::string_view name, std::shared_ptr<Texture2D> texture);
    std::shared_ptr<Texture2D> getTexture(std::string_view name) const;
    bool hasTexture(std::string_view name) const;
    void setTextureScale(std::string_view name, const glm::vec2& scale);
    glm::vec2 getTextureScale(std::string_view name) const;
    void setTextureOffset(std::string_view name, const glm::vec2& offset);
    glm::vec2 getTextureOffset(std::string_view name) const;

    // A parameter the shader reads or the material holds.
    bool hasProperty(std::string_view name) const;

    // "_Color" and "_MainTex".
    Color color() const { return getColor("_Color"); }
    void setColor(const Color& c) { setColor("_Color", c); }
    std::shared_ptr<Texture2D> mainTexture() const { return getTexture("_MainTex"); }
    void setMainTexture(std::shared_ptr<Texture2D> t) { setTexture("_MainTex", std::move(t)); }
    glm::vec2 mainTextureScale() const { return getTextureScale("_MainTex"); }
    void setMainTextureScale(const glm::vec2& s) { setTextureScale("_MainTex", s); }
    glm::vec2 mainTextureOffset() const { return getTextureOffset("_MainTex"); }
    void setMainTextureOffset(const glm::vec2& o) { setTextureOffset("_MainTex", o); }

    void enableKeyword(std::string_view keyword);
    void disableKeyword(std::string_view keyword);
    bool isKeywordEnabled(std::string_view keyword) const;
    const std::vector<std::string>& keywords() const { return keywords_; }

    // Everything the material holds, in the order first set (for drawing and dumps).
    const std::vector<std::pair<std::string, Color>>& colors() const { return colors_; }
    const std::vector<std::pair<std::string, float>>& floats() const { return floats_; }
    const std::vector<std::pair<std::string, glm::vec4>>& vectors() const { return vectors_; }
    const std::vector<TextureSlot>& textures() const { return textures_; }

    // Copies the parameters of another material (keeps this material's name and shader).
    void copyPropertiesFrom(const Material& other);

private:
    TextureSlot& slot(std::string_view name);
    const TextureSlot* findSlot(std::string_view name) const;

    std::string name_;
    const Shader* shader_;
    int renderQueue_ = -1;
    bool doubleSided_ = false;
    std::vector<std::pair<std::string, Color>> colors_;
    std::vector<std::pair<std::string, float>> floats_;
    std::vector<std::pair<std::string, glm::vec4>> vectors_;
    std::vector<TextureSlot> textures_;
    std::vector<std::string> keywords_;
};

}  // namespace Engine

// One file on purpose: the shadow, batched, one-by-one and transparent passes of a frame share the
// file-local program cache, material look and GL state set-up; splitting them would spread that state.
#include "platform/gfx/SceneRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/gfx/BackgroundPass.h"
#include "platform/gfx/Gl.h"
#include "platform/gfx/GpuResources.h"
#include "platform/gfx/Shaders.h"
#include "platform/gfx/StaticBatches.h"
#include "platform/render/Camera.h"
#include "platform/render/CameraBackground.h"
#include "platform/render/Renderer.h"
#include "platform/system/Device.h"

namespace Engine::Gfx {

namespace {

using namespace Shaders;

GLuint compile(GLenum type, const std::string& source, std::string& log) {
    GLuint s = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[2048];
        GLsizei n = 0;
        glGetShaderInfoLog(s, sizeof buf, &n, buf);
        log.assign(buf, static_cast<std::size_t>(n));
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLuint link(const std::string& vs, const std::string& fs, std::string& log) {
    GLuint v = compile(GL_VERTEX_SHADER, vs, log);
    if (!v) return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, fs, log);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[2048];
        GLsizei n = 0;
        glGetProgramInfoLog(p, sizeof buf, &n, buf);
        log.assign(buf, static_cast<std::size_t>(n));
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

struct Program {
    GLuint id = 0;
    bool tried = false;
    std::uint64_t passStamp = 0;
    GLint model = -1, viewProj = -1, normalMatrix = -1, color = -1, mainTex = -1, mainST = -1, bumpMap = -1,
          bumpST = -1, bumpValue = -1, rotation = -1, metallic = -1, smoothness = -1, emission = -1, lightDir = -1,
          lightColor = -1, ambientSky = -1, ambientGround = -1, cameraPos = -1, shadowMap = -1, lightViewProj = -1,
          shadowStrength = -1, shadowSoft = -1, shadowTexel = -1, shadowNormalOffset = -1, slicePlane = -1;
};

// What one material asks of the shader, resolved from its shader's name and its parameters.
struct Look {
    unsigned variant = 0;
    glm::vec4 color{1.0f};
    float metallic = 0, smoothness = 0.5f, rotation = 0, bumpValue = 1;
    glm::vec4 mainST{1, 1, 0, 0}, bumpST{1, 1, 0, 0}, slice{0, 1, 0, 0};
    glm::vec3 emission{0.0f};
    const std::shared_ptr<Texture2D>* mainTex = nullptr;
    const std::shared_ptr<Texture2D>* bumpMap = nullptr;
    bool transparent = false;
    bool doubleSided = false;
    int queue = Shader::kGeometryQueue;
};

const Material::TextureSlot* findSlot(const Material& m, std::string_view name) {
    for (const auto& s : m.textures())
        if (s.name == name) return &s;
    return nullptr;
}


void describe(const Material& m, Look& look) {
    const Shader* shader = m.shader();
    const std::string_view name = shader->name();
    look = Look{};
    look.queue = m.renderQueue();
    look.doubleSided = m.doubleSided();
    look.transparent = shader->isTransparent() || look.queue > Shader::kAlphaTestQueue + 50;
    std::string_view texName = "_MainTex";
    bool lit = true;
    if (name.starts_with("Orlanthe/")) {
        texName = "_Texture";
        if (shader->hasRotation()) {
            look.variant |= Rotation;
            look.rotation = m.getFloat("_Rotation");
        }
        if (shader->isSliced() && m.hasFloat("_SliceHeight")) {
            look.variant |= Sliced;
            glm::vec3 n = glm::vec3(m.getVector("_SliceNormal"));
            if (glm::dot(n, n) < 1e-12f) n = {0, 1, 0};
            look.slice = glm::vec4(glm::normalize(n), m.getFloat("_SliceHeight"));
        }
        look.smoothness = m.hasFloat("_Smoothness") ? m.getFloat("_Smoothness") : 0.5f;
        look.bumpValue = m.hasFloat("_BumpValue") ? m.getFloat("_BumpValue") : 1.0f;
    } else if (name == "Standard") {
        look.smoothness = m.hasFloat("_Glossiness") ? m.getFloat("_Glossiness")
                          : m.hasFloat("_Smoothness") ? m.getFloat("_Smoothness")
                                                      : 0.5f;
        look.bumpValue = m.hasFloat("_BumpScale") ? m.getFloat("_BumpScale") : 1.0f;
        if (m.hasColor("_EmissionColor")) {
            Color e = m.getColor("_EmissionColor");
            look.emission = {e.r, e.g, e.b};
        }
    } else {
        lit = false;  // Unlit/, UI/, Sprites/ and further plain shaders
    }
    if (lit) {
        look.variant |= Lit;
        look.metallic = m.getFloat("_Metallic");
    }
    if (shader->hasColor()) {
        look.variant |= UseColor;
        look.color = m.hasColor("_Color") ? m.getColor("_Color").toVec4() : glm::vec4(1.0f);
    }
    if (shader->hasTexture()) {
        if (const auto* slot = findSlot(m, texName)) {
            look.mainST = {slot->scale, slot->offset};
            if (slot->texture) {
                look.variant |= UseTexture;
                look.mainTex = &slot->texture;
            }
        }
    }
    if (lit && shader->hasBump() && m.isKeywordEnabled("_NORMALMAP")) {
        if (const auto* slot = findSlot(m, "_BumpMap"); slot && slot->texture) {
            look.variant |= NormalMap;
            look.bumpMap = &slot->texture;
            look.bumpST = {slot->scale, slot->offset};
        }
    }
    if (look.transparent) look.variant |= Transparent;
}

struct DrawItem {
    const GpuMesh* mesh;
    std::uint32_t indexStart, indexCount;
    const glm::mat4* model;
    float depth;
    bool mirrored;
    Look look;
};

// Planes of the view volume (inside: dot(n, p) + d >= 0).
struct Frustum {
    std::array<glm::vec4, 6> planes;
    explicit Frustum(const glm::mat4& m) {
        const glm::vec4 r0{m[0][0], m[1][0], m[2][0], m[3][0]}, r1{m[0][1], m[1][1], m[2][1], m[3][1]},
            r2{m[0][2], m[1][2], m[2][2], m[3][2]}, r3{m[0][3], m[1][3], m[2][3], m[3][3]};
        planes = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    }
    bool visible(const Bounds& b) const {
        for (const auto& p : planes) {
            const glm::vec3 n{p};
            const float r = b.extents.x * std::abs(n.x) + b.extents.y * std::abs(n.y) + b.extents.z * std::abs(n.z);
            if (glm::dot(n, b.center) + p.w < -r) return false;
        }
        return true;
    }
};

bool onLayer(std::uint32_t mask, const SceneObject& o) { return (mask >> (o.layer() & 31)) & 1u; }
bool onLayer(std::uint32_t mask, std::uint32_t layer) { return (mask >> (layer & 31)) & 1u; }

const glm::mat4 kIdentity{1.0f};

}  // namespace

struct SceneRenderer::Impl {
    GpuResources resources;
    StaticBatches batches;
    bool batching = false;
    BackgroundPass background;
    std::array<Program, kVariantCount> programs{};
    GLuint shadowProgram = 0;
    GLint shadowModel = -1, shadowLightViewProj = -1;
    GLuint shadowFbo = 0, shadowTex = 0;
    int shadowSize = 0;
    bool shadowsOn = false;
    glm::mat4 lightViewProj{1.0f};
    // What the shadow map was last drawn from. While batching and nothing in it changed (the
    // batches, the loose casters, the light and the bounds it is fitted to), the map is kept.
    struct ShadowKey {
        const Light* light = nullptr;
        unsigned long long lightVersion = 0;
        LightShadows mode = LightShadows::None;
        std::uint32_t cullingMask = 0;
        int size = 0;
        std::uint64_t batches = 0, loose = 0;
        glm::mat4 lightViewProj{1.0f};
        bool operator==(const ShadowKey&) const = default;
    };
    ShadowKey shadowKey;
    bool shadowKept = false;  // shadowKey describes the map's contents
    int shadowCasters = 0;    // counted when the map was drawn
    float shadowTexelWorld = 0;
    std::uint64_t passCounter = 0;
    std::uint64_t frameCounter = 0;
    std::vector<Camera*> cameras;
    std::vector<DrawItem> opaque, transparent;
    std::vector<std::uint32_t> order;

    Impl() {
        std::string log;
        shadowProgram = link(std::string(kGlslHeader) + kShadowVertex,
                             std::string(kGlslHeader) + kShadowFragment, log);
        if (!shadowProgram) Log::error("Shadow shader failed to build: " + log);
        else {
            shadowModel = glGetUniformLocation(shadowProgram, "uModel");
            shadowLightViewProj = glGetUniformLocation(shadowProgram, "uLightViewProj");
        }
    }
    ~Impl() {
        for (auto& p : programs)
            if (p.id) glDeleteProgram(p.id);
        if (shadowProgram) glDeleteProgram(shadowProgram);
        if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
        if (shadowTex) glDeleteTextures(1, &shadowTex);
    }

    Program* program(unsigned variant) {
        Program& p = programs[variant];
        if (p.tried) return p.id ? &p : nullptr;
        p.tried = true;
        std::string defs = kGlslHeader;
        if (variant & Lit) defs += "#define LIT\n";
        if (variant & UseColor) defs += "#define COLOR\n";
        if (variant & UseTexture) defs += "#define TEXTURE\n";
        if (variant & NormalMap) defs += "#define NORMALMAP\n";
        if (variant & Rotation) defs += "#define ROTATION\n";
        if (variant & Sliced) defs += "#define SLICED\n";
        if (variant & ReceiveShadows) defs += "#define SHADOWS\n";
        if (variant & Transparent) defs += "#define TRANSPARENT\n";
        std::string log;
        p.id = link(defs + kSceneVertex, defs + kSceneFragment, log);
        if (!p.id) {
            Log::error("Scene shader variant " + std::to_string(variant) + " failed to build: " + log);
            return nullptr;
        }
        auto u = [&](const char* n) { return glGetUniformLocation(p.id, n); };
        p.model = u("uModel");
        p.viewProj = u("uViewProj");
        p.normalMatrix = u("uNormalMatrix");
        p.color = u("uColor");
        p.mainTex = u("uMainTex");
        p.mainST = u("uMainST");
        p.bumpMap = u("uBumpMap");
        p.bumpST = u("uBumpST");
        p.bumpValue = u("uBumpValue");
        p.rotation = u("uRotation");
        p.metallic = u("uMetallic");
        p.smoothness = u("uSmoothness");
        p.emission = u("uEmission");
        p.lightDir = u("uLightDir");
        p.lightColor = u("uLightColor");
        p.ambientSky = u("uAmbientSky");
        p.ambientGround = u("uAmbientGround");
        p.cameraPos = u("uCameraPos");
        p.shadowMap = u("uShadowMap");
        p.lightViewProj = u("uLightViewProj");
        p.shadowStrength = u("uShadowStrength");
        p.shadowSoft = u("uShadowSoft");
        p.shadowTexel = u("uShadowTexel");
        p.shadowNormalOffset = u("uShadowNormalOffset");
        p.slicePlane = u("uSlicePlane");
        glUseProgram(p.id);
        glUniform1i(p.mainTex, 0);
        glUniform1i(p.bumpMap, 1);
        glUniform1i(p.shadowMap, 2);
        return &p;
    }

    bool ensureShadowMap(int size) {
        if (shadowFbo && shadowSize == size) return true;
        if (!shadowTex) glGenTextures(1, &shadowTex);
        glBindTexture(GL_TEXTURE_2D, shadowTex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        if (!shadowFbo) glGenFramebuffers(1, &shadowFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
        const GLenum noColour = GL_NONE;
        glDrawBuffers(1, &noColour);
        glReadBuffer(GL_NONE);
        shadowSize = size;
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            Log::error("Shadow map framebuffer incomplete; shadows are off");
            return false;
        }
        return true;
    }

    static bool castsShadow(const Renderer& r) {
        return r.shadowCastingMode != ShadowCastingMode::Off;
    }

    // Renders the depth of every shadow caster as the light sees the bounds of the scene.
    // A digest of what the loose renderers (not in any batch) give the shadow map.
    std::uint64_t looseDigest() const {
        std::uint64_t h = 0x9E3779B97F4A7C15ull;
        auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
        for (MeshRenderer* mr : batches.loose()) {
            const std::shared_ptr<Mesh>& mesh = mr->sharedMesh();
            mix(reinterpret_cast<std::uintptr_t>(mr));
            mix(reinterpret_cast<std::uintptr_t>(mesh.get()));
            mix(mesh ? mesh->version() : 0);
            mix(mr->transform().version());
            mix(static_cast<std::uint64_t>(mr->shadowCastingMode.value()));
            mix(static_cast<std::uint64_t>(mr->sceneObject().layer()));
        }
        return h;
    }

    void shadowPass(const Light* light, const RenderSettings& settings, FrameStats& stats) {
        shadowsOn = false;
        const bool mayKeep = shadowKept;
        shadowKept = false;
        if (!light || light->shadows == LightShadows::None || !shadowProgram) return;
        Bounds all;
        bool any = false, anyCaster = false;
        auto add = [&](const Bounds& b, bool caster) {
            if (!any) all = b;
            else all.encapsulate(b);
            any = true;
            anyCaster = anyCaster || caster;
        };
        if (batching) {
            for (const auto& b : batches.batches())
                if (b.indexCount && !b.dirty) add(b.bounds, b.shadows != ShadowCastingMode::Off);
            for (MeshRenderer* mr : batches.loose()) add(mr->bounds(), castsShadow(*mr));
            for (const auto& p : batches.pending()) add(p.renderer->bounds(), castsShadow(*p.renderer));
        } else {
            for (Renderer* r : Renderer::enabledRenderers()) {
                auto* mr = dynamic_cast<MeshRenderer*>(r);
                if (!mr || !mr->mesh()) continue;
                add(mr->bounds(), castsShadow(*mr));
            }
        }
        if (!anyCaster) return;
        const int size = std::clamp(settings.shadowMapSize, 256, 8192);
        if (!ensureShadowMap(size)) return;
        const glm::vec3 dir = glm::normalize(light->direction());
        const float radius = std::max(glm::length(all.extents), 0.01f);
        const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        const glm::vec3 eye = all.center - dir * (radius * 2.0f);
        const glm::mat4 view = glm::lookAtLH(eye, all.center, up);
        const glm::mat4 proj = glm::orthoLH_NO(-radius, radius, -radius, radius, radius * 0.5f, radius * 3.5f);
        lightViewProj = proj * view;
        shadowTexelWorld = 2.0f * radius / static_cast<float>(size);
        // Static scenes keep their map while the camera moves: same casters, same light, same picture.
        if (batching && batches.pending().empty()) {
            const ShadowKey key{light,         light->transform().version(), light->shadows,
                                light->cullingMask, size, batches.generation(), looseDigest(), lightViewProj};
            if (mayKeep && key == shadowKey) {
                shadowKept = true;
                shadowsOn = true;
                stats.shadowCasters = shadowCasters;
                return;
            }
            shadowKey = key;
            shadowKept = true;
        }

        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glViewport(0, 0, size, size);
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glClear(GL_DEPTH_BUFFER_BIT);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 3.0f);
        glUseProgram(shadowProgram);
        glUniformMatrix4fv(shadowLightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj));
        const Frustum frustum(lightViewProj);
        if (batching) {
            GLuint boundVao = 0;
            glUniformMatrix4fv(shadowModel, 1, GL_FALSE, glm::value_ptr(kIdentity));
            for (const auto& b : batches.batches()) {
                if (!b.indexCount || b.dirty || b.shadows == ShadowCastingMode::Off ||
                    !onLayer(light->cullingMask, b.layer) || !frustum.visible(b.bounds))
                    continue;
                if (b.gpu.vao != boundVao) glBindVertexArray(boundVao = b.gpu.vao);
                glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.indexCount), GL_UNSIGNED_INT, nullptr);
                ++stats.drawCalls;
                ++stats.batches;
                stats.shadowCasters += b.renderers;
            }
            // Parts of batches still to be built, one by one.
            for (const auto& p : batches.pending()) {
                MeshRenderer& mr = *p.renderer;
                if (!castsShadow(mr) || !onLayer(light->cullingMask, mr.sceneObject()) || !frustum.visible(mr.bounds()))
                    continue;
                const GpuMesh* gpu = resources.mesh(mr.sharedMesh());
                if (!gpu) continue;
                const Mesh::SubMesh& sub = mr.sharedMesh()->subMeshes()[p.subMesh];
                glBindVertexArray(boundVao = gpu->vao);
                glUniformMatrix4fv(shadowModel, 1, GL_FALSE, glm::value_ptr(mr.transform().localToWorldMatrix()));
                glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(sub.indexCount), GL_UNSIGNED_INT,
                               reinterpret_cast<const void*>(static_cast<std::uintptr_t>(sub.indexStart) * 4));
                ++stats.drawCalls;
            }
        }
        const auto& loose = batches.loose();
        const std::size_t looseCount = batching ? loose.size() : Renderer::enabledRenderers().size();
        for (std::size_t i = 0; i < looseCount; ++i) {
            auto* mr = batching ? loose[i] : dynamic_cast<MeshRenderer*>(Renderer::enabledRenderers()[i]);
            if (!mr || !castsShadow(*mr) || !onLayer(light->cullingMask, mr->sceneObject())) continue;
            const auto mesh = mr->mesh();
            if (!mesh || !frustum.visible(mr->bounds())) continue;
            const GpuMesh* gpu = resources.mesh(mesh);
            if (!gpu) continue;
            const auto& materials = mr->sharedMaterials();
            glBindVertexArray(gpu->vao);
            glUniformMatrix4fv(shadowModel, 1, GL_FALSE, glm::value_ptr(mr->transform().localToWorldMatrix()));
            const auto& subs = mesh->subMeshes();
            for (std::size_t s = 0; s < subs.size() && s < materials.size(); ++s) {
                const Material* m = materials[s].get();
                if (!m || m->shader()->isTransparent()) continue;  // blended surfaces cast no shadow
                if (batching && m->renderQueue() <= Shader::kAlphaTestQueue + 50) continue;  // in a batch
                glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(subs[s].indexCount), GL_UNSIGNED_INT,
                               reinterpret_cast<const void*>(static_cast<std::uintptr_t>(subs[s].indexStart) * 4));
                ++stats.drawCalls;
            }
            if (!batching || !batches.alsoBatched(i)) ++stats.shadowCasters;
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        shadowsOn = true;
        shadowCasters = stats.shadowCasters;
    }

    int batchDraws = 0;

    void collect(const glm::mat4& viewProj, const glm::mat4& view, std::uint32_t cullingMask) {
        opaque.clear();
        transparent.clear();
        const Frustum frustum(viewProj);
        if (batching) {
            for (const auto& b : batches.batches()) {
                if (!b.indexCount || b.dirty || b.shadows == ShadowCastingMode::ShadowsOnly ||
                    !onLayer(cullingMask, b.layer) || !frustum.visible(b.bounds))
                    continue;
                DrawItem item{&b.gpu, 0, b.indexCount, &kIdentity, (view * glm::vec4(b.bounds.center, 1.0f)).z, false, {}};
                describe(*b.material, item.look);
                if (item.look.transparent) continue;  // regrouped next frame
                if (b.receiveShadows && shadowsOn && (item.look.variant & Lit)) item.look.variant |= ReceiveShadows;
                opaque.push_back(item);
                ++batchDraws;
            }
            // Parts of batches still to be built, one by one.
            for (const auto& p : batches.pending()) {
                MeshRenderer& mr = *p.renderer;
                if (mr.shadowCastingMode == ShadowCastingMode::ShadowsOnly || !onLayer(cullingMask, mr.sceneObject()))
                    continue;
                const Bounds b = mr.bounds();
                if (!frustum.visible(b)) continue;
                const GpuMesh* gpu = resources.mesh(mr.sharedMesh());
                const Material* m = p.subMesh < mr.sharedMaterials().size() ? mr.sharedMaterials()[p.subMesh].get() : nullptr;
                if (!gpu || !m) continue;
                const Mesh::SubMesh& sub = mr.sharedMesh()->subMeshes()[p.subMesh];
                const glm::mat4& model = mr.transform().localToWorldMatrix();
                DrawItem item{gpu, sub.indexStart, sub.indexCount, &model, (view * glm::vec4(b.center, 1.0f)).z,
                              glm::determinant(glm::mat3(model)) < 0.0f, {}};
                describe(*m, item.look);
                if (item.look.transparent) continue;  // regrouped next frame
                if (mr.receiveShadows && shadowsOn && (item.look.variant & Lit)) item.look.variant |= ReceiveShadows;
                opaque.push_back(item);
            }
        }
        const auto& loose = batches.loose();
        const std::size_t looseCount = batching ? loose.size() : Renderer::enabledRenderers().size();
        for (std::size_t i = 0; i < looseCount; ++i) {
            auto* mr = batching ? loose[i] : dynamic_cast<MeshRenderer*>(Renderer::enabledRenderers()[i]);
            if (!mr || mr->shadowCastingMode == ShadowCastingMode::ShadowsOnly) continue;
            if (!onLayer(cullingMask, mr->sceneObject())) continue;
            const auto mesh = mr->mesh();
            if (!mesh) continue;
            const Bounds b = mr->bounds();
            if (!frustum.visible(b)) continue;
            const GpuMesh* gpu = resources.mesh(mesh);
            if (!gpu) continue;
            const glm::mat4& model = mr->transform().localToWorldMatrix();
            const bool mirrored = glm::determinant(glm::mat3(model)) < 0.0f;
            const float depth = (view * glm::vec4(b.center, 1.0f)).z;
            const auto& materials = mr->sharedMaterials();
            const auto& subs = mesh->subMeshes();
            for (std::size_t s = 0; s < subs.size() && s < materials.size(); ++s) {
                const Material* m = materials[s].get();
                if (!m || subs[s].indexCount == 0) continue;
                DrawItem item{gpu, subs[s].indexStart, subs[s].indexCount, &model, depth, mirrored, {}};
                describe(*m, item.look);
                if (batching && !item.look.transparent) continue;  // drawn from its batch
                if (mr->receiveShadows && shadowsOn && (item.look.variant & Lit)) item.look.variant |= ReceiveShadows;
                (item.look.transparent ? transparent : opaque).push_back(item);
            }
        }
        // Batches are a mesh each: near ones first lets the depth test skip more of the far ones.
        const bool byMesh = !batching;
        std::sort(opaque.begin(), opaque.end(), [byMesh](const DrawItem& a, const DrawItem& b) {
            if (a.look.queue != b.look.queue) return a.look.queue < b.look.queue;
            if (a.look.variant != b.look.variant) return a.look.variant < b.look.variant;
            if (byMesh && a.mesh != b.mesh) return a.mesh < b.mesh;
            return a.depth < b.depth;
        });
        std::sort(transparent.begin(), transparent.end(), [](const DrawItem& a, const DrawItem& b) {
            if (a.look.queue != b.look.queue) return a.look.queue < b.look.queue;
            return a.depth > b.depth;
        });
    }

    void draw(const std::vector<DrawItem>& items, const glm::mat4& viewProj, const glm::vec3& cameraPos,
              const Light* light, const RenderSettings& settings, FrameStats& stats) {
        const std::uint64_t pass = passCounter;
        const GpuMesh* boundMesh = nullptr;
        GLuint boundProgram = 0;
        bool frontCW = true;
        bool culling = true;
        glFrontFace(GL_CW);
        for (const DrawItem& item : items) {
            Program* p = program(item.look.variant);
            if (!p) continue;
            if (p->id != boundProgram) {
                glUseProgram(p->id);
                boundProgram = p->id;
            }
            if (p->passStamp != pass) {
                p->passStamp = pass;
                glUniformMatrix4fv(p->viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
                glUniform3fv(p->cameraPos, 1, glm::value_ptr(cameraPos));
                glm::vec3 dir{0, -1, 0}, color{0.0f};
                if (light) {
                    dir = glm::normalize(light->direction());
                    color = glm::vec3(light->color.r, light->color.g, light->color.b) * light->intensity;
                }
                glUniform3fv(p->lightDir, 1, glm::value_ptr(dir));
                glUniform3fv(p->lightColor, 1, glm::value_ptr(color));
                glUniform3f(p->ambientSky, settings.ambientSky.r, settings.ambientSky.g, settings.ambientSky.b);
                glUniform3f(p->ambientGround, settings.ambientGround.r, settings.ambientGround.g, settings.ambientGround.b);
                if (item.look.variant & ReceiveShadows) {
                    glUniformMatrix4fv(p->lightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj));
                    glUniform1f(p->shadowStrength, light ? std::clamp(light->shadowStrength, 0.0f, 1.0f) : 0.0f);
                    glUniform1i(p->shadowSoft, light && light->shadows == LightShadows::Soft ? 1 : 0);
                    const float texel = 1.0f / static_cast<float>(std::max(shadowSize, 1));
                    glUniform2f(p->shadowTexel, texel, texel);
                    glUniform1f(p->shadowNormalOffset, shadowTexelWorld * 1.5f);
                }
            }
            const Look& look = item.look;
            glUniformMatrix4fv(p->model, 1, GL_FALSE, glm::value_ptr(*item.model));
            if (look.variant & Lit) {
                const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(*item.model)));
                glUniformMatrix3fv(p->normalMatrix, 1, GL_FALSE, glm::value_ptr(normal));
                glUniform1f(p->metallic, look.metallic);
                glUniform1f(p->smoothness, look.smoothness);
                glUniform3fv(p->emission, 1, glm::value_ptr(look.emission));
            }
            if (look.variant & UseColor) glUniform4fv(p->color, 1, glm::value_ptr(look.color));
            if (look.variant & Rotation) glUniform1f(p->rotation, look.rotation);
            if (look.variant & Sliced) glUniform4fv(p->slicePlane, 1, glm::value_ptr(look.slice));
            if (look.variant & UseTexture) {
                GLuint t = resources.texture(*look.mainTex);
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, t ? t : resources.whiteTexture());
                glUniform4fv(p->mainST, 1, glm::value_ptr(look.mainST));
            }
            if (look.variant & NormalMap) {
                GLuint t = resources.texture(*look.bumpMap);
                glActiveTexture(GL_TEXTURE1);
                glBindTexture(GL_TEXTURE_2D, t ? t : resources.flatNormalTexture());
                glUniform4fv(p->bumpST, 1, glm::value_ptr(look.bumpST));
                glUniform1f(p->bumpValue, look.bumpValue);
            }
            if (look.variant & ReceiveShadows) {
                glActiveTexture(GL_TEXTURE2);
                glBindTexture(GL_TEXTURE_2D, shadowTex);
            }
            if (item.mirrored == frontCW) {
                frontCW = !item.mirrored;
                glFrontFace(frontCW ? GL_CW : GL_CCW);
            }
            if (look.doubleSided == culling) {
                culling = !look.doubleSided;
                if (culling)
                    glEnable(GL_CULL_FACE);
                else
                    glDisable(GL_CULL_FACE);
            }
            if (item.mesh != boundMesh) {
                glBindVertexArray(item.mesh->vao);
                boundMesh = item.mesh;
                if (!item.mesh->hasNormals) glVertexAttrib3f(1, 0, 0, 0);
                if (!item.mesh->hasUv) glVertexAttrib2f(2, 0, 0);
            }
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(item.indexCount), GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(static_cast<std::uintptr_t>(item.indexStart) * 4));
            ++stats.drawCalls;
            stats.triangles += item.indexCount / 3;
        }
        glFrontFace(GL_CW);
        if (!culling) glEnable(GL_CULL_FACE);
    }

    void cameraPass(const Camera& cam, int x, int y, int w, int h, const glm::mat4& view, const glm::mat4& proj,
                    const glm::vec3& cameraPos, const Light* light, const RenderSettings& settings, FrameStats& stats) {
        if (w <= 0 || h <= 0) return;
        ++passCounter;
        glViewport(x, y, w, h);
        glScissor(x, y, w, h);
        glEnable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        switch (cam.clearFlags) {
            case CameraClearFlags::Skybox:
                glClearColor(settings.skyColor.r, settings.skyColor.g, settings.skyColor.b, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                break;
            case CameraClearFlags::SolidColor:
                glClearColor(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b, cam.backgroundColor.a);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                break;
            case CameraClearFlags::Depth: glClear(GL_DEPTH_BUFFER_BIT); break;
            case CameraClearFlags::Nothing: break;
        }
        if (const auto* bg = cam.sceneObject().getComponent<CameraBackground>(); bg && bg->enabled())
            if (background.draw(resources, *bg, w, h)) ++stats.drawCalls;
        const glm::mat4 viewProj = proj * view;
        batchDraws = 0;
        collect(viewProj, view, cam.cullingMask);
        stats.batches += batchDraws;
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glDisable(GL_BLEND);
        draw(opaque, viewProj, cameraPos, light, settings, stats);
        if (!transparent.empty()) {
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            draw(transparent, viewProj, cameraPos, light, settings, stats);
            glDepthMask(GL_TRUE);
            glDisable(GL_BLEND);
        }
        ++stats.cameras;
    }
};

SceneRenderer::SceneRenderer() : impl_(std::make_unique<Impl>()) {}
SceneRenderer::~SceneRenderer() = default;

GpuResources& SceneRenderer::resources() { return impl_->resources; }
std::uint64_t SceneRenderer::batchBuilds() const { return impl_->batches.builds(); }
std::uint64_t SceneRenderer::batchRegroupings() const { return impl_->batches.regroupings(); }
std::size_t SceneRenderer::batchesPending() const {
    std::size_t n = 0;
    for (const auto& b : impl_->batches.batches()) n += b.dirty ? 1 : 0;
    return n;
}
double SceneRenderer::batchWorkSeconds() const { return impl_->batches.workSeconds(); }
double SceneRenderer::batchUpdateSeconds() const { return impl_->batches.updateSeconds(); }

void SceneRenderer::render(unsigned framebuffer, int width, int height) {
    Impl& d = *impl_;
    stats_ = FrameStats{};
    if (++d.frameCounter % 32 == 0) d.resources.sweep();
    d.batching = settings.batching;
    if (d.batching) d.batches.update(std::max(0.0, settings.batchBuildMilliseconds) / 1000.0);
    else d.batches.clear();
    const Light* light = Light::mainDirectional();
    d.shadowPass(light, settings, stats_);

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    d.cameras.assign(Camera::allCameras().begin(), Camera::allCameras().end());
    // By depth, keeping the enable order of equal depths (insertion sort: no scratch buffer).
    for (std::size_t i = 1; i < d.cameras.size(); ++i)
        for (std::size_t j = i; j > 0 && d.cameras[j]->depth < d.cameras[j - 1]->depth; --j)
            std::swap(d.cameras[j], d.cameras[j - 1]);
    const bool stereo = VrViewer::isDeviceActive();
    for (Camera* cam : d.cameras) {
        const Rect& r = cam->rect;
        const float x0 = std::clamp(r.x, 0.0f, 1.0f), y0 = std::clamp(r.y, 0.0f, 1.0f);
        const float x1 = std::clamp(r.x + r.width, 0.0f, 1.0f), y1 = std::clamp(r.y + r.height, 0.0f, 1.0f);
        const int px = static_cast<int>(std::lround(x0 * static_cast<float>(width)));
        const int py = static_cast<int>(std::lround(y0 * static_cast<float>(height)));
        const int pw = static_cast<int>(std::lround(x1 * static_cast<float>(width))) - px;
        const int ph = static_cast<int>(std::lround(y1 * static_cast<float>(height))) - py;
        if (pw <= 0 || ph <= 0) continue;
        const glm::mat4 view = cam->worldToCameraMatrix();
        const glm::vec3 pos = cam->transform().position();
        if (!stereo || cam->stereoTargetEye == StereoTargetEye::None) {
            d.cameraPass(*cam, px, py, pw, ph, view, cam->projectionMatrix(), pos, light, settings, stats_);
            continue;
        }
        // Side by side: the left eye in the left half, the right eye in the right half.
        const int half = pw / 2;
        const float eyeAspect = ph > 0 ? static_cast<float>(half) / static_cast<float>(ph) : 1.0f;
        const glm::mat4 proj = cam->orthographic
            ? glm::orthoLH_NO(-cam->orthographicSize * eyeAspect, cam->orthographicSize * eyeAspect,
                              -cam->orthographicSize, cam->orthographicSize, cam->nearClipPlane, cam->farClipPlane)
            : glm::perspectiveLH_NO(glm::radians(cam->fieldOfView), eyeAspect, cam->nearClipPlane, cam->farClipPlane);
        const glm::vec3 right = cam->transform().right();
        for (int eye = 0; eye < 2; ++eye) {
            if (eye == 0 && cam->stereoTargetEye == StereoTargetEye::Right) continue;
            if (eye == 1 && cam->stereoTargetEye == StereoTargetEye::Left) continue;
            const float offset = (eye == 0 ? -0.5f : 0.5f) * settings.eyeSeparation;
            // Moving the eye by +offset along the camera's right axis shifts the view by -offset.
            const glm::mat4 eyeView = glm::translate(glm::mat4(1.0f), glm::vec3(-offset, 0, 0)) * view;
            d.cameraPass(*cam, px + eye * half, py, eye == 0 ? half : pw - half, ph, eyeView, proj, pos + right * offset,
                         light, settings, stats_);
        }
    }
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace Engine::Gfx

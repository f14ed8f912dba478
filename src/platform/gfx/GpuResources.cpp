#include "platform/gfx/GpuResources.h"

#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/gfx/Gl.h"
#include "platform/texcodec/TexCodec.h"

namespace Engine::Gfx {

namespace {
constexpr GLenum kMaxAnisotropy = 0x84FE;  // GL_TEXTURE_MAX_ANISOTROPY(_EXT)
constexpr GLenum kMaxAnisotropyLimit = 0x84FF;

struct UploadFormat {
    GLenum internal = 0;
    GLenum format = 0, type = 0;  // uncompressed only
    bool compressed = false;
};

unsigned solidTexture(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    const std::uint8_t px[4] = {r, g, b, a};
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    return t;
}

bool etcCodecFormat(TextureFormat f, TexCodec::Format& out) {
    switch (f) {
        case TextureFormat::ETC_RGB4: out = TexCodec::Format::Etc1Rgb8; return true;
        case TextureFormat::ETC2_RGB: out = TexCodec::Format::Etc2Rgb8; return true;
        case TextureFormat::ETC2_RGBA1: out = TexCodec::Format::Etc2Rgb8A1; return true;
        case TextureFormat::ETC2_RGBA8: out = TexCodec::Format::Etc2Rgba8; return true;
        default: return false;
    }
}
}  // namespace

GpuResources::GpuResources() {
#ifdef __EMSCRIPTEN__
    // WebGL2: compressed formats and anisotropy exist where the browser enables their extension.
    caps_.etc2 = enableWebGlExtension("WEBGL_compressed_texture_etc");
    caps_.s3tc = enableWebGlExtension("WEBGL_compressed_texture_s3tc");
    caps_.bptc = enableWebGlExtension("EXT_texture_compression_bptc");
    if (enableWebGlExtension("EXT_texture_filter_anisotropic")) glGetFloatv(kMaxAnisotropyLimit, &caps_.maxAnisotropy);
#else
    const int version = epoxy_gl_version();
    caps_.etc2 = version >= 43 || epoxy_has_gl_extension("GL_ARB_ES3_compatibility");
    caps_.s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    caps_.bptc = version >= 42 || epoxy_has_gl_extension("GL_ARB_texture_compression_bptc");
    if (version >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic")) {
        glGetFloatv(kMaxAnisotropyLimit, &caps_.maxAnisotropy);
    }
#endif
    white_ = solidTexture(255, 255, 255, 255);
    flatNormal_ = solidTexture(128, 128, 255, 255);
}

GpuResources::~GpuResources() {
    for (auto& [key, e] : meshes_) release(e.gpu);
    for (auto& [key, e] : textures_)
        if (e.gpu.name) glDeleteTextures(1, &e.gpu.name);
    glDeleteTextures(1, &white_);
    glDeleteTextures(1, &flatNormal_);
}

void GpuResources::release(GpuMesh& gpu) {
    if (gpu.vao) glDeleteVertexArrays(1, &gpu.vao);
    if (gpu.vbo) glDeleteBuffers(1, &gpu.vbo);
    if (gpu.ebo) glDeleteBuffers(1, &gpu.ebo);
    gpu = GpuMesh{};
}

void GpuResources::sweep() {
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (it->second.owner.expired()) {
            release(it->second.gpu);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.owner.expired()) {
            if (it->second.gpu.name) glDeleteTextures(1, &it->second.gpu.name);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

const GpuMesh* GpuResources::mesh(const std::shared_ptr<Mesh>& m) {
    if (!m || m->indices().empty() || m->vertices().empty()) return nullptr;
    auto it = meshes_.find(m.get());
    if (it != meshes_.end() && it->second.owner.expired()) {
        // A new mesh at a dead one's address.
        release(it->second.gpu);
        meshes_.erase(it);
        it = meshes_.end();
    }
    if (it == meshes_.end()) it = meshes_.emplace(m.get(), MeshEntry{m, {}}).first;
    GpuMesh& gpu = it->second.gpu;
    if (gpu.version != m->version() || !gpu.vao) upload(*m, gpu);
    return &gpu;
}

void GpuResources::upload(Mesh& m, GpuMesh& gpu) {
    if (!gpu.vao) {
        glGenVertexArrays(1, &gpu.vao);
        glGenBuffers(1, &gpu.vbo);
        glGenBuffers(1, &gpu.ebo);
    }
    const std::size_t n = m.vertexCount();
    gpu.hasNormals = m.normals().size() == n;
    gpu.hasUv = m.uv().size() == n;
    const std::size_t posBytes = n * sizeof(glm::vec3);
    const std::size_t normalBytes = gpu.hasNormals ? n * sizeof(glm::vec3) : 0;
    const std::size_t uvBytes = gpu.hasUv ? n * sizeof(glm::vec2) : 0;
    glBindVertexArray(gpu.vao);
    glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(posBytes + normalBytes + uvBytes), nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(posBytes), m.vertices().data());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    if (gpu.hasNormals) {
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(posBytes), static_cast<GLsizeiptr>(normalBytes),
                        m.normals().data());
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(posBytes));
    } else {
        glDisableVertexAttribArray(1);
    }
    if (gpu.hasUv) {
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(posBytes + normalBytes), static_cast<GLsizeiptr>(uvBytes),
                        m.uv().data());
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(posBytes + normalBytes));
    } else {
        glDisableVertexAttribArray(2);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices().size() * sizeof(std::uint32_t)),
                 m.indices().data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    gpu.indexCount = static_cast<std::uint32_t>(m.indices().size());
    gpu.version = m.version();
    ++meshUploads_;
}

unsigned GpuResources::texture(const std::shared_ptr<Texture2D>& t) {
    if (!t) return 0;
    auto it = textures_.find(t.get());
    if (it != textures_.end() && it->second.owner.expired()) {
        if (it->second.gpu.name) glDeleteTextures(1, &it->second.gpu.name);
        textures_.erase(it);
        it = textures_.end();
    }
    if (it == textures_.end()) it = textures_.emplace(t.get(), TextureEntry{t, {}, false}).first;
    TextureEntry& e = it->second;
    if (!e.gpu.uploaded || e.gpu.version != t->version()) {
        if (!upload(*t, e)) return e.gpu.uploaded ? e.gpu.name : 0;
    }
    return e.gpu.name;
}

bool GpuResources::upload(Texture2D& t, TextureEntry& e) {
    const auto& data = t.rawTextureData();
    auto refuse = [&](const std::string& why) {
        if (!e.warned) Log::warning("Texture '" + t.name() + "' not uploaded: " + why);
        e.warned = true;
        e.gpu.version = t.version();  // not retried until the texture changes
        return false;
    };
    if (data.empty() || data.size() < t.levelOffset(t.mipmapCount())) {
        if (e.gpu.uploaded) {
            e.gpu.version = t.version();
            return true;  // the CPU copy was dropped after an earlier upload
        }
        return refuse("no pixel data");
    }
    UploadFormat f;
    bool decodeEtc = false;
    TexCodec::Format etc{};
    switch (t.format()) {
#ifdef __EMSCRIPTEN__
        // WebGL2 has no texture swizzle: white with the coverage as alpha, expanded below.
        case TextureFormat::Alpha8: f = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false}; break;
#else
        case TextureFormat::Alpha8: f = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, false}; break;
#endif
        case TextureFormat::RGB24: f = {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, false}; break;
        case TextureFormat::RGBA32: f = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false}; break;
        case TextureFormat::ETC_RGB4:  // ETC1 data is valid ETC2 RGB8 data
        case TextureFormat::ETC2_RGB: f = {GL_COMPRESSED_RGB8_ETC2, 0, 0, true}; break;
        case TextureFormat::ETC2_RGBA1: f = {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, true}; break;
        case TextureFormat::ETC2_RGBA8: f = {GL_COMPRESSED_RGBA8_ETC2_EAC, 0, 0, true}; break;
        case TextureFormat::DXT1:
            if (!caps_.s3tc) return refuse("the driver has no S3TC (DXT) support");
            f = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, true};
            break;
        case TextureFormat::DXT5:
            if (!caps_.s3tc) return refuse("the driver has no S3TC (DXT) support");
            f = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, true};
            break;
        case TextureFormat::BC7:
            if (!caps_.bptc) return refuse("the driver has no BPTC (BC7) support");
            f = {GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0, true};
            break;
        default: return refuse(std::string("format ") + textureFormatName(t.format()) + " is not supported on this device");
    }
    if (f.compressed && etcCodecFormat(t.format(), etc) && !caps_.etc2) {
        decodeEtc = true;  // decoded on the CPU for drivers without ETC2
        f = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false};
    }

    if (!e.gpu.name) glGenTextures(1, &e.gpu.name);
    glBindTexture(GL_TEXTURE_2D, e.gpu.name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool generate = !f.compressed && !decodeEtc && t.mipmapCount() > 1 && t.mipmapsRequested();
    const int levels = generate ? 1 : t.mipmapCount();
    for (int level = 0; level < levels; ++level) {
        const std::uint8_t* bytes = data.data() + t.levelOffset(level);
        const int w = t.levelWidth(level), h = t.levelHeight(level);
        if (decodeEtc) {
            std::vector<std::uint8_t> rgba = TexCodec::decode(etc, bytes, t.levelSize(level), w, h);
            if (rgba.empty()) return refuse("damaged block data");
            glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        } else if (f.compressed) {
            glCompressedTexImage2D(GL_TEXTURE_2D, level, f.internal, w, h, 0, static_cast<GLsizei>(t.levelSize(level)), bytes);
#ifdef __EMSCRIPTEN__
        } else if (t.format() == TextureFormat::Alpha8) {
            std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 255);
            for (std::size_t i = 0, n = rgba.size() / 4; i < n; ++i) rgba[i * 4 + 3] = bytes[i];
            glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
#endif
        } else {
            glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(f.internal), w, h, 0, f.format, f.type, bytes);
        }
    }
    if (generate) glGenerateMipmap(GL_TEXTURE_2D);
    const bool mips = t.mipmapCount() > 1;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, t.mipmapCount() - 1);
    GLint minFilter = GL_LINEAR, magFilter = GL_LINEAR;
    switch (t.filterMode) {
        case FilterMode::Point:
            minFilter = mips ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
            magFilter = GL_NEAREST;
            break;
        case FilterMode::Bilinear: minFilter = mips ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR; break;
        case FilterMode::Trilinear: minFilter = mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR; break;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    const GLint wrap = t.wrapMode == WrapMode::Clamp ? GL_CLAMP_TO_EDGE
                       : t.wrapMode == WrapMode::Mirror ? GL_MIRRORED_REPEAT
                                                        : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
#ifndef __EMSCRIPTEN__
    if (t.format() == TextureFormat::Alpha8) {
        const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
#endif
    if (caps_.maxAnisotropy > 1.0f && t.anisoLevel > 1)
        glTexParameterf(GL_TEXTURE_2D, kMaxAnisotropy, std::min(caps_.maxAnisotropy, static_cast<float>(t.anisoLevel)));
    e.gpu.uploaded = true;
    e.gpu.version = t.version();
    e.gpu.hasAlpha = hasAlpha(t.format());
    e.warned = false;
    ++textureUploads_;
    t.markUploaded();
    return true;
}

}  // namespace Engine::Gfx

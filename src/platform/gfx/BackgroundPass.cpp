#include "platform/gfx/BackgroundPass.h"

#include <string>

#include "platform/engine/Log.h"
#include "platform/gfx/Gl.h"
#include "platform/gfx/GpuResources.h"
#include "platform/render/CameraBackground.h"

namespace Engine::Gfx {

namespace {

const char* const kVertex = R"(
uniform vec4 uRegion;  // u0, v0, u1, v1 at the viewport's bottom-left and top-right
out vec2 vUv;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    vUv = mix(uRegion.xy, uRegion.zw, corner);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kFragment = R"(
uniform sampler2D uPicture;
in vec2 vUv;
out vec4 fragColor;
void main() {
    // Outside the picture (a principal point far off-centre) stays black.
    if (any(lessThan(vUv, vec2(0.0))) || any(greaterThan(vUv, vec2(1.0)))) { fragColor = vec4(0, 0, 0, 1); return; }
    fragColor = vec4(texture(uPicture, vUv).rgb, 1.0);
}
)";

GLuint compileShader(GLenum type, const char* source, std::string& log) {
    GLuint s = glCreateShader(type);
    const char* parts[2] = {kGlslHeader, source};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char text[1024] = {};
        glGetShaderInfoLog(s, sizeof text, nullptr, text);
        log = text;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

BackgroundPass::BackgroundPass() = default;

BackgroundPass::~BackgroundPass() {
    if (program_) glDeleteProgram(program_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
}

bool BackgroundPass::draw(GpuResources& resources, const CameraBackground& background, int vw, int vh) {
    if (failed_ || !background.texture) return false;
    if (!program_) {
        std::string log;
        GLuint v = compileShader(GL_VERTEX_SHADER, kVertex, log);
        GLuint f = v ? compileShader(GL_FRAGMENT_SHADER, kFragment, log) : 0;
        if (v && f) {
            program_ = glCreateProgram();
            glAttachShader(program_, v);
            glAttachShader(program_, f);
            glLinkProgram(program_);
            GLint ok = 0;
            glGetProgramiv(program_, GL_LINK_STATUS, &ok);
            if (!ok) {
                glDeleteProgram(program_);
                program_ = 0;
                log = "link failed";
            }
        }
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        if (!program_) {
            failed_ = true;
            Log::error("Camera background shader failed to build: " + log);
            return false;
        }
        regionLocation_ = glGetUniformLocation(program_, "uRegion");
        glUseProgram(program_);
        glUniform1i(glGetUniformLocation(program_, "uPicture"), 0);
        glGenVertexArrays(1, &vao_);
    }
    const unsigned texture = resources.texture(background.texture);
    if (!texture) return false;
    const glm::vec4 region = background.visibleRegion(vw, vh);
    glUseProgram(program_);
    glUniform4f(regionLocation_, region.x, region.y, region.z, region.w);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindVertexArray(vao_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDepthMask(GL_TRUE);
    return true;
}

}  // namespace Engine::Gfx

// The browser build's GL context: WebGL2 on the page's canvas ("#canvas"). "Headless" here only
// means that frames go where the caller says (the canvas's framebuffer 0 or an offscreen target).
#include <emscripten/html5.h>

#include "platform/gfx/GlContext.h"
#include "platform/gfx/Gl.h"

namespace Engine::Gfx {

namespace {
EMSCRIPTEN_WEBGL_CONTEXT_HANDLE pageContext = 0;
}

std::string currentContextDescription() {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!renderer || !version) return {};
    return std::string(renderer) + ", " + version;
}

bool enableWebGlExtension(const char* name) {
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_get_current_context();
    return context > 0 && emscripten_webgl_enable_extension(context, name) == EM_TRUE;
}

std::unique_ptr<HeadlessContext> HeadlessContext::create(std::string* error) {
    // One WebGL context per canvas: later callers share it.
    if (pageContext <= 0) {
        EmscriptenWebGLContextAttributes attributes;
        emscripten_webgl_init_context_attributes(&attributes);
        attributes.majorVersion = 2;
        attributes.minorVersion = 0;
        attributes.alpha = EM_FALSE;
        attributes.depth = EM_TRUE;
        attributes.stencil = EM_FALSE;
        attributes.antialias = EM_FALSE;
        // Screenshots read the canvas back after drawing.
        attributes.preserveDrawingBuffer = EM_TRUE;
        pageContext = emscripten_webgl_create_context("#canvas", &attributes);
        if (pageContext <= 0) {
            if (error) *error = "the browser offers no WebGL2 context on the page's canvas (error " + std::to_string(pageContext) + ")";
            pageContext = 0;
            return nullptr;
        }
    }
    if (emscripten_webgl_make_context_current(pageContext) != EMSCRIPTEN_RESULT_SUCCESS) {
        if (error) *error = "the page's WebGL2 context could not be made current";
        return nullptr;
    }
    std::unique_ptr<HeadlessContext> out(new HeadlessContext());
    out->display_ = nullptr;  // no EGL display in the browser
    out->context_ = reinterpret_cast<void*>(static_cast<std::intptr_t>(pageContext));
    out->description_ = currentContextDescription();
    return out;
}

// The page's context lives as long as the page.
HeadlessContext::~HeadlessContext() = default;

bool HeadlessContext::makeCurrent() {
    return pageContext > 0 && emscripten_webgl_make_context_current(pageContext) == EMSCRIPTEN_RESULT_SUCCESS;
}

}  // namespace Engine::Gfx

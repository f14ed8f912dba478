#pragma once
// OpenGL entry points: libepoxy resolves them for GLX and EGL contexts on the desktop; the browser
// build has WebGL2 through emscripten's OpenGL ES 3.0 headers. Only .cpp files of this module
// include it.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
// Compressed formats of WebGL extensions (same values as desktop OpenGL's).
#ifndef GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT1_EXT 0x83F1
#endif
#ifndef GL_COMPRESSED_RGBA_S3TC_DXT5_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif
#ifndef GL_COMPRESSED_RGBA_BPTC_UNORM
#define GL_COMPRESSED_RGBA_BPTC_UNORM 0x8E8C
#endif
#else
#include <epoxy/gl.h>
#endif

namespace Engine::Gfx {
// The first lines of every shader: GLSL 3.30 core on the desktop, GLSL ES 3.00 with default
// precisions in the browser.
#ifdef __EMSCRIPTEN__
inline constexpr const char* kGlslHeader =
    "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2DShadow;\n";
#else
inline constexpr const char* kGlslHeader = "#version 330 core\n";
#endif
#ifdef __EMSCRIPTEN__
// Turns a WebGL extension on for the current context; false where the browser lacks it.
bool enableWebGlExtension(const char* name);
#endif
}  // namespace Engine::Gfx

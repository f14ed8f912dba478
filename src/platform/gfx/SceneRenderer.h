#pragma once
// Draws the rendering model: every enabled mesh renderer of the loaded scenes, seen by every
// enabled camera in depth order (perspective or orthographic, each in its viewport rect; split
// into left and right eye views while the VR viewer's stereo display is on), lit by the first
// enabled directional light with a shadow map for the renderers that cast shadows. Opaque
// geometry is drawn first, sorted by state; transparent geometry after it, back to front.
//
// Shaders behave as their names say:
//   "Orlanthe/..."  Color: "_Color"; Texture: "_Texture" with its scale and offset; Rotation:
//                   "_Rotation" (radians) turns the texture coordinates about the tile centre;
//                   Bump: "_BumpMap" scaled by "_BumpValue" while the "_NORMALMAP" keyword is on;
//                   Transparency: blended; "_Metallic" and "_Smoothness" always. "Sliced" cuts
//                   away what lies above "_SliceHeight" along "_SliceNormal".
//   "Standard"      lit: "_Color", "_MainTex", "_BumpMap" ("_NORMALMAP", "_BumpScale"), "_Metallic",
//                   "_Glossiness" (or "_Smoothness"), "_EmissionColor".
//   "Unlit/...", "UI/...", "Sprites/..."  unlit "_Color" times "_MainTex".
// Colours are clamped to 0..1.
//
// The frame allocates nothing in steady state: draw lists and GPU caches are reused. While
// batching, the shadow map is drawn again only when something it shows changed (a batch, a
// renderer outside the batches, the light, or the bounds it is fitted to), not for a moving camera.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/render/Color.h"

namespace Engine {
class Camera;
}

namespace Engine::Gfx {

class GpuResources;

struct RenderSettings {
    Color skyColor{0.55f, 0.70f, 0.86f, 1.0f};     // clear colour of cameras that clear to the sky
    Color ambientSky{0.42f, 0.45f, 0.50f, 1.0f};   // hemisphere ambient light from above
    Color ambientGround{0.22f, 0.21f, 0.20f, 1.0f};
    int shadowMapSize = 2048;
    float eyeSeparation = 0.064f;  // metres between the eyes of the stereo view
    // Opaque static geometry drawn from merged per-material batches; off: each renderer on its own.
    bool batching = true;
    // Time per frame for building batches of large parts (those of small parts are built at once);
    // at least one is built per frame, and the parts of those left are drawn one by one meanwhile.
    double batchBuildMilliseconds = 4.0;
};

struct FrameStats {
    int cameras = 0;
    int drawCalls = 0;
    int shadowCasters = 0;
    int batches = 0;  // batch draws of the frame
    std::uint64_t triangles = 0;
};

class SceneRenderer {
public:
    // Needs a current OpenGL 3.3 core context, for its whole life.
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Draws one frame into `framebuffer` (0: the window) of this size in pixels. Screen::width()
    // and height() should match it: camera rects and aspects follow the screen.
    void render(unsigned framebuffer, int width, int height);

    RenderSettings settings;
    const FrameStats& stats() const { return stats_; }
    GpuResources& resources();
    // Batch geometry builds and regroupings since creation.
    std::uint64_t batchBuilds() const;
    std::uint64_t batchRegroupings() const;
    // Batches still to be built after the last frame (their parts were drawn one by one).
    std::size_t batchesPending() const;
    // Seconds spent regrouping and building batches since creation.
    double batchWorkSeconds() const;
    // Seconds spent bringing the batches up to date since creation (building and regrouping included).
    double batchUpdateSeconds() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    FrameStats stats_;
};

}  // namespace Engine::Gfx

#pragma once
// Draws a camera's CameraBackground picture over its viewport: one textured full-screen triangle
// pair, no depth. The picture is uploaded by GpuResources when its texture's version changes, so a
// new camera frame costs one upload.
namespace Engine {
class CameraBackground;
}

namespace Engine::Gfx {

class GpuResources;

class BackgroundPass {
public:
    BackgroundPass();
    ~BackgroundPass();
    BackgroundPass(const BackgroundPass&) = delete;
    BackgroundPass& operator=(const BackgroundPass&) = delete;

    // Draws into the current viewport of this size; false when there is nothing to draw.
    bool draw(GpuResources& resources, const CameraBackground& background, int viewportWidth, int viewportHeight);

private:
    unsigned program_ = 0, vao_ = 0;
    int regionLocation_ = -1;
    bool failed_ = false;
};

}  // namespace Engine::Gfx

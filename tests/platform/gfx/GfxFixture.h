#pragma once
// A headless canvas shared by the tests of this binary, a fresh world per test, and small meshes.
#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/Engine.h"
#include "platform/gfx/Painter.h"
#include "platform/render/Render.h"
#include "support/LogCapture.h"

namespace GfxTest {

// Quad in the XY plane facing -Z, uv (0,0) at (-0.5,-0.5).
std::shared_ptr<Engine::Mesh> quadMesh();
// Unit cube around the origin with face normals and uvs.
std::shared_ptr<Engine::Mesh> cubeMesh();

Engine::Gfx::HeadlessCanvas* canvas();

struct Rgb {
    int r, g, b;
};
Rgb pixelAt(const Engine::Image::Pixels& p, int x, int yFromBottom);
// Pixel of the screen point (x, y from the bottom) a world point projects to through `cam`.
Rgb pixelOf(const Engine::Image::Pixels& p, const Engine::Camera& cam, const glm::vec3& world);
int brightness(const Rgb& c);

class GfxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    Engine::MeshRenderer* addRenderer(const char* name, std::shared_ptr<Engine::Mesh> mesh, const char* shader,
                                      const Engine::Color& color, const glm::vec3& position,
                                      const glm::vec3& scale = glm::vec3(1.0f));
    Engine::Camera* addCamera(const glm::vec3& position, const glm::vec3& target);
    Engine::Light* addLight(const glm::vec3& direction, Engine::LightShadows shadows);
    Engine::Image::Pixels capture();

    TestSupport::LogCapture log;
    std::unique_ptr<Engine::World> world;
};

}  // namespace GfxTest

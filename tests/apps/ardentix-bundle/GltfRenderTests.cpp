// Packed glTF as the viewer draws it, in a headless screenshot: a textured quad the right way up
// and the right way round, and a double-sided quad seen from behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "BundleTool.h"
#include "GltfFixture.h"
#include "ardentix-content/Building.h"
#include "platform/bundle/ContentBundle.h"
#include "platform/engine/Engine.h"
#include "platform/files/Files.h"
#include "platform/gfx/Painter.h"
#include "platform/image/Image.h"
#include "platform/render/Render.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace Ardentix::BundleTool;

namespace {

// The GL context is made on the first call and shared by the tests that follow. If that fails, the
// failure is recorded once, here; later calls return null, which SetUp checks.
Engine::Gfx::HeadlessCanvas* canvas() {
    static std::unique_ptr<Engine::Gfx::HeadlessCanvas> c = [] {
        // Has to come before the context is created, as Mesa reads its environment while starting
        // up. It keeps compiled shaders from being taken from or left in a cache on disk.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        std::string error;
        auto made = Engine::Gfx::HeadlessCanvas::create(&error);
        if (!made) ADD_FAILURE() << "no headless GL context: " << error;
        return made;
    }();
    return c.get();
}

// Plain ints, so that a failure message prints numbers; bytes would be streamed as characters.
struct Rgb {
    int r, g, b;
};

// A test loads a bundle into the world, places a camera, takes a screenshot and reads the colour
// at chosen world points. The world must exist before anything is loaded or a camera is made, so
// SetUp comes first.
class GltfRender : public ::testing::Test {
protected:
    TestSupport::LogCapture log;
    TestSupport::TempDir dir;
    std::unique_ptr<Engine::World> world;
    std::shared_ptr<Engine::Bundle::ContentBundle> bundle;

    void SetUp() override {
        // at() uses screen coordinates directly as pixel positions, which needs the screenshot to
        // have this same size.
        Engine::Screen::setSize(160, 160);
        world = std::make_unique<Engine::World>();
        // A fatal failure in SetUp makes gtest skip the test body, so tests may use the canvas
        // without checking it.
        ASSERT_NE(canvas(), nullptr);
    }
    void TearDown() override {
        // The bundle goes first, while the world its objects live in still exists. It is null when
        // a test stopped before loading one.
        if (bundle) bundle->unload(true);
        world.reset();
    }

    // A quad (facing +Z in glTF) with one material, packed and loaded; returns its object.
    Engine::SceneObject* packAndLoad(const std::string& name, const std::string& material, const std::string& shader) {
        GltfTest::Gltf gltf;
        const GltfTest::Quad q = GltfTest::addQuad(gltf);
        gltf.add("meshes", R"({"name": "Quad", "primitives": [{"attributes": {"POSITION": )" + std::to_string(q.positions) +
                               R"(, "NORMAL": )" + std::to_string(q.normals) + R"(, "TEXCOORD_0": )" + std::to_string(q.uvs) +
                               R"(}, "indices": )" + std::to_string(q.indices) + R"(, "material": 0}]})");
        gltf.add("materials", material);
        gltf.add("nodes", R"({"name": "Quad", "mesh": 0})");
        gltf.add("scenes", R"({"name": "Scene", "nodes": [0]})");
        PackOptions o;
        o.input = gltf.write(dir.path(), name);
        o.description = dir.file(name + ".json");
        // The shader is assigned by material name, so the material passed in has to be called
        // "Face".
        std::ofstream(o.description) << R"({"materials": {"Face": {"shader": ")" + shader + R"("}}})";
        o.output = dir.file(name + ".bundle");
        std::string error;
        EXPECT_TRUE(pack(o, error)) << error;
        GltfTest::keepBundle(o.output);
        auto bytes = Engine::Files::readAll(o.output);
        auto loaded = Engine::Bundle::ContentBundle::loadFromMemory(bytes.data, name);
        EXPECT_TRUE(loaded) << loaded.error;
        // Null tells the caller that loading failed; callers assert on it before using the object.
        if (!loaded) return nullptr;
        bundle = loaded.bundle;
        auto op = bundle->loadSceneAsync("Scene");
        // Loading advances as the world steps. The limit of 20 frames turns a load that never ends
        // into a failed check instead of a hang.
        for (int i = 0; i < 20 && !op->isDone(); ++i) world->step(0.016);
        EXPECT_TRUE(op->succeeded());
        // The model has a single root node, so root 0 is the quad itself, with its renderer.
        return op->succeeded() ? op->scene()->root(0) : nullptr;
    }

    Engine::Camera* camera(const glm::vec3& position) {
        Engine::SceneObject* o = world->createObject("Camera");
        o->transform().setPosition(position);
        // Aimed after it is placed, because the direction depends on the position.
        o->transform().lookAt(glm::vec3(0.0f));
        auto* cam = o->addComponent<Engine::Camera>();
        cam->clearFlags = Engine::CameraClearFlags::SolidColor;
        // Black marks places where nothing was drawn. The one-sided test relies on this to tell
        // that the quad is hidden.
        cam->backgroundColor = Engine::Color::black();
        cam->orthographic = true;
        cam->orthographicSize = 0.6f;
        return cam;
    }

    // A headless screenshot (kept in $ARDENTIX_TEST_SCREENSHOTS when set) and its pixels.
    Engine::Image::Pixels screenshot(const std::string& name) {
        Engine::Image::Pixels p;
        std::string error;
        EXPECT_TRUE(canvas()->capture(p, &error)) << error;
        // An unset and an empty variable both mean that no picture is kept.
        if (const char* keep = std::getenv("ARDENTIX_TEST_SCREENSHOTS"); keep && *keep)
            Engine::Image::writePng(std::string(keep) + "/" + name + ".png", p);
        return p;
    }
    static Rgb at(const Engine::Image::Pixels& p, const Engine::Camera& cam, const glm::vec3& world) {
        const glm::vec3 s = cam.worldToScreenPoint(world);
        // Screen y counts from the bottom, while the rows of the picture count from the top. With
        // a height of 160 and s.y = 120.5 the row is 160 - 1 - 120 = 39.
        const int x = static_cast<int>(s.x), y = p.height - 1 - static_cast<int>(s.y);
        // Four bytes a pixel, row by row: x = 40 in row 39 of a picture 160 wide starts at byte
        // (39 * 160 + 40) * 4 = 25120. There is no range check, so the point has to be in view.
        const std::uint8_t* px = &p.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)) * 4];
        return {px[0], px[1], px[2]};
    }
};

// A channel may be off by up to 39, which leaves room for rounding. The colours the tests tell
// apart differ by 255 in at least one channel.
bool near(const Rgb& c, int r, int g, int b) { return std::abs(c.r - r) < 40 && std::abs(c.g - g) < 40 && std::abs(c.b - b) < 40; }

// The image as a file holds it (rows from the top): red | green over blue | white.
std::shared_ptr<Engine::Texture2D> quadrantTexture() {
    Engine::Image::Pixels image;
    image.width = image.height = 8;
    image.rgba.resize(8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Row 0 is the top row. The pixel x = 5, y = 2 is at the top right, so it is green,
            // and it starts at byte (2 * 8 + 5) * 4 = 84.
            const bool top = y < 4, left = x < 4;
            const Rgb c = top ? (left ? Rgb{255, 0, 0} : Rgb{0, 255, 0}) : (left ? Rgb{0, 0, 255} : Rgb{255, 255, 255});
            std::uint8_t* px = &image.rgba[static_cast<std::size_t>(y * 8 + x) * 4];
            px[0] = static_cast<std::uint8_t>(c.r), px[1] = static_cast<std::uint8_t>(c.g), px[2] = static_cast<std::uint8_t>(c.b), px[3] = 255;
        }
    auto texture = std::make_shared<Engine::Texture2D>(2, 2);
    // Encoded and loaded again, so the pixels take the same way in as an image file and a flip on
    // that way would show.
    EXPECT_TRUE(texture->loadImage(Engine::Image::encodePng(image)).ok);
    // Without blending, a sample has the pure colour of its quadrant.
    texture->filterMode = Engine::FilterMode::Point;
    return texture;
}

}  // namespace

TEST_F(GltfRender, TexturedQuadShowsItsImageUprightAndUnmirrored) {
    Engine::SceneObject* quad = packAndLoad("textured", R"({"name": "Face"})", "Unlit/Texture");
    ASSERT_NE(quad, nullptr);
    auto texture = quadrantTexture();
    auto* renderer = quad->getComponent<Engine::MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    // The packed material has no image, so the texture is set once the bundle is loaded.
    renderer->sharedMaterial()->setMainTexture(texture);

    // Seen from the front: glTF's +Z is the bundle's -Z.
    Engine::Camera* cam = camera({0, 0, -3});
    const auto p = screenshot("textured-quad");
    // The samples lie inside the four quadrants, well away from the borders. A mirrored image
    // would swap red with green and an upside-down one red with blue, so each mistake fails in its
    // own way.
    EXPECT_TRUE(near(at(p, *cam, {-0.25f, 0.25f, 0}), 255, 0, 0)) << "top left";
    EXPECT_TRUE(near(at(p, *cam, {0.25f, 0.25f, 0}), 0, 255, 0)) << "top right";
    EXPECT_TRUE(near(at(p, *cam, {-0.25f, -0.25f, 0}), 0, 0, 255)) << "bottom left";
    EXPECT_TRUE(near(at(p, *cam, {0.25f, -0.25f, 0}), 255, 255, 255)) << "bottom right";
}

TEST_F(GltfRender, DoubleSidedQuadIsDrawnFromBehind) {
    // The one-sided pass is the control: if back faces were drawn regardless, the double-sided
    // check would prove nothing.
    for (bool doubleSided : {true, false}) {
        SCOPED_TRACE(doubleSided ? "double-sided" : "one-sided");
        // gtest runs SetUp only once for the test, so the second pass needs its own clean world.
        // Otherwise the double-sided quad from the first pass would still be drawn and the black
        // check would fail.
        TearDown();
        SetUp();
        const std::string material = std::string(R"({"name": "Face", "doubleSided": )") + (doubleSided ? "true" : "false") +
                                     R"(, "pbrMetallicRoughness": {"baseColorFactor": [1, 0.5, 0, 1]}})";
        Engine::SceneObject* quad = packAndLoad(doubleSided ? "two-sided" : "one-sided", material, "Unlit/Color");
        ASSERT_NE(quad, nullptr);
        EXPECT_EQ(quad->getComponent<Engine::MeshRenderer>()->sharedMaterial()->doubleSided(), doubleSided);
        Engine::Camera* cam = camera({0, 0, 3});  // behind the quad
        const Rgb c = at(screenshot(doubleSided ? "double-sided-back" : "one-sided-back"), *cam, {0, 0, 0});
        // The base colour (1, 0.5, 0) appears as about (255, 128, 0).
        if (doubleSided) {
            EXPECT_TRUE(near(c, 255, 128, 0)) << c.r << "," << c.g << "," << c.b;
        } else {
            EXPECT_TRUE(near(c, 0, 0, 0)) << c.r << "," << c.g << "," << c.b;
        }
    }
}

TEST_F(GltfRender, DemoContentCubeShowsItsTextureUprightOnEveryWall) {
    // Built and written in memory, without a glTF file or the packer, so this test covers the
    // cube's own texture coordinates.
    Engine::Bundle::BundleModel model;
    Engine::Bundle::MaterialDesc material;
    material.name = "Face";
    material.shader = "Unlit/Texture";
    model.addMaterial(material);
    model.addMesh(Ardentix::Content::unitCube("Cube", 0));
    const int scene = model.addScene("Scene");
    Engine::Bundle::NodeDesc node;
    node.name = "Cube";
    node.mesh = 0;
    model.addRoot(scene, node);
    auto loaded = Engine::Bundle::ContentBundle::loadFromMemory(Engine::Bundle::BundleWriter::write(model), "cube");
    ASSERT_TRUE(loaded) << loaded.error;
    bundle = loaded.bundle;
    auto op = bundle->loadSceneAsync("Scene");
    for (int i = 0; i < 20 && !op->isDone(); ++i) world->step(0.016);
    ASSERT_TRUE(op->succeeded());
    op->scene()->root(0)->getComponent<Engine::MeshRenderer>()->sharedMaterial()->setMainTexture(quadrantTexture());

    // Only a starting place: the loop moves and aims the camera before each picture.
    Engine::Camera* cam = camera({0, 0, 0});
    for (const glm::vec3 n : {glm::vec3(0, 0, -1), glm::vec3(1, 0, 0), glm::vec3(0, 0, 1), glm::vec3(-1, 0, 0)}) {
        SCOPED_TRACE(testing::Message() << "wall facing " << n.x << "," << n.y << "," << n.z);
        cam->transform().setPosition(n * 3.0f);
        cam->transform().lookAt(glm::vec3(0.0f));
        // Right as the viewer sees it, from up and the viewing direction -n. For the wall facing
        // (0,0,-1) it is (1,0,0), for the wall facing (1,0,0) it is (0,0,1). The wall's centre is
        // half a unit out along n.
        const glm::vec3 right = glm::cross(glm::vec3(0, 1, 0), -n), up(0, 1, 0), face = n * 0.5f;
        const auto p = screenshot("demo-cube-" + std::to_string(static_cast<int>(n.x)) + std::to_string(static_cast<int>(n.z)));
        // Three corners settle the orientation: red against green shows mirroring, red against
        // blue shows a flip.
        EXPECT_TRUE(near(at(p, *cam, face - right * 0.25f + up * 0.25f), 255, 0, 0)) << "top left";
        EXPECT_TRUE(near(at(p, *cam, face + right * 0.25f + up * 0.25f), 0, 255, 0)) << "top right";
        EXPECT_TRUE(near(at(p, *cam, face - right * 0.25f - up * 0.25f), 0, 0, 255)) << "bottom left";
    }
}

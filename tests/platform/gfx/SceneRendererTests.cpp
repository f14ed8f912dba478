/*
 * Checks the scene renderer by its pictures: shadows, texture formats, viewports, blending and the
 * lifetime of GPU meshes. A test builds a small scene, captures it, then usually changes one thing
 * and captures again, so it also shows that the renderer notices the change. Expected positions
 * come from the camera's own projection, which ties the drawn picture to worldToScreenPoint.
 * Colour limits leave room for lighting and lossy compression.
 */
#include <gtest/gtest.h>

#include <set>

#include "GfxFixture.h"
#include "platform/gfx/GpuResources.h"
#include "platform/texcodec/TexCodec.h"

using namespace Engine;
using GfxTest::brightness;
using GfxTest::pixelOf;

namespace {

class SceneRendering : public GfxTest::GfxTest {};

// Packs red, green and blue into one number and leaves alpha out, so pixels that differ only in
// alpha count as one colour.
std::set<std::uint32_t> distinctColours(const Image::Pixels& p) {
    std::set<std::uint32_t> out;
    for (std::size_t i = 0; i < p.rgba.size(); i += 4)
        out.insert(p.rgba[i] | (p.rgba[i + 1] << 8) | (p.rgba[i + 2] << 16));
    return out;
}

}  // namespace

TEST_F(SceneRendering, LitCubeCastsAShadowOnThePlane) {
    Camera* cam = addCamera({0, 6, -7}, {0, 0, 0});
    const Image::Pixels empty = capture();
    EXPECT_EQ(distinctColours(empty).size(), 1u);

    addLight(glm::normalize(glm::vec3(1, -1, 0)), LightShadows::Hard);
    // The plane is a flattened cube: 0.1 high and centred at y = -0.05, its top lies at y = 0,
    // where the cube standing on it begins.
    addRenderer("Plane", ::GfxTest::cubeMesh(), "Standard", Color(0.8f, 0.8f, 0.8f), {0, -0.05f, 0}, {10, 0.1f, 10});
    MeshRenderer* cube = addRenderer("Cube", ::GfxTest::cubeMesh(), "Orlanthe/Color", Color(0.9f, 0.2f, 0.1f), {0, 0.5f, 0});

    const Image::Pixels lit = capture();
    EXPECT_GT(distinctColours(lit).size(), 8u);
    EXPECT_NE(lit.rgba, empty.rgba);
    // The cube itself shows its colour.
    const auto cubeTop = pixelOf(lit, *cam, {0, 1.0f, 0});
    // Lighting scales the colour by an amount not fixed here, so the test asks for red well above
    // green instead of exact values.
    EXPECT_GT(cubeTop.r, cubeTop.g + 40);

    // The light travels +x and down: the plane at x = 1 lies in the cube's shadow, x = -1.5 does not.
    const glm::vec3 shaded{1.0f, 0, 0}, open{-1.5f, 0, 0};
    // Going back along the light from (1, 0) leads to (0.5, 0.5), the middle of the cube's right
    // side. The upper right edge at (0.5, 1) throws its shadow to x = 1.5, so x = 1 is well
    // inside. From x = -1.5 the way back reaches height 1 at x = -2.5 and misses the cube.
    const int shadedLit = brightness(pixelOf(lit, *cam, shaded));
    const int openLit = brightness(pixelOf(lit, *cam, open));
    EXPECT_LT(shadedLit * 2, openLit);

    // Only the casting mode changes between the two frames, so a shadow map kept from the first
    // one has to be redrawn. The open point must stay as it was, which rules out a general change
    // in brightness.
    cube->shadowCastingMode = ShadowCastingMode::Off;
    const Image::Pixels noShadow = capture();
    EXPECT_GT(brightness(pixelOf(noShadow, *cam, shaded)), shadedLit * 2);
    EXPECT_NEAR(brightness(pixelOf(noShadow, *cam, open)), openLit, 6);
}

TEST_F(SceneRendering, CompressedAndPlainTexturesShowTheirColoursInPlace) {
    Camera* cam = addCamera({0, 0, -2}, {0, 0, 0});
    cam->orthographic = true;
    // The size is half the view height, so the view is 1 unit high and the 1 x 1 quad fills it
    // from bottom to top.
    cam->orthographicSize = 0.5f;
    // 8x8 image, rows from the bottom: bottom-left red, bottom-right green, top-left blue, top-right white.
    std::vector<std::uint8_t> rgba(8 * 8 * 4);
    // Each coloured quarter is 4x4 pixels, exactly one ETC block, so no block has to mix colours.
    // Blocks in the wrong order or flipped rows then show up as a wrong colour at a probe.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const std::uint8_t c[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
            // For example x = 5, y = 2 gives 0 + 1 = 1, green at the bottom right.
            const int q = (y >= 4 ? 2 : 0) + (x >= 4 ? 1 : 0);
            std::uint8_t* p = &rgba[(y * 8 + x) * 4];
            p[0] = c[q][0], p[1] = c[q][1], p[2] = c[q][2], p[3] = 255;
        }
    struct Case {
        TextureFormat format;
        TexCodec::Format codec;
        bool compressed;
    };
    const Case cases[] = {
        {TextureFormat::ETC2_RGB, TexCodec::Format::Etc2Rgb8, true},
        {TextureFormat::ETC_RGB4, TexCodec::Format::Etc1Rgb8, true},
        {TextureFormat::ETC2_RGBA8, TexCodec::Format::Etc2Rgba8, true},
        {TextureFormat::ETC2_RGBA1, TexCodec::Format::Etc2Rgb8A1, true},
        {TextureFormat::RGBA32, {}, false},
    };
    MeshRenderer* quad = addRenderer("Quad", ::GfxTest::quadMesh(), "Unlit/Texture", Color::white(), {0, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(textureFormatName(c.format));
        auto tex = std::make_shared<Texture2D>(8, 8, c.format, true);
        // Point filtering keeps neighbouring quarters from blending into each other when the 8x8
        // image is enlarged.
        tex->filterMode = FilterMode::Point;
        std::vector<std::uint8_t> data;
        if (c.compressed) {
            auto chain = TexCodec::encodeMipChain(c.codec, rgba.data(), 8, 8);
            data = chain.data;
        } else {
            data = rgba;
            // Only the base level is filled in: 8 * 8 * 4 = 256 bytes. The rest, up to the size
            // the texture expects, is zero.
            data.resize(tex->expectedRawDataSize());
        }
        ASSERT_TRUE(tex->loadRawTextureData(data)) << tex->expectedRawDataSize();
        // Compressed data already brings its smaller levels from encodeMipChain; only the plain
        // texture asks apply to build them from the base level.
        tex->apply(!c.compressed);
        quad->sharedMaterial()->setMainTexture(tex);
        const Image::Pixels img = capture();
        const struct {
            glm::vec3 at;
            int r, g, b;
        } probes[] = {{{-0.25f, -0.25f, 0}, 255, 0, 0}, {{0.25f, -0.25f, 0}, 0, 255, 0},
                      {{-0.25f, 0.25f, 0}, 0, 0, 255}, {{0.25f, 0.25f, 0}, 255, 255, 255}};
        // The probes sit in the centres of the quarters, as far as possible from the colour
        // borders. The tolerance of 12 allows for the loss in the compressed formats.
        for (const auto& p : probes) {
            const auto got = pixelOf(img, *cam, p.at);
            EXPECT_NEAR(got.r, p.r, 12) << p.at.x << "," << p.at.y;
            EXPECT_NEAR(got.g, p.g, 12) << p.at.x << "," << p.at.y;
            EXPECT_NEAR(got.b, p.b, 12) << p.at.x << "," << p.at.y;
        }
    }

    // A changed texture is uploaded again.
    auto tex = std::make_shared<Texture2D>(2, 2, TextureFormat::RGBA32, false);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) tex->setPixel(x, y, Color::red());
    tex->apply();
    quad->sharedMaterial()->setMainTexture(tex);
    EXPECT_GT(pixelOf(capture(), *cam, {0.1f, 0.1f, 0}).r, 240);
    // The same texture object is repainted and the material is left alone, so the renderer has to
    // notice the change from the texture itself.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) tex->setPixel(x, y, Color::blue());
    tex->apply();
    const auto after = pixelOf(capture(), *cam, {0.1f, 0.1f, 0});
    EXPECT_LT(after.r, 10);
    EXPECT_GT(after.b, 240);
}

TEST_F(SceneRendering, OrthographicCameraInAViewportFramesObjectsWhereItProjectsThem) {
    Camera* cam = addCamera({0, 0, -10}, {0, 0, 0});
    cam->orthographic = true;
    cam->orthographicSize = 2.0f;
    cam->rect = Rect(0.25f, 0.1f, 0.5f, 0.8f);
    // The viewport covers x 40 to 120 and y 12 to 108. 96 pixels for 4 units make 24 per unit, so
    // the box is centred near x = 80 + 1.2 * 24 = 108.8 and y = 60 - 0.7 * 24 = 43.2, fully inside
    // the viewport.
    const glm::vec3 centre{1.2f, -0.7f, 0};
    addRenderer("Box", ::GfxTest::cubeMesh(), "Unlit/Color", Color::red(), centre, glm::vec3(0.4f));
    const Image::Pixels img = capture();
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const auto p = ::GfxTest::pixelAt(img, x, y);
            if (p.r > 200 && p.g < 50) {
                // Sums pixel centres, hence the half; dividing by n gives the middle of the drawn
                // box in the same coordinates as worldToScreenPoint.
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
        }
    ASSERT_GT(n, 20);
    const glm::vec3 expected = cam->worldToScreenPoint(centre);
    EXPECT_NEAR(sx / n, expected.x, 1.0);
    EXPECT_NEAR(sy / n, expected.y, 1.0);
    // The box is 0.4 units of a 4-unit-high view in a 96-pixel-high viewport.
    EXPECT_NEAR(n, (0.4 / 4.0 * 96) * (0.4 / 4.0 * 96), 20);
    // Outside the camera's rect nothing is drawn.
    EXPECT_EQ(brightness(::GfxTest::pixelAt(img, 10, 60)), 0);
}

TEST_F(SceneRendering, TransparentSurfacesBlendOverWhatLiesBehind) {
    Camera* cam = addCamera({0, 0, -5}, {0, 0, 0});
    // The camera looks along +z, so the quad at z = 1 lies behind the glass at z = 0, and at three
    // times the size it fills the background of the probed point.
    addRenderer("Back", ::GfxTest::quadMesh(), "Unlit/Color", Color::blue(), {0, 0, 1}, glm::vec3(3));
    MeshRenderer* glass =
        addRenderer("Glass", ::GfxTest::quadMesh(), "Orlanthe/ColorTransparency", Color(1, 0, 0, 0.5f), {0, 0, 0});
    const Image::Pixels img = capture();
    const auto p = pixelOf(img, *cam, {0, 0, 0});
    EXPECT_GT(p.r, 40);
    EXPECT_GT(p.b, 80);  // the blue quad shows through
    // Same material and colour, alpha 0.5 included, but an opaque shader: the blue behind must now
    // be hidden. Only blue is checked because the scene has no light to fix the brightness of the
    // red.
    glass->sharedMaterial()->setShader(Shader::find("Orlanthe/Color"));
    const auto opaque = pixelOf(capture(), *cam, {0, 0, 0});
    EXPECT_LT(opaque.b, 10);
}

TEST_F(SceneRendering, MeshesUploadOncePerMeshAndAreReleasedWhenTheyDie) {
    addCamera({0, 0, -5}, {0, 0, 0});
    auto& gpu = ::GfxTest::canvas()->painter().scene().resources();
    // The canvas is shared with the other tests, so meshes left from them are swept out first, and
    // the counts below are compared with this starting point instead of with fixed numbers.
    gpu.sweep();
    const auto before = gpu.meshUploads();
    const std::size_t count = gpu.meshCount();
    // Transparent surfaces are drawn from their own meshes (opaque ones from static batches).
    auto shared = ::GfxTest::cubeMesh();
    addRenderer("A", shared, "Orlanthe/ColorTransparency", Color::white(), {-1, 0, 0}, glm::vec3(0.5f));
    MeshRenderer* b = addRenderer("B", shared, "Orlanthe/ColorTransparency", Color::white(), {1, 0, 0}, glm::vec3(0.5f));
    // Two renderers over two frames draw the same mesh four times, yet only one upload may be
    // counted.
    capture();
    capture();
    EXPECT_EQ(gpu.meshUploads(), before + 1);
    shared->recalculateNormals();  // a change uploads it again
    capture();
    EXPECT_EQ(gpu.meshUploads(), before + 2);
    // The second upload replaced the first: still one entry for the mesh.
    EXPECT_EQ(gpu.meshCount(), count + 1);
    // The mesh is held by the mesh filters in the world and by the local pointer. Both must let go
    // before sweep() can find it dead.
    world.reset();
    // The renderer went with the world, so the pointer is cleared instead of left dangling.
    b = nullptr;
    shared.reset();
    gpu.sweep();
    EXPECT_EQ(gpu.meshCount(), count);
    (void)b;
}

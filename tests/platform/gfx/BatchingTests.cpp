#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "GfxFixture.h"
#include "platform/gfx/SceneRenderer.h"

using namespace Engine;
using GfxTest::brightness;
using GfxTest::pixelOf;

namespace {

class Batching : public GfxTest::GfxTest {
protected:
    Gfx::SceneRenderer& scene() { return ::GfxTest::canvas()->painter().scene(); }
    void TearDown() override {
        scene().settings.batching = true;
        scene().settings.batchBuildMilliseconds = 4;
        GfxTest::TearDown();
    }
};

// Largest difference of one channel between two images of the same size.
int maxDifference(const Image::Pixels& a, const Image::Pixels& b) {
    int worst = 0;
    for (std::size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i)
        worst = std::max(worst, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    return worst;
}

// Pixels that differ by more than `tolerance` in some channel.
int differingPixels(const Image::Pixels& a, const Image::Pixels& b, int tolerance) {
    int n = 0;
    for (std::size_t i = 0; i + 3 < a.rgba.size() && i + 3 < b.rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > tolerance) {
                ++n;
                break;
            }
    return n;
}

}  // namespace

// One scene drawn with and without batching looks the same: shared and own materials, a mirrored
// and a rotated object, a mesh without normals, two submeshes, a transparent part, shadows.
TEST_F(Batching, BatchedFrameMatchesTheOneByOneFrame) {
    addCamera({1, 5, -7}, {0, 0, 0});
    addLight(glm::normalize(glm::vec3(0.4f, -1, 0.3f)), LightShadows::Soft);
    auto cube = ::GfxTest::cubeMesh();
    MeshRenderer* floor = addRenderer("Floor", cube, "Standard", Color(0.7f, 0.7f, 0.7f), {0, -0.05f, 0}, {8, 0.1f, 8});
    MeshRenderer* a = addRenderer("A", cube, "Orlanthe/Color", Color(0.9f, 0.2f, 0.1f), {-2, 0.5f, 0});
    MeshRenderer* b = addRenderer("B", cube, "Orlanthe/Color", Color::white(), {0, 0.5f, 1.5f});
    b->setSharedMaterial(a->sharedMaterial());
    b->transform().setLocalScale({-1, 1.5f, 1});  // mirrored
    MeshRenderer* c = addRenderer("C", cube, "Standard", Color(0.2f, 0.8f, 0.3f), {2, 0.7f, 0});
    c->transform().setRotation(glm::quat(glm::vec3(0.3f, 0.8f, 0.1f)));
    (void)floor;

    auto flat = std::make_shared<Mesh>("flat");
    flat->setVertices(cube->vertices());
    flat->setTriangles(cube->indices());  // no normals: lit from screen derivatives
    addRenderer("Flat", flat, "Standard", Color(0.3f, 0.4f, 0.9f), {0, 0.5f, -1.5f});

    auto two = std::make_shared<Mesh>(*cube);
    std::vector<std::uint32_t> all = cube->indices();
    two->setTriangles(std::vector<std::uint32_t>(all.begin(), all.begin() + 18), 0);
    two->setTriangles(std::vector<std::uint32_t>(all.begin() + 18, all.end()), 1);
    MeshRenderer* d = addRenderer("Two", two, "Standard", Color(0.9f, 0.9f, 0.2f), {-1, 0.5f, -3});
    auto glass = Material::create(Shader::find("Orlanthe/ColorTransparency"), "Glass");
    glass->setColor("_Color", Color(0.1f, 0.2f, 1.0f, 0.5f));
    d->setSharedMaterials({d->sharedMaterial(), glass});

    scene().settings.batching = false;
    const Image::Pixels single = capture();
    const int singleDraws = scene().stats().drawCalls;
    scene().settings.batching = true;
    const Image::Pixels batched = capture();
    EXPECT_LT(scene().stats().drawCalls, singleDraws);
    EXPECT_GT(scene().stats().batches, 0);
    // Only rounding differs (world-space vertices instead of a model matrix).
    EXPECT_LE(differingPixels(single, batched, 8), 6) << "max difference " << maxDifference(single, batched);
}

// After batching, a changed material, a hidden renderer and a moved object show at once.
TEST_F(Batching, ChangesShowInTheNextFrame) {
    Camera* cam = addCamera({0, 6, -0.01f}, {0, 0, 0});
    cam->orthographic = true;
    cam->orthographicSize = 3;
    auto cube = ::GfxTest::cubeMesh();
    MeshRenderer* left = addRenderer("Left", cube, "Unlit/Color", Color::red(), {-2, 0, 0});
    MeshRenderer* right = addRenderer("Right", cube, "Unlit/Color", Color::white(), {2, 0, 0});
    right->setSharedMaterial(left->sharedMaterial());
    auto red = [&](const Image::Pixels& p, glm::vec3 at) {
        const auto px = pixelOf(p, *cam, at);
        return px.r > 200 && px.g < 40 && px.b < 40;
    };
    Image::Pixels img = capture();
    ASSERT_TRUE(red(img, {-2, 0, 0}));
    ASSERT_TRUE(red(img, {2, 0, 0}));
    EXPECT_EQ(scene().stats().batches, 1);  // one material, one draw

    // Another material on one renderer.
    auto green = Material::create(Shader::find("Unlit/Color"), "Green");
    green->setColor("_Color", Color::green());
    right->setSharedMaterial(green);
    img = capture();
    EXPECT_TRUE(red(img, {-2, 0, 0}));
    EXPECT_GT(pixelOf(img, *cam, {2, 0, 0}).g, 200);
    EXPECT_LT(pixelOf(img, *cam, {2, 0, 0}).r, 40);

    // A parameter of the shared material.
    green->setColor("_Color", Color::blue());
    EXPECT_GT(pixelOf(capture(), *cam, {2, 0, 0}).b, 200);

    // Hidden: the renderer, then the whole object.
    left->setEnabled(false);
    img = capture();
    EXPECT_EQ(brightness(pixelOf(img, *cam, {-2, 0, 0})), 0);
    left->setEnabled(true);
    EXPECT_TRUE(red(capture(), {-2, 0, 0}));
    left->sceneObject().setActive(false);
    EXPECT_EQ(brightness(pixelOf(capture(), *cam, {-2, 0, 0})), 0);
    left->sceneObject().setActive(true);

    // Moved: gone from the old place, shown at the new one; only its batch is rebuilt.
    img = capture();
    const auto builds = scene().batchBuilds();
    left->transform().setPosition({0, 0, 2});
    img = capture();
    EXPECT_EQ(brightness(pixelOf(img, *cam, {-2, 0, 0})), 0);
    EXPECT_TRUE(red(img, {0, 0, 2}));
    EXPECT_EQ(scene().batchBuilds(), builds + 1);
    // Steady frames build nothing; a material turned transparent leaves its batch.
    capture();
    EXPECT_EQ(scene().batchBuilds(), builds + 1);
    left->sharedMaterial()->setShader(Shader::find("Orlanthe/ColorTransparency"));
    left->sharedMaterial()->setColor("_Color", Color(1, 0, 0, 0.5f));
    img = capture();
    const auto half = pixelOf(img, *cam, {0, 0, 2});
    EXPECT_GT(half.r, 10);  // blended over the black background
    EXPECT_LT(half.r, 200);
    EXPECT_EQ(scene().stats().batches, 1);
}

// Layers and shadow settings changed on the renderer or its object take effect.
TEST_F(Batching, LayerAndShadowSettingsRegroup) {
    Camera* cam = addCamera({0, 6, -0.01f}, {0, 0, 0});
    cam->orthographic = true;
    cam->orthographicSize = 3;
    MeshRenderer* box = addRenderer("Box", ::GfxTest::cubeMesh(), "Unlit/Color", Color::red(), {0, 0, 0});
    EXPECT_GT(pixelOf(capture(), *cam, {0, 0, 0}).r, 200);
    box->sceneObject().setLayer(5);
    cam->cullingMask = ~(1u << 5);
    EXPECT_EQ(brightness(pixelOf(capture(), *cam, {0, 0, 0})), 0);
    cam->cullingMask = ~0u;
    box->shadowCastingMode = ShadowCastingMode::ShadowsOnly;
    EXPECT_EQ(brightness(pixelOf(capture(), *cam, {0, 0, 0})), 0);
    box->shadowCastingMode = ShadowCastingMode::On;
    EXPECT_GT(pixelOf(capture(), *cam, {0, 0, 0}).r, 200);
}

// Batches of large parts wait for frames with build time left, one at least per frame however short
// the time; until then their parts are drawn one by one, so every frame looks the same.
TEST_F(Batching, LargePartsAreBuiltOverFramesAndDrawnMeanwhile) {
    Camera* cam = addCamera({0, 9, -6}, {0, 0, 0});
    addLight(glm::normalize(glm::vec3(0.4f, -1, 0.3f)), LightShadows::Soft);
    // One mesh of 400 small cubes (9,600 vertices): 16 of them fill three chunks of one material.
    auto cube = ::GfxTest::cubeMesh();
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec2> uv;
    std::vector<std::uint32_t> indices;
    for (int i = 0; i < 400; ++i) {
        const glm::vec3 offset((i % 20) * 0.05f - 0.5f, 0.0f, (i / 20) * 0.05f - 0.5f);
        const auto base = static_cast<std::uint32_t>(positions.size());
        for (std::size_t v = 0; v < cube->vertexCount(); ++v) {
            positions.push_back(cube->vertices()[v] * 0.04f + offset);
            normals.push_back(cube->normals()[v]);
            uv.push_back(cube->uv()[v]);
        }
        for (std::uint32_t index : cube->indices()) indices.push_back(base + index);
    }
    auto tile = std::make_shared<Mesh>("tile");
    tile->setVertices(std::move(positions));
    tile->setNormals(std::move(normals));
    tile->setUv(std::move(uv));
    tile->setTriangles(std::move(indices));
    MeshRenderer* first = nullptr;
    for (int i = 0; i < 16; ++i) {
        MeshRenderer* r = addRenderer("Tile", tile, "Standard", Color(0.9f, 0.5f, 0.2f),
                                      {(i % 4) * 1.2f - 1.8f, 0, (i / 4) * 1.2f - 1.8f});
        if (first) r->setSharedMaterial(first->sharedMaterial());
        else first = r;
    }
    addRenderer("Floor", cube, "Standard", Color(0.7f, 0.7f, 0.7f), {0, -0.1f, 0}, {6, 0.1f, 6});

    scene().settings.batching = false;
    const Image::Pixels single = capture();
    ASSERT_GT(brightness(pixelOf(single, *cam, {0.6f, 0.0f, 0.6f})), 0);
    scene().settings.batching = true;
    scene().settings.batchBuildMilliseconds = 0;
    std::vector<std::size_t> pending;
    for (int frame = 0; frame < 4; ++frame) {
        const Image::Pixels img = capture();
        pending.push_back(scene().batchesPending());
        EXPECT_LE(differingPixels(single, img, 8), 40) << "frame " << frame << ", max difference " << maxDifference(single, img);
    }
    // The floor's batch (small parts) at once; the three of tiles one per frame.
    EXPECT_EQ(pending, (std::vector<std::size_t>{2, 1, 0, 0}));
    EXPECT_EQ(scene().stats().batches, 4);  // floor and three chunks; the shadow map is kept
}

// Changes reach the batches and the kept shadow map without any per-renderer check: every frame
// of a run of changes, drawn from batches that follow them, matches the same state drawn one by one.
TEST_F(Batching, ReportedChangesMatchTheOneByOneFrame) {
    Camera* cam = addCamera({0, 7, -5}, {0, 0, 0});
    Light* sun = addLight(glm::normalize(glm::vec3(0.5f, -1, 0.2f)), LightShadows::Hard);
    auto cube = ::GfxTest::cubeMesh();
    MeshRenderer* floor = addRenderer("Floor", cube, "Standard", Color(0.8f, 0.8f, 0.8f), {0, -0.05f, 0}, {8, 0.1f, 8});
    SceneObject* holder = world->createObject("Holder");
    auto own = std::make_shared<Mesh>(*cube);
    MeshRenderer* box = addRenderer("Box", own, "Standard", Color(0.9f, 0.3f, 0.2f), {0, 1, 0});
    box->sceneObject().setParent(holder);
    MeshRenderer* other = addRenderer("Other", cube, "Standard", Color(0.2f, 0.5f, 0.9f), {-2, 0.5f, 1});

    // Each step sets absolute state, so that the second pass repeats the first exactly.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"start", [] {}},
        {"camera moved", [&] { cam->transform().rotateAround({0, 0, 0}, {0, 1, 0}, 20); }},
        {"box moved", [&] { box->transform().setLocalPosition({1.5f, 1, -1}); }},
        {"parent moved", [&] { holder->transform().setPosition({-0.5f, 0, 0.5f}); }},
        {"light turned", [&] { sun->transform().setForward(glm::normalize(glm::vec3(-0.6f, -1, 0.1f))); }},
        {"mesh edited",
         [&] {
             std::vector<glm::vec3> v = cube->vertices();
             for (auto& p : v) p *= glm::vec3(1.6f, 0.5f, 1.0f);
             own->setVertices(std::move(v));
         }},
        {"many moves in one frame",
         [&] {
             for (int i = 0; i < 700; ++i) {
                 other->transform().setPosition({-2.0f + 0.001f * static_cast<float>(i), 0.5f, 1});
                 box->transform().setLocalPosition({1.5f, 1, -1.0f + 0.001f * static_cast<float>(i)});
             }
         }},
        {"floor receives no shadows", [&] { floor->receiveShadows = false; }},
        {"floor receives shadows", [&] { floor->receiveShadows = true; }},
        {"box off the light's layers",
         [&] {
             box->sceneObject().setLayer(7);
             sun->cullingMask = ~(1u << 7);
         }},
        {"box casts no shadow",
         [&] {
             box->sceneObject().setLayer(0);
             box->shadowCastingMode = ShadowCastingMode::Off;
         }},
        {"other hidden", [&] { other->setEnabled(false); }},
    };
    std::vector<Image::Pixels> batched;
    std::vector<std::uint64_t> regroupings;
    for (const auto& [name, apply] : steps) {
        apply();
        batched.push_back(capture());
        regroupings.push_back(scene().batchRegroupings());
    }
    // Moves, light and camera changes regroup nothing.
    EXPECT_EQ(regroupings[4], regroupings[0]);

    // Back to the start and once more, one by one.
    cam->transform().setPosition({0, 7, -5});
    cam->transform().lookAt({0, 0, 0});
    sun->transform().setForward(glm::normalize(glm::vec3(0.5f, -1, 0.2f)));
    sun->cullingMask = ~0u;
    box->transform().setLocalPosition({0, 1, 0});
    holder->transform().setPosition({0, 0, 0});
    own->setVertices(cube->vertices());
    other->transform().setPosition({-2, 0.5f, 1});
    box->shadowCastingMode = ShadowCastingMode::On;
    other->setEnabled(true);
    scene().settings.batching = false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].second();
        const Image::Pixels single = capture();
        EXPECT_LE(differingPixels(single, batched[i], 8), 6)
            << steps[i].first << ": max difference " << maxDifference(single, batched[i]);
    }
}

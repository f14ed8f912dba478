/*
 * Provides what the rendering tests share: simple meshes, one headless canvas for the whole
 * process, pixel readers, and a fixture with a fresh world per test. A test adds objects to the
 * world through the fixture, calls capture() to draw them, and reads colours by screen position or
 * by projected world point. The canvas outlives the worlds, so GPU state carries over from test to
 * test while scene objects do not.
 */
#include "GfxFixture.h"

#include <cstdlib>

namespace GfxTest {

using namespace Engine;

namespace {
// Rendering tests run without Mesa's on-disk shader cache.
const bool kNoShaderCache = [] {
    // Runs during static initialisation, ahead of the GL context that canvas() creates on first
    // use. The last argument overwrites a value already set in the environment.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    return true;
}();

// Appends one face with four vertices of its own, so neighbouring faces share none and keep flat
// normals. u and w are half edges: the corners are centre plus or minus each of them.
void addFace(std::vector<glm::vec3>& v, std::vector<glm::vec3>& n, std::vector<glm::vec2>& uv,
             std::vector<std::uint32_t>& idx, const glm::vec3& normal, const glm::vec3& u, const glm::vec3& w,
             const glm::vec3& centre) {
    // Taken before the vertices are added, so the indices 0 to 3 below point at this face's
    // corners.
    const auto base = static_cast<std::uint32_t>(v.size());
    const glm::vec3 corners[4] = {centre - u - w, centre + u - w, centre + u + w, centre - u + w};
    const glm::vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        v.push_back(corners[i]);
        n.push_back(normal);
        uv.push_back(uvs[i]);
    }
    // Front faces: cross(v1 - v0, v2 - v0) along the normal.
    std::uint32_t tri[6] = {0, 1, 2, 0, 2, 3};
    // Turns the winding if it faces away from the normal. For quadMesh the cross product is (0, 0,
    // 1) and the normal (0, 0, -1), so the dot product is -1 and the order becomes 0, 2, 1, 0, 3,
    // 2.
    if (glm::dot(glm::cross(corners[1] - corners[0], corners[2] - corners[0]), normal) < 0) {
        std::swap(tri[1], tri[2]);
        std::swap(tri[4], tri[5]);
    }
    for (std::uint32_t t : tri) idx.push_back(base + t);
}
}  // namespace

std::shared_ptr<Mesh> quadMesh() {
    std::vector<glm::vec3> v, n;
    std::vector<glm::vec2> uv;
    std::vector<std::uint32_t> idx;
    addFace(v, n, uv, idx, {0, 0, -1}, {0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0});
    auto m = std::make_shared<Mesh>("quad");
    m->setVertices(v);
    m->setNormals(n);
    m->setUv(uv);
    m->setTriangles(idx);
    return m;
}

std::shared_ptr<Mesh> cubeMesh() {
    std::vector<glm::vec3> v, n;
    std::vector<glm::vec2> uv;
    std::vector<std::uint32_t> idx;
    for (int axis = 0; axis < 3; ++axis) {
        for (float s : {-1.0f, 1.0f}) {
            glm::vec3 normal(0.0f);
            normal[axis] = s;
            glm::vec3 u(0.0f), w(0.0f);
            // The other two axes follow cyclically: for axis 1 (y), u runs along z and w along x.
            // u cross w points to the positive side, so addFace turns the winding of the negative
            // faces. Six faces give 24 vertices and 36 indices.
            u[(axis + 1) % 3] = 0.5f;
            w[(axis + 2) % 3] = 0.5f;
            addFace(v, n, uv, idx, normal, u, w, normal * 0.5f);
        }
    }
    auto m = std::make_shared<Mesh>("cube");
    m->setVertices(v);
    m->setNormals(n);
    m->setUv(uv);
    m->setTriangles(idx);
    return m;
}

// Creates the canvas on the first call and keeps ownership. A failed creation is not retried: the
// null pointer stays, and SetUp then fails every later test. ADD_FAILURE is used because the
// lambda returns a value, which rules out the fatal macros.
Gfx::HeadlessCanvas* canvas() {
    static std::unique_ptr<Gfx::HeadlessCanvas> c = [] {
        std::string error;
        auto made = Gfx::HeadlessCanvas::create(&error);
        if (!made) ADD_FAILURE() << "no headless GL context: " << error;
        return made;
    }();
    return c.get();
}

Rgb pixelAt(const Image::Pixels& p, int x, int yFromBottom) {
    // Rows are stored from the top, so with a height of 120, row 0 from the bottom is stored row
    // 119.
    const int y = p.height - 1 - yFromBottom;
    // A point outside the picture gives -1 in each channel, which no real pixel can have.
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return {-1, -1, -1};
    const std::uint8_t* px = &p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4];
    return {px[0], px[1], px[2]};
}

// Depth is not compared: the result is whatever was drawn frontmost at that point, which need not
// be the surface the world point lies on.
Rgb pixelOf(const Image::Pixels& p, const Camera& cam, const glm::vec3& world) {
    const glm::vec3 s = cam.worldToScreenPoint(world);
    return pixelAt(p, static_cast<int>(s.x), static_cast<int>(s.y));
}

int brightness(const Rgb& c) { return c.r + c.g + c.b; }

void GfxTest::SetUp() {
    // Tests with fixed pixel positions rely on this size, for instance on column 80 being the
    // middle.
    Screen::setSize(160, 120);
    world = std::make_unique<World>();
    ASSERT_NE(canvas(), nullptr);
}

// Also fine after a test that has already dropped its world, since resetting an empty pointer does
// nothing.
void GfxTest::TearDown() { world.reset(); }

MeshRenderer* GfxTest::addRenderer(const char* name, std::shared_ptr<Mesh> mesh, const char* shader, const Color& color,
                                   const glm::vec3& position, const glm::vec3& scale) {
    SceneObject* o = world->createObject(name);
    o->transform().setPosition(position);
    o->transform().setLocalScale(scale);
    o->addComponent<MeshFilter>()->setSharedMesh(std::move(mesh));
    auto* r = o->addComponent<MeshRenderer>();
    // Each renderer gets a material of its own even when meshes are shared, so a test can change
    // one object's shader or texture without touching the others.
    auto m = Material::create(Shader::find(shader), name);
    m->setColor("_Color", color);
    r->setSharedMaterial(m);
    return r;
}

Camera* GfxTest::addCamera(const glm::vec3& position, const glm::vec3& target) {
    SceneObject* o = world->createObject("Camera");
    o->setTag("MainCamera");
    o->transform().setPosition(position);
    o->transform().lookAt(target);
    auto* cam = o->addComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    // With a black background, a brightness of 0 means that nothing visible was drawn at a pixel.
    cam->backgroundColor = Color::black();
    return cam;
}

Light* GfxTest::addLight(const glm::vec3& direction, LightShadows shadows) {
    SceneObject* o = world->createObject("Sun");
    // The direction is the way the light travels, not the way towards it.
    o->transform().setForward(direction);
    auto* l = o->addComponent<Light>();
    l->shadows = shadows;
    return l;
}

Image::Pixels GfxTest::capture() {
    Image::Pixels p;
    std::string error;
    EXPECT_TRUE(canvas()->capture(p, &error)) << error;
    // ARDENTIX_GFX_DUMP=folder keeps every capture for a look.
    if (const char* dir = std::getenv("ARDENTIX_GFX_DUMP")) {
        // Counts on through the whole run, so several captures of one test get different file
        // names.
        static int n = 0;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Image::writePng(std::string(dir) + "/" + info->name() + "-" + std::to_string(n++) + ".png", p);
    }
    return p;
}

}  // namespace GfxTest

/*
 * Installs a counting allocator for the test program and checks whole frames drawn through the
 * shared headless canvas. The allocation tests paint a few frames to warm up, arm the counter,
 * paint more and expect a count of zero. The other tests compare captured pictures: one with and
 * without a stereo device, one with and without the developer overlay. The counter, the device and
 * the overlay are global state, so a test resets or hides what it used before it ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "GfxFixture.h"
#include "platform/gfx/DevOverlay.h"
#include "platform/system/Device.h"
#include "support/GlobalNew.h"
#ifdef ARDENTIX_HAVE_UI
#include "platform/ui/UI.h"
#endif

using namespace Engine;

// Counts operator new while armed, to check that steady frames allocate nothing.
namespace {
// Armed only around the measured paint calls. Both variables are atomic, so allocations on other
// threads are counted without a data race.
std::atomic<bool> countAllocations{false};
std::atomic<long> allocations{0};
}  // namespace

// Relaxed order is enough because only the total matters and no other data is published through
// the counter. While disarmed, a call costs one extra load.
void* replacedAllocate(std::size_t n, std::size_t alignment) {
    if (countAllocations.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    return GlobalNew::systemAllocate(n, alignment);
}
// Must stay the counterpart of systemAllocate: memory handed out above comes back here and goes to
// std::free.
void replacedRelease(void* p) noexcept { std::free(p); }

namespace {

class Frames : public GfxTest::GfxTest {};

TEST_F(Frames, SteadyFramesAllocateNothing) {
    addCamera({0, 4, -6}, {0, 0, 0});
    addLight(glm::normalize(glm::vec3(0.3f, -1, 0.2f)), LightShadows::Soft);
    addRenderer("Floor", ::GfxTest::cubeMesh(), "Standard", Color::grey(), {0, -0.05f, 0}, {8, 0.1f, 8});
    auto* tex = addRenderer("Tex", ::GfxTest::cubeMesh(), "Orlanthe/ColorTextureBumpRotation", Color::white(), {-1, 0.5f, 0});
    auto t = std::make_shared<Texture2D>(4, 4, TextureFormat::RGBA32, true);
    t->apply();
    tex->sharedMaterial()->setTexture("_Texture", t);
    tex->sharedMaterial()->setTexture("_BumpMap", t);
    tex->sharedMaterial()->enableKeyword("_NORMALMAP");
    tex->sharedMaterial()->setFloat("_Rotation", 0.5f);
    addRenderer("Glass", ::GfxTest::cubeMesh(), "Orlanthe/ColorTransparency", Color(0, 0, 1, 0.4f), {1, 0.5f, 0});
    auto* canvas = ::GfxTest::canvas();
    std::string error;
    // Two frames warm up, so one-time work such as first uploads and buffers growing to size falls
    // outside the count. ASSERT stops here if painting fails, since a canvas that draws nothing
    // could also allocate nothing.
    ASSERT_TRUE(canvas->paint(0.016f, &error)) << error;
    ASSERT_TRUE(canvas->paint(0.016f, &error)) << error;
    // The counter is shared by the tests of this program, so it starts from zero before it is
    // armed.
    allocations = 0;
    countAllocations = true;
    // Nothing but paint runs while armed. The expectations come after disarming, as an assertion
    // message may allocate itself.
    for (int i = 0; i < 3; ++i) canvas->paint(0.016f);
    countAllocations = false;
    EXPECT_EQ(allocations.load(), 0);
    // Floor, textured cube and glass; the shadow map of the still scene is kept from the first frames.
    EXPECT_EQ(canvas->painter().scene().stats().drawCalls, 3);
    EXPECT_EQ(canvas->painter().scene().stats().shadowCasters, 3);
}

#ifdef ARDENTIX_HAVE_UI
// Same measurement for a UI: wrapped rich text, a raw image, and a masked list whose eight entries
// are placed by a layout group. Each kind of element has its own path to the screen, and one that
// rebuilds its data every frame would show up in the count.
TEST_F(Frames, SteadyFramesWithAUiAllocateNothing) {
    addCamera({0, 4, -6}, {0, 0, 0});
    addRenderer("Box", ::GfxTest::cubeMesh(), "Standard", Color::grey(), {0, 0, 0});
    SceneObject* root = UI::createUIObject("Canvas", nullptr);
    root->addComponent<UI::Canvas>();
    SceneObject* panel = UI::createUIObject("Panel", root, true);
    panel->addComponent<UI::Image>()->color = Color(1, 1, 1, 0.5f);
    auto* title = UI::createUIObject("Title", panel)->addComponent<UI::Text>();
    title->setText("A <b>title</b> long enough to wrap over more than one line of its box");
    auto* logo = UI::createUIObject("Logo", panel)->addComponent<UI::RawImage>();
    logo->texture = std::make_shared<Texture2D>(4, 4, TextureFormat::RGBA32, false);
    logo->texture->apply();
    SceneObject* list = UI::createUIObject("List", panel, true);
    UI::rectTransformOf(*list).setOffsetMax({0, -72});
    list->addComponent<UI::RectMask2D>();
    SceneObject* content = UI::createUIObject("Content", list, true);
    content->addComponent<UI::VerticalLayoutGroup>()->spacing = 4;
    for (int i = 0; i < 8; ++i) {
        SceneObject* entry = UI::createUIObject("Entry", content);
        entry->addComponent<UI::Image>();
        UI::createUIObject("Label", entry, true)->addComponent<UI::Text>()->setText("Entry");
    }
    auto* canvas = ::GfxTest::canvas();
    std::string error;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(canvas->paint(0.016f, &error)) << error;
    allocations = 0;
    countAllocations = true;
    // 30 frames of 0.016 s cover about half a second of painted time, so an allocation that
    // happens only every few frames is caught too.
    for (int i = 0; i < 30; ++i) canvas->paint(0.016f);
    countAllocations = false;
    EXPECT_EQ(allocations.load(), 0);
}
#endif

TEST_F(Frames, StereoDisplaySplitsTheViewIntoTwoEyes) {
    Camera* cam = addCamera({0, 0, -4}, {0, 0, 0});
    addRenderer("Box", ::GfxTest::cubeMesh(), "Unlit/Color", Color::red(), {0, 0, 0}, glm::vec3(0.5f));
    // Scans the middle row from left to right and returns the columns that are clearly red. The
    // list is ascending, so front() and back() are the left and right edges of what was drawn.
    auto redColumns = [](const Image::Pixels& img) {
        std::vector<int> cols;
        for (int x = 0; x < img.width; ++x) {
            const auto p = ::GfxTest::pixelAt(img, x, img.height / 2);
            if (p.r > 200 && p.g < 50) cols.push_back(x);
        }
        return cols;
    };
    const auto mono = redColumns(capture());
    ASSERT_FALSE(mono.empty());
    // The screen is 160 pixels wide, so a single centred box has to reach across column 80.
    EXPECT_LT(mono.front(), 80);
    EXPECT_GT(mono.back(), 80);

    bool loaded = false;
    // Loading reports through the callback, which may come during a later world step; hence the
    // loop of up to three steps that ends as soon as loaded is set.
    VrViewer::loadDevice("Cardboard", [&](bool ok) { loaded = ok; });
    for (int i = 0; i < 3 && !loaded; ++i) world->step(0.02);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(VrViewer::initialize());
    VrViewer::startSubsystems();
    ASSERT_TRUE(VrViewer::isDeviceActive());
    const auto stereo = redColumns(capture());
    // Reset before looking at the picture: the next ASSERT may return from the test, and the
    // stereo device would then stay on for the tests that follow.
    Device::reset();
    ASSERT_FALSE(stereo.empty());
    // One box in each half, each near its half's centre (shifted by the eye offset), none across the middle.
    int left = 0, right = 0;
    // The conditional yields the variable itself, so ++ raises the chosen counter. Column 79
    // counts as left, column 80 as right.
    for (int x : stereo) (x < 80 ? left : right)++;
    EXPECT_GT(left, 3);
    EXPECT_GT(right, 3);
    EXPECT_TRUE(std::find(stereo.begin(), stereo.end(), 80) == stereo.end());
    (void)cam;
}

TEST_F(Frames, DeveloperOverlayDrawsOverTheSceneHeadless) {
    addCamera({0, 0, -4}, {0, 0, 0});
    Log::info("overlay test line");
    EXPECT_GT(Gfx::DevOverlay::logLineCount(), 0u);
    bool panelDrawn = false;
    // The callback refers to the local panelDrawn, so the panel has to be removed before this test
    // returns.
    const auto panel = Gfx::DevOverlay::addPanel("Test panel", [&] { panelDrawn = true; });
    const Image::Pixels plain = capture();
    Gfx::DevOverlay::setVisible(true);
    const Image::Pixels withOverlay = capture();
    Gfx::DevOverlay::setVisible(false);
    Gfx::DevOverlay::removePanel(panel);
    // Counts pixels whose red or blue differs; 500 is under 3 percent of the 160 * 120 = 19200
    // pixels.
    int changed = 0;
    for (std::size_t i = 0; i < plain.rgba.size(); i += 4)
        if (plain.rgba[i] != withOverlay.rgba[i] || plain.rgba[i + 2] != withOverlay.rgba[i + 2]) ++changed;
    EXPECT_GT(changed, 500);
    EXPECT_FALSE(panelDrawn);  // collapsed sections do not run their panels
}

}  // namespace

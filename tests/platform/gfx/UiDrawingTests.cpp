/*
 * Draws UI elements at known pixel positions and checks the pixels inside and outside them: images
 * with colour, sprite and partial fill, then aligned text and the caret of an input field. The
 * fixture puts a canvas object into the fresh world, element() places children on it, and frame()
 * steps the world once before capturing. Built only when the UI is part of the program.
 */
#ifdef ARDENTIX_HAVE_UI
#include <gtest/gtest.h>

#include "GfxFixture.h"
#include "platform/ui/UI.h"

using namespace Engine;
using GfxTest::pixelAt;

namespace {

class UiDrawing : public GfxTest::GfxTest {
protected:
    SceneObject* root = nullptr;
    // The base call comes first because it creates the world in which the canvas object is then
    // made.
    void SetUp() override {
        GfxTest::SetUp();
        root = UI::createUIObject("Canvas", nullptr);
        root->addComponent<UI::Canvas>();
    }
    // An element anchored at the bottom-left corner, in screen pixels.
    SceneObject* element(const char* name, glm::vec2 at, glm::vec2 size) {
        SceneObject* o = UI::createUIObject(name, root);
        // With anchors and pivot at zero, the position is the element's lower left corner and the
        // size delta is its full size, so tests can use plain pixel numbers.
        auto& rt = UI::rectTransformOf(*o);
        rt.setAnchors({0, 0}, {0, 0});
        rt.setPivot({0, 0});
        rt.setAnchoredPosition(at);
        rt.setSizeDelta(size);
        return o;
    }
    Image::Pixels frame() {
        // The step lets components react to what the test has just set before the picture is
        // taken.
        world->step(1.0 / 60.0);
        return capture();
    }
};

bool isRed(const ::GfxTest::Rgb& p) { return p.r > 200 && p.g < 40 && p.b < 40; }

TEST_F(UiDrawing, ImagesDrawWithColourSpriteAndFill) {
    auto* plain = element("Plain", {10, 10}, {40, 20})->addComponent<UI::Image>();
    plain->color = Color::red();
    // A 2x1 sprite: green on the left, blue on the right; filled from the left to half.
    auto tex = std::make_shared<Texture2D>(2, 1, TextureFormat::RGBA32, false);
    tex->filterMode = FilterMode::Point;
    tex->setPixel(0, 0, Color::green());
    tex->setPixel(1, 0, Color::blue());
    tex->apply();
    // Covers x 80 to 140 and y 60 to 100. Stretched over it, the sprite is green up to x = 110 and
    // blue beyond, so half a fill leaves only the green part.
    auto* filled = element("Filled", {80, 60}, {60, 40})->addComponent<UI::Image>();
    filled->setSprite(Sprite::create(tex));
    filled->type = UI::ImageType::Filled;
    filled->fillMethod = UI::FillMethod::Horizontal;
    filled->setFillAmount(0.5f);

    Image::Pixels img = frame();
    // The image spans x 10 to 50 and y 10 to 30: two probes lie inside, one of them close to the
    // corner, then one to the right and one above.
    EXPECT_TRUE(isRed(pixelAt(img, 30, 20)));
    EXPECT_TRUE(isRed(pixelAt(img, 11, 11)));
    EXPECT_FALSE(isRed(pixelAt(img, 55, 20)));
    EXPECT_FALSE(isRed(pixelAt(img, 30, 35)));
    const auto left = pixelAt(img, 90, 80);
    EXPECT_GT(left.g, 200);
    EXPECT_LT(left.b, 40);
    EXPECT_EQ(brightness(pixelAt(img, 130, 80)), 0);  // not filled

    filled->setFillAmount(1.0f);
    filled->fillMethod = UI::FillMethod::Radial360;
    filled->setFillAmount(0.25f);  // clockwise from the bottom: the lower-left quarter
    img = frame();
    // The centre is (110, 80), so the filled quarter is x 80 to 110, y 60 to 80. The probe at
    // (130, 65) would light up if the fill ran the other way round.
    EXPECT_GT(pixelAt(img, 90, 65).g, 200);
    EXPECT_EQ(brightness(pixelAt(img, 130, 95)), 0);
    EXPECT_EQ(brightness(pixelAt(img, 130, 65)), 0);
}

TEST_F(UiDrawing, TextIsAlignedInItsBoxAndTheFocusedFieldShowsItsCaret) {
    SceneObject* box = element("Label", {20, 20}, {120, 60});
    auto* text = box->addComponent<UI::Text>();
    text->setText("<b>Hello</b>");
    text->fontSize = 24;
    text->color = Color::white();
    text->alignment = UI::TextAnchor::MiddleCenter;
    const Image::Pixels img = frame();
    double sx = 0, sy = 0;
    int n = 0, outside = 0;
    // Brightness goes up to 765; the limit of 300 leaves out the faint edges of the glyphs. The
    // mean position of the remaining pixels is compared with the box centre, (20 + 140) / 2 = 80
    // and (20 + 80) / 2 = 50.
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (brightness(pixelAt(img, x, y)) > 300) {
                const bool inBox = x >= 20 && x < 140 && y >= 20 && y < 80;
                if (!inBox) ++outside;
                sx += x, sy += y, ++n;
            }
    ASSERT_GT(n, 30);
    EXPECT_EQ(outside, 0);
    EXPECT_NEAR(sx / n, 80, 5);  // centred in the box, tags not drawn
    EXPECT_NEAR(sy / n, 50, 5);
    // Real metrics: the measured width of "Hello" at 24 px is far from the 0.55 em estimate's 66.
    EXPECT_GT(text->measure(0).x, 30);
    // The estimate is 5 letters * 0.55 * 24 = 66, so a limit of 64 fails if it is used in place of
    // the font's metrics.
    EXPECT_LT(text->measure(0).x, 64);

    // An input field: the caret appears after the text while it has the focus.
    SceneObject* fieldObject = element("Field", {20, 90}, {120, 24});
    auto* fieldText = UI::createUIObject("Text", fieldObject, true)->addComponent<UI::Text>();
    fieldText->color = Color::white();
    fieldText->fontSize = 18;
    auto* field = fieldObject->addComponent<UI::InputField>();
    field->textComponent = fieldText;
    field->setText("ab");
    const Image::Pixels unfocused = frame();
    field->focus();
    // Position 2 is behind the last letter of "ab".
    field->setCaretPosition(2);
    const Image::Pixels focused = frame();
    int changed = 0;
    // Compares just the field's own rectangle. The text is the same in both frames, so the
    // differing pixels come from the focus.
    for (int y = 90; y < 114; ++y)
        for (int x = 20; x < 140; ++x)
            if (brightness(pixelAt(focused, x, y)) != brightness(pixelAt(unfocused, x, y))) ++changed;
    EXPECT_GT(changed, 5);
}

}  // namespace
#endif

// The app's drawn pictures and the edition's logo: the document kinds, what the shapes cover, and
// where the preset's logo comes from (its file, else the badge drawn in its colour).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Art.h"
#include "app/Branding.h"
#include "config/Config.h"
#include "platform/image/Image.h"
#include "platform/render/Sprite.h"
#include "platform/render/Texture2D.h"
#include "support/TempDir.h"

using namespace Ardentix::App;

TEST(Art, DocumentKindFollowsTypeThenExtension) {
    struct Case {
        const char* type;
        const char* file;
        const char* label;
    };
    const std::vector<Case> cases = {
        {"floorplan", "begane-grond.pdf", "PLAN"},  // the type wins over the extension
        {"document", "Brochure.PDF", "PDF"},
        {"image", "front.jpeg", "JPG"},
        {"image", "", "IMG"},
        {"", "garden.png", "PNG"},
        {"document", "offer.docx", "DOC"},
        {"document", "prices.xlsx", "XLS"},
        {"", "model.ifc", "IFC"},
        {"", "site.dxf", "DWG"},
        {"", "archive.zip", "ZIP"},
        {"document", "README", "FILE"},
        {"", "notes.markdown", "FILE"},  // too long to show
        {"", "dir.v/notes", "FILE"},     // a dot in a folder name is no extension
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " / " + c.file);
        EXPECT_EQ(Art::documentKind(c.type, c.file).label, c.label);
    }
    // Each kind has its own colour, and unknown kinds share the grey one.
    EXPECT_NE(Art::documentKind("", "a.pdf").band.r, Art::documentKind("floorplan", "").band.r);
    const Art::Rgba grey = Art::documentKind("", "a.zip").band, other = Art::documentKind("", "b").band;
    EXPECT_EQ(std::vector<int>({grey.r, grey.g, grey.b}), std::vector<int>({other.r, other.g, other.b}));
}

TEST(Art, ShapesCoverTheirAreaWithSoftEdges) {
    Art::Picture p(40, 40);
    p.fill(Art::disc(20, 20, 10), {200, 10, 10, 255});
    EXPECT_EQ(p.at(20, 20).a, 255);
    EXPECT_EQ(p.at(20, 20).r, 200);
    EXPECT_EQ(p.at(2, 2).a, 0);
    // The pixel the edge crosses is partly covered.
    const int edge = p.at(29, 20).a + p.at(30, 20).a;
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 2 * 255);
    // A hole cut out of a shape stays clear; a shape painted over blends on top.
    Art::Picture ring(40, 40);
    ring.fill(Art::minus(Art::disc(20, 20, 15), Art::disc(20, 20, 8)), {255, 255, 255, 255});
    EXPECT_EQ(ring.at(20, 20).a, 0);
    EXPECT_EQ(ring.at(20, 8).a, 255);
    ring.fill(Art::roundedRect(0, 0, 40, 40, 0), {0, 0, 0, 128});
    EXPECT_EQ(ring.at(20, 20).a, 128);
    EXPECT_EQ(ring.at(20, 8).a, 255);
    EXPECT_NEAR(ring.at(20, 8).r, 127, 1);
}

TEST(Art, LogoIsABadgeInTheEditionsColourWithAWhiteHouse) {
    const Art::Rgba blue{30, 136, 229, 255};
    const Art::Picture logo = Art::logo(blue, 128);
    EXPECT_EQ(logo.at(0, 0).a, 0);  // rounded corners leave the corner clear
    const Art::Rgba ground = logo.at(12, 64);
    EXPECT_EQ(std::vector<int>({ground.r, ground.g, ground.b, ground.a}), std::vector<int>({30, 136, 229, 255}));
    const Art::Rgba wall = logo.at(50, 95);  // the house front below the window
    EXPECT_EQ(std::vector<int>({wall.r, wall.g, wall.b}), std::vector<int>({255, 255, 255}));
}

class PresetLogo : public ::testing::Test {
protected:
    TestSupport::TempDir dir;
    void preset(const std::string& logo, glm::vec4 colour) {
        Ardentix::CompanyPreset p;
        p.appName = "Test edition";
        p.primaryColor = colour;
        p.logo = logo;
        Ardentix::Config::activeCompany = p;
    }
    ~PresetLogo() override { Ardentix::Config::activeCompany.reset(); }
};

TEST_F(PresetLogo, TheNamedFileIsShownWhenItCanBeRead) {
    Engine::Image::Pixels pixels{6, 3, std::vector<std::uint8_t>(6 * 3 * 4, 200)};
    const std::string file = dir.file("logo.png");
    ASSERT_EQ(Engine::Image::writePng(file, pixels), "");
    preset(file, {0.2f, 0.4f, 0.6f, 1.0f});
    ASSERT_NE(presetLogoSprite(), nullptr);
    EXPECT_EQ(presetLogoFile(), file);
    EXPECT_EQ(presetLogoSprite()->texture()->width(), 6);
    EXPECT_EQ(presetLogoSprite()->texture()->height(), 3);
}

TEST_F(PresetLogo, AMissingOrDamagedFileGivesTheDrawnBadge) {
    const std::string damaged = dir.file("damaged.png");
    {
        std::FILE* f = std::fopen(damaged.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("not a picture", f);
        std::fclose(f);
    }
    for (const std::string& name : {dir.file("missing.png"), damaged, std::string("branding/none/logo.png"), std::string()}) {
        SCOPED_TRACE(name);
        preset(name, {0.9f, 0.1f, 0.1f, 1.0f});
        ASSERT_NE(presetLogoSprite(), nullptr);
        EXPECT_EQ(presetLogoFile(), "");
        const auto& texture = presetLogoSprite()->texture();
        ASSERT_TRUE(texture->isReadable());
        // The badge's ground in the preset's colour (texture rows run bottom up).
        const Engine::Color ground = texture->getPixel(texture->width() / 10, texture->height() / 2);
        EXPECT_NEAR(ground.r, 0.9f, 0.01f);
        EXPECT_NEAR(ground.g, 0.1f, 0.01f);
    }
    Ardentix::Config::activeCompany.reset();
    EXPECT_EQ(presetLogoSprite(), nullptr);
}

// The real viewer binary, headless, against the stand-in portal it starts itself.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "ardentix-content/MarkerSheet.h"
#include "platform/files/Files.h"
#include "platform/image/Image.h"
#include "platform/json/JsonFull.h"
#include "support/AppRun.h"
#include "support/JsonFiles.h"
#include "support/TempDir.h"

using namespace Engine;

namespace {

using TestSupport::AppRun;
using TestSupport::readJson;
using TestSupport::writeFile;

// Runs the app in `folder` (screenshots and dumps land there) with its data folder below it.
AppRun runApp(const std::string& folder, const std::string& arguments) {
    return TestSupport::runProgram(folder, ARDENTIX_APP_PATH, "--headless --data-dir '" + folder + "/data' " + arguments);
}


Image::Pixels readPng(const std::string& path) {
    auto bytes = Files::readAll(path);
    EXPECT_TRUE(bytes.ok()) << path << ": " << bytes.error;
    auto image = Image::decode(bytes.data);
    EXPECT_TRUE(image.ok) << path << ": " << image.error;
    return image.pixels;
}

// Share of the most common colour among the pixels.
double dominantShare(const Image::Pixels& p) {
    std::map<std::uint32_t, std::size_t> counts;
    std::size_t best = 0;
    for (std::size_t i = 0; i + 3 < p.rgba.size(); i += 4) {
        const std::uint32_t c = p.rgba[i] | p.rgba[i + 1] << 8 | p.rgba[i + 2] << 16;
        best = std::max(best, ++counts[c]);
    }
    return p.empty() ? 1.0 : static_cast<double>(best) / (static_cast<double>(p.width) * p.height);
}

// Share of the pixels in the middle band of the screen (below the header, above the bottom
// controls) that differ clearly from the viewer camera's background colour: an empty scene
// shows nothing else there.
double modelShare(const Image::Pixels& p) {
    const int background[3] = {219, 224, 232};  // the rigs' clear colour (0.86, 0.88, 0.91)
    std::size_t differ = 0, total = 0;
    for (int y = p.height * 3 / 10; y < p.height * 7 / 10; ++y)
        for (int x = p.width / 4; x < p.width * 3 / 4; ++x) {
            const std::uint8_t* px = &p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4];
            ++total;
            if (std::abs(px[0] - background[0]) + std::abs(px[1] - background[1]) + std::abs(px[2] - background[2]) > 24)
                ++differ;
        }
    return total ? static_cast<double>(differ) / static_cast<double>(total) : 0.0;
}

const Json::Value* findText(const Json::Value& dump, const std::string& pathSuffix) {
    for (const auto& t : dump["texts"]) {
        const std::string path = t["path"].get<std::string>();
        if (path.size() >= pathSuffix.size() && path.compare(path.size() - pathSuffix.size(), pathSuffix.size(), pathSuffix) == 0)
            return &t;
    }
    return nullptr;
}

TEST(EndToEnd, DemoTourSignsInPagesTheCatalogueAndOpensAModelWithItsMaterials) {
    TestSupport::TempDir dir;
    const AppRun run = runApp(dir.path(), "--script '" ARDENTIX_DEMO_SCRIPT "'");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("demo portal"), std::string::npos) << run.output;

    // The sign-in panel, its fields holding the demo account (the password masked).
    const Json::Value signIn = readJson(dir.file("01-sign-in.json"));
    EXPECT_EQ(signIn["panel"]["index"], 0);
    const Json::Value* email = findText(signIn, "EmailField/Text");
    ASSERT_NE(email, nullptr) << signIn["texts"].dump();
    EXPECT_EQ((*email)["text"], "demo@ardentix.test");
    const Json::Value* password = findText(signIn, "PasswordField/Text");
    ASSERT_NE(password, nullptr);
    EXPECT_EQ((*password)["text"].get<std::string>().find_first_not_of('*'), std::string::npos);

    const Json::Value state = readJson(dir.file("state.json"));
    EXPECT_EQ(state["panel"]["name"], "ViewerPanel");
    EXPECT_EQ(state["session"]["signedIn"], true);
    EXPECT_GE(state["session"]["projects"].get<int>(), 20) << "the second page was not loaded";
    ASSERT_TRUE(state["selectedProject"].is_object());
    const std::string project = state["selectedProject"]["name"].get<std::string>();

    const Json::Value* bundle = nullptr;
    for (const auto& b : state["bundles"])
        if (b["name"] == project) bundle = &b;
    ASSERT_NE(bundle, nullptr) << state["bundles"].dump();
    EXPECT_EQ((*bundle)["loaded"], true);
    EXPECT_EQ((*bundle)["success"], true);
    EXPECT_EQ((*bundle)["message"], "Ok");
    EXPECT_EQ((*bundle)["loading"], false);

    const Json::Value* scene = nullptr;
    for (const auto& s : state["scenes"])
        if (s["path"] == (*bundle)["scene"]) scene = &s;
    ASSERT_NE(scene, nullptr) << state["scenes"].dump();
    EXPECT_GT((*scene)["renderers"].get<int>(), 0);
    EXPECT_GT((*scene)["objects"].get<int>(), (*scene)["renderers"].get<int>() / 2);

    // Every material slot holds a material made from the model service's definitions; some are textured.
    const Json::Value& materials = state["materials"];
    EXPECT_GT(materials["slots"].get<int>(), 0);
    EXPECT_EQ(materials["fromService"], materials["slots"]);
    EXPECT_GT(materials["textured"].get<int>(), 0);
    EXPECT_EQ(state["textures"]["downloading"], false);
    EXPECT_EQ(state["modelReady"], true);

    // The viewer camera was placed around the model (its rig starts at 10, 10, 10).
    ASSERT_EQ(state["cameras"].size(), 1u);
    EXPECT_EQ(state["cameras"][0]["path"], "CameraRigs/ThreeDViewerRig/ThreeDCamera");
    EXPECT_NE(state["cameras"][0]["position"], Json::Value::array({10.0, 10.0, 10.0}));

    bool cached = false;
    for (const auto& c : state["cache"]) cached = cached || (c["name"] == project && c["bytes"].get<long>() > 0);
    EXPECT_TRUE(cached) << state["cache"].dump();

    for (const char* shot : {"02-catalogue.png", "03-catalogue-next-page.png", "04-project.png"})
        EXPECT_TRUE(Files::isFile(dir.file(shot))) << shot;
    const Image::Pixels signInShot = readPng(dir.file("01-sign-in.png"));
    EXPECT_EQ(signInShot.width, 1280);
    EXPECT_LT(dominantShare(signInShot), 0.9);
    for (const char* shot : {"05-model.png", "06-model-textured.png"}) {
        SCOPED_TRACE(shot);
        const Image::Pixels model = readPng(dir.file(shot));
        EXPECT_LT(dominantShare(model), 0.9);
        EXPECT_GT(modelShare(model), 0.25);
    }

    // The layout configurator: the ground floor with the two dragged items, one selected, in 3D.
    const Json::Value layout = readJson(dir.file("layout.json"));
    EXPECT_EQ(layout["panel"]["name"], "LayoutConfiguratorPanel");
    const Json::Value& lc = layout["configurator"];
    EXPECT_EQ(lc["open"], true);
    EXPECT_EQ(lc["view"], "3d");
    ASSERT_TRUE(lc["floors"].is_array() && !lc["floors"].empty()) << lc.dump();
    EXPECT_EQ(lc["selectedFloor"], lc["floors"][0]["id"]);
    ASSERT_EQ(lc["floors"][0]["copies"].size(), 2u) << lc.dump();
    for (const auto& c : lc["floors"][0]["copies"]) EXPECT_EQ(c["active"], true);
    for (const char* shot : {"08-layout-plan.png", "09-layout-items.png", "10-layout-3d.png"}) {
        SCOPED_TRACE(shot);
        EXPECT_LT(dominantShare(readPng(dir.file(shot))), 0.9);
    }
}

TEST(EndToEnd, ScriptErrorsEndTheRunWithTheirReason) {
    TestSupport::TempDir dir;
    // A malformed line is refused before anything starts.
    writeFile(dir.file("bad.script"), "wait-frames 1\nclick\n");
    const AppRun bad = runApp(dir.path(), "--script bad.script");
    EXPECT_EQ(bad.status, 2) << bad.output;
    EXPECT_NE(bad.output.find("bad.script: line 2: click takes 1 argument(s), got 0"), std::string::npos) << bad.output;
    EXPECT_FALSE(Files::exists(dir.file("data/demo-content"))) << bad.output;

    // A condition that does not hold says what holds instead.
    writeFile(dir.file("wait.script"), "wait-frames 2\nwait-until panel 5 timeout 0.5\nscreenshot never.png\n");
    const AppRun waited = runApp(dir.path(), "--script wait.script");
    EXPECT_EQ(waited.status, 1) << waited.output;
    EXPECT_NE(waited.output.find("wait.script: line 2: wait-until panel 5 did not hold within 0.5 s: panel 0 (LoginCanvas)"),
              std::string::npos)
        << waited.output;
    EXPECT_FALSE(Files::exists(dir.file("never.png")));
}

TEST(EndToEnd, AConfiguredPortalStartsNoDemoPortalAndLeavesTheFieldsEmpty) {
    TestSupport::TempDir dir;
    writeFile(dir.file("look.script"), "wait-frames 2\ndump look.json\n");
    const AppRun run = runApp(dir.path(), "--portal-url http://127.0.0.1:9 --script look.script");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("demo portal"), std::string::npos) << run.output;
    EXPECT_FALSE(Files::exists(dir.file("data/demo-content")));
    const Json::Value look = readJson(dir.file("look.json"));
    EXPECT_EQ(findText(look, "EmailField/Text"), nullptr) << look["texts"].dump();

    const AppRun badUrl = runApp(dir.path(), "--portal-url ftp://example --script look.script");
    EXPECT_EQ(badUrl.status, 2) << badUrl.output;
}

}  // namespace

// AR with the recorded camera: the model stands on the marker in every screenshot, and the pose
// in the dump is where the recording's camera really was.
TEST(EndToEnd, ARWithTheFileCameraKeepsTheModelOnTheMarkerAsTheViewpointMoves) {
    TestSupport::TempDir dir;
    constexpr int kFrames = 6;
    const std::string frames = dir.file("frames");
    const std::string generate = "'" ARDENTIX_CONTENT_PATH "' --camera-frames '" + frames + "' --frame-count " +
                                 std::to_string(kFrames) + " --frame-width 640 --frame-height 360 > /dev/null";
    ASSERT_EQ(std::system(generate.c_str()), 0);
    const AppRun run = runApp(dir.path(), "--camera '" + frames + "' --script '" ARDENTIX_AR_SCRIPT "'");
    ASSERT_EQ(run.status, 0) << run.output;
    // Nothing the AR run causes is logged as a warning or an error.
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("[warning]", 0) != 0 && line.rfind("[error]", 0) != 0) continue;
        for (const char* topic : {"camera", "Camera", "Bounding Box", "Project Changes", "marker", "Marker"}) {
            EXPECT_EQ(line.find(topic), std::string::npos) << line;
        }
    }

    for (const char* name : {"ar-01", "ar-02", "ar-03"}) {
        SCOPED_TRACE(name);
        const Json::Value state = readJson(dir.file(std::string(name) + ".json"));
        EXPECT_EQ(state["panel"]["name"], "ARPanel");
        const Json::Value& ar = state["ar"];
        EXPECT_EQ(ar["mode"], true);
        EXPECT_EQ(ar["cameraState"], "running");
        EXPECT_EQ(ar["cameraSource"], "file:" + frames);
        EXPECT_EQ(ar["frameSize"], Json::Value::array({640, 360}));
        EXPECT_EQ(ar["markerSeen"], true);
        EXPECT_EQ(ar["modelPlaced"], true);
        EXPECT_EQ(ar["modelVisible"], true);
        EXPECT_EQ(ar["status"], "");
        EXPECT_EQ(state["errorBox"]["visible"], false);
        // The camera is where one of the recorded frames was taken (holder frame: y up, z to the
        // top of the sheet), within 5 mm.
        const Json::Value& p = ar["markerPose"]["cameraInHolder"];
        double best = 1e9;
        for (int i = 0; i < kFrames; ++i) {
            double eye[3];
            Ardentix::Content::cameraFrameEye(i, kFrames, eye);
            const double dx = p[0].get<double>() - eye[0], dy = p[1].get<double>() + eye[2], dz = p[2].get<double>() + eye[1];
            best = std::min(best, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
        EXPECT_LT(best, 0.005);
        // The picture: the camera image around a green plot on the sheet in the middle.
        const Image::Pixels shot = readPng(dir.file(std::string(name) + ".png"));
        std::size_t green = 0, total = 0;
        for (int y = shot.height / 4; y < shot.height * 3 / 4; ++y)
            for (int x = shot.width / 4; x < shot.width * 3 / 4; ++x, ++total) {
                const std::uint8_t* px = &shot.rgba[(static_cast<std::size_t>(y) * shot.width + x) * 4];
                if (px[1] > px[0] + 30 && px[1] > px[2] + 30) ++green;
            }
        EXPECT_GT(static_cast<double>(green) / static_cast<double>(total), 0.15);
        EXPECT_LT(dominantShare(shot), 0.5);
    }
}

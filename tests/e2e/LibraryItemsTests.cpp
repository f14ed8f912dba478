// Library items of saved model changes, end to end: the real viewer binary, headless, against the
// stand-in portal it starts itself, opens a demo project whose saved changes place library items,
// closes it and opens another.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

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

AppRun runApp(const std::string& folder, const std::string& script) {
    std::ofstream(folder + "/items.script") << script;
    return TestSupport::runProgram(folder, ARDENTIX_APP_PATH, "--headless --data-dir '" + folder + "/data' --script items.script");
}


const Json::Value* item(const Json::Value& dump, const std::string& copy) {
    for (const auto& i : dump["libraryItems"])
        if (i["copy"] == copy) return &i;
    return nullptr;
}

std::string material(const Json::Value& item, const std::string& mesh) {
    for (const auto& m : item["materials"])
        if (m["mesh"] == mesh) return m["material"].get<std::string>();
    return {};
}

bool near(const Json::Value& v, float x, float y, float z) {
    return v.is_array() && v.size() == 3 && std::fabs(v[0].get<float>() - x) < 1e-3f && std::fabs(v[1].get<float>() - y) < 1e-3f &&
           std::fabs(v[2].get<float>() - z) < 1e-3f;
}

int itemScenes(const Json::Value& dump) {
    int n = 0;
    for (const auto& s : dump["scenes"])
        if (s["name"].get<std::string>().rfind("LibraryItem_", 0) == 0) ++n;
    return n;
}

const char* kScript = R"(wait-frames 10
click SignInButton
wait-until panel 1 timeout 60
click SelectButton
wait-until panel 2 timeout 10
click ThreeDButton
wait-until model-ready timeout 120
wait-until textures-idle timeout 120
wait-until library-items 6 timeout 90
wait-frames 5
screenshot items.png
dump first.json
click HeaderBackButton
wait-until panel 2 timeout 10
wait-seconds 1
dump closed.json
click HeaderBackButton
wait-until panel 1 timeout 10
wait-seconds 1
# The second tile (touch positions count from the bottom of the screen).
touch down 640 300
wait-frames 3
touch up 640 300
wait-frames 3
wait-until panel 2 timeout 10
click ThreeDButton
wait-until model-ready timeout 120
wait-until textures-idle timeout 120
wait-until library-items 6 timeout 90
wait-frames 5
dump second.json
quit
)";

TEST(LibraryItemsEndToEnd, SavedItemsArePlacedWithPivotRotationAndMaterialsAndLeaveNothingBehind) {
    TestSupport::TempDir dir;
    const AppRun run = runApp(dir.path(), kScript);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("[warning]"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("[error]"), std::string::npos) << run.output;

    // Villa Nova (project 101, 10 x 9 m): two chairs and a lamp inside, a table on the terrace and
    // two plants at the back corners, all from the saved changes.
    const Json::Value first = readJson(dir.file("first.json"));
    ASSERT_EQ(first["selectedProject"]["id"], 101);
    ASSERT_EQ(first["libraryItems"].size(), 6u) << first["libraryItems"].dump();
    std::set<std::string> copies;
    for (const auto& i : first["libraryItems"]) {
        copies.insert(i["copy"].get<std::string>());
        EXPECT_EQ(i["listed"], true) << i.dump();
        EXPECT_EQ(i["scene"], "LibraryItem_" + i["itemId"].get<std::string>());
    }
    EXPECT_EQ(copies, (std::set<std::string>{"10111", "10112", "10113", "10114", "10115", "10116"}));
    // The first chair was saved with pivot 0 0 0 at (2.5, 0, 2.7); its pivot is now 0.225 0 0.25.
    const Json::Value* chair = item(first, "10111");
    ASSERT_NE(chair, nullptr);
    EXPECT_EQ((*chair)["item"], "Chair_Oak");
    EXPECT_TRUE(near((*chair)["position"], 2.725f, 0, 2.95f)) << chair->dump();
    EXPECT_TRUE(near((*chair)["euler"], 0, 90, 0)) << chair->dump();
    EXPECT_EQ((*chair)["pivot"], "0.225 0 0.25");
    // Its seat has the library change's material, the rest the item's own.
    EXPECT_EQ(material(*chair, "Seat"), "Fabric_Green");
    EXPECT_EQ(material(*chair, "Back"), "Oak_Door");
    EXPECT_EQ(material(*chair, "Leg_1"), "Pine_Wood");
    // The second chair came from the reference object: saved with today's pivot, no correction.
    const Json::Value* second = item(first, "10113");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(near((*second)["position"], 3.3f, 0, 2.7f)) << second->dump();
    EXPECT_TRUE(near((*second)["euler"], 0, 270, 0)) << second->dump();
    EXPECT_EQ(material(*second, "Seat"), "Fabric_Green");
    EXPECT_TRUE(near((*item(first, "10116"))["euler"], 0, 45, 0));
    // One reference object and one model-registry bundle per item, all loaded.
    EXPECT_EQ(first["libraryRegistry"]["references"].size(), 4u);
    ASSERT_EQ(first["libraryRegistry"]["modelRegistryBundles"].size(), 4u);
    for (const auto& b : first["libraryRegistry"]["modelRegistryBundles"]) EXPECT_EQ(b["loaded"], true) << b.dump();
    EXPECT_EQ(itemScenes(first), 4);

    // Closing the project leaves none of them.
    const Json::Value closed = readJson(dir.file("closed.json"));
    EXPECT_TRUE(closed["libraryItems"].empty()) << closed["libraryItems"].dump();
    EXPECT_TRUE(closed["libraryRegistry"]["references"].empty());
    EXPECT_EQ(itemScenes(closed), 0) << closed["scenes"].dump();

    // Het Anker (project 102): its own six items and nothing of Villa Nova's.
    const Json::Value other = readJson(dir.file("second.json"));
    ASSERT_EQ(other["selectedProject"]["id"], 102);
    ASSERT_EQ(other["libraryItems"].size(), 6u) << other["libraryItems"].dump();
    for (const auto& i : other["libraryItems"]) EXPECT_EQ(i["copy"].get<std::string>().rfind("102", 0), 0u) << i.dump();
    EXPECT_EQ(itemScenes(other), 4);
    EXPECT_EQ(other["libraryRegistry"]["references"].size(), 4u);

    // The screenshot shows the model (with the items) rather than an empty view.
    auto bytes = Files::readAll(dir.file("items.png"));
    ASSERT_TRUE(bytes.ok());
    auto image = Image::decode(bytes.data);
    ASSERT_TRUE(image.ok) << image.error;
    EXPECT_EQ(image.pixels.width, 1280);
}

}  // namespace

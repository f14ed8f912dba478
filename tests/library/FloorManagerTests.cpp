// Floors and their plans: the floor list, the plan arithmetic, the plan download and its cache.
#include "LayoutFixture.h"

#include "platform/files/Files.h"
#include "platform/json/JsonFull.h"
#include "platform/render/Texture2D.h"

using Engine::Http::ScriptedReply;
using namespace LayoutTests;
using Ardentix::Floor;
using Ardentix::Plan;

namespace {

// The tests drive floors from the portal's JSON to a plan shown in the scene. Pure checks come
// first: how readFloorList orders and filters floors, and how a Plan turns pixel sizes, scale and
// unit into board, plane and camera values. The FloorPlans tests then script HTTP replies, fetch
// the floor list, start a plan load and step frames until it settles, after which they look at the
// area, the camera, the texture and the plan.png cache. Replies and documents have to be
// registered before loadFloors runs, and the flags are read between frame steps because the work
// is spread over frames.
std::vector<std::string> names(const Ardentix::FloorList& floors) {
    std::vector<std::string> out;
    for (const auto& f : floors) out.push_back(f->name);
    return out;
}

// Only the four plan values vary and the other fields keep their defaults, so a result can be
// traced to the arguments alone.
Floor planFloor(int width, int height, float scale, int unit) {
    Floor f;
    f.id = 21;
    f.planWidth = width;
    f.planHeight = height;
    f.planScale = scale;
    f.planUnit = unit;
    return f;
}

}  // namespace

// In the first case B has height 0 and comes first, while A and C tie at 3 and come out as C, A.
// In the second case A has a null content_id and is dropped, and E at -1 leads. B and C without a
// height and D with a null one tie with each other, so they follow in reverse order: D, C, B.
TEST(FloorList, IsSortedByHeightWithEqualHeightsReversedAndDropsFloorsWithoutAPlanDocument) {
    struct Case {
        const char* json;
        std::vector<std::string> expected;
    } cases[] = {
        {R"([{"id":1,"name":"A","floor_height":3,"content_id":5},{"id":2,"name":"B","floor_height":0,"content_id":5},
             {"id":3,"name":"C","floor_height":3,"content_id":5}])",
         {"B", "C", "A"}},
        {R"([{"id":1,"name":"A","floor_height":1,"content_id":null},{"id":2,"name":"B","content_id":5},
             {"id":3,"name":"C","content_id":6},{"id":4,"name":"D","floor_height":null,"content_id":7},
             {"id":5,"name":"E","floor_height":-1,"content_id":8}])",
         {"E", "D", "C", "B"}},
        {R"([])", {}},
    };
    for (const Case& c : cases) {
        auto parsed = Engine::Json::parse(c.json);
        ASSERT_TRUE(parsed.ok()) << c.json;
        EXPECT_EQ(names(Ardentix::readFloorList(parsed.value())), c.expected) << c.json;
    }
    // A member of the wrong type stops the list; the floors read before it are kept unsorted.
    auto bad = Engine::Json::parse(R"([{"id":1,"name":"A","floor_height":3,"content_id":5},
                                       {"id":2,"name":"B","content_id":5},{"id":3,"name":7,"content_id":5}])");
    Ardentix::FloorList partial;
    EXPECT_THROW(Ardentix::readFloorList(bad.value(), &partial), std::exception);
    // A floor without a height sorts below one at height 3, so a sorted result would read B, A.
    // The order A, B shows that the exception came before the sort.
    EXPECT_EQ(names(partial), (std::vector<std::string>{"A", "B"}));
}

TEST(PlanArithmetic, ScalesTheAreaAndTheCameraToThePlansRealSize) {
    // For 594 by 420 at scale 100 the board is 594 * 100 / 1000 = 59.4 by 42.0, whatever the unit.
    // The plane is a tenth of the board times the unit, 5.94 by 4.2, and keeps y at 1. The
    // orthographic size is half the board height times the unit, 42.0 / 2 = 21.0, and the camera
    // offset is minus half the plane's z, -2.1. Unit 2 doubles the last three but not the board.
    struct Case {
        int unit;
        glm::vec2 board;
        glm::vec3 plane;
        float ortho, cameraX;
    } cases[] = {
        {1, {59.4f, 42.0f}, {5.94f, 1.0f, 4.2f}, 21.0f, -2.1f},
        {2, {59.4f, 42.0f}, {11.88f, 1.0f, 8.4f}, 42.0f, -4.2f},
    };
    for (const Case& c : cases) {
        Plan plan(planFloor(594, 420, 100, c.unit), nullptr);
        EXPECT_NEAR(plan.BoardDimensions.x, c.board.x, 1e-4);
        EXPECT_NEAR(plan.BoardDimensions.y, c.board.y, 1e-4);
        EXPECT_FLOAT_EQ(plan.BoardScalings.y, 100.0f * c.unit);
        EXPECT_NEAR(plan.planeScalings.x, c.plane.x, 1e-4);
        EXPECT_NEAR(plan.planeScalings.y, c.plane.y, 1e-6);
        EXPECT_NEAR(plan.planeScalings.z, c.plane.z, 1e-4);
        EXPECT_NEAR(plan.orthographicSize, c.ortho, 1e-4);
        EXPECT_NEAR(plan.cameraOffsetX(), c.cameraX, 1e-4);
    }
    // Zero or negative values count as missing: no plan can be made from them.
    EXPECT_TRUE(planFloor(594, 420, 100, 1).hasPlanValues());
    // Each entry spoils one of the four values in turn, by zero or a negative number, and the
    // default Floor covers the case where none was set.
    for (const Floor& f : {planFloor(0, 420, 100, 1), planFloor(594, -1, 100, 1), planFloor(594, 420, 0, 1),
                           planFloor(594, 420, 100, -2), Floor{}})
        EXPECT_FALSE(f.hasPlanValues());
}

class FloorPlans : public LayoutFixture {
protected:
    const std::string floorsUrl = kApi + "project/12/floors";
    // The floors are wrapped in the status and data envelope, so callers pass just the JSON array.
    void serveFloors(const std::string& data) {
        http.on("GET", floorsUrl, ScriptedReply::ok(R"({"status":200,"data":)" + data + "}"));
    }
    // Expects serveFloors to have run. The callback must come exactly once within six frames. A
    // failing ASSERT here leaves only this helper, and the calling test carries on.
    void loadFloors() {
        int called = 0;
        floors->getFloorList([&] { ++called; });
        frames(6);
        ASSERT_EQ(called, 1);
    }
};

// Follows one plan from download to scene and cache, then repeats the load with fresh floor
// objects to show that the cache belongs to the floor id on disk and not to the object in memory.
TEST_F(FloorPlans, DownloadsThePlanOnceKeepsTheBytesAndScalesAreaAndCamera) {
    serveFloors(R"([{"id":21,"name":"Begane grond","floor_height":0,"content_id":401,"plan_width":594,
                    "plan_height":420,"scale":100,"unit":1},
                   {"id":22,"name":"Verdieping","floor_height":3,"content_id":402,"plan_width":594,
                    "plan_height":420,"scale":50,"unit":1}])");
    // The space in this name has to arrive as %20 in the download address registered below,
    // otherwise no reply matches.
    document(401, "ground floor.png");
    document(402, "first.png");
    const std::string planBytes = png(8, 6);
    http.on("GET", kApi + "project/12/contents/download/ground%20floor.png", ScriptedReply::ok(planBytes));
    // The second floor's image is 4 wide and the first one's 8, so the texture width checked later
    // tells which plan was loaded.
    http.on("GET", kApi + "project/12/contents/download/first.png", ScriptedReply::ok(png(4, 4)));
    loadFloors();
    ASSERT_TRUE(floors->floorList);
    EXPECT_EQ(dropdown->options.size(), 2u);

    floors->loadFloor();
    // Nothing was selected beforehand, so loadFloor falls back to the first floor of the sorted
    // list, the one at height 0.
    EXPECT_EQ(floors->selectedFloor->id, 21);
    // The flag is set within the call itself, before any frame has run, and drops once the plan is
    // in place.
    EXPECT_TRUE(floors->loadingFloorplan);
    frames(6);
    EXPECT_FALSE(floors->loadingFloorplan);
    EXPECT_NEAR(area->transform().localScale().x, 5.94f, 1e-4);
    EXPECT_NEAR(area->transform().localScale().z, 4.2f, 1e-4);
    EXPECT_NEAR(camera->orthographicSize, 21.0f, 1e-4);
    EXPECT_NEAR(camera->transform().position().x, -2.1f, 1e-4);
    auto texture = area->getComponent<Engine::MeshRenderer>()->sharedMaterial()->mainTexture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 8);
    auto cached = Engine::Files::readAll(dir.path() + "/12/floors/21/plan.png");
    ASSERT_TRUE(cached.ok());
    // The cache holds the downloaded bytes unchanged, not an image encoded again.
    EXPECT_EQ(std::string(cached.data.begin(), cached.data.end()), planBytes);
    EXPECT_TRUE(panels.empty());

    // The floor list downloaded again makes new floors: the plan comes from the cache, not the portal.
    const std::size_t before = http.count(kApi + "project/12/contents/download/");
    loadFloors();
    floors->loadFloor();
    frames(6);
    // The count is compared with the one taken before the reload, so a single further plan
    // download would fail here.
    EXPECT_EQ(http.count(kApi + "project/12/contents/download/"), before);
    EXPECT_NEAR(camera->orthographicSize, 21.0f, 1e-4);
}

// Covers three ways into a plan load: a broken cache file with a good download, a download that is
// no image, and a good image for a floor whose plan width is 0. Only the first may end with a plan
// and a cache file.
TEST_F(FloorPlans, AnUnreadableCacheIsFetchedAgainAndBadBytesFailTheLoadWithoutACache) {
    serveFloors(R"([{"id":21,"name":"Begane grond","content_id":401,"plan_width":594,"plan_height":420,
                    "scale":100,"unit":1},
                   {"id":23,"name":"Zolder","content_id":403,"plan_width":594,"plan_height":420,"scale":100,"unit":1},
                   {"id":24,"name":"Kelder","content_id":404,"plan_width":0,"plan_height":420,"scale":100,"unit":1}])");
    document(401, "ground.png");
    document(403, "attic.png");
    document(404, "cellar.png");
    http.on("GET", kApi + "project/12/contents/download/ground.png", ScriptedReply::ok(png(8, 6)));
    http.on("GET", kApi + "project/12/contents/download/attic.png", ScriptedReply::ok("not an image"));
    http.on("GET", kApi + "project/12/contents/download/cellar.png", ScriptedReply::ok(png(2, 2)));
    // The file has to sit at the very path the plan load looks at before the load starts, or the
    // case would be an ordinary first download.
    ASSERT_TRUE(Engine::Files::writeText(dir.path() + "/12/floors/21/plan.png", "garbage", true));
    loadFloors();
    ASSERT_EQ(floors->floorList->size(), 3u);

    struct Case {
        std::int32_t floorId;
        bool planned;
        bool cached;
    } cases[] = {{21, true, true}, {23, false, false}, {24, false, false}};
    for (const Case& c : cases) {
        // Cleared for each floor so that the panels seen belong to this load alone.
        panels.clear();
        // Floors are picked by id because the list is sorted, so the position in the JSON says
        // nothing about the position here.
        for (const auto& f : *floors->floorList)
            if (f->id == c.floorId) floors->selectedFloor = f;
        floors->loadFloorplan();
        frames(8);
        // The flag must drop after a failure too, not just after a plan was made.
        EXPECT_FALSE(floors->loadingFloorplan) << c.floorId;
        EXPECT_EQ(static_cast<bool>(floors->selectedFloor->plan), c.planned) << c.floorId;
        EXPECT_EQ(Engine::Files::isFile(dir.path() + "/12/floors/" + std::to_string(c.floorId) + "/plan.png"), c.cached)
            << c.floorId;
        // A failed plan load returns to the project options.
        EXPECT_EQ(panels, c.planned ? std::vector<int>{} : std::vector<int>{2}) << c.floorId;
    }
    auto cached = Engine::Files::readAll(dir.path() + "/12/floors/21/plan.png");
    // The good download replaced the garbage, so the next opening can use the cache.
    EXPECT_EQ(std::string(cached.data.begin(), cached.data.end()), png(8, 6));
}

TEST_F(FloorPlans, AFloorChangeShowsTheProcessingScreenUntilPlanAndLayoutAreDone) {
    serveFloors(R"([{"id":21,"name":"A","content_id":401,"plan_width":594,"plan_height":420,"scale":100,"unit":1},
                   {"id":22,"name":"B","floor_height":3,"content_id":402,"plan_width":297,"plan_height":210,
                    "scale":100,"unit":1}])");
    document(401, "a.png");
    document(402, "b.png");
    // The reply is held back so that there are frames in which the load is still under way and the
    // processing screen can be observed.
    http.on("GET", kApi + "project/12/contents/download/*", ScriptedReply::ok(png(4, 4)).after(5));
    Engine::SceneObject* busy = Engine::createObject("Busy");
    auto* saas = Engine::createObject("SaaS")->addComponent<Ardentix::SaaS>();
    saas->processingScreen = busy;
    // The user is shared static state that the starting SaaS component resets. It is saved here
    // and put back after the first frame, before the floor list is requested.
    auto user = Ardentix::SaaS::user;
    frames(1);  // SaaS starts signed out
    Ardentix::SaaS::user = user;
    loadFloors();
    floors->loadFloor();
    frames(15);
    // The first floor's load is over by now. Switching the screen off by hand makes sure that only
    // the floor change can switch it on again.
    busy->setActive(false);
    // Index 1 is floor 22, because floor 21 has no height and sorts before height 3.
    dropdown->setValue(1);
    EXPECT_TRUE(busy->activeSelf());
    frames(3);
    EXPECT_TRUE(busy->activeSelf());
    frames(20);
    EXPECT_FALSE(busy->activeSelf());
    EXPECT_EQ(floors->selectedFloor->id, 22);
    // Floor 22 is 210 high at scale 100, so the board height is 21.0 and half of it is 10.5.
    EXPECT_NEAR(camera->orthographicSize, 10.5f, 1e-4);
    EXPECT_EQ(camera->transform().position().z, 0.0f);  // the camera went back over the origin
}

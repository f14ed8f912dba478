// Placed library items of saved model changes: grouping, spacing, placement with the pivot
// correction and rotation, the further instances from the reference object, and the reset.
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "LibraryFixture.h"
#include "library/LibraryItemInstance.h"
#include "library/TempInstance.h"
#include "lumeo/LibraryItemReference.h"
#include "platform/json/JsonFull.h"

namespace {

using namespace LibraryTests;
using Ardentix::LibraryItemInstance;
using Ardentix::Lumeo::LibraryItemReference;
using Ardentix::Lumeo::LoadedItems;
using Ardentix::Lumeo::Manager;

// Compares each component by itself within 0.0001, which leaves room for the rounding of rotations
// and pivot sums.
bool near(const glm::vec3& a, const glm::vec3& b) { return glm::all(glm::epsilonEqual(a, b, 1e-4f)); }

// One saved copy as a test describes it. An empty instanceId or pivotString is written as empty
// text and not left out, and degrees is a turn about the vertical axis.
struct Placement {
    int item;
    std::string instanceId;
    std::string pivotString;
    glm::vec3 at;
    float degrees;
};

// Writes the placements as a saved change record in the given order, with identifiers counting
// from 1. The texts are inserted unescaped, and materials must already be a JSON array.
std::string changesJson(const std::vector<Placement>& placements, const std::string& materials = "[]") {
    std::string list;
    int identifier = 0;
    for (const auto& p : placements) {
        auto f = [](float v) { return Engine::Json::write(Engine::Json::Value(v)); };
        list += std::string(list.empty() ? "" : ",") + R"({"libraryItem":{"name":"Item)" + std::to_string(p.item) +
                R"(","id":")" + std::to_string(p.item) + R"(","libraryId":"3","project":12,"version":"1.0.0","instanceId":")" +
                p.instanceId + R"(","pivotString":")" + p.pivotString + R"("},"Accepted":true,"Changes":{"Position":{"New":{"x":)" +
                f(p.at.x) + R"(,"y":)" + f(p.at.y) + R"(,"z":)" + f(p.at.z) + R"(}},"Rotation":{"New":{"x":0,"y":)" + f(p.degrees) +
                R"(,"z":0}},"RestrictionData":{}},"identifier":)" + std::to_string(++identifier) + "}";
    }
    return R"({"id":1,"version":1,"materials":)" + materials + R"(,"family_instances":[)" + list + "]}";
}

// Supplies what the item loads share: two materials, metadata that puts today's pivot at 0.5 0 0,
// and an empty list of library changes. The item bundles are left to the tests, because their
// timing and failures are what differs.
class Loader : public LibraryFixture {
protected:
    std::vector<Engine::SceneObject*> loaded;
    Loader() {
        serveMaterials({"Oak", "Pine"});
        http.on("POST", metadataUrl(), ScriptedReply::ok(R"({"data":{"LibraryItem":{"Pivot":"0.5 0 0"}}})"));
        http.on("GET", libraryChangesUrl("1.0.0"), ScriptedReply::ok(R"({"data":[]})"));
    }
    // Parses the record and hands it over. The listener is added after the call, so it hears about
    // copies finished in later steps and would miss one reported during the call. The record is
    // gone when this method returns, so the loader cannot lean on it afterwards.
    void load(const std::string& json) {
        const auto doc = Engine::Json::parse(json);
        ASSERT_TRUE(doc.ok());
        const auto changesRecord = Ardentix::Lumeo::ModelChanges::FromJson(doc.value());
        loader->LoadLibraryItems(changesRecord.family_instances, changesRecord);
        loader->libraryItemsLoaded.add([this](Engine::SceneObject* o) { loaded.push_back(o); });
    }
    // Rules for one address can follow each other: a limited one answers its number of times, then
    // the next takes over.
    void serve(int item, ScriptedReply reply, int times = -1) { http.on("GET", itemUrl(12, 3, item), std::move(reply), times); }
    static std::string bundleOf(int item) { return itemBundle(item, "Item" + std::to_string(item), {{"Seat", "Oak"}, {"Leg", "Pine", {0.2f, 0, 0}}}, 700 + item); }
    // Searches the reported copies by name, which is their instance id when they have one.
    // Destroyed objects stay in the list as pointers, so they are skipped before their name is
    // read.
    Engine::SceneObject* copyNamed(const std::string& name) {
        for (auto* o : loaded)
            if (o && o->isAlive() && o->name() == name) return o;
        return nullptr;
    }
};

TEST_F(Loader, GroupsByItemIdInOrderOfFirstAppearanceOneGroupEveryFiveSeconds) {
    // Requests that stay unanswered keep both groups at their first load, so the counts show the
    // timing and nothing else.
    serve(55, ScriptedReply::noAnswer());
    serve(57, ScriptedReply::noAnswer());
    load(changesJson({{55, "1", "", {}, 0}, {57, "2", "", {}, 0}, {55, "3", "", {}, 0}}));
    // The order 55, 57, 55 gives two groups: 55 with instances 1 and 3, and 57 with instance 2.
    // The later 55 joins the existing group instead of starting a third.
    ASSERT_EQ(loader->instanceIdPairs.size(), 2u);
    EXPECT_EQ(loader->instanceIdPairs[0].key, "55");
    EXPECT_EQ(loader->instanceIdPairs[1].key, "57");
    ASSERT_EQ(loader->instanceIdPairs[0].librarySaveKeys.size(), 2u);
    EXPECT_EQ(loader->instanceIdPairs[0].librarySaveKeys[1].item->instanceId, "3");
    EXPECT_EQ(loader->instanceIdPairs[1].librarySaveKeys.size(), 1u);

    frames(2);
    EXPECT_EQ(http.count(itemUrl(12, 3, 55)), 1u);
    EXPECT_EQ(http.count(itemUrl(12, 3, 57)), 0u);
    // 240 steps of 0.02 s make 4.8 s, just short of the interval. The 15 steps below add 0.3 s and
    // pass it.
    for (int i = 0; i < 240; ++i) world.step(0.02);  // 4.8 s
    EXPECT_EQ(http.count(itemUrl(12, 3, 57)), 0u);
    for (int i = 0; i < 15; ++i) world.step(0.02);  // past 5 s
    EXPECT_EQ(http.count(itemUrl(12, 3, 57)), 1u);
    EXPECT_EQ(http.count(itemUrl(12, 3, 55)), 1u);  // the second A waits for the first's materials
}

TEST_F(Loader, CopiesGoToTheirSavedPlacesWithThePivotCorrectionAndTheOthersFollowTheReference) {
    serve(55, ScriptedReply::ok(bundleOf(55)));
    serve(57, ScriptedReply::ok(bundleOf(57)));
    // A saved with pivot 0 0 0 (metadata now 0.5 0 0); B; A again, saved with today's pivot.
    load(changesJson({{55, "101", "0 0 0", {2, 0, 3}, 90}, {57, "102", "0.5 0 0", {1, 0, 1}, 0}, {55, "103", "0.5 0 0", {4, 0, 3}, 270}}));
    ASSERT_TRUE(stepUntilParsed([&] { return copyNamed("103") && copyNamed("102"); }, 6000));

    Engine::SceneObject* first = copyNamed("101");
    ASSERT_NE(first, nullptr);
    // The pivot moved from 0 to 0.5 in x since saving, so 2 becomes 2.5. The shift is not turned
    // with the copy: turned by 90 degrees, it would have changed z instead.
    EXPECT_TRUE(near(first->transform().position(), {2.5f, 0, 3}));
    // (0, 90, 0): a quarter turn about the vertical axis.
    EXPECT_TRUE(near(first->transform().rotation() * glm::vec3(0, 0, 1), {1, 0, 0}));
    auto* instance = first->getComponent<LibraryItemInstance>();
    EXPECT_TRUE(instance->previouslyPlaced);
    EXPECT_TRUE(instance->instantiatedFromChangeVersion);
    // The corrected place is stored as the original, previous and default position as well. If one
    // kept the saved 2, the copy would seem to have been moved already.
    EXPECT_TRUE(near(instance->originalPosition, {2.5f, 0, 3}));
    EXPECT_TRUE(near(instance->referencedLibraryItem->prevPosition, {2.5f, 0, 3}));
    ASSERT_TRUE(instance->tempInstance && instance->tempInstance->unique && instance->tempInstance->unique->defaultPosition);
    EXPECT_TRUE(near(*instance->tempInstance->unique->defaultPosition, {2.5f, 0, 3}));

    Engine::SceneObject* third = copyNamed("103");
    // Saved with today's pivot, so the difference is zero and the saved place is used as it
    // stands.
    EXPECT_TRUE(near(third->transform().position(), {4, 0, 3}));
    EXPECT_TRUE(near(third->transform().rotation() * glm::vec3(0, 0, 1), {-1, 0, 0}));
    EXPECT_TRUE(near(copyNamed("102")->transform().position(), {1, 0, 1}));
    // The pivot: the seat sits half a unit left of the copy's origin.
    EXPECT_TRUE(near(first->find("Pivot/Seat")->transform().localPosition(), {0, 0, 0}));
    // The pivot child is shifted by the negative of the metadata value, so the parts move while
    // the copy's own origin stays on the pivot.
    EXPECT_TRUE(near(first->find("Pivot")->transform().localPosition(), {-0.5f, 0, 0}));
    EXPECT_EQ(http.count(itemUrl(12, 3, 55)), 1u);  // the third came from the reference
    EXPECT_EQ(loader->instanceIdPairs[0].librarySaveKeys[1].mainLibraryObject.get(), third);
    // One entry per item in order of loading: the second copy of 55 adds nothing here, though it
    // does count among the three loaded objects below.
    EXPECT_EQ(loader->used, (std::vector<std::string>{"55", "57"}));
    ASSERT_TRUE(stepUntil([&] { return LoadedItems::Instance()->loadedObjects().size() == 3u; }));
}

// With empty instance ids the two copies cannot be told apart by name. Both reaching their own
// place shows that neither took the other's saved record.
TEST_F(Loader, CopiesWithoutInstanceIdsAreMatchedByTheirOwnSaveKey) {
    serve(55, ScriptedReply::ok(bundleOf(55)));
    load(changesJson({{55, "", "0.5 0 0", {1, 0, 0}, 0}, {55, "", "0.5 0 0", {3, 0, 0}, 0}}));
    ASSERT_TRUE(stepUntilParsed([&] { return loaded.size() == 2u; }, 6000));
    std::vector<float> xs = {loaded[0]->transform().position().x, loaded[1]->transform().position().x};
    // Sorted because the order in which the copies are reported is not what is tested.
    std::sort(xs.begin(), xs.end());
    EXPECT_FLOAT_EQ(xs[0], 1.0f);
    EXPECT_FLOAT_EQ(xs[1], 3.0f);
}

TEST_F(Loader, AFailedFirstInstanceDoesNotStopTheRestOfItsGroup) {
    // Answers the first request and then gives way to the rule below, so the same address fails
    // once and works afterwards.
    serve(55, ScriptedReply::code(404, R"({"status":404})"), 1);
    serve(55, ScriptedReply::ok(bundleOf(55)));
    load(changesJson({{55, "101", "0.5 0 0", {1, 0, 0}, 0}, {55, "102", "0.5 0 0", {2, 0, 0}, 0}, {55, "103", "0.5 0 0", {3, 0, 0}, 0}}));
    ASSERT_TRUE(stepUntilParsed([&] { return copyNamed("102") && copyNamed("103"); }, 6000));
    EXPECT_TRUE(log.contains(Engine::LogKind::Warning, "Loaded Library was null"));
    EXPECT_EQ(copyNamed("101"), nullptr);
    // One request failed for 101 and one succeeded for 102. 103 needed none, as it is made from
    // the reference that 102 left.
    EXPECT_EQ(http.count(itemUrl(12, 3, 55)), 2u);
}

// Resets in the middle of the work, with one group finished, one bundle on its way and a separate
// registry item placed. Both what exists at that moment and what arrives later have to disappear.
TEST_F(Loader, TheResetLeavesNothingBehind) {
    serve(55, ScriptedReply::ok(bundleOf(55)));
    serve(57, ScriptedReply::ok(bundleOf(57)).after(400));  // still on its way at the reset
    load(changesJson({{55, "101", "0.5 0 0", {1, 0, 0}, 0}, {55, "103", "0.5 0 0", {3, 0, 0}, 0}, {57, "102", "0.5 0 0", {2, 0, 0}, 0}}));
    ASSERT_TRUE(stepUntilParsed([&] { return copyNamed("103") != nullptr; }, 6000));
    // Waits until the request for 57 has gone out. A reset before that would stop a load that had
    // not started, which is a different case.
    ASSERT_TRUE(stepUntil([&] { return http.count(itemUrl(12, 3, 57)) == 1u; }));
    auto* registryParent = world.createObject("Floor");
    auto* original = world.createObject("Item56");
    original->setActive(false);
    manager->addLibraryItem("56", 56, original);
    Engine::SceneObject* placed = manager->addLibraryItem(56, registryParent);
    // Held as a Ref because the copy is destroyed later, and the test has to ask about it after
    // that.
    Engine::Ref<Engine::SceneObject> copy = copyNamed("103");
    ASSERT_TRUE(copy);

    Manager::ResetAllLists();
    EXPECT_TRUE(LibraryItemReference::storage().empty());
    EXPECT_TRUE(LoadedItems::Instance()->loadedObjects().empty());
    EXPECT_TRUE(loader->instanceIdPairs.empty());
    EXPECT_TRUE(loader->used.empty());
    EXPECT_EQ(loader->libraryItemsLoaded.count(), 0u);
    EXPECT_TRUE(manager->initializedLibraryItems.empty());
    EXPECT_FALSE(placed->isAlive());
    // The item scenes go, and the bundle still on its way keeps nothing when it arrives.
    ASSERT_EQ(Manager::loadedBundles.size(), 2u);
    // Index 1 is the bundle of item 57, the second group. It is still listed after the reset, so
    // its arrival can be waited for.
    const Ardentix::BundleState* late = Manager::loadedBundles[1]->bundleState();
    ASSERT_TRUE(stepUntilParsed([&] { return late->success(); }, 6000));
    // rfind with position 0 can match at the start alone, so this tests for names beginning with
    // LibraryItem_.
    auto noItemScenes = [&] {
        for (auto* s : world.scenes())
            if (s->name().rfind("LibraryItem_", 0) == 0) return false;
        return true;
    };
    ASSERT_TRUE(stepUntilParsed(noItemScenes, 6000));
    // Gives the late completion more frames in which it could still place or record something,
    // before the lists are checked again.
    frames(30);
    EXPECT_FALSE(copy);
    for (auto* s : world.scenes()) EXPECT_NE(s->name().rfind("LibraryItem_", 0), 0u) << s->name();
    EXPECT_TRUE(LibraryItemReference::storage().empty());
    EXPECT_TRUE(LoadedItems::Instance()->loadedObjects().empty());
    // The bundle list outlived the first reset. It has to be empty after two more, with a few
    // frames in between.
    Manager::ResetAllLists();
    frames(5);
    Manager::ResetAllLists();
    EXPECT_TRUE(Manager::loadedBundles.empty());
}

}  // namespace

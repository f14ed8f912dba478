// Library items placed in the model scene: pivot handling, the reference object and its copies,
// and the materials of item objects.
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "LibraryFixture.h"
#include "foundation/Notice.h"
#include "library/LibraryItemInstance.h"
#include "library/TempInstance.h"
#include "lumeo/LibraryItemReference.h"
#include "lumeo/MetaDataManager.h"
#include "platform/render/Shader.h"

namespace {

using namespace LibraryTests;
using Ardentix::LibraryItem;
using Ardentix::LibraryItemInstance;
using Ardentix::TempInstance;
using Ardentix::Lumeo::LibraryItemReference;
using Ardentix::Lumeo::LoadedItems;
using Engine::LogKind;

// These tests follow a library item from its saved record to a finished copy in the scene. The
// first group checks pivots without a scene: how a pivot text is parsed, and how the metadata's
// pivot is weighed against the saved one. The Placing tests script the metadata, bundle and
// library changes replies, then step until the placement callback fires. The first placement
// leaves a hidden reference object under the item's id, and copies are made from it. The Materials
// tests build an item object by hand to check placeholders, material changes and the answers of
// the changes request. Cached materials, loaded items and references are shared state that several
// checks read directly.
bool near(const glm::vec3& a, const glm::vec3& b) { return glm::all(glm::epsilonEqual(a, b, 1e-4f)); }

// The ids 55, 3 and 12 and the version 1.1.0 match itemUrl(12, 3, 55) and
// libraryChangesUrl("1.1.0") used for the scripted replies. Changing one of them here leaves the
// requests without a matching reply.
std::shared_ptr<LibraryItem> chair(const std::string& instanceId = "4711", const std::string& pivotString = "") {
    auto item = std::make_shared<LibraryItem>("55", "3", "Chair_Oak", "Eiken stoel", 9001, "", "", "k55", 12, "1.1.0");
    item->instanceId = instanceId;
    item->pivotString = pivotString;
    return item;
}

// Spaces around the text are allowed and a fourth number is ignored, but two spaces between
// numbers make the text unreadable. Numbers use a point whatever the locale, so "1,5 0 0" is
// refused rather than read as 1 or 1.5.
TEST(LibraryItemPivot, TextsAreThreeInvariantNumbers) {
    struct Case {
        const char* text;
        std::optional<glm::vec3> expected;
    };
    const Case cases[] = {
        {"0.5 0 1.25", glm::vec3(0.5f, 0, 1.25f)},
        {"  -1 2e-1 +3  ", glm::vec3(-1, 0.2f, 3)},
        {"1 2 3 4", glm::vec3(1, 2, 3)},
        {"1,5 0 0", std::nullopt},
        {"1 2", std::nullopt},
        {"1  2 3", std::nullopt},
        {"a b c", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = LibraryItem::parsePivot(c.text);
        // An ASSERT, because the next step dereferences the result and must not run when the parse
        // gave nothing.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_TRUE(near(*got, *c.expected));
        }
    }
}

// CalculateOffset returns the metadata's pivot and stores it in the item with its text. The old
// pivot is kept only if the item had a saved text and the metadata carries a different one: saved
// "0 0 0" against "0.5 0 0" gives the old pivot 0 0 0. A metadata pivot that can't be read counts
// as "0 0 0" with a warning, and then a saved "0.5 0 0" becomes the old pivot.
TEST(LibraryItemPivot, OffsetAndTheOldPivot) {
    TestSupport::LogCapture log;
    struct Case {
        const char* what;
        const char* saved;
        std::optional<std::string> meta;  // the "Pivot" text, or no property
        glm::vec3 offset;
        glm::vec3 pivot;
        std::string pivotString;
        // An old pivot of zero and no old pivot are different results, hence the optional.
        std::optional<glm::vec3> oldPivot;
        bool warned;
    };
    const Case cases[] = {
        {"no pivot anywhere", "", std::nullopt, {0, 0, 0}, {0, 0, 0}, "", std::nullopt, false},
        {"first pivot", "", "0.5 0 1.25", {0.5f, 0, 1.25f}, {0.5f, 0, 1.25f}, "0.5 0 1.25", std::nullopt, false},
        {"pivot changed since the save", "0 0 0", "0.5 0 0", {0.5f, 0, 0}, {0.5f, 0, 0}, "0.5 0 0", glm::vec3(0), false},
        {"same pivot text", "0.5 0 0", "0.5 0 0", {0.5f, 0, 0}, {0.5f, 0, 0}, "0.5 0 0", std::nullopt, false},
        {"pivot gone", "0.5 0 0", std::nullopt, {0, 0, 0}, {0, 0, 0}, "", std::nullopt, false},
        {"unreadable pivot", "", "0,5 0 0", {0, 0, 0}, {0, 0, 0}, "0 0 0", std::nullopt, true},
        {"unreadable pivot, saved one", "0.5 0 0", "left", {0, 0, 0}, {0, 0, 0}, "0 0 0", glm::vec3(0.5f, 0, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log is shared by the cases, so it is emptied for each one; otherwise an earlier
        // warning would count for a later case.
        log.clear();
        auto item = chair("", c.saved);
        // The chair helper fills in only the text, so the matching vector is set here to give the
        // item the state of a loaded save. An empty text doesn't parse and stands for zero.
        item->pivot = item->pivotString.empty() ? glm::vec3(0) : *LibraryItem::parsePivot(item->pivotString);
        Ardentix::Lumeo::MetaServerObject meta("LibraryItem");
        // A width is set in every case, so the cases without a pivot still have metadata, just not
        // that property.
        meta.AppProperty("Width", 600, false);
        if (c.meta) meta.AppProperty("Pivot", *c.meta, false);
        EXPECT_TRUE(near(item->CalculateOffset(&meta), c.offset));
        EXPECT_TRUE(near(item->pivot, c.pivot));
        EXPECT_EQ(item->pivotString, c.pivotString);
        ASSERT_EQ(item->oldPivotOffset.has_value(), c.oldPivot.has_value());
        if (c.oldPivot) {
            EXPECT_TRUE(near(*item->oldPivotOffset, *c.oldPivot));
        }
        EXPECT_EQ(log.count(LogKind::Warning) > 0, c.warned);
    }
    auto item = chair();
    // Missing metadata is allowed and gives no offset.
    EXPECT_TRUE(near(item->CalculateOffset(nullptr), glm::vec3(0)));
}

// Reads a record as it stands in the saved changes. A null externalId comes out as unset instead
// of failing the read, and the whole number 90 is accepted for the float rotation.
TEST(LibraryItemRecord, ReadFromSavedChanges) {
    const auto doc = Engine::Json::parse(
        R"({"name":"Chair_Oak","FriendlyName":"Eiken stoel","id":"55","hash":"k","libraryId":"3","externalId":null,)"
        R"("project":101,"version":"1.1.0","instanceId":"10111","pivotString":"0 0 0","pivot":{"x":0,"y":0,"z":0},)"
        R"("degreeRotation":90,"canDuplicateAndSwap":true,"isPartOfScene":false})");
    ASSERT_TRUE(doc.ok());
    auto item = LibraryItem::FromJson(doc.value());
    EXPECT_EQ(item->name, "Chair_Oak");
    EXPECT_EQ(item->friendlyName, "Eiken stoel");
    EXPECT_EQ(item->id, "55");
    EXPECT_FALSE(item->externalId);
    EXPECT_EQ(item->project, 101);
    EXPECT_EQ(item->version, "1.1.0");
    EXPECT_EQ(item->instanceId, "10111");
    EXPECT_EQ(item->pivotString, "0 0 0");
    EXPECT_FLOAT_EQ(item->degreeRotation, 90.0f);
}

// --- placing ---

class Placing : public LibraryFixture {
protected:
    // Gets one entry per finished placement. A failed one adds a null pointer, so tests wait for
    // the list to fill and then look at the entry.
    std::vector<Engine::SceneObject*> placed;
    std::vector<LibraryItem::LibraryItemStatus> statuses;

    // The replies that the placements share are registered up front. The bundle is left to each
    // test, which decides whether it arrives or fails.
    Placing() {
        serveMaterials({"Oak", "Pine", "Fabric_Green"});
        http.on("POST", metadataUrl(), ScriptedReply::ok(R"({"data":{"LibraryItem":{"Pivot":"0.5 0 1.25","Width":450}}})"));
        http.on("GET", libraryChangesUrl("1.1.0"),
                ScriptedReply::ok(R"({"data":{"id":1,"materials":[{"Id":"Fabric_Green","gameObjectid":"","mainMeshId":"Seat"}]}})"));
    }
    void serveBundle(ScriptedReply reply) { http.on("GET", itemUrl(12, 3, 55), std::move(reply)); }
    // Collects both callbacks of the placement, the object and the status changes, so tests can
    // check results and their order after stepping.
    void place(const std::shared_ptr<LibraryItem>& item) {
        item->placeLibraryItem([this](Engine::SceneObject* o) { placed.push_back(o); }, 12,
                               [this](LibraryItem&, LibraryItem::LibraryItemStatus s) { statuses.push_back(s); }, nullptr, true, {},
                               false, false, false);
    }
    // The seat's position is chosen against the pivot 0.5 0 1.25 served above: once the offset is
    // taken off, only its height of 0.4 remains. The leg sits at the origin.
    static std::string bundle() { return itemBundle(55, "Chair_Oak", {{"Seat", "Oak", {0.5f, 0.4f, 1.25f}}, {"Leg", "Pine", {0, 0, 0}}}, 755); }
    // Returns null if the part or its renderer is missing, so a test can assert on the result
    // before using it.
    std::shared_ptr<Engine::Material> materialOn(Engine::SceneObject* copy, const std::string& part) {
        auto* o = copy->find("Pivot/" + part);
        auto* r = o ? o->getComponent<Engine::MeshRenderer>() : nullptr;
        return r ? r->sharedMaterial() : nullptr;
    }
};

// The first placement goes the whole way through download, pivot, reference and copy. The second
// uses the same item id with another instance id and must get by with the reference.
TEST_F(Placing, TheFirstPlacementLoadsPreparesAndCopiesTheSecondReusesTheReference) {
    serveBundle(ScriptedReply::ok(bundle()));
    auto item = chair();
    place(item);
    ASSERT_TRUE(stepUntilParsed([&] { return !placed.empty(); }));
    Engine::SceneObject* copy = placed.at(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(statuses, (std::vector<LibraryItem::LibraryItemStatus>{LibraryItem::LibraryItemStatus::Downloading,
                                                                      LibraryItem::LibraryItemStatus::Downloaded}));
    // The bundle's root went under "Pivot" at -pivot; it is the hidden reference of the item.
    auto [found, reference] = LibraryItemReference::TryGet("55");
    // The reference is looked up by the item's id, not by the instance id, which is why later
    // copies of the same item find it.
    ASSERT_TRUE(found);
    EXPECT_EQ(reference->name(), "Chair_Oak");
    EXPECT_FALSE(reference->activeSelf());
    ASSERT_NE(reference->find("Pivot"), nullptr);
    EXPECT_TRUE(near(reference->find("Pivot")->transform().position(), {-0.5f, 0, -1.25f}));
    // The seat's bundle position 0.5, 0.4, 1.25 plus the shift of -0.5, 0, -1.25 gives 0, 0.4, 0.
    EXPECT_TRUE(near(reference->find("Pivot/Seat")->transform().position(), {0, 0.4f, 0}));
    EXPECT_NE(reference->getComponent<TempInstance>(), nullptr);
    EXPECT_EQ(item->loadedSceneName, "Chair_Oak");
    EXPECT_EQ(item->pivotString, "0.5 0 1.25");
    EXPECT_TRUE(item->UpdatedMetaDownloaded());

    // The copy: named by its instance id, in the item's scene, tied to the item.
    EXPECT_EQ(copy->name(), "4711");
    EXPECT_TRUE(copy->activeSelf());
    EXPECT_EQ(copy->scene(), reference->scene());
    auto* instance = copy->getComponent<LibraryItemInstance>();
    ASSERT_NE(instance, nullptr);
    // The text "4711" of the item is turned into a number for the instance.
    EXPECT_EQ(instance->instanceId, 4711);
    EXPECT_EQ(instance->referencedLibraryItem, item);
    EXPECT_TRUE(instance->isNew);
    ASSERT_EQ(item->instantiatedLibraryItems.size(), 1u);
    EXPECT_NE(copy->find("Pivot/Seat")->getComponent<Engine::MeshCollider>(), nullptr);
    ASSERT_EQ(Ardentix::Lumeo::Manager::loadedBundles.size(), 1u);

    // Its materials: the library change on the seat, then listed.
    ASSERT_TRUE(stepUntil([&] { return LoadedItems::Instance()->contains(copy); }));
    // The copy is handed over before its materials are settled, so these checks have to come after
    // the wait for LoadedItems.
    ASSERT_NE(materialOn(copy, "Seat"), nullptr);
    EXPECT_EQ(materialOn(copy, "Seat")->name(), "Fabric_Green");
    // The changes name only the seat, so the leg keeps the material from the bundle.
    EXPECT_EQ(materialOn(copy, "Leg")->name(), "Pine");
    const auto* changesRequest = http.requests().data();
    for (const auto& r : http.requests())
        if (r.url == libraryChangesUrl("1.1.0")) changesRequest = &r;
    ASSERT_NE(changesRequest->header("Accept"), nullptr);
    EXPECT_EQ(*changesRequest->header("Accept"), "Application/json");
    // The request carries the item's own key as bearer token, which differs from the k55 the chair
    // was built with.
    EXPECT_EQ(*changesRequest->header("Authorization"), "Bearer item-key-55");

    // Again: no download, a copy at once.
    const auto downloads = http.count(itemUrl(12, 3, 55));
    auto again = chair("4712");
    place(again);
    // No frame is stepped between placing and this check, so the callback has to run inside the
    // call when the reference exists.
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[1]->name(), "4712");
    EXPECT_EQ(http.count(itemUrl(12, 3, 55)), downloads);
}

// An instance id such as "chair-one" can't be stored as a number. The engine's id of the copy
// takes its place, both in the component and as the object's name, so the two still agree, and the
// log names the rejected text.
TEST_F(Placing, InstanceIdsThatAreNotNumbersFallBackToTheEnginesId) {
    serveBundle(ScriptedReply::ok(bundle()));
    place(chair("chair-one"));
    ASSERT_TRUE(stepUntilParsed([&] { return !placed.empty(); }));
    auto* instance = placed[0]->getComponent<LibraryItemInstance>();
    EXPECT_EQ(instance->instanceId, placed[0]->instanceId());
    EXPECT_EQ(placed[0]->name(), std::to_string(placed[0]->instanceId()));
    EXPECT_TRUE(log.containsText("\"chair-one\" of library item 55 is not a number"));
}

// A failed download still calls back, with a null object, so whoever waits for the placement isn't
// left hanging. No reference is registered, so the failure isn't mistaken for a loaded item later.
TEST_F(Placing, AFailedBundleReportsNoCopy) {
    serveBundle(ScriptedReply::code(404, R"({"status":404})"));
    place(chair());
    ASSERT_TRUE(stepUntil([&] { return !placed.empty(); }));
    EXPECT_EQ(placed[0], nullptr);
    EXPECT_EQ(statuses.back(), LibraryItem::LibraryItemStatus::Failed);
    EXPECT_TRUE(log.contains(LogKind::Warning, "Something went wrong with downloading the assetbundle of the libraryItem"));
    EXPECT_FALSE(LibraryItemReference::TryGet("55").first);
}

TEST_F(Placing, AnUnreadablePivotPlacesTheItemWithoutOffset) {
    // Drops the replies from the constructor, since this test needs other metadata. Everything the
    // placement asks for has to be registered again, the materials included.
    http.clearRules();
    serveMaterials({"Oak", "Pine", "Fabric_Green"});
    http.on("POST", metadataUrl(), ScriptedReply::ok(R"({"data":{"LibraryItem":{"Pivot":"0,5 0 1"}}})"));
    http.on("GET", libraryChangesUrl("1.1.0"), ScriptedReply::ok(R"({"data":[]})"));
    serveBundle(ScriptedReply::ok(bundle()));
    place(chair());
    ASSERT_TRUE(stepUntilParsed([&] { return !placed.empty(); }));
    ASSERT_NE(placed[0], nullptr);
    // With no usable pivot the offset is zero, so the seat stays exactly where the bundle put it.
    EXPECT_TRUE(near(placed[0]->find("Pivot/Seat")->transform().localPosition(), {0.5f, 0.4f, 1.25f}));
    EXPECT_TRUE(log.containsText("The pivot \"0,5 0 1\" of library item 55 is not three numbers"));
    // "data": [] lists the copy without assigning anything.
    ASSERT_TRUE(stepUntil([&] { return LoadedItems::Instance()->contains(placed[0]); }));
    // With no changes to apply, the seat shows the bundle's own material.
    EXPECT_EQ(materialOn(placed[0], "Seat")->name(), "Oak");
}

// --- materials of an item object ---

class Materials : public LibraryFixture {
protected:
    Engine::SceneObject* object = nullptr;
    TempInstance* temp = nullptr;
    // Builds by hand what a bundle would otherwise bring: an object with two parts that share the
    // material Oak. The LumeoManager is destroyed first and a frame is stepped before the object
    // is made, so the manager is gone by then.
    Materials() {
        Engine::destroy(services->getComponent<Ardentix::Lumeo::LumeoManager>());  // no model start-up for hand-made objects
        frames(1);
        object = world.createObject("4711");
        // The object stays inactive until its parts, material references and TempInstance are
        // complete, and is switched on as the last step.
        object->setActive(false);
        for (const char* name : {"Seat", "Back"}) {
            auto* part = world.createObject(name, object);
            part->addComponent<Engine::MeshFilter>();
            part->addComponent<Engine::MeshRenderer>();
            part->addComponent<MaterialBehaviour>();
        }
        auto* lumeo = object->addComponent<Ardentix::Lumeo::Model::LumeoBehaviourv2>();
        // One material name maps to both parts, which lets a test see whether they get separate
        // placeholders.
        lumeo->materialRefs = {{"Oak", {object->find("Seat"), object->find("Back")}}};
        temp = object->addComponent<TempInstance>();
        object->setActive(true);
    }
    std::shared_ptr<Engine::Material> on(const char* part) {
        return object->find(part)->getComponent<Engine::MeshRenderer>()->sharedMaterial();
    }
};

// Goes through both stages in order: placeholders for a material that isn't cached, then the
// assignment of changes. The order matters, because the second half checks that a part without a
// usable change still shows its placeholder.
TEST_F(Materials, AnUncachedMaterialShowsTheMagentaPlaceholderUntilTheChangeMaterialsArrive) {
    temp->DefaultMaterialApplication();
    for (const char* part : {"Seat", "Back"}) {
        auto m = on(part);
        ASSERT_NE(m, nullptr);
        // The placeholder carries the name of the material it stands in for.
        EXPECT_EQ(m->name(), "Oak");
        ASSERT_NE(m->shader(), nullptr);
        EXPECT_EQ(m->shader()->name(), "Orlanthe/Sliced/ColorSliced");
        EXPECT_EQ(Engine::Color32(m->getColor("_Color")), Engine::Color32(255, 0, 254, 255));
    }
    EXPECT_NE(on("Seat"), on("Back"));  // one placeholder per object
    // Placeholders alone don't count as loaded; the object is listed only after AssignMaterials.
    EXPECT_FALSE(LoadedItems::Instance()->contains(object));

    auto green = Engine::Material::create(Engine::Shader::find("Orlanthe/Color"), "Fabric_Green");
    // The cache is keyed by material name, so putting the material in directly spares the test a
    // download.
    Ardentix::Lumeo::MaterialManager::processedMaterials["Fabric_Green"] = green;
    std::vector<Ardentix::Lumeo::MaterialChanges> seen;
    Ardentix::Lumeo::MaterialChangesLoader::Instance()->materialsLoaded.add(
        [&](const Ardentix::Lumeo::MaterialChanges& c) { seen.push_back(c); });
    // One change for each outcome: a cached material on an existing part, a material that isn't
    // cached, and a part the object doesn't have. The last two are skipped and don't stop the
    // first.
    temp->AssignMaterials({{"Fabric_Green", "", "Seat"}, {"Fabric_Red", "", "Back"}, {"Fabric_Green", "", "Nowhere"}});
    // The cached material itself is assigned, not a copy, so this compares pointers.
    EXPECT_EQ(on("Seat"), green);
    EXPECT_EQ(on("Back")->shader()->name(), "Orlanthe/Sliced/ColorSliced");  // not cached: unchanged
    ASSERT_EQ(seen.size(), 1u);
    // Only the applied change is announced, and the object id left empty in the change has been
    // filled in with the object's name, 4711.
    EXPECT_EQ(seen[0], (Ardentix::Lumeo::MaterialChanges{"Fabric_Green", "4711", "Seat"}));
    // Two of the three changes could not be applied, yet the object is listed.
    EXPECT_TRUE(LoadedItems::Instance()->contains(object));
}

// The flag and the list have to be read together: an empty array is a success without a list,
// while an error status or unreadable text is a failure without one. OnCompleteLoad fires on
// success only, and the user is told only about failures.
TEST_F(Materials, TheLibraryChangesAnswers) {
    struct Case {
        const char* what;
        ScriptedReply reply;
        bool ok;
        // The number of changes received; unset means no list was handed over at all, which isn't
        // the same as a list of size 0.
        std::optional<std::size_t> changes;
        bool completed;
        const char* told;  // what the user is told, after "...could not be loaded: "; none: nothing
    };
    const Case cases[] = {
        {"empty array", ScriptedReply::ok(R"({"data": [ ]})"), true, std::nullopt, true, nullptr},
        {"changes", ScriptedReply::ok(R"({"data":{"materials":[{"Id":"A","mainMeshId":"Seat"}]}})"), true, 1, true, nullptr},
        {"error status", ScriptedReply::code(401, R"({"message":"no"})"), false, std::nullopt, false, "the server answered with an error (401)."},
        {"garbage", ScriptedReply::ok("{data"), false, std::nullopt, false, "the server's answer could not be read."},
    };
    auto* notice = world.createObject("Notice")->addComponent<Ardentix::Notice>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same notice serves all cases, so a message left from one would be taken for the next
        // one's.
        notice->hide();
        http.clearRules();
        http.on("GET", libraryChangesUrl("1.0.0"), c.reply);
        bool done = false, ok = false, completed = false;
        std::optional<std::vector<Ardentix::Lumeo::MaterialChanges>> got;
        temp->OnCompleteLoad = [&] { completed = true; };
        // The callback only stores its results; the checks wait until it has run.
        temp->startRoutine(temp->DownloadLibraryChanges("item-key", "", [&](bool o, auto changes) {
            done = true, ok = o, got = std::move(changes);
        }));
        ASSERT_TRUE(stepUntil([&] { return done; }));
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(got ? std::optional<std::size_t>(got->size()) : std::nullopt, c.changes);
        EXPECT_EQ(completed, c.completed);
        const std::string told = "The saved changes of a library item could not be loaded: ";
        EXPECT_EQ(notice->shown(), c.told != nullptr) << notice->text();
        if (c.told) {
            // Finding the text at position 0 means the notice starts with it, so it may go on with
            // further words.
            EXPECT_EQ(notice->text().rfind(told + c.told, 0), 0u) << notice->text();
            // The log names the object, 4711, while the notice speaks only of a library item.
            EXPECT_TRUE(log.containsText("The saved changes of library item 4711 could not be downloaded: " + std::string(c.told)));
        }
    }
}

// Without an authorisation for the item, LoadMaterial gives up with a warning instead of sending a
// request that has no key.
TEST_F(Materials, WithoutAKeyNothingIsRequested) {
    object->getComponent<Ardentix::Lumeo::Model::LumeoBehaviourv2>()->materialRefs.clear();
    temp->LoadMaterial({}, false, nullptr);
    EXPECT_TRUE(log.contains(LogKind::Warning, "Could not find auth for this item"));
    EXPECT_EQ(http.requests().size(), 0u);
}

}  // namespace

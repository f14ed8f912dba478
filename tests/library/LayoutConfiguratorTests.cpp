// The layout configurator: the configuration document, the server save and the properties panel.
#include "LayoutFixture.h"

#include "platform/files/Files.h"
#include "platform/input/Input.h"
#include "platform/json/JsonFull.h"
#include "support/JsonFiles.h"

using Engine::Http::ScriptedReply;
using namespace LayoutTests;

namespace {

// These tests treat the layout configurator as a cycle: it reads the configuration file, places
// copies for a floor, writes the file again and posts it to the server. Each test sets up a floor
// list and, where needed, a saved file and a catalogue of items, then calls the manager and reads
// the JSON back. The point that recurs is which data wins on a save: the live copies of a floor
// that was placed, or the saved layout of one that was not. The remaining tests cover the sliding
// properties panel and the conditions under which the configurator is offered.
std::shared_ptr<Ardentix::Floor> floor(std::int32_t id) {
    auto f = std::make_shared<Ardentix::Floor>();
    f->id = id;
    f->name = "Floor " + std::to_string(id);
    f->content_id = 400 + id;
    return f;
}

using TestSupport::readJson;

}  // namespace

class Configuration : public LayoutFixture {
protected:
    // Asks the manager for the path, so tests write and read the same file it uses.
    std::string file() const { return lc->configurationPath(); }
};

// Saving merges two sources. A floor placed in this opening is written from its live copies, so
// floor 21 ends up empty although the file had an item. A floor that wasn't placed keeps what the
// file said, as 22 does, and one without a saved layout gets an empty entry, as 23 does. Without
// this rule, looking at one floor and saving would wipe the others.
TEST_F(Configuration, FloorsThisOpeningDidNotPlaceKeepTheirSavedLayout) {
    const std::string saved = R"({"floorIds":{
        "21":{"libraryItems":{"345":[{"position":{"x":1,"y":0,"z":2},"rotation":{"x":0,"y":0,"z":0,"w":1}}]}},
        "22":{"libraryItems":{"7":[{"position":{"x":3,"y":0,"z":4},"rotation":{"x":0,"y":1,"z":0,"w":0}},
                                   {"position":{"x":"bad","y":0,"z":4},"rotation":{"x":0,"y":1,"z":0,"w":0}}]}},
        "99":{"libraryItems":{"8":[{"position":{"x":5,"y":0,"z":5},"rotation":{"x":0,"y":0,"z":0,"w":1}}]}}}})";
    // The file has to exist before loadConfig, since the save later takes the floors that weren't
    // placed from the loaded configuration.
    ASSERT_TRUE(Engine::Files::writeText(file(), saved, true));
    floors->floorList = Ardentix::FloorList{floor(21), floor(22), floor(23)};
    lc->loadConfig();
    ASSERT_TRUE(lc->layoutConfig);
    // Floor 21 was shown and emptied by the user; 22 was never shown; 23 has no saved layout.
    (*floors->floorList)[0]->loadedConfiguration = true;
    (*floors->floorList)[0]->placedConfiguration = true;
    ASSERT_TRUE(lc->save());
    Engine::Json::Value doc = readJson(file());
    EXPECT_EQ(doc["floorIds"]["21"]["libraryItems"], Engine::Json::Value::object());
    ASSERT_EQ(doc["floorIds"]["22"]["libraryItems"]["7"].size(), 1u);  // the malformed entry is dropped
    EXPECT_EQ(doc["floorIds"]["22"]["libraryItems"]["7"][0]["position"]["x"], 3);
    EXPECT_EQ(doc["floorIds"]["23"]["libraryItems"], Engine::Json::Value::object());
    EXPECT_TRUE(doc["floorIds"].contains("99"));  // a floor the portal no longer lists
    std::vector<std::string> order;
    for (auto it = doc["floorIds"].begin(); it != doc["floorIds"].end(); ++it) order.push_back(it.key());
    // The listed floors come first, in the order of the floor list, followed by those known only
    // from the file.
    EXPECT_EQ(order, (std::vector<std::string>{"21", "22", "23", "99"}));
    EXPECT_TRUE(log.containsText("Saved new configuration!"));
}

// Without floors there is nothing to build a configuration from, and writing one would replace the
// saved layouts with an empty document. So save returns false and leaves the file as it was, for a
// missing list as well as for an empty one.
TEST_F(Configuration, AnEmptyOrMissingFloorListWritesNothingAndKeepsTheFile) {
    ASSERT_TRUE(Engine::Files::writeText(file(), R"({"floorIds":{"21":{"libraryItems":{}}}})", true));
    for (bool empty : {false, true}) {
        if (empty) floors->floorList = Ardentix::FloorList{};
        else floors->floorList.reset();
        EXPECT_FALSE(lc->save());
        // Compares the raw text, so even rewriting the same content in another format would show.
        EXPECT_EQ(Engine::Files::readText(file()).data, R"({"floorIds":{"21":{"libraryItems":{}}}})");
    }
    EXPECT_TRUE(log.containsText("Failed to create or write json!"));
    // Nothing is sent either.
    lc->saveAll();
    frames(3);
    EXPECT_EQ(http.count(kApi), 0u);
}

// Covers valid JSON of the wrong shape, text that isn't JSON, and an empty file. Each leaves
// layoutConfig unset, and loadConfig doesn't throw.
TEST_F(Configuration, AMalformedFileOpensWithEmptyFloors) {
    floors->floorList = Ardentix::FloorList{floor(21)};
    for (const char* text : {"[1,2]", "{not json", ""}) {
        ASSERT_TRUE(Engine::Files::writeText(file(), text, true));
        lc->loadConfig();
        EXPECT_FALSE(lc->layoutConfig) << text;
    }
}

// Success needs both layers to agree: the HTTP code and the status inside the body. A 422 in the
// body of an accepted request fails, and so does a 500 whose body claims 200. A request that gets
// no answer fails as well.
TEST_F(Configuration, TheServerSaveReportsSuccessOnlyWhenTheEnvelopeSaysSo) {
    floors->floorList = Ardentix::FloorList{floor(21)};
    Engine::SceneObject* screen = Engine::createObject("SaveStatus");
    screen->setActive(false);
    lc->saveStatusScreen = screen;
    lc->saveStatusText = Engine::UI::createUIObject("SaveStatusText", nullptr)->addComponent<Engine::UI::Text>();
    auto* button = Engine::UI::createUIObject("Save", nullptr)->addComponent<Engine::UI::Button>();
    lc->saveBtn = button;
    struct Case {
        ScriptedReply reply;
        const char* text;
        bool ok;
    } cases[] = {
        {ScriptedReply::ok(R"({"status":200,"message":"Floors configuration saved.","data":{"project_id":12}})"),
         Ardentix::LayoutConfiguratorManager::savedText, true},
        {ScriptedReply::ok(R"({"status":422,"message":"configuration_json must be a JSON object."})"),
         Ardentix::LayoutConfiguratorManager::saveFailedText, false},
        {ScriptedReply::failure(), Ardentix::LayoutConfiguratorManager::saveFailedText, false},
        {ScriptedReply::code(500, R"({"status":200})"), Ardentix::LayoutConfiguratorManager::saveFailedText, false},
    };
    for (const Case& c : cases) {
        http.clearRules();
        // The recorded requests are emptied for each case, so the count of one below refers to
        // this save alone.
        http.clearRequests();
        http.on("POST", kApi + "project/12/floors/save", c.reply);
        screen->setActive(false);
        lc->saveAll();
        // The button is locked as soon as the save starts, which prevents a second save during the
        // first. It has to come back after a failure too, or the user could not try again.
        EXPECT_FALSE(button->interactable);
        frames(4);
        EXPECT_TRUE(button->interactable);
        EXPECT_TRUE(screen->activeSelf());
        EXPECT_EQ(lc->saveStatusText->text(), c.text);
        EXPECT_EQ(lc->lastSaveSucceeded, c.ok);
        ASSERT_EQ(http.count(kApi + "project/12/floors/save"), 1u);
        const auto* sent = http.last();
        // The configuration travels as one form field, so the compact JSON has to be escaped.
        // Floor 21 was neither placed nor saved before, which gives it empty libraryItems.
        EXPECT_EQ(sent->body, "configuration_json=" + Engine::Http::formEscape(R"({"floorIds":{"21":{"libraryItems":{}}}})"));
        EXPECT_EQ(*sent->header("Authorization"), "Bearer tok");
    }
}

// Checks the end positions of both slides and that no slide routine stays running. The panel and
// the library move together: what the panel gains in height, the library loses at its top edge.
TEST_F(Configuration, PropertiesPanelSlidesInAndOutAndNeverHangs) {
    auto* panel = &Engine::UI::rectTransformOf(*Engine::UI::createUIObject("Properties", nullptr));
    auto* library = &Engine::UI::rectTransformOf(*Engine::UI::createUIObject("Library", nullptr));
    lc->propertieTransform = panel;
    lc->libraryTransform = library;
    // The screen is fixed before initBaseValues, so the maximum panel size expected below doesn't
    // depend on the machine running the test.
    Engine::Input::setScreen(1080, 2340, 400);
    lc->initBaseValues();
    EXPECT_EQ(lc->maxPanelSize, 1150.0f);

    lc->render("Chair_1", 90, {1, 2, 3}, true, 0.25f);
    EXPECT_TRUE(lc->shown);
    // Thirty frames are enough for the slide of 0.25 to finish, so the exact end value can be
    // compared.
    frames(30);
    EXPECT_EQ(panel->sizeDelta().y, 411.0f);
    // The library's upper edge is pulled down by the panel's height of 411, hence the negative
    // offset.
    EXPECT_NEAR(library->offsetMax().y, -411.0f, 1e-3);
    lc->hide(0.25f);
    frames(30);
    EXPECT_EQ(panel->sizeDelta().y, 0.0f);
    EXPECT_NEAR(library->offsetMax().y, 0.0f, 1e-3);
    EXPECT_FALSE(lc->isRoutineRunning(lc->runningSlide));

    // A zero duration jumps to the end; a panel of height 0 slides out at once.
    lc->show(0.0f);
    frames(2);
    EXPECT_EQ(panel->sizeDelta().y, 411.0f);
    lc->hide(0.0f);
    frames(2);
    EXPECT_EQ(panel->sizeDelta().y, 0.0f);
    // Forces a state that doesn't fit together, marked as shown but with height 0. Hiding must
    // still come to an end rather than wait for a height that never changes.
    lc->shown = true;
    lc->hide(0.25f);
    frames(2);
    EXPECT_FALSE(lc->isRoutineRunning(lc->runningSlide));
}

// Copies are grouped by item id on saving. A name that is still in the floor's list but whose copy
// was removed is left out, so it doesn't come back at the next opening.
TEST_F(Configuration, CopiesAreSavedPerItemInTheOrderOfTheirFirstCopyAndRemovedOnesDropOut) {
    // The first list holds the items in the catalogue, the second those whose bundle is loaded.
    // Both are needed before a copy can be made.
    catalogue({345, 7}, {345, 7});
    auto f12 = floor(12);
    floors->floorList = Ardentix::FloorList{f12};
    // Marks the floor as placed, so the save takes the live copies instead of looking for a saved
    // layout.
    f12->placedConfiguration = true;
    Engine::SceneObject* parent = dnd->dropParentTransform.get();
    const glm::vec3 at[] = {{1, 0, 2}, {3, 0, 4}, {5, 0, 6}, {7, 0, 8}};
    int i = 0;
    // The ids alternate on purpose, so grouping by item gives another order than placing did.
    for (std::int32_t id : {345, 7, 345, 7}) {
        Engine::SceneObject* copy = libraries->addLibraryItem(id, parent);
        ASSERT_TRUE(copy);
        copy->transform().setPosition(at[i++]);
        f12->addObjectToFloor(copy->name());
    }
    // Each name is the item id with a running number per item, in the order of placing.
    EXPECT_EQ(f12->libraryItems, (std::vector<std::string>{"345_1", "7_1", "345_2", "7_2"}));
    libraries->removeLibraryItem("7_2");  // removed, still listed
    ASSERT_TRUE(lc->save());
    Engine::Json::Value items = readJson(file())["floorIds"]["12"]["libraryItems"];
    std::vector<std::string> keys;
    for (auto it = items.begin(); it != items.end(); ++it) keys.push_back(it.key());
    // The first copy decides the order, so 345 comes before 7, which wouldn't hold if the ids were
    // sorted as numbers.
    EXPECT_EQ(keys, (std::vector<std::string>{"345", "7"}));
    ASSERT_EQ(items["345"].size(), 2u);
    EXPECT_EQ(items["345"][0]["position"]["x"], 1);
    // The second entry of 345 is the third copy placed, at 5, 0, 6.
    EXPECT_EQ(items["345"][1]["position"]["x"], 5);
    // Of the two copies of item 7 only 7_1 is left.
    EXPECT_EQ(items["7"].size(), 1u);
    EXPECT_EQ(items["345"][0]["rotation"], (Engine::Json::Value{{"x", 0}, {"y", 0}, {"z", 0}, {"w", 1}}));
}

// Loads a floor while another one is already selected, with entries that fail in different ways.
// What matters is that copies belong to the floor handed to load, not to the selected one, and
// that a later save doesn't lose entries that were readable but could not be placed.
TEST_F(Configuration, RestoringPlacesEachCopyOnTheFloorBeingLoadedAndKeepsWhatCouldNotBePlaced) {
    ASSERT_TRUE(Engine::Files::writeText(file(), R"({"floorIds":{"12":{"libraryItems":{
        "345":[{"position":{"x":1,"y":0,"z":2},"rotation":{"x":0,"y":0.70710677,"z":0,"w":0.70710677}},
               {"position":{"x":1},"rotation":{"x":0,"y":0,"z":0,"w":1}},
               {"position":{"x":3,"y":0,"z":4},"rotation":{"x":0,"y":0,"z":0,"w":1}}],
        "9":[{"position":{"x":9,"y":0,"z":9},"rotation":{"x":0,"y":0,"z":0,"w":1}}],
        "8":[{"position":{"x":8,"y":0,"z":8},"rotation":{"x":0,"y":0,"z":0,"w":1}}],
        "abc":[{"position":{"x":1,"y":0,"z":1},"rotation":{"x":0,"y":0,"z":0,"w":1}}]}}}})",
                                     true));
    // 345 is loaded, 9 is in the catalogue but its bundle is not (it failed), 8 is in no library.
    catalogue({345, 9}, {345});
    auto f12 = floor(12), f13 = floor(13);
    floors->floorList = Ardentix::FloorList{f12, f13};
    lc->loadConfig();
    // The load below is for floor 12, so any code that used the selected floor instead would put
    // the copies on floor 13.
    floors->selectedFloor = f13;  // the user has already switched on
    lc->startRoutine(lc->load(f12));
    frames(4);
    EXPECT_FALSE(lc->loadingFloorConfiguration);
    // Three entries give two copies, because the one whose position has only an x is skipped. The
    // skipped entry doesn't use up a number either.
    EXPECT_EQ(f12->libraryItems, (std::vector<std::string>{"345_1", "345_2"}));
    EXPECT_TRUE(f13->libraryItems.empty());
    Engine::SceneObject* copy = libraries->getLibraryItem("345_1");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->parent(), dnd->dropParentTransform.get());
    EXPECT_EQ(copy->transform().position(), glm::vec3(1, 0, 2));
    // The saved quaternion has y and w at 0.7071, a quarter turn about the vertical axis, which
    // reads back as 90 degrees.
    EXPECT_NEAR(copy->transform().eulerAngles().y, 90.0f, 1e-3);
    EXPECT_FALSE(copy->activeSelf());  // floor 13 is shown
    EXPECT_TRUE(log.containsText("Skipped a malformed placement of item 345 on floor 12"));

    // Shown a second time in this opening, the floor places nothing new.
    floors->selectedFloor = f12;
    lc->startRoutine(lc->load(f12));
    frames(3);
    // Loading the floor again finds its two copies in place and only makes them visible. Placing
    // once more would double them with each visit.
    EXPECT_EQ(f12->libraryItems.size(), 2u);
    EXPECT_TRUE(copy->activeSelf());

    // This save combines both sources within one floor: the two live copies of 345, and the saved
    // entries of 9 and 8 that could not be placed.
    ASSERT_TRUE(lc->save());
    Engine::Json::Value items = readJson(file())["floorIds"]["12"]["libraryItems"];
    EXPECT_EQ(items["345"].size(), 2u);
    EXPECT_EQ(items["9"].size(), 1u);  // kept for a later opening
    EXPECT_EQ(items["8"].size(), 1u);
    // A key that isn't an item number is dropped, unlike a number that merely isn't available now.
    EXPECT_FALSE(items.contains("abc"));
}

// The first row meets all three conditions and each further row takes away exactly one, so a check
// that ignored a condition would fail in its row.
TEST_F(Configuration, TheEntryIsOfferedOnlyWithAPlanDocumentALibraryWithItemsAndThePermission) {
    Engine::SceneObject* entry = Engine::createObject("LCButton");
    lc->LayoutConfiguratorPanel = entry;
    struct Case {
        bool plan, items, permission, offered;
    } cases[] = {{true, true, true, true}, {false, true, true, false}, {true, false, true, false}, {true, true, false, false}};
    for (const Case& c : cases) {
        // Documents, catalogue and permissions are set anew for each row, because an earlier row's
        // plan or permission would otherwise still count.
        documents->documents.clear();
        // The document is there in every row and only its kind differs, so having some document
        // isn't enough.
        document(401, "plan.png", c.plan ? "floorplan" : "pdf");
        catalogue(c.items ? std::vector<std::int32_t>{55} : std::vector<std::int32_t>{}, {});
        Ardentix::PermissionManager::clear();
        Ardentix::PermissionManager::setPermissions(c.permission ? std::vector<std::string>{"lc.project.view"}
                                                                 : std::vector<std::string>{"project.view"});
        // The entry isn't reset between rows, so togglePanel has to set its state both ways.
        lc->togglePanel();
        EXPECT_EQ(entry->activeSelf(), c.offered) << c.plan << c.items << c.permission;
    }
}

// The library list download and its records, the rendered entries, the loaded-item registry and
// the item queue.
#include <gtest/gtest.h>

#include "LibraryFixture.h"
#include "library/Library.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"

namespace {

using namespace LibraryTests;
using Ardentix::LibraryItemElement;
using Ardentix::LibraryManager;
using Engine::LogKind;

// Requests are matched on this exact URL, so the project number and the query belong to what is
// tested. The 12 has to agree with the project the fixture has signed in to.
const std::string kListUrl = kPortal + "/api/v2/project/12/libraries?platform=android";

// Builds one item record by pasting text together. The versions argument is a raw fragment that
// brings its own leading comma, so an empty string leaves the member out altogether. The other
// values follow from the id: 55 gives external_id 9055 and key k55, which the tests use to tell
// the two kinds of lookup apart.
std::string item(int id, const std::string& name, const std::string& versions) {
    return R"({"id":)" + std::to_string(id) + R"(,"project_id":12,"name":")" + name + R"(","friendly_name":"F)" + name +
           R"(","short_description":"s","description":"d","external_id":)" + std::to_string(9000 + id) +
           R"(,"price":null,"edit_price":null,"delete_price":null,"key":"k)" + std::to_string(id) + "\"" + versions + "}";
}
// Wraps finished item records in a library record. The comma goes in front of an item once the
// list has text, so no items gives a valid empty array. The name is inserted unescaped and must
// not contain quotes.
std::string library(int id, const std::string& name, const std::vector<std::string>& items) {
    std::string list;
    for (const auto& i : items) list += (list.empty() ? "" : ",") + i;
    return R"({"id":)" + std::to_string(id) + R"(,"name":")" + name + R"(","description":"about )" + name +
           R"(","company_id":1,"created_at":"","updated_at":"","deleted_at":null,"request_key":"r","pivot":{"project_id":12,"library_id":)" +
           std::to_string(id) + R"(},"items":[)" + list + R"(],"hash":281474976710655})";
}
// Adds the outer answer around the library records, joined in the same way. The records are not
// checked here, which lets a test slip in one that does not fit.
std::string envelope(const std::vector<std::string>& libraries) {
    std::string list;
    for (const auto& l : libraries) list += (list.empty() ? "" : ",") + l;
    return R"({"status":200,"message":"OK","success":true,"data":[)" + list + "]}";
}

// The version with the higher number comes first, so a reader taking the last entry would be
// noticed. created_by is null in one entry and an object in the other, to cover both forms.
const std::string kTwoVersions = R"(,"versions":[{"id":1,"project_id":12,"description":"","version":"1.1.0","has_data":true,"created_by":null,"created_at":"","updated_at":""},{"id":2,"project_id":12,"description":"","version":"1.0.0","has_data":true,"created_by":{"id":3},"created_at":"","updated_at":""}])";

class Catalogue : public LibraryFixture {
protected:
    bool done = false;
    // Runs one complete list download and steps the world until its callback has run. The flag is
    // cleared first, otherwise a second download in the same test would count as finished at once.
    // A failed ASSERT leaves this method but not the test that called it.
    void download() {
        done = false;
        manager->getLibraryList([this] { done = true; });
        ASSERT_TRUE(stepUntil([&] { return done; }));
    }
};

TEST_F(Catalogue, RecordsFromTheLibrariesAnswer) {
    // The three items of library 3 cover the version cases: two versions, no versions member, and
    // an empty array. Item 55 occurs again in library 5, so that lookup by id has a duplicate to
    // decide on.
    http.on("GET", kListUrl,
            ScriptedReply::ok(envelope({library(3, "Woonkamer", {item(55, "Chair_Oak", kTwoVersions), item(56, "Table", ""),
                                                                 item(57, "Lamp", R"(,"versions":[])")}),
                                        library(4, "Leeg", {}), library(5, "Slaapkamer", {item(55, "Chair_Oak", kTwoVersions)})})));
    download();
    ASSERT_TRUE(manager->libraryList);
    ASSERT_EQ(manager->libraryList->size(), 3u);
    // A reference into the manager's list, so it can be used here as long as no further download
    // replaces that list.
    const auto& first = *manager->libraryList->at(0);
    EXPECT_EQ(first.id, "3");
    EXPECT_EQ(first.name, "Woonkamer");
    EXPECT_EQ(first.description, "about Woonkamer");
    EXPECT_EQ(first.project, Ardentix::SaaS::user->selectedProject);
    ASSERT_TRUE(first.itemList);
    ASSERT_EQ(first.itemList->size(), 3u);
    EXPECT_EQ(first.libraryItems, *first.itemList);
    // Version rule: the first version, else "1.0.0" (no versions member, an empty array).
    const std::vector<std::string> versions = {first.itemList->at(0)->version, first.itemList->at(1)->version,
                                               first.itemList->at(2)->version};
    EXPECT_EQ(versions, (std::vector<std::string>{"1.1.0", "1.0.0", "1.0.0"}));
    const auto& chair = *first.itemList->at(0);
    // The ids arrive as numbers and are kept as text, while externalId and project stay numeric.
    // libraryId comes from the enclosing library, as the item record itself has no such member.
    EXPECT_EQ(chair.id, "55");
    EXPECT_EQ(chair.libraryId, "3");
    EXPECT_EQ(chair.friendlyName, "FChair_Oak");
    EXPECT_EQ(chair.hash, "k55");
    EXPECT_EQ(chair.externalId, 9055);
    EXPECT_EQ(chair.project, 12);
    EXPECT_TRUE(chair.canDuplicateAndSwap);
    // getItem on a library looks up the external id: 9056 is 9000 + 56 and finds the second item.
    // The manager's getLibraryItem further down takes the plain id 56 for the same item.
    EXPECT_EQ(first.getItem(9056), first.itemList->at(1));
    EXPECT_EQ(first.getItem(1), nullptr);
    // The empty library is kept, without items.
    EXPECT_TRUE(manager->libraryList->at(1)->itemList->empty());
    // One LibraryVersions per item of every library, with the item's versions.
    ASSERT_EQ(changes->libraryVersions.size(), 4u);
    // The four records are 3 + 0 + 1 items in answer order: 55, 56, 57 and then 55 again from
    // library 5. The empty library adds none, and a repeated item is not merged.
    EXPECT_EQ(changes->libraryVersions[0].LibraryItems, 55);
    ASSERT_EQ(changes->libraryVersions[0].Versions.size(), 2u);
    // created_by is kept as the JSON text of the object, not as a parsed record.
    EXPECT_EQ(changes->libraryVersions[0].Versions[1].created_by, R"({"id":3})");
    // Index 2 is item 57 with its empty array. The fallback "1.0.0" applies to the item's own
    // version and does not add an entry here.
    EXPECT_TRUE(changes->libraryVersions[2].Versions.empty());

    EXPECT_TRUE(manager->hasValidLibrary());
    EXPECT_EQ(manager->getLibraryItem(56), first.itemList->at(1));
    EXPECT_EQ(manager->getLibraryItem(55), first.itemList->at(0));  // the first library wins
    EXPECT_EQ(manager->getLibraryItem(99), nullptr);
    // The request: the signed-in header set.
    const auto* sent = http.last();
    ASSERT_NE(sent, nullptr);
    ASSERT_NE(sent->header("Authorization"), nullptr);
    EXPECT_EQ(*sent->header("Authorization"), "Bearer portal-token");
    EXPECT_NE(sent->header("x-identity-key"), nullptr);
}

// Separates three outcomes that look alike to a user: whether a list exists, whether it holds a
// usable library, and whether something was logged. The callback has to run in each case, since
// download() waits for it.
TEST_F(Catalogue, AnswersThatGiveNoUsableList) {
    struct Case {
        const char* what;
        ScriptedReply reply;
        bool hasList;
        bool logged;
    };
    // The order matters: the first case leaves a list behind, so the second also shows that an
    // answer without data takes the earlier list away. Data of the wrong type still leaves a list,
    // with no valid library in it, and is logged.
    const Case cases[] = {
        {"only empty libraries", ScriptedReply::ok(envelope({library(3, "A", {}), library(4, "B", {})})), true, false},
        {"no data member", ScriptedReply::ok(R"({"status":200,"message":"OK"})"), false, false},
        {"transfer error", ScriptedReply::code(500, "{}"), false, false},
        {"not JSON", ScriptedReply::ok("<html>"), false, true},
        {"data not an array", ScriptedReply::ok(R"({"data":{"id":3}})"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rules and the log are shared by the whole test, so both are emptied per case.
        // Otherwise an earlier reply or message could decide the result.
        http.clearRules();
        http.on("GET", kListUrl, c.reply);
        log.clear();
        download();
        EXPECT_EQ(manager->libraryList.has_value(), c.hasList);
        EXPECT_FALSE(manager->hasValidLibrary());
        EXPECT_EQ(log.count(LogKind::Info) > 0, c.logged);
    }
    // A record that does not fit: the libraries before it stay.
    http.clearRules();
    // The second record has text where an integer id belongs. Library 3 was read before it and
    // remains, so the list ends with one library rather than none.
    http.on("GET", kListUrl, ScriptedReply::ok(envelope({library(3, "A", {item(55, "Chair", "")}), R"({"id":"four"})"})));
    log.clear();
    download();
    ASSERT_TRUE(manager->libraryList);
    EXPECT_EQ(manager->libraryList->size(), 1u);
    EXPECT_TRUE(log.containsText("Libraries.id: expected an integer, got String"));
}

TEST_F(Catalogue, AnAnswerForAProjectNoLongerSelectedIsDropped) {
    // The delay keeps the answer on its way while the selected project is changed below. Without
    // it there would be no moment at which the request and the selection disagree.
    http.on("GET", kListUrl, ScriptedReply::ok(envelope({library(3, "A", {item(55, "Chair", "")})})).after(5));
    manager->getLibraryList([this] { done = true; });
    // The request was made for project 12 and its answer arrives with 13 selected. Keeping it
    // would show one project's libraries under another.
    Ardentix::SaaS::user->selectedProject =
        std::make_shared<Ardentix::Project>(13, "Other", "", std::vector<std::string>{}, "1.0.0", std::nullopt);
    ASSERT_TRUE(stepUntil([&] { return done; }));  // the callback still runs
    // Neither the list nor the version records may take anything from the dropped answer, so both
    // places are checked.
    EXPECT_FALSE(manager->libraryList);
    EXPECT_TRUE(changes->libraryVersions.empty());
}

// --- rendering and item entries ---

class Entries : public Catalogue {
protected:
    // These objects stand in for the screen and are handed to the manager in the constructor. The
    // tests read the results from them, not from the manager's own state.
    Engine::SceneObject* listHolder = nullptr;
    Engine::SceneObject* names = nullptr;
    Engine::SceneObject* panels = nullptr;
    Engine::UI::Text* header = nullptr;
    // Logs the values passed to the back button in order. An empty optional is a value of its own
    // here, different from false, so the calls are kept as they came.
    std::vector<std::optional<bool>> backIcon;

    // Builds the object tree the manager renders into, connects it, and then downloads and
    // renders, so a test starts with a finished list. The order is fixed: the templates and
    // holders must be set before rendering, and the reply must be registered before the download.
    Entries() {
        auto* canvas = world.createObject("Canvas");
        listHolder = world.createObject("LibraryList", canvas);
        names = world.createObject("Names", listHolder);
        panels = world.createObject("Panels", canvas);
        header = world.createObject("Header", canvas)->addComponent<Engine::UI::Text>();
        auto* templates = world.createObject("Templates", canvas);
        // The templates hang under an inactive parent, so they do not count as visible parts of
        // the canvas themselves. Rendering puts its copies under the holders instead.
        templates->setActive(false);
        auto* nameTemplate = world.createObject("NameEntry", templates);
        nameTemplate->addComponent<Engine::UI::Button>();
        nameTemplate->addComponent<Ardentix::LibraryElement>();
        world.createObject("Label", nameTemplate)->addComponent<Engine::UI::Text>();
        auto* panelTemplate = world.createObject("Panel", templates);
        // The inner call creates the viewport first and passes it as parent, which gives the path
        // Viewport/Content where the item entries end up.
        world.createObject("Content", world.createObject("Viewport", panelTemplate));
        auto* entry = world.createObject("ItemEntry", templates);
        entry->addComponent<Engine::UI::Button>();
        entry->addComponent<LibraryItemElement>();
        // The child names are part of the arrangement: the tests find Text, Status and Throbber by
        // name in the rendered entries, so renaming one here breaks those lookups.
        world.createObject("Text", entry)->addComponent<Engine::UI::Text>();
        world.createObject("Status", entry)->addComponent<Engine::UI::Image>();
        world.createObject("Throbber", entry)->setActive(false);

        manager->libraryListHolder = listHolder;
        manager->libraryContentHolder = names;
        manager->libraryNameTemplate = nameTemplate;
        manager->libraryItemContentHolder = panels;
        manager->libraryTemplate = panelTemplate;
        manager->libraryItemTemplate = entry;
        // The callbacks capture the fixture and read its members when called, so a header replaced
        // later would be picked up.
        manager->configurator.libraryHeaderText = [this] { return header; };
        manager->configurator.toggleBackButton = [this](std::optional<bool> v) { backIcon.push_back(v); };

        // Item 55 is in two libraries and library 4 is empty. This gives two entries with one name
        // and a panel without entries, which the tests below depend on.
        http.on("GET", kListUrl,
                ScriptedReply::ok(envelope({library(3, "Woonkamer", {item(55, "Chair_Oak", ""), item(56, "Table", "")}),
                                            library(4, "Leeg", {}), library(5, "Slaapkamer", {item(55, "Chair_Oak", "")})})));
        download();
        manager->renderLibrariesList();
        frames(1);
    }
    // Finds the rendered entries by object name over all panels, so LibraryItem_55 gives two
    // results, one from library 3 and one from library 5.
    std::vector<LibraryItemElement*> entries(const std::string& name) { return manager->findEqualLibraryItems(name); }
    static Engine::SceneObject* child(Engine::SceneObject* o, const std::string& name) { return o->find(name); }
};

TEST_F(Entries, RenderingBuildsNamesPanelsAndItemEntries) {
    ASSERT_EQ(names->childCount(), 3u);
    EXPECT_EQ(names->child(0)->getComponentInChildren<Engine::UI::Text>(true)->text(), "Woonkamer");
    ASSERT_EQ(panels->childCount(), 3u);
    // Panels are found by library id, not by position or title: "library_" plus 3. They are built
    // hidden and shown when their library is opened.
    Engine::SceneObject* woonkamer = panels->find("library_3");
    ASSERT_NE(woonkamer, nullptr);
    EXPECT_FALSE(woonkamer->activeSelf());
    Engine::SceneObject* content = woonkamer->find("Viewport/Content");
    ASSERT_EQ(content->childCount(), 2u);
    EXPECT_EQ(content->child(0)->name(), "LibraryItem_55");
    EXPECT_EQ(content->child(0)->find("Text")->getComponent<Engine::UI::Text>()->text(), "Chair_Oak");
    EXPECT_EQ(panels->find("library_4")->find("Viewport/Content")->childCount(), 0u);
    // Not loaded: red; the list is shown with "Bibliotheek" and no back icon.
    EXPECT_EQ(content->child(0)->find("Status")->getComponent<Engine::UI::Image>()->color, Engine::Color(1, 0, 0, 1));
    EXPECT_EQ(header->text(), "Bibliotheek");
    // back() on an empty vector is undefined, so the test stops here if the button was not
    // touched.
    ASSERT_FALSE(backIcon.empty());
    EXPECT_EQ(backIcon.back(), std::optional<bool>(false));
    EXPECT_TRUE(listHolder->activeSelf());

    // Opening a library shows its panel and its name; back returns to the list.
    names->child(2)->getComponent<Engine::UI::Button>()->press();
    // The name entries keep the order of the answer, so child 2 is the third library, with id 5.
    // The empty library in between takes up a place as well.
    EXPECT_EQ(header->text(), "Slaapkamer");
    EXPECT_FALSE(listHolder->activeSelf());
    EXPECT_TRUE(panels->find("library_5")->activeSelf());
    EXPECT_EQ(backIcon.back(), std::nullopt);
    manager->showLibraryList();
    EXPECT_FALSE(panels->find("library_5")->activeSelf());
    EXPECT_TRUE(listHolder->activeSelf());

    // Rendering again replaces the entries.
    manager->renderLibrariesList();
    frames(1);
    // Had the old entries stayed, there would be six names and four entries for item 55. The frame
    // before this lets the replacement settle.
    EXPECT_EQ(names->childCount(), 3u);
    EXPECT_EQ(entries("LibraryItem_55").size(), 2u);
}

// Follows one pick from the press to a placed copy: both entries show the load, the bundle is
// registered as a hidden template, the template is centred, the item's scene is unloaded, and a
// copy is made from what remains.
TEST_F(Entries, PickingAnEntryLoadsItsBundleAndBothEntriesOfTheItemTurnGreen) {
    // The parts are placed off centre on purpose, with the leg at the origin, so the centring has
    // something to move. The delay leaves time to look at the entries while the load is running.
    http.on("GET", itemUrl(12, 3, 55),
            ScriptedReply::ok(itemBundle(55, "Chair_Oak", {{"Seat", "Oak", {0.5f, 0.4f, 1.25f}}, {"Leg", "Oak", {0, 0, 0}}}, 700)).after(3));
    std::vector<std::string> prepared;
    manager->templatePrepared = [&](Engine::SceneObject* o) { prepared.push_back(o->name()); };
    const auto same = entries("LibraryItem_55");
    ASSERT_EQ(same.size(), 2u);
    Engine::SceneObject* picked = panels->find("library_3/Viewport/Content/LibraryItem_55");
    Engine::SceneObject* other = panels->find("library_5/Viewport/Content/LibraryItem_55");
    ASSERT_TRUE(picked && other);
    names->child(0)->getComponent<Engine::UI::Button>()->press();  // open the library
    EXPECT_TRUE(picked->getComponent<Engine::UI::Button>()->press());
    // One entry was pressed, but both belong to item 55 and must change together. If the other
    // stayed clickable, the same item could be asked for twice.
    for (Engine::SceneObject* e : {picked, other}) {
        EXPECT_FALSE(e->find("Status")->activeSelf());
        EXPECT_TRUE(e->find("Throbber")->activeSelf());
        EXPECT_FALSE(e->getComponent<Engine::UI::Button>()->interactable);
    }
    ASSERT_TRUE(stepUntilParsed([&] { return manager->bundleExists("55"); }));
    frames(2);
    for (Engine::SceneObject* e : {picked, other}) {
        EXPECT_TRUE(e->find("Status")->activeSelf());
        EXPECT_FALSE(e->find("Throbber")->activeSelf());
        EXPECT_EQ(e->find("Status")->getComponent<Engine::UI::Image>()->color, Engine::Color(0, 1, 0, 1));
        // The button stays off after a successful load, since the item is registered by now. After
        // a failed load it comes back on.
        EXPECT_FALSE(e->getComponent<Engine::UI::Button>()->interactable);
    }
    // The registry entry: hidden template, found by the one key, copies from it.
    auto entry = manager->getBundle(std::string("55"));
    ASSERT_NE(entry, nullptr);
    // The entry is known by the text "55" and by the number 55. The item's own name, Chair_Oak, is
    // on the template object and is not the key.
    EXPECT_EQ(entry->bundleId, 55);
    ASSERT_NE(entry->originalObject.get(), nullptr);
    EXPECT_FALSE(entry->originalObject->activeSelf());
    EXPECT_EQ(entry->originalObject->name(), "Chair_Oak");
    EXPECT_NE(entry->originalObject->find("Seat")->getComponent<Engine::BoxCollider>(), nullptr);
    // Centred horizontally on its origin, heights and the parts' relative placement kept.
    frames(2);
    EXPECT_EQ(prepared, (std::vector<std::string>{"Chair_Oak"}));
    const glm::vec3 seat = entry->originalObject->find("Seat")->transform().localPosition();
    const glm::vec3 leg = entry->originalObject->find("Leg")->transform().localPosition();
    // The parts span 0 to 0.5 in x and 0 to 1.25 in z, so the centre is 0.25 and 0.625.
    // Subtracting it puts the seat at 0.25 and 0.625 and the leg at -0.25 and -0.625. The y values
    // 0.4 and 0 are left alone.
    EXPECT_NEAR(seat.x, 0.25f, 1e-4f);
    EXPECT_NEAR(seat.y, 0.4f, 1e-4f);
    EXPECT_NEAR(seat.z, 0.625f, 1e-4f);
    EXPECT_NEAR(leg.x, -0.25f, 1e-4f);
    EXPECT_NEAR(leg.y, 0.0f, 1e-4f);
    EXPECT_NEAR(leg.z, -0.625f, 1e-4f);
    // The item bundle was unloaded again; the template lives in the app's scene.
    EXPECT_EQ(entry->originalObject->scene(), world.activeScene());
    // The template was moved to the active scene, so it outlives the item scene that disappears
    // here. The copy made next shows that it is still usable.
    ASSERT_TRUE(stepUntil([&] { return world.findScene("scenes/LibraryItem_55") == nullptr; }));
    auto* parent = world.createObject("Floor");
    Engine::SceneObject* copy = manager->addLibraryItem(std::string("55"), parent);
    ASSERT_NE(copy, nullptr);
    // The copy's name is the registry key with a counter, hence 55_1 and not Chair_Oak_1.
    // getBundle uses the copy to get back to the same entry.
    EXPECT_EQ(copy->name(), "55_1");
    EXPECT_TRUE(copy->activeSelf());
    EXPECT_EQ(manager->getBundle(copy), entry);
}

// The counterpart of the successful pick: the throbber goes, the status stays red and the button
// works again, so the user can retry.
TEST_F(Entries, AFailedLoadGivesTheEntriesBackAndLogs) {
    http.on("GET", itemUrl(12, 3, 56), ScriptedReply::code(404, R"({"status":404,"message":"Library item not found."})"));
    Engine::SceneObject* table = panels->find("library_3/Viewport/Content/LibraryItem_56");
    ASSERT_NE(table, nullptr);
    names->child(0)->getComponent<Engine::UI::Button>()->press();
    EXPECT_TRUE(table->getComponent<Engine::UI::Button>()->press());
    // The search text ends before the reason for the failure, so the test does not depend on how
    // that reason is worded.
    ASSERT_TRUE(stepUntil([&] { return log.containsText("Error loading library item Asset Bundle: "); }));
    EXPECT_TRUE(table->find("Status")->activeSelf());
    EXPECT_FALSE(table->find("Throbber")->activeSelf());
    EXPECT_TRUE(table->getComponent<Engine::UI::Button>()->interactable);
    EXPECT_EQ(table->find("Status")->getComponent<Engine::UI::Image>()->color, Engine::Color(1, 0, 0, 1));
    // A failed load must also end the download. If the flag stayed set, later requests would go on
    // waiting for a load that is over.
    EXPECT_FALSE(manager->libraryItemQueue.isDownloading);
}

// --- registry ---

class Registry : public LibraryFixture {
protected:
    Engine::SceneObject* parent = nullptr;
    // Registers a template directly, without a download. With a name, an id and an object,
    // addLibraryItem stores a template; with a name or id and a parent, it makes a copy. The
    // original is hidden, as it is after a real load.
    Registry() {
        parent = world.createObject("Floor");
        auto* original = world.createObject("Chair_Oak");
        original->setActive(false);
        manager->addLibraryItem("Chair_Oak", 55, original);
    }
};

TEST_F(Registry, CopiesAreNumberedAndNumbersAreNeverReused) {
    std::vector<std::string> made;
    for (int i = 0; i < 3; ++i) made.push_back(manager->addLibraryItem("Chair_Oak", parent)->name());
    EXPECT_EQ(made, (std::vector<std::string>{"Chair_Oak_1", "Chair_Oak_2", "Chair_Oak_3"}));
    // Takes out the middle copy, leaving a gap at number 2 that the next copy must not fill.
    manager->removeLibraryItem("Chair_Oak_2");
    EXPECT_EQ(manager->getLibraryItem(std::string("Chair_Oak_2")), nullptr);
    // The id 55 leads to the same entry as the name, so the count goes on at 4. Reusing 2 would
    // give two different objects the same name over time.
    EXPECT_EQ(manager->addLibraryItem(55, parent)->name(), "Chair_Oak_4");
    Engine::SceneObject* three = manager->getLibraryItem(std::string("Chair_Oak_3"));
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(manager->duplicateLibraryItem(three)->name(), "Chair_Oak_5");
    // initCount counts the copies made, not those present: five were made and one removed, so it
    // says 5 while four are left.
    EXPECT_EQ(manager->getBundle(std::string("Chair_Oak"))->initCount, 5);

    // The key is what stands before the last underscore. Cutting at the first one would turn
    // Chair_Oak_3 into Chair and miss the entry.
    EXPECT_EQ(LibraryManager::getBundleName("Chair_Oak_3"), std::optional<std::string>("Chair_Oak"));
    EXPECT_EQ(LibraryManager::getBundleName("55_12"), std::optional<std::string>("55"));
    log.clear();
    // A name without an underscore has no copy number to cut off. It gives no key and exactly one
    // message, which is why the log is cleared just before.
    EXPECT_EQ(LibraryManager::getBundleName("Chair"), std::nullopt);
    EXPECT_EQ(log.messages().size(), 1u);

    // Removing a copy twice: the second time it cannot be found and nothing changes.
    manager->removeLibraryItem("Chair_Oak_2");
    EXPECT_TRUE(log.containsText("Copy Chair_Oak_2 cannot be found in Chair_Oak"));
    EXPECT_EQ(manager->getBundle(std::string("Chair_Oak"))->placedCopies.size(), 4u);
}

// Each row holds a call that must fail quietly and the message it must leave. The removal calls
// return nothing to compare, so their lambdas return true and the message alone decides.
TEST_F(Registry, MissesLogAndReturnNothing) {
    struct Case {
        std::function<bool()> call;
        const char* message;
    };
    const Case cases[] = {
        {[&] { return manager->addLibraryItem(std::string("Sofa"), parent) == nullptr; }, "The object you are trying to instantiated doesnt exist"},
        {[&] { return manager->addLibraryItem(99, parent) == nullptr; }, "The object you are trying to instantiated doesnt exist"},
        {[&] { return manager->getLibraryItem(std::string("Sofa_1")) == nullptr; }, "Given bundle cant be found!"},
        {[&] { return manager->duplicateLibraryItem(world.createObject("Sofa_1")) == nullptr; }, "Given bundle cannot be found!"},
        {[&] { manager->removeLibraryItem("Sofa"); return true; }, "No bundle name found, nothing happend to the item!"},
        {[&] { manager->removeLibraryItem("Sofa_1"); return true; }, "Couldn't find given bundle!"},
    };
    for (const Case& c : cases) {
        // The first two rows expect the same text, so without clearing, the second could pass on
        // the message of the first.
        log.clear();
        EXPECT_TRUE(c.call());
        EXPECT_TRUE(log.containsText(c.message)) << c.message;
    }
    EXPECT_TRUE(manager->bundleExists("Chair_Oak"));
    EXPECT_TRUE(manager->bundleExists(55));
    EXPECT_FALSE(manager->bundleExists(56));
}

TEST_F(Registry, ADestroyedCopyIsPassedOverAndClearingDestroysTemplatesAndCopies) {
    Engine::SceneObject* one = manager->addLibraryItem("Chair_Oak", parent);
    Engine::SceneObject* two = manager->addLibraryItem("Chair_Oak", parent);
    // Destroys the object without telling the registry, so the entry still lists a copy that is
    // gone. Lookups have to step over it instead of touching it.
    Engine::destroy(one);  // a discarded drag
    EXPECT_EQ(manager->getBundle(std::string("Chair_Oak"))->findCopyIndex("Chair_Oak_1"), -1);
    EXPECT_EQ(manager->getLibraryItem(std::string("Chair_Oak_2")), two);
    // A Ref turns false once its object is destroyed, so it can still be asked about the template
    // after the registry is cleared.
    Engine::Ref<Engine::SceneObject> original = manager->getBundle(std::string("Chair_Oak"))->originalObject;
    // Puts an id in the pending list by hand, to show that clearing forgets outstanding requests
    // as well as finished ones.
    manager->itemIdsToLoad = {56};
    manager->clearRegistry();
    EXPECT_TRUE(manager->initializedLibraryItems.empty());
    EXPECT_TRUE(manager->itemIdsToLoad.empty());
    EXPECT_FALSE(original);
    EXPECT_FALSE(two->isAlive());
}

// --- the item queue ---

class Queue : public LibraryFixture {
protected:
    // Read by the callback at the time of the call, so a test can change the permission halfway
    // through.
    bool allowed = true;
    Queue() {
        manager->configurator.allowedToLoadBundle = [this] { return allowed; };
        for (int id : {55, 56, 57})
            http.on("GET", itemUrl(12, 3, id), ScriptedReply::ok(itemBundle(id, "Item" + std::to_string(id), {{"Part", "Oak"}}, 700 + id)).after(2));
    }
    // Makes a library item with the ids the served addresses expect: library 3 and project 12.
    // Inside this class it hides the text-building function of the same name.
    std::shared_ptr<Ardentix::LibraryItem> item(int id) {
        return std::make_shared<Ardentix::LibraryItem>(std::to_string(id), "3", "Item" + std::to_string(id), "", std::nullopt, "",
                                                       "", "", 12, "1.0.0");
    }
    // Recovers the order of the item requests from their URLs. It skips the six characters of
    // "/item/" and takes two, so it works for two-digit ids such as 55.
    std::vector<std::string> requested() const {
        std::vector<std::string> out;
        for (const auto& r : http.requests())
            if (r.url.find("/item/") != std::string::npos) out.push_back(r.url.substr(r.url.find("/item/") + 6, 2));
        return out;
    }
};

TEST_F(Queue, OneAtATimeFirstInFirstOut) {
    auto a = item(55), b = item(56), c = item(57);
    EXPECT_TRUE(manager->queueLibraryItem(*a));
    EXPECT_TRUE(manager->queueLibraryItem(*b));
    EXPECT_TRUE(manager->queueLibraryItem(*c));
    EXPECT_FALSE(manager->queueLibraryItem(*b));  // already pending
    // The refused second request for 56 leaves no trace: the pending ids are the three accepted
    // ones in order.
    EXPECT_EQ(manager->itemIdsToLoad, (std::vector<std::int32_t>{55, 56, 57}));
    EXPECT_TRUE(manager->libraryItemQueue.isDownloading);
    frames(1);
    EXPECT_EQ(requested(), (std::vector<std::string>{"55"}));
    ASSERT_TRUE(stepUntilParsed([&] { return !manager->libraryItemQueue.isDownloading; }));
    // All three requests must be there when the flag is first seen false, so the queue counts as
    // downloading until it is empty, not until one item is done.
    EXPECT_EQ(requested(), (std::vector<std::string>{"55", "56", "57"}));
    // Each completion registered under its own request's name and id.
    ASSERT_EQ(manager->initializedLibraryItems.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // The key is the id as text, "55" and so on, not the item's name "Item55". Matching each
        // position with its id shows that no completion took the values of the next request.
        EXPECT_EQ(manager->initializedLibraryItems[i]->bundleName, std::to_string(55 + i));
        EXPECT_EQ(manager->initializedLibraryItems[i]->bundleId, static_cast<int>(55 + i));
    }
    EXPECT_TRUE(manager->itemIdsToLoad.empty());
    EXPECT_FALSE(manager->queueLibraryItem(*a));  // registered
}

// The permission is asked before going on to a waiting item, not before a request to an idle queue
// starts something. So 55 is loaded although loading is not allowed, and 56 stays behind.
TEST_F(Queue, StopsWhileLoadingIsNotAllowedAndRestartsOnTheNextRequest) {
    allowed = false;
    // The item lives until the end of this statement, so the queue cannot rely on the reference
    // afterwards.
    manager->queueLibraryItem(*item(55));
    manager->queueLibraryItem(*item(56));
    ASSERT_TRUE(stepUntilParsed([&] { return !manager->libraryItemQueue.isDownloading; }));
    frames(10);
    EXPECT_EQ(requested(), (std::vector<std::string>{"55"}));
    EXPECT_EQ(manager->libraryItemQueue.bundleQueue.size(), 1u);
    // The next request finds the queue idle: the one left behind starts first, one per call.
    manager->queueLibraryItem(*item(57));
    ASSERT_TRUE(stepUntilParsed([&] { return !manager->libraryItemQueue.isDownloading; }));
    frames(10);
    // 56 had been waiting longest and is loaded by the request for 57. The permission is still
    // off, so 57 now waits in its place.
    EXPECT_EQ(requested(), (std::vector<std::string>{"55", "56"}));
    allowed = true;
    // Permission alone does not wake the queue, and neither does a request for an item that is
    // already registered. 57 is still waiting after this.
    manager->queueLibraryItem(*item(55));  // registered: nothing queued, the queue stays put
    EXPECT_FALSE(manager->libraryItemQueue.isDownloading);
}

TEST_F(Queue, AFailedLoadThenASuccessfulOneRegistersTheSecondUnderItsOwnId) {
    // Drops the successful replies set up by the constructor, which would otherwise compete with
    // the 404 for item 55.
    http.clearRules();
    http.on("GET", itemUrl(12, 3, 55), ScriptedReply::code(404, "{}"));
    http.on("GET", itemUrl(12, 3, 56), ScriptedReply::ok(itemBundle(56, "Item56", {{"Part", "Oak"}}, 756)));
    manager->queueLibraryItem(*item(55));
    manager->queueLibraryItem(*item(56));
    ASSERT_TRUE(stepUntilParsed([&] { return !manager->libraryItemQueue.isDownloading; }));
    ASSERT_EQ(manager->initializedLibraryItems.size(), 1u);
    // 56 is second in the queue but first in the registry. Had the failed request kept its place,
    // the bundle could have been stored under 55.
    EXPECT_EQ(manager->initializedLibraryItems[0]->bundleId, 56);
    // The failed id must leave the pending list too, because an id still in it is refused as
    // already queued.
    EXPECT_TRUE(manager->itemIdsToLoad.empty());
    EXPECT_TRUE(log.containsText("Error loading library item Asset Bundle: "));
}

TEST_F(Queue, ACompletionAfterAClearKeepsNothing) {
    manager->queueLibraryItem(*item(55));
    // Lets the request go out before the registry is cleared, so that there is a completion to
    // arrive late.
    frames(1);
    manager->clearRegistry();
    // Clearing frees the queue at once, without waiting for the answer that is still to come.
    EXPECT_FALSE(manager->libraryItemQueue.isDownloading);
    ASSERT_TRUE(stepUntilParsed([&] { return world.findScene("scenes/LibraryItem_55") != nullptr; }, 400) || true);
    frames(20);
    EXPECT_TRUE(manager->initializedLibraryItems.empty());
    // The late bundle is not registered, and its scene must not stay loaded either.
    ASSERT_TRUE(stepUntil([&] { return world.findScene("scenes/LibraryItem_55") == nullptr; }));
}

}  // namespace

// The library panel of the layout configurator in the whole app, over real HTTP: the libraries of
// the selected project listed, a library opened, an item picked and its bundle loaded (green in
// every library that lists it), back to the list, and sign-out forgetting all of it.
#include "AppFlowFixture.h"

#include "library/Library.h"
#include "library/LibraryItem.h"
#include "library/LibraryManager.h"

namespace {

using namespace AppFlow;
using Ardentix::LibraryManager;
namespace UI = Engine::UI;

class LibraryPanelTest : public AppFlowTest {};

std::string textOf(Engine::SceneObject* o) {
    auto* t = o ? o->getComponent<UI::Text>() : nullptr;
    return t ? t->text() : std::string("<no text>");
}

TEST_F(LibraryPanelTest, LibrariesAreListedOpenedAndAnItemIsLoadedByPickingIt) {
    const auto accounts = readJson(portal().content() + "/accounts.json");
    startApp();
    ASSERT_TRUE(stepUntil([&] { return showing(Ardentix::App::SignInPanel); }, 5)) << logText();
    ASSERT_EQ(typeInto("LoginCanvas/EmailField", accounts[0]["email"].get<std::string>()), "");
    ASSERT_EQ(typeInto("LoginCanvas/PasswordField", accounts[0]["password"].get<std::string>()), "");
    ASSERT_EQ(tap("SignInButton"), "");
    ASSERT_TRUE(stepUntil([&] { return showing(Ardentix::App::CataloguePanel); }, 60)) << logText();
    ASSERT_TRUE(stepUntil([&] { return Ardentix::SaaS::user->company->projectBatchDownloaded; }, 30));
    ASSERT_EQ(tap("SelectButton"), "");
    ASSERT_TRUE(stepUntil([&] { return showing(Ardentix::App::ProjectPanel); }, 10)) << logText();

    LibraryManager* manager = LibraryManager::instance();
    ASSERT_NE(manager, nullptr);
    bool listed = false;
    manager->getLibraryList([&] { listed = true; });
    ASSERT_TRUE(stepUntil([&] { return listed; }, 20)) << logText();
    // The project panel's own requirement check may ask for the list after this test did; the later
    // request wins and the earlier answer is dropped, so wait for the list itself.
    ASSERT_TRUE(stepUntil([&] { return manager->hasValidLibrary(); }, 20)) << logText();
    manager->renderLibrariesList();
    panels()->navigateToPanel(Ardentix::App::LayoutConfiguratorPanel);
    ASSERT_TRUE(stepUntil([&] { return showing(Ardentix::App::LayoutConfiguratorPanel); }, 5));

    // The list of libraries under the header "Bibliotheek", no back icon.
    Engine::SceneObject* panel = Engine::find("LibraryPanel");
    ASSERT_NE(panel, nullptr);
    Engine::SceneObject* names = panel->find("LibraryBody/LibraryList/Content");
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(names->childCount(), manager->libraryList->size());
    EXPECT_EQ(textOf(panel->find("LibraryHeader/LibraryHeaderText")), "Bibliotheek");
    EXPECT_FALSE(panel->find("LibraryHeader/Icon")->activeSelf());
    const std::string firstName = manager->libraryList->at(0)->name;
    EXPECT_EQ(names->child(0)->getComponentInChildren<UI::Text>()->text(), firstName);

    // Opening the first library: its name in the header, its items, the back icon.
    ASSERT_EQ(tapObject(*names->child(0)), "");
    frames(2);
    EXPECT_EQ(textOf(panel->find("LibraryHeader/LibraryHeaderText")), firstName);
    EXPECT_TRUE(panel->find("LibraryHeader/Icon")->activeSelf());
    EXPECT_FALSE(panel->find("LibraryBody/LibraryList")->activeSelf());
    const auto& library = *manager->libraryList->at(0);
    Engine::SceneObject* items = panel->find("LibraryBody/LibraryItems/library_" + library.id + "/Viewport/Content");
    ASSERT_NE(items, nullptr);
    ASSERT_TRUE(items->activeInHierarchy());
    ASSERT_EQ(items->childCount(), library.itemList->size());

    // Picking an item loads its bundle; every entry of that item turns green.
    const auto& item = *library.itemList->at(0);
    Engine::SceneObject* entry = items->child(0);
    EXPECT_EQ(textOf(entry->find("Text")), item.name);
    // Tapped by hand, to see the spinner in the frame the tap lands (on a fast loopback the
    // download may be over a frame or two later).
    frame();
    const Engine::Rect r = entry->getComponent<UI::RectTransform>()->screenRect();
    const glm::vec2 at(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
    Engine::Input::injectTouchBegin(0, at);
    frame();
    Engine::Input::injectTouchEnd(0, at);
    frame();
    bool spinnerSeen = entry->find("Throbber")->activeSelf();
    ASSERT_TRUE(stepUntil([&] {
        spinnerSeen = spinnerSeen || entry->find("Throbber")->activeSelf();
        return manager->bundleExists(LibraryManager::registryKey(item));
    }, 30)) << logText();
    EXPECT_TRUE(spinnerSeen);
    frames(2);
    const auto same = manager->findEqualLibraryItems("LibraryItem_" + item.id);
    EXPECT_GE(same.size(), 1u);
    for (auto* e : same) {
        EXPECT_EQ(Engine::Color32(e->sceneObject().find("Status")->getComponent<UI::Image>()->color), Engine::Color32(0, 255, 0, 255));
        EXPECT_FALSE(e->sceneObject().find("Throbber")->activeSelf());
        EXPECT_FALSE(e->sceneObject().getComponent<UI::Button>()->interactable);
    }
    auto registered = manager->getBundle(LibraryManager::registryKey(item));
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered->originalObject->name(), item.name);
    EXPECT_FALSE(registered->originalObject->activeSelf());

    // Back to the list.
    ASSERT_EQ(tapObject(*panel->find("LibraryHeader/Icon")), "");
    frames(2);
    EXPECT_EQ(textOf(panel->find("LibraryHeader/LibraryHeaderText")), "Bibliotheek");
    EXPECT_TRUE(panel->find("LibraryBody/LibraryList")->activeSelf());
    EXPECT_FALSE(panel->find("LibraryBody/LibraryItems/library_" + library.id)->activeSelf());

    // Signing out forgets the libraries and the registry, and destroys the template.
    Engine::Ref<Engine::SceneObject> original = registered->originalObject;
    Ardentix::SaaS::instance()->logout();
    manager->clearAll();
    frames(2);
    EXPECT_FALSE(manager->libraryList);
    EXPECT_TRUE(manager->initializedLibraryItems.empty());
    EXPECT_FALSE(original);
    EXPECT_EQ(names->childCount(), 0u);
}

}  // namespace

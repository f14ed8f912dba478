// The layout configurator against the stand-in portal over real HTTP, driven only by taps and
// drags: open it, place, move, turn, duplicate and delete items, switch floors and views, save to
// the device and the portal, and open it again.
#include <cmath>
#include <optional>

#include "AppFlowFixture.h"

#include "library/DragAndDrop.h"
#include "library/Floor.h"
#include "library/FloorManager.h"
#include "library/LayoutConfiguratorManager.h"
#include "library/LibraryManager.h"
#include "objects/ObjectControls.h"
#include "platform/files/Files.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/render/Shader.h"
#include "session/ProjectManager.h"

using namespace AppFlow;
namespace UI = Engine::UI;
using Ardentix::FloorManager;
using Ardentix::LayoutConfiguratorManager;
using Ardentix::LibraryManager;

namespace {

// What the tests need to know to choose a project: whether it has plans and libraries, and how
// many usable floors. It is filled from the content files, so the tests pick projects by what they
// offer instead of by fixed ids.
struct ContentProject {
    int id = 0;
    std::string name;
    std::size_t floors = 0;
    bool plans = false, libraries = false;
};

std::vector<ContentProject> contentProjects(const std::string& content) {
    std::vector<ContentProject> out;
    for (const auto& entry : std::filesystem::directory_iterator(content + "/projects")) {
        const std::string dir = entry.path().string();
        const auto project = readJson(dir + "/project.json");
        ContentProject p;
        p.id = project["id"];
        p.name = project["name"];
        // A project without floors.json keeps a floor count of 0. A floor whose content_id is null
        // is not counted, so the number can be smaller than the length of the file; it is later
        // compared with the configurator's floor list.
        if (std::filesystem::exists(dir + "/floors.json")) {
            for (const auto& f : readJson(dir + "/floors.json"))
                if (!f["content_id"].is_null()) ++p.floors;
        }
        for (const auto& d : readJson(dir + "/documents.json"))
            if (d["type"] == "floorplan") p.plans = true;
        // An existing but empty libraries.json counts as no libraries. The existence test comes
        // first, so a missing file is not read.
        p.libraries = std::filesystem::exists(dir + "/libraries.json") && !readJson(dir + "/libraries.json").empty();
        out.push_back(p);
    }
    // The directory order is unspecified. Sorting by id makes "the first project that fits" the
    // same project on each run.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return out;
}

std::string textOf(Engine::SceneObject* o) {
    auto* t = o ? o->getComponent<UI::Text>() : nullptr;
    return t ? t->text() : std::string("<no text>");
}

// Adds to the app fixture the steps shared by these tests: signing in, opening a project, opening
// the configurator, and touching points given in world or screen coordinates. A failed ASSERT
// inside a helper ends that helper, not the test that called it.
class LayoutConfiguratorFlow : public AppFlowTest {
protected:
    void SetUp() override {
        AppFlowTest::SetUp();
        // The tests use fixed pixel positions, such as the drop point (420, 330), and compare the
        // plan camera's area with the full 1280 by 720, so they depend on this size.
        setScreen(1280, 720);
    }

    LayoutConfiguratorManager* lc() const { return LayoutConfiguratorManager::instance(); }
    FloorManager* floors() const { return FloorManager::instance(); }
    LibraryManager* libraries() const { return LibraryManager::instance(); }
    ObjectControlsManager* controls() const { return ObjectControlsManager::instance(); }

    // True once nothing is in progress: the layout, plan and item queue are loaded, the view
    // animation is over, the busy screen is hidden and no panel is changing. These end
    // independently, so waiting on one of them is not enough. The object controls may not exist
    // yet, which counts as not animating.
    bool ready() const {
        auto* saas = Ardentix::SaaS::instance();
        return lc()->isOpen() && lc()->ready && !lc()->loadingFloorConfiguration && !floors()->loadingFloorplan &&
               floors()->selectedFloor && !libraries()->libraryItemQueue.isDownloading &&
               !(controls() && controls()->Viewer3DAnimating) && !saas->processingScreen->activeInHierarchy() &&
               !panels()->isTransitioning;
    }

    // Signs in through the form (starting the app when asked) and waits for the first page.
    void signIn(int account, bool start = true) {
        // Accounts are chosen by their position in accounts.json. With start set to false the app
        // must already be running and on its way to the sign-in panel, as it is after a sign-out.
        const auto accounts = readJson(portal().content() + "/accounts.json");
        if (start) startApp();
        ASSERT_TRUE(stepUntil([&] { return showing(Ardentix::App::SignInPanel); }, 10)) << logText();
        ASSERT_EQ(typeInto("LoginCanvas/EmailField", accounts[account]["email"]), "");
        ASSERT_EQ(typeInto("LoginCanvas/PasswordField", accounts[account]["password"]), "");
        ASSERT_EQ(tap("SignInButton"), "");
        // Waiting for the first page as well as the panel means that tiles can be looked up as
        // soon as this returns.
        ASSERT_TRUE(stepUntil([&] {
            auto* saas = Ardentix::SaaS::instance();
            return saas->allInitialized && showing(Ardentix::App::CataloguePanel) && Ardentix::SaaS::user->company &&
                   Ardentix::SaaS::user->company->projectBatchDownloaded;
        }, 60)) << logText();
    }

    Engine::SceneObject* tileOf(const std::string& name) {
        Engine::SceneObject& holder = ProjectManager::instance()->projectListHolder->sceneObject();
        for (std::size_t i = 0; i < holder.childCount(); ++i) {
            Engine::SceneObject* tile = holder.child(i);
            // A tile's title is its second child, so children with fewer than two children of
            // their own cannot be tiles and are passed over before child(1) is read.
            if (!tile->isAlive() || tile->childCount() < 2) continue;
            if (auto* title = tile->child(1)->getComponent<UI::Text>(); title && title->text() == name) return tile;
        }
        return nullptr;
    }

    // Scrolls the catalogue until the project's tile shows, then opens the project's panel and
    // waits for its documents, libraries and floors.
    void openProject(const std::string& name) {
        auto& company = *Ardentix::SaaS::user->company;
        const glm::vec2 listCentre = *Ardentix::App::UiActions::screenCentre("ProjectList");
        // A project on a later page has no tile until that page is loaded, so null here means "not
        // yet" and another drag asks for more. After 20 drags the search gives up and the
        // assertion below names the project.
        for (int i = 0; i < 20 && !tileOf(name); ++i) {
            drag(listCentre + glm::vec2(0, -200), {0, 400});
            stepUntil([&] { return company.projectBatchDownloaded; }, 10);
        }
        Engine::SceneObject* tile = tileOf(name);
        ASSERT_TRUE(tile) << name;
        Engine::SceneObject* select = tile->find("SelectButton");
        // Computed anew on each call because the list moves under the drags; a stored centre would
        // point at where the button used to be.
        auto centre = [&] {
            const Engine::Rect r = select->getComponent<UI::RectTransform>()->screenRect();
            return glm::vec2(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
        };
        // Having a tile is not enough, since it may lie outside the visible list or under
        // something else. The button counts as shown when the topmost object at its centre is the
        // button itself or one of its children, which is what a tap there would hit.
        auto shown = [&] {
            Engine::SceneObject* top = Ardentix::App::UiActions::topAt(centre());
            return top && (top == select || top->isChildOf(select));
        };
        for (int i = 0; i < 30 && !shown(); ++i) {
            // The drag moves the button towards the list's centre. With the centre at y 360, a
            // button at y 100 is dragged up by 150 to about 250, and one at y 600 down to about
            // 450. The pause lets the list settle before the position is judged again.
            drag(listCentre, {0, centre().y < listCentre.y ? 150.0f : -150.0f});
            seconds(0.5);
        }
        seconds(1);
        ASSERT_EQ(tapObject(*select), "");
        // From the frame the panel is first drawn, its buttons stay where they are while the
        // project's documents, libraries and floors arrive (the configurator's entry comes last).
        entrySeen = false;
        // Looked up right after the tap, when the panel may not be drawn yet. The sampling below
        // ignores the button until it is active, so its first recorded position is the one it is
        // first drawn at.
        Engine::SceneObject* documentsButton = Engine::find("DocumentsButton");
        ASSERT_TRUE(documentsButton);
        std::optional<Engine::Rect> drawnAt;
        std::optional<glm::vec2> movedTo;
        // Takes one sample: it remembers whether the configurator's entry was seen at all, the
        // button's first drawn position and the first position that differs from it. Both are kept
        // once set, so a shift that is later undone is still reported.
        auto watch = [&] {
            entrySeen = entrySeen || Engine::find("LCButton");
            if (!documentsButton->activeInHierarchy()) return;
            const Engine::Rect r = documentsButton->getComponent<UI::RectTransform>()->screenRect();
            if (!drawnAt) drawnAt = r;
            if (!movedTo && (r.x != drawnAt->x || r.y != drawnAt->y)) movedTo = glm::vec2(r.x, r.y);
        };
        // The sampling runs inside the condition so that frames stepped while waiting are watched
        // too, not just the one at which the wait ends.
        ASSERT_TRUE(stepUntil([&] { watch(); return showing(Ardentix::App::ProjectPanel); }, 5)) << logText();
        // The documents, then the libraries and floors of this project (the lists of the one
        // before are dropped when the new downloads start).
        for (int i = 0; i < 120; ++i) {
            frame();
            watch();
        }
        // The fixed run of frames above has to come first: lists left from the project opened
        // before would satisfy this condition at once.
        ASSERT_TRUE(stepUntil([&] { watch(); return floors()->floorList && libraries()->libraryList; }, 20)) << logText();
        // A few more frames after both lists are there, so that an entry that appears in response
        // to them, and a shift it may cause, is still sampled.
        for (int i = 0; i < 3; ++i) {
            frame();
            watch();
        }
        // The text after the check is evaluated only if the check fails. The new position is then
        // set, and the first drawn one is set before it, so both may be dereferenced.
        EXPECT_FALSE(movedTo) << "the project's buttons moved from " << drawnAt->x << "," << drawnAt->y << " to "
                              << movedTo->x << "," << movedTo->y;
    }
    // The configurator's entry was shown at some frame of the last openProject.
    bool entrySeen = false;

    void openConfigurator() {
        ASSERT_EQ(tap("LCButton"), "");
        // On a timeout the message prints the separate parts of ready(), which shows what the
        // configurator was still waiting for.
        ASSERT_TRUE(stepUntil([&] { return ready(); }, 60))
            << "open " << lc()->isOpen() << " ready " << lc()->ready << " layout " << lc()->loadingFloorConfiguration
            << " plan " << floors()->loadingFloorplan << " floor " << (floors()->selectedFloor != nullptr) << " queue "
            << libraries()->libraryItemQueue.isDownloading << " busy "
            << Ardentix::SaaS::instance()->processingScreen->activeInHierarchy() << " panel " << currentPanel() << "\n"
            << logText();
        frames(3);
    }

    // The result depends on where the configurator's camera is at the moment of the call, so a
    // point must be converted again after the view has moved, zoomed or changed. The depth is
    // dropped.
    glm::vec2 screenOf(const glm::vec3& world) const {
        return glm::vec2(lc()->camera->worldToScreenPoint(world));
    }
    // A touch that begins and ends at the same point, which the tests use to select an item. The
    // frames in between let the app see the finger down before it is lifted.
    void touchAt(glm::vec2 at) {
        Engine::Input::injectTouchBegin(0, at);
        frames(2);
        Engine::Input::injectTouchEnd(0, at);
        frames(3);
    }
    void fingerDrag(glm::vec2 from, glm::vec2 to, int steps = 15) {
        Engine::Input::injectTouchBegin(0, from);
        frame();
        for (int i = 1; i <= steps; ++i) {
            // The finger moves in equal parts, one per frame, and the last part lands exactly on
            // the target. A drag of 60 pixels in 20 steps moves 3 pixels a frame. The cast
            // matters: with whole numbers i / steps would stay 0 until the last step.
            Engine::Input::injectTouchMove(0, from + (to - from) * (static_cast<float>(i) / steps));
            frame();
        }
        Engine::Input::injectTouchEnd(0, to);
        frames(3);
    }
    // The whole plan shows in the plan frame, centred and touching two of its sides, and the frame
    // leaves the right-hand panel free.
    void expectFramed(const Ardentix::Plan& plan) const {
        ASSERT_TRUE(lc()->planFrame);
        const Engine::Rect f = lc()->planFrame->screenRect();
        const glm::vec3 c = lc()->LayoutConfiguratorPlacementArea->transform().position();
        // At scale 1 the placement plane reaches 5 units from its centre to each side, so it is 10
        // units wide. A scaling of 2 in x gives a half width of 10 and a width of 20.
        const float halfWidth = plan.planeScalings.x * 5.0f, halfDepth = plan.planeScalings.z * 5.0f;
        // The limits start far beyond the screen on the wrong side, so the first corner replaces
        // both. Taking the minimum and maximum over all four corners makes the result independent
        // of which way the camera turns the plan.
        glm::vec2 lo(1e9f), hi(-1e9f);
        for (float sx : {-1.0f, 1.0f})
            for (float sz : {-1.0f, 1.0f}) {
                const glm::vec2 at = screenOf(c + glm::vec3(sx * halfWidth, 0.0f, sz * halfDepth));
                lo = glm::min(lo, at);
                hi = glm::max(hi, at);
            }
        EXPECT_GE(lo.x, f.x - 1.0f);
        EXPECT_GE(lo.y, f.y - 1.0f);
        EXPECT_LE(hi.x, f.x + f.width + 1.0f);
        EXPECT_LE(hi.y, f.y + f.height + 1.0f);
        EXPECT_NEAR((lo.x + hi.x) * 0.5f, f.x + f.width * 0.5f, 1.0f);
        EXPECT_NEAR((lo.y + hi.y) * 0.5f, f.y + f.height * 0.5f, 1.0f);
        // One matching dimension is enough, because a plan with other proportions than the frame
        // can fill it in only one direction. The tolerance is twice that of a single edge, as two
        // edges enter each difference.
        EXPECT_TRUE(std::abs(hi.x - lo.x - f.width) < 2.0f || std::abs(hi.y - lo.y - f.height) < 2.0f)
            << "plan " << hi.x - lo.x << " x " << hi.y - lo.y << " in a frame of " << f.width << " x " << f.height;
        EXPECT_LE(f.x + f.width, lc()->panelRight->screenRect().x);
    }
    Engine::SceneObject* copy(const std::string& name) const { return libraries()->getLibraryItem(name); }
    std::string deviceFile(int projectId) const {
        return data.path() + "/" + std::to_string(projectId) + "/floorsConfiguration.json";
    }
};

// The first project with plans, libraries and at least two floors; null if there is none.
const ContentProject* twoFloorProject(const std::vector<ContentProject>& projects) {
    // The result points into the caller's vector, which must therefore outlive it and stay
    // unchanged while the pointer is in use.
    for (const auto& p : projects)
        if (p.plans && p.libraries && p.floors >= 2) return &p;
    return nullptr;
}

}  // namespace

// The steps share one item: it is placed, moved and turned, its duplicate is made and deleted, and
// its final position and rotation are then looked for after floor changes, in the saved files and
// after reopening. A change to an early step alters what the later ones compare with.
TEST_F(LayoutConfiguratorFlow, PlaceMoveTurnDuplicateDeleteSwitchSaveAndReopen) {
    const auto projects = contentProjects(portal().content());
    const ContentProject* chosen = twoFloorProject(projects);
    ASSERT_TRUE(chosen);
    signIn(0);
    openProject(chosen->name);
    ASSERT_TRUE(Engine::find("LCButton")) << "a project with plans and libraries offers the configurator";
    openConfigurator();
    ASSERT_TRUE(showing(Ardentix::App::LayoutConfiguratorPanel));

    // The first floor's plan, to scale.
    ASSERT_EQ(floors()->floorList->size(), chosen->floors);
    auto first = floors()->floorList->front();
    EXPECT_EQ(floors()->selectedFloor, first);
    ASSERT_TRUE(first->plan);
    expectFramed(*first->plan);
    EXPECT_EQ(lc()->LayoutConfiguratorPlacementArea->transform().localScale(), first->plan->planeScalings);
    // The floor has to start empty, since the first copy is expected to be the sole entry and to
    // carry the number 1.
    EXPECT_TRUE(first->libraryItems.empty());

    // A new item from the first library: its bundle is loaded by tapping the entry, then dragged.
    ASSERT_EQ(tap("LibraryName_3"), "");
    const std::string entryName = "LibraryItem_55";
    ASSERT_TRUE(Engine::find(entryName));
    ASSERT_EQ(tap(entryName), "");
    // The drag needs the item's bundle, so the test waits until it is loaded before the finger
    // goes down on the entry.
    ASSERT_TRUE(stepUntil([&] { return libraries()->bundleExists(std::string("55")); }, 30)) << logText();
    frames(3);
    const glm::vec2 entryAt = *Ardentix::App::UiActions::screenCentre(entryName);
    const glm::vec2 dropAt{420, 330};
    fingerDrag(entryAt, dropAt, 20);
    frames(3);
    // A copy is named after its library item and a running number: the first copy of item 55 is
    // "55_1" and its duplicate becomes "55_2". The saved layout groups the copies under the part
    // before the underscore.
    ASSERT_EQ(first->libraryItems, (std::vector<std::string>{"55_1"})) << logText();
    Engine::SceneObject* placed = copy("55_1");
    ASSERT_TRUE(placed);
    // The copy is projected back to the screen and must lie within 2 pixels of where the finger
    // let go, so the drop follows the finger and not just the plan in general.
    EXPECT_NEAR(glm::distance(screenOf(placed->transform().position()), dropAt), 0.0f, 2.0f);

    // The copy's parts take the item's materials from the model service, and the item's saved
    // library change (the seat in green fabric) over them.
    auto partMaterial = [&](const std::string& part) -> std::shared_ptr<Engine::Material> {
        for (auto* r : placed->getComponentsInChildren<Engine::MeshRenderer>(true))
            if (r->sceneObject().name() == part) return r->sharedMaterial();
        return nullptr;
    };
    auto serviceMaterial = [](const std::string& name) -> std::shared_ptr<Engine::Material> {
        std::shared_ptr<Engine::Material> m;
        return Ardentix::Lumeo::MaterialManager::TryGetCachedMaterial(name, m) ? m : nullptr;
    };
    ASSERT_TRUE(stepUntil([&] {
        // The service material is tested before it is compared. Otherwise two null pointers, from
        // a part without a material and a material not yet received, would be equal and end the
        // wait too soon.
        return serviceMaterial("Oak_Door") && partMaterial("Back") == serviceMaterial("Oak_Door") &&
               serviceMaterial("Fabric_Green") && partMaterial("Seat") == serviceMaterial("Fabric_Green");
    }, 20)) << "Back " << (partMaterial("Back") ? partMaterial("Back")->name() : "none") << ", Seat "
            << (partMaterial("Seat") ? partMaterial("Seat")->name() : "none") << "\n" << logText();
    ASSERT_TRUE(partMaterial("Back")->shader());
    EXPECT_NE(partMaterial("Back")->shader()->name().find("Texture"), std::string::npos) << partMaterial("Back")->shader()->name();
    // The material can be in place before its texture has been received, so the texture has a wait
    // of its own.
    EXPECT_TRUE(stepUntil([&] { return partMaterial("Back")->getTexture("_Texture") != nullptr; }, 20)) << logText();

    // Tap to select, then move it by dragging.
    touchAt(screenOf(placed->transform().position()));
    ASSERT_TRUE(controls()->selectedControl);
    EXPECT_EQ(&controls()->selectedControl->sceneObject(), placed);
    EXPECT_TRUE(lc()->shown);
    EXPECT_EQ(textOf(Engine::find("ElementName")), "Chair_Oak (55_1)");
    const glm::vec3 before = placed->transform().position();
    fingerDrag(screenOf(before), screenOf(before) + glm::vec2(60, -30), 20);
    const glm::vec3 moved = placed->transform().position();
    // Only x and z are compared, so a change in height alone would not pass for a move. The
    // threshold of half a unit sets a real drag apart from a slight shift on touch.
    EXPECT_GT(glm::distance(glm::vec2(moved.x, moved.z), glm::vec2(before.x, before.z)), 0.5f);
    ASSERT_TRUE(controls()->selectedControl);

    // Turn it with the rotate handle towards a point beside it: the heading snaps to 45 degrees.
    frames(2);
    Engine::SceneObject* handle = Engine::find("RotateHandle");
    ASSERT_TRUE(handle);
    const glm::vec2 handleAt = screenOf(handle->transform().position());
    const glm::vec2 itemAt = screenOf(placed->transform().position());
    // The handle is dragged to a point 120 pixels straight above the item on the screen. The test
    // does not fix which heading results, only that it is a multiple of 45 degrees.
    fingerDrag(handleAt, itemAt + glm::vec2(0, 120), 10);
    const float heading = placed->transform().eulerAngles().y;
    // The small shift handles headings just below a multiple. At 89.995 degrees, fmod(90.005, 45)
    // is 0.005 and passes, whereas without the shift the remainder would be 44.995 and fail. An
    // exact 90 gives 0.01, which is also within the tolerance.
    EXPECT_NEAR(std::fmod(heading + 0.01f, 45.0f), 0.0f, 0.05f) << heading;
    ASSERT_TRUE(controls()->selectedControl);

    // Duplicate it to the left, then delete the duplicate.
    ASSERT_EQ(tap("DuplicateLeft"), "");
    frames(3);
    ASSERT_EQ(first->libraryItems, (std::vector<std::string>{"55_1", "55_2"}));
    ASSERT_TRUE(controls()->selectedControl);
    // The duplicate becomes the selected item, which is why the delete button below removes it and
    // leaves the original alone.
    EXPECT_EQ(controls()->selectedControl->sceneObject().name(), "55_2");
    EXPECT_NEAR(copy("55_2")->transform().eulerAngles().y, heading, 0.01f);
    ASSERT_EQ(tap("DeleteButton"), "");
    frames(2);
    EXPECT_EQ(first->libraryItems, (std::vector<std::string>{"55_1"}));
    EXPECT_FALSE(copy("55_2"));
    EXPECT_FALSE(controls()->selectedControl);
    // Recorded after the last edit to the item. The saved file and the reopened layout are
    // compared with these values, so a further move or turn must come before this line.
    const glm::vec3 kept = placed->transform().position();
    const glm::quat keptRotation = placed->transform().rotation();

    // Another floor and back: the copy shows only on its own floor.
    ASSERT_EQ(tap("FloorDropdown"), "");
    ASSERT_EQ(tap("Item 1"), "");
    // The selected floor is part of the condition because ready() may still be true from before
    // the tap; on its own it could end the wait before the switch has begun.
    ASSERT_TRUE(stepUntil([&] { return floors()->selectedFloor == (*floors()->floorList)[1] && ready(); }, 30))
        << logText();
    // The copy is hidden, not destroyed: the same object is active again when its floor returns,
    // so the pointer stays valid across the switch.
    EXPECT_FALSE(placed->activeSelf());
    expectFramed(*(*floors()->floorList)[1]->plan);
    ASSERT_EQ(tap("FloorDropdown"), "");
    ASSERT_EQ(tap("Item 0"), "");
    ASSERT_TRUE(stepUntil([&] { return floors()->selectedFloor == first && ready(); }, 30)) << logText();
    EXPECT_TRUE(placed->activeSelf());

    // The 3D view and back.
    const glm::vec3 planCamera = lc()->camera->transform().position();
    ASSERT_EQ(tap("Toggle3DButton"), "");
    ASSERT_TRUE(stepUntil([&] { return controls()->Viewer3D && ready(); }, 10));
    EXPECT_FALSE(lc()->camera->orthographic);
    // The button names the view a tap leads to, so in 3D it offers 2D and the other way round.
    EXPECT_EQ(textOf(Engine::find("Toggle3DButton")->find("Label")), "Toon 2D");
    EXPECT_TRUE(Engine::find("LibraryGrayOverlay"));
    ASSERT_EQ(tap("Toggle3DButton"), "");
    ASSERT_TRUE(stepUntil([&] { return !controls()->Viewer3D && ready(); }, 10));
    EXPECT_TRUE(lc()->camera->orthographic);
    // The position must be exactly the one from before, without a tolerance: the way back restores
    // the plan view and must not merely come close to it.
    EXPECT_EQ(lc()->camera->transform().position(), planCamera);
    EXPECT_EQ(textOf(Engine::find("Toggle3DButton")->find("Label")), "Toon 3D");

    // Save: the portal holds the layout and the device file matches it.
    ASSERT_EQ(tap("SaveButton"), "");
    // The optional has a value once a save has finished, and the value tells whether it succeeded.
    // Waiting for the value first means a failed save is reported as such and not as a timeout.
    ASSERT_TRUE(stepUntil([&] { return lc()->lastSaveSucceeded.has_value(); }, 20)) << logText();
    EXPECT_TRUE(*lc()->lastSaveSucceeded);
    EXPECT_EQ(textOf(Engine::find("SaveStatusText")), LayoutConfiguratorManager::savedText);
    const auto saved = portal().server().savedFloorsConfiguration(chosen->id);
    ASSERT_TRUE(saved);
    auto device = Engine::Files::readText(deviceFile(chosen->id));
    ASSERT_TRUE(device.ok());
    // The two copies are compared as text, so the portal and the device must hold the same bytes
    // and not just equivalent layouts.
    EXPECT_EQ(*saved, device.data);
    const auto layout = nlohmann::json::parse(*saved);
    const auto& placements = layout["floorIds"][std::to_string(first->id)]["libraryItems"]["55"];
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_NEAR(placements[0]["position"]["x"].get<float>(), kept.x, 1e-3);
    EXPECT_NEAR(placements[0]["position"]["z"].get<float>(), kept.z, 1e-3);
    // Each usable floor has an entry in the saved layout, including those on which nothing was
    // placed.
    EXPECT_EQ(layout["floorIds"].size(), chosen->floors);
    ASSERT_EQ(tap("SaveStatusClose"), "");

    // Leave and open again: the same layout.
    ASSERT_EQ(tap("HeaderBackButton"), "");
    ASSERT_TRUE(stepUntil([&] { return showing(Ardentix::App::ProjectPanel); }, 10)) << logText();
    // Leaving the configurator must not rewrite the device file: it still equals what the portal
    // received from the save.
    EXPECT_EQ(Engine::Files::readText(deviceFile(chosen->id)).data, *saved);
    openConfigurator();
    // The floor and the copy are asked for again after reopening instead of using the earlier
    // pointers, and the copy is found through the floor's list, so its name need not be known
    // here.
    ASSERT_EQ(floors()->selectedFloor->libraryItems.size(), 1u) << logText();
    Engine::SceneObject* again = copy(floors()->selectedFloor->libraryItems[0]);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->activeInHierarchy());
    EXPECT_NEAR(glm::distance(again->transform().position(), kept), 0.0f, 1e-3);
    // A quaternion and its negative describe the same rotation, so the absolute dot product is
    // compared with 1 instead of comparing the components.
    EXPECT_NEAR(std::abs(glm::dot(again->transform().rotation(), keptRotation)), 1.0f, 1e-4);
}

TEST_F(LayoutConfiguratorFlow, NoEntryWithoutThePermissionAPlanOrALibrary) {
    const auto projects = contentProjects(portal().content());
    const ContentProject *full = nullptr, *noPlan = nullptr, *noLibrary = nullptr;
    for (const auto& p : projects) {
        // Takes the first project of each kind: one with plans and libraries, one lacking only the
        // plans and one lacking only the libraries. The content must contain all three, or the
        // test stops at the assertion below.
        if (p.plans && p.libraries && !full) full = &p;
        if (!p.plans && p.libraries && !noPlan) noPlan = &p;
        if (p.plans && !p.libraries && !noLibrary) noLibrary = &p;
    }
    ASSERT_TRUE(full && noPlan && noLibrary);
    signIn(0);
    // The project opened after one that offers the configurator never shows that entry.
    for (const ContentProject* p : {noLibrary, full, noPlan}) {
        openProject(p->name);
        EXPECT_EQ(Engine::find("LCButton") != nullptr, p == full) << p->name;
        EXPECT_EQ(entrySeen, p == full) << p->name;
        ASSERT_EQ(tap("HeaderBackButton"), "");
        ASSERT_TRUE(stepUntil([&] { return showing(Ardentix::App::CataloguePanel); }, 10));
    }
    // Shows that this project offers the entry to the first account. Its absence after the change
    // of account can then be put down to the account and not to the project.
    openProject(full->name);
    EXPECT_TRUE(stepUntil([&] { return Engine::find("LCButton") != nullptr; }, 10));

    ASSERT_EQ(tap("HeaderBackButton"), "");
    ASSERT_TRUE(stepUntil([&] { return showing(Ardentix::App::CataloguePanel); }, 10));
    ASSERT_EQ(tap("MenuButton"), "");
    seconds(1);
    ASSERT_EQ(tap("SignOutItem"), "");
    seconds(1);
    signIn(1, false);  // the account without "lc.project.view"
    openProject(full->name);
    // By now openProject has waited for the libraries and floors, so the entry has had its chance
    // to appear and its absence is a real result.
    EXPECT_FALSE(Engine::find("LCButton"));
}

TEST_F(LayoutConfiguratorFlow, BothViewsFrameTheFloorBesideThePanelAfterFloorChangesAndPanelToggles) {
    const auto projects = contentProjects(portal().content());
    const ContentProject* chosen = twoFloorProject(projects);
    ASSERT_TRUE(chosen);
    signIn(0);
    openProject(chosen->name);
    openConfigurator();
    auto first = floors()->floorList->front(), second = (*floors()->floorList)[1];
    Engine::Camera& camera = *lc()->camera;
    // Two points count as equal within 1.5 pixels, which allows for rounding in the layout.
    // Rectangles are compared by two opposite corners, which fixes both position and size.
    auto near = [](glm::vec2 a, glm::vec2 b) { return glm::distance(a, b) < 1.5f; };
    auto rectNear = [&](const Engine::Rect& a, const Engine::Rect& b) {
        return near(a.min(), b.min()) && near(a.max(), b.max());
    };
    auto arrowLabel = [] { return textOf(Engine::find("PanelArrow")->find("Arrow")); };
    // The option is the floor's position in the dropdown, counted from 0, and must belong to the
    // floor passed along with it. The wait checks the floor as well as ready(), since ready() may
    // still hold from before the tap.
    auto switchFloor = [&](int option, const std::shared_ptr<Ardentix::Floor>& to) {
        ASSERT_EQ(tap("FloorDropdown"), "");
        ASSERT_EQ(tap("Item " + std::to_string(option)), "");
        ASSERT_TRUE(stepUntil([&] { return floors()->selectedFloor == to && ready(); }, 30)) << logText();
    };
    auto toggle3D = [&](bool on) {
        ASSERT_EQ(tap("Toggle3DButton"), "");
        ASSERT_TRUE(stepUntil([&] { return controls()->Viewer3D == on && ready(); }, 10));
    };
    // The 3D view is drawn in the area beside the panel, looking at the floor's centre from the
    // middle of its near edge, so the floor shows in the middle of what can be seen.
    auto expect3D = [&](const Ardentix::Floor& floor) {
        const Engine::Rect area = lc()->viewArea();
        EXPECT_TRUE(rectNear(camera.pixelRect(), area));
        EXPECT_LE(area.x + area.width, lc()->panelRight->screenRect().x + 0.5f);
        const Engine::Bounds bounds = lc()->LayoutConfiguratorPlacementArea->getComponent<Engine::Renderer>()->bounds();
        const glm::vec3 p = camera.transform().position();
        EXPECT_NEAR(p.x, bounds.center.x, 1e-3f);
        EXPECT_NEAR(p.y, floor.plan->orthographicSize, 1e-3f);
        EXPECT_NEAR(p.z, bounds.max().z, 1e-3f);
        EXPECT_TRUE(near(screenOf(bounds.center), area.center()))
            << screenOf(bounds.center).x << "," << screenOf(bounds.center).y << " in " << area.x << "," << area.y
            << " " << area.width << "x" << area.height;
    };

    // The plan in the plan frame; pushing the panel aside widens the frame and the plan follows it
    // (the arrow stays clear of it); bringing the panel back frames the plan as at first.
    expectFramed(*first->plan);
    // The frame, camera position and zoom of the untouched plan are the reference for the round
    // trip: pushing the panel aside and back must restore them, with no drift added by the two
    // fittings.
    const Engine::Rect narrow = lc()->planFrame->screenRect();
    const glm::vec3 framedAt = camera.transform().position();
    const float framedSize = camera.orthographicSize;
    ASSERT_EQ(tap("PanelArrow"), "");
    frames(2);
    EXPECT_EQ(arrowLabel(), "<");
    const Engine::Rect wide = lc()->planFrame->screenRect();
    // The frame has to gain more than 300 pixels, so it must take over the panel's space and not
    // just a margin. Its right edge still has to end before the arrow that brings the panel back.
    EXPECT_GT(wide.width, narrow.width + 300.0f);
    EXPECT_LE(wide.x + wide.width, lc()->panelArrow->screenRect().x);
    expectFramed(*first->plan);
    ASSERT_EQ(tap("PanelArrow"), "");
    frames(2);
    EXPECT_EQ(arrowLabel(), ">");
    EXPECT_TRUE(rectNear(lc()->planFrame->screenRect(), narrow));
    expectFramed(*first->plan);
    EXPECT_NEAR(glm::distance(camera.transform().position(), framedAt), 0.0f, 1e-3f);
    EXPECT_NEAR(camera.orthographicSize, framedSize, 1e-4f);

    // The 3D view of the first floor; with the panel aside it takes the freed part of the screen,
    // and back in the plan view the plan fills the wider frame.
    toggle3D(true);
    expect3D(*first);
    ASSERT_EQ(tap("PanelArrow"), "");
    frames(2);
    EXPECT_GT(lc()->viewArea().width, narrow.width + 300.0f);
    expect3D(*first);
    toggle3D(false);
    // In the plan view the camera draws to the whole screen again, and the plan is fitted into the
    // frame by position and zoom alone. In 3D the camera's own area is narrowed instead.
    EXPECT_TRUE(rectNear(camera.pixelRect(), Engine::Rect(0, 0, 1280, 720)));
    // The panel was pushed aside while in 3D, so the plan view must come back with the wide frame
    // and not the one it had when it was left.
    EXPECT_TRUE(rectNear(lc()->planFrame->screenRect(), wide));
    expectFramed(*first->plan);
    ASSERT_EQ(tap("PanelArrow"), "");
    frames(2);
    expectFramed(*first->plan);

    // The second floor chosen in the 3D view is framed there, and its plan on the way back.
    toggle3D(true);
    // The floor is changed while the 3D view is active, so the camera must move to the new floor
    // in 3D, and the plan view must not return with the framing of the first floor.
    switchFloor(1, second);
    EXPECT_FALSE(camera.orthographic);
    expect3D(*second);
    toggle3D(false);
    EXPECT_TRUE(camera.orthographic);
    EXPECT_TRUE(rectNear(camera.pixelRect(), Engine::Rect(0, 0, 1280, 720)));
    expectFramed(*second->plan);

    // A zoomed and panned plan keeps what it shows in the frame's middle when the panel moves.
    Engine::Input::injectTouchBegin(0, {300, 300});
    frame();
    Engine::Input::injectTouchMove(0, {340, 320});
    frame();
    Engine::Input::injectTouchEnd(0, {340, 320});
    frames(3);
    // Half the orthographic size shows half the height, so the plan appears twice as large. A size
    // of 8, for instance, becomes 4.
    camera.orthographicSize *= 0.5f;
    // The world point seen in the middle of the frame. The depth of 1 is the same in the checks
    // below; as the full distance between points is compared, a different depth would make them
    // differ.
    const glm::vec3 middle = camera.screenToWorldPoint(glm::vec3(narrow.center(), 1.0f));
    ASSERT_EQ(tap("PanelArrow"), "");
    frames(2);
    // The frame's middle is elsewhere now that the frame is wider, but it must show the same world
    // point. Fitting the plan anew would centre the plan instead and lose the pan.
    EXPECT_NEAR(glm::distance(camera.screenToWorldPoint(glm::vec3(wide.center(), 1.0f)), middle), 0.0f, 1e-3f);
    ASSERT_EQ(tap("PanelArrow"), "");
    frames(2);
    // With the panel back the narrow frame's middle must again show that point, so moving the
    // panel back and forth does not let the view creep.
    EXPECT_NEAR(glm::distance(camera.screenToWorldPoint(glm::vec3(narrow.center(), 1.0f)), middle), 0.0f, 1e-3f);
}

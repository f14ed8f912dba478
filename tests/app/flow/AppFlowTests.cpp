// The user's road through the app against the stand-in portal: sign in, company style, the paged
// catalogue, pull to refresh, a project's documents, team and company details, the model in 3D
// (downloaded with progress, cached, read from the cache the next time) with its materials,
// textures and saved changes, back, sign-out, sign-in, and the restart that restores the token.
#include "AppFlowFixture.h"

#include "config/Config.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "library/FloorManager.h"
#include "library/LibraryManager.h"
#include "lumeo/MaterialBehaviour.h"
#include "modes/AppMode.h"
#include "modes/CameraManager.h"
#include "platform/image/Image.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture2D.h"
#include "platform/ui/UI.h"
#include "session/About.h"
#include "session/DocumentManager.h"
#include "session/Project.h"
#include "session/ProjectManager.h"
#include "session/StyleManager.h"
#include "session/TeamManager.h"
#include "support/SceneLookup.h"

using namespace AppFlow;
using Ardentix::App::Panel;
namespace UI = Engine::UI;

namespace {

// Project records of the content, by id ascending (the portal's order).
std::vector<nlohmann::json> contentProjects(const std::string& content) {
    std::vector<nlohmann::json> projects;
    for (const auto& entry : std::filesystem::directory_iterator(content + "/projects"))
        projects.push_back(readJson(entry.path().string() + "/project.json"));
    // directory_iterator gives entries in no specified order, so the sort is what makes index i
    // here match tile i of the list; the tile checks below compare by index.
    std::sort(projects.begin(), projects.end(), [](const auto& a, const auto& b) { return a["id"] < b["id"]; });
    return projects;
}

// The saved changes the portal serves for a project's version (clone hash first).
nlohmann::json expectedChanges(const std::string& content, const nlohmann::json& project, const std::string& version) {
    // The first model record that matches the project and also has the version wins. A matching
    // record without the version is skipped rather than ending the search, so a project may have
    // several records as long as one of them carries the version.
    for (const auto& entry : std::filesystem::directory_iterator(content + "/models")) {
        const auto model = readJson(entry.path().string() + "/model.json");
        // The kind is tested first, so project_id is read only from records of kind "project". The
        // record is const, and operator[] on a const json must not be given a missing key, so a
        // model.json needs its kind.
        if (model["kind"] != "project" || model["project_id"] != project["id"]) continue;
        const auto changes = readJson(entry.path().string() + "/changes.json");
        if (!changes.contains("versions") || !changes["versions"].contains(version)) continue;
        // The clone's own changes win only if the project has a clone hash and the file lists that
        // hash; in the other cases the result falls through to the changes of the plain version.
        if (project.contains("clone_hash") && changes.contains("clones") && changes["clones"].contains(project["clone_hash"]))
            return changes["clones"][project["clone_hash"].get<std::string>()];
        return changes["versions"][version];
    }
    // An empty brace makes a null json, not an empty object. The caller tells "nothing found" from
    // "found but empty" by asking is_object().
    return {};
}

using TestSupport::findIn;

// The tiles come back in child order, which is the order on screen that the name checks rely on.
// The pointers are a snapshot: a page load or a refresh changes the children, so the test calls
// this again after such a step instead of keeping the vector.
std::vector<Engine::SceneObject*> tilesOf(ProjectManager* projects) {
    std::vector<Engine::SceneObject*> tiles;
    Engine::SceneObject& holder = projects->projectListHolder->sceneObject();
    for (std::size_t i = 0; i < holder.childCount(); ++i) {
        Engine::SceneObject* c = holder.child(i);
        // The pull-to-refresh indicator lives in the same holder as the tiles, and objects that
        // are no longer alive can still be listed as children. Counting either would spoil the
        // page sizes checked below.
        if (c->isAlive() && c != projects->pullToRefresh.get()) tiles.push_back(c);
    }
    return tiles;
}

// A null object or one without a Text component yields a readable marker instead of a crash, so a
// failed comparison prints "<no text>" beside the expected string.
std::string textOf(Engine::SceneObject* o) {
    auto* t = o ? o->getComponent<UI::Text>() : nullptr;
    return t ? t->text() : std::string("<no text>");
}

}  // namespace

// One long session in which later steps use what earlier ones left behind: the bundle cached by
// the first opening serves the second, and the token cached by the second sign-in serves the
// restart. ASSERT guards the points where going on would dereference something absent or act on
// the wrong panel; EXPECT is used where the rest can still run.
TEST_F(AppFlowTest, SignInBrowseOpenTheModelInThreeDSignOutAndRestoreTheSession) {
    const std::string content = portal().content();
    const auto projectsInContent = contentProjects(content);
    // The content on disk must agree with the portal's own project count, because the length of
    // the fully scrolled list is later compared with this vector.
    ASSERT_EQ(projectsInContent.size(), static_cast<std::size_t>(Portal::kProjects));
    const auto company = readJson(content + "/company.json");
    const auto accounts = readJson(content + "/accounts.json");
    const std::string email = accounts[0]["email"], password = accounts[0]["password"];

    startApp();
    ASSERT_TRUE(stepUntil([&] { return showing(Ardentix::App::SignInPanel); }, 5)) << logText();
    EXPECT_FALSE(Engine::find("Header")) << "the sign-in screen has no header";
    // The edition's logo and colour on the sign-in card, as they will be again after sign-out.
    auto* signInLogo = Engine::find("LoginCanvas/Logo")->getComponent<UI::Image>();
    ASSERT_TRUE(signInLogo->sprite());
    EXPECT_EQ(signInLogo->color.a, 1.0f);
    // The logo, button and title are recorded before sign-in because the company's style replaces
    // them afterwards. After sign-out the sprite is compared by identity and the colours as
    // Color32, so float differences smaller than a byte step do not count.
    const auto presetLogo = signInLogo->sprite();
    const Engine::Color32 presetButton(Engine::find("SignInButton")->getComponent<UI::Image>()->color);
    const Engine::Color32 presetTitle(Engine::find("LoginCanvas/Title")->getComponent<UI::Text>()->color);
    EXPECT_EQ(presetButton, Engine::Color32(Engine::Color(Ardentix::Config::activeCompany->primaryColor)));

    // --- sign in through the form ---
    ASSERT_EQ(typeInto("LoginCanvas/EmailField", email), "");
    // The failing attempt comes first, so the good one also proves that the form recovers from an
    // error. The e-mail is not typed again for the second attempt.
    ASSERT_EQ(typeInto("LoginCanvas/PasswordField", "wrong password"), "");
    ASSERT_EQ(tap("SignInButton"), "");
    ASSERT_TRUE(stepUntil([&] { return Engine::find("LoginCanvas/ErrorText") != nullptr; }, 20)) << logText();
    EXPECT_NE(textOf(Engine::find("LoginCanvas/ErrorText")), "");
    // A refused sign-in must leave no cached login behind, or the next start would try to restore
    // a session that never existed.
    EXPECT_FALSE(LoginCache::isCached());

    ASSERT_EQ(typeInto("LoginCanvas/PasswordField", password), "");
    // The mask has one star per byte of the password. This also shows that typing replaced the
    // earlier entry: had it been appended, the 14 characters of "wrong password" would have added
    // 14 stars.
    EXPECT_EQ(Engine::find("PasswordField")->getComponent<UI::InputField>()->displayText(),
              std::string(password.size(), '*'));
    ASSERT_EQ(tap("SignInButton"), "");
    auto* saas = Ardentix::SaaS::instance();
    // Both conditions are needed: the catalogue panel must be showing and the managers must have
    // finished initializing, since the code below reads the user's company and the style manager.
    ASSERT_TRUE(stepUntil([&] { return saas->allInitialized && showing(Ardentix::App::CataloguePanel); }, 60)) << logText();
    EXPECT_TRUE(LoginCache::isCached());
    ASSERT_TRUE(Engine::find("Header"));

    // --- the company colour and logo ---
    auto* style = StyleManager::instance();
    // While the style fades, the header bar has a colour between the old and the new one, so the
    // exact comparison below has to wait for the end of the fade.
    ASSERT_TRUE(stepUntil([&] { return !style->isFading; }, 10));
    const Engine::Color32 companyColor = Engine::Color32(Engine::Color(Ardentix::SaaS::user->company->primaryColor));
    const std::string hex = company["primary_color"];
    // Seven characters are a hash sign and three pairs of hex digits, taken at offsets 1, 3 and 5.
    // For example "#1A2B3C" gives 26, 43 and 60. The length is asserted first so that the substr
    // calls find complete pairs.
    ASSERT_EQ(hex.size(), 7u);
    EXPECT_EQ(companyColor, Engine::Color32(static_cast<std::uint8_t>(std::stoi(hex.substr(1, 2), nullptr, 16)),
                                            static_cast<std::uint8_t>(std::stoi(hex.substr(3, 2), nullptr, 16)),
                                            static_cast<std::uint8_t>(std::stoi(hex.substr(5, 2), nullptr, 16))));
    EXPECT_EQ(Engine::Color32(Engine::find("Header/Bar")->getComponent<UI::Image>()->color), companyColor);
    std::ifstream logoFile(content + "/logo.png", std::ios::binary);
    std::vector<std::uint8_t> logoBytes((std::istreambuf_iterator<char>(logoFile)), std::istreambuf_iterator<char>());
    // The portal's logo file is decoded here on its own, and the header's texture must have the
    // same width and height. The comparison covers the size, not the pixels.
    const auto logo = Engine::Image::decode(logoBytes);
    ASSERT_TRUE(logo.ok);
    auto* headerLogo = Engine::find("HeaderLogo")->getComponent<UI::Image>();
    ASSERT_TRUE(headerLogo->sprite());
    EXPECT_EQ(headerLogo->sprite()->texture()->width(), logo.pixels.width);
    EXPECT_EQ(headerLogo->sprite()->texture()->height(), logo.pixels.height);
    frame();
    EXPECT_EQ(textOf(Engine::find("HeaderTitle")), company["name"].get<std::string>());

    // --- the first page, then every project by scrolling to the end ---
    auto* projects = ProjectManager::instance();
    auto& userCompany = *Ardentix::SaaS::user->company;
    ASSERT_TRUE(stepUntil([&] { return userCompany.projectBatchDownloaded; }, 30));
    // Ten tiles make up one page. The same number is expected after the pull to refresh and after
    // the restart, which both go back to the first page.
    ASSERT_EQ(tilesOf(projects).size(), 10u);
    {
        // The tile is read by child position: 0 is the screenshot, 1 the name, 2 the description,
        // and the version field is the first child of the description. Reordering the tile's
        // children breaks these lookups even if it looks the same.
        Engine::SceneObject* first = tilesOf(projects).front();
        EXPECT_EQ(textOf(first->child(1)), projectsInContent[0]["name"].get<std::string>());
        EXPECT_EQ(textOf(first->child(2)), projectsInContent[0]["description"].get<std::string>());
        EXPECT_EQ(first->child(2)->child(0)->getComponent<UI::InputField>()->text(),
                  projectsInContent[0]["versions"][0]["version"].get<std::string>());
        EXPECT_TRUE(first->child(0)->getComponent<UI::Image>()->sprite()) << "the screenshot is shown";
        EXPECT_EQ(Engine::Color32(first->find("SelectButton/Accent")->getComponent<UI::Image>()->color), companyColor);
    }
    const glm::vec2 listCentre = *Ardentix::App::UiActions::screenCentre("ProjectList");
    // Each drag starts 300 below the centre and ends 300 above it, which scrolls towards the end
    // and lets the next page load. Both flags must hold to stop, as the last page may still be
    // arriving. The limit of 20 keeps a list that never completes from looping forever; the
    // assertion after the loop then reports it.
    for (int i = 0; i < 20 && !(userCompany.allProjectsReceived && userCompany.projectBatchDownloaded); ++i) {
        drag(listCentre + glm::vec2(0, -300), {0, 600});
        stepUntil([&] { return userCompany.projectBatchDownloaded; }, 10);
    }
    ASSERT_TRUE(userCompany.allProjectsReceived) << logText();
    ASSERT_EQ(tilesOf(projects).size(), projectsInContent.size());
    // Comparing name by name catches what the count alone would miss, such as a page loaded twice
    // in place of another or pages appended in the wrong order.
    for (std::size_t i = 0; i < projectsInContent.size(); ++i)
        EXPECT_EQ(textOf(tilesOf(projects)[i]->child(1)), projectsInContent[i]["name"].get<std::string>()) << i;

    // --- pull to refresh: back at the top, a long pull down reloads the first page ---
    projects->projectListScrollRect->setVerticalNormalizedPosition(1.0f);
    // Speed left over from the scrolling would carry the list on and mix with the pull that
    // follows, so the list must be at rest before the requests are counted and the drag begins.
    ASSERT_TRUE(stepUntil([&] { return projects->projectListScrollRect->velocity == glm::vec2(0); }, 3));
    const std::size_t listRequests = portal().count("project.list");
    // The pull starts 200 above the centre and ends 300 below it. The touch is not over when drag
    // returns; it is ended explicitly below, so the indicator can be observed while the finger
    // still holds the list.
    drag(listCentre + glm::vec2(0, 200), {0, -500}, 20, false);
    // The outcome is stored and asserted only after the touch has been ended. An ASSERT here would
    // leave the test with the finger still down.
    const bool refreshStarted = stepUntil([&] { return projects->pullToRefresh->activeSelf(); }, 2);
    Engine::Input::injectTouchEnd(0);
    frames(2);
    ASSERT_TRUE(refreshStarted) << "list at " << projects->projectListHolder->anchoredPosition().y;
    ASSERT_TRUE(stepUntil([&] { return userCompany.projectBatchDownloaded && !projects->pullToRefresh->activeSelf(); }, 20));
    // Exactly one more request: a pull held over many frames must not start a reload in each of
    // them. The flag for having received all projects must be reset too, or the list could not
    // page on from the ten tiles it shows now.
    EXPECT_EQ(portal().count("project.list"), listRequests + 1);
    ASSERT_EQ(tilesOf(projects).size(), 10u);
    EXPECT_FALSE(userCompany.allProjectsReceived);

    // --- select the first project: its panel, documents, team and the company details ---
    const auto& chosen = projectsInContent[0];
    // This is the version the first tile showed in its field, so it is the one the app opens and
    // the one whose saved changes are expected later.
    const std::string version = chosen["versions"][0]["version"];
    // The list may still be settling after the refresh, and a tap aimed at a moving tile could
    // miss its button.
    ASSERT_TRUE(stepUntil([&] { return projects->projectListScrollRect->velocity == glm::vec2(0); }, 3));
    ASSERT_EQ(tapObject(*tilesOf(projects).front()->find("SelectButton")), "");
    ASSERT_TRUE(stepUntil([&] { return showing(Ardentix::App::ProjectPanel); }, 5));
    EXPECT_EQ(textOf(Engine::find("ProjectTitle")), chosen["name"].get<std::string>());
    ASSERT_TRUE(Engine::find("ThreeDButton")) << "a project with screenshots offers 3D";
    ASSERT_TRUE(Engine::find("VRButton"));

    auto* documents = Ardentix::DocumentManager::instance();
    const auto documentsInContent = readJson(content + "/projects/" + std::to_string(chosen["id"].get<int>()) + "/documents.json");
    ASSERT_TRUE(stepUntil([&] { return documents->documents.size() == documentsInContent.size(); }, 20)) << logText();
    // The layout configurator's entry is shown above these buttons once the project's libraries and
    // floors are known, which moves them: tap once that has happened, not while they move.
    ASSERT_TRUE(stepUntil([&] {
        auto* libraries = Ardentix::LibraryManager::instance();
        auto* floors = Ardentix::FloorManager::instance();
        return libraries && libraries->libraryList && floors && floors->floorList;
    }, 20)) << logText();
    frames(30);
    ASSERT_EQ(tap("DocumentsButton"), "");
    ASSERT_TRUE(stepUntil([&] { return showing(Ardentix::App::DocumentsPanel); }, 5)) << logText();
    // The sizes were made equal by the wait above, so the same index is valid in both lists. Each
    // document must have a visible entry of its own, in the portal's order.
    for (std::size_t i = 0; i < documentsInContent.size(); ++i) {
        Engine::SceneObject* entry = documents->documents[i]->referencedObject.get();
        ASSERT_TRUE(entry && entry->activeInHierarchy());
        EXPECT_EQ(textOf(entry->child(1)), documentsInContent[i]["name"].get<std::string>());
    }
    ASSERT_EQ(tap("HeaderBackButton"), "");
    ASSERT_TRUE(stepUntil([&] { return showing(Ardentix::App::ProjectPanel); }, 5));

    const auto teamInContent = readJson(content + "/projects/" + std::to_string(chosen["id"].get<int>()) + "/team.json");
    // The count is taken before the tap, so that the download caused by showing the panel is
    // itself part of the difference checked below.
    const std::size_t teamRequests = portal().count("project.team");
    ASSERT_EQ(tap("TeamButton"), "");
    auto teamRests = [&] {
        auto* team = TeamManager::instance();
        return team && team->teamContactsDownloaded && !team->pullToRefresh->activeSelf();
    };
    ASSERT_TRUE(stepUntil(teamRests, 20)) << logText();
    // The pause gives a refresh started by mistake the time to begin, and the second wait lets it
    // finish. Its request would then show up in the count; checking right after the first wait
    // could be too early to see it.
    seconds(1.2);
    ASSERT_TRUE(stepUntil(teamRests, 20)) << logText();
    // Showing the panel downloads the list once: a short list at rest is no pull to refresh.
    EXPECT_EQ(portal().count("project.team"), teamRequests + 1);
    auto& contacts = TeamManager::instance()->teamContacts;
    ASSERT_EQ(contacts.size(), teamInContent.size());
    ASSERT_FALSE(contacts.empty());
    for (std::size_t i = 0; i < contacts.size(); ++i)
        EXPECT_EQ(contacts[i]->nameField->text(), teamInContent[i]["name"].get<std::string>());
    {
        // The first contact's drawer opens to show the mail and phone rows.
        Engine::SceneObject& entry = contacts[0]->sceneObject();
        // The closed height is measured before the tap because the opened height is judged against
        // it: the entry has to grow by more than 100 units, which a small layout shift would not
        // do.
        const float closed = UI::rectTransformOf(entry).size().y;
        ASSERT_EQ(tapObject(*entry.find("Header")), "");
        seconds(0.5);
        EXPECT_GT(UI::rectTransformOf(entry).size().y, closed + 100) << "the details unfold";
        EXPECT_EQ(textOf(entry.find("Details/Email")), teamInContent[0]["email"].get<std::string>());
    }
    ASSERT_EQ(tap("HeaderBackButton"), "");
    ASSERT_TRUE(stepUntil([&] { return showing(Ardentix::App::ProjectPanel); }, 5));

    ASSERT_EQ(tap("AboutButton"), "");
    auto* about = Engine::find("AboutPanel")->getComponent<About>();
    ASSERT_TRUE(stepUntil([&] { return about->companyInfoDownloaded; }, 20)) << logText();
    EXPECT_EQ(about->companyNameField->text(), company["details"]["company_name"].get<std::string>());
    EXPECT_NE(about->addressField->text().find(company["details"]["city"].get<std::string>()), std::string::npos);
    EXPECT_EQ(about->phoneField->text(), company["details"]["phone"].get<std::string>());
    ASSERT_EQ(tap("HeaderBackButton"), "");
    ASSERT_TRUE(stepUntil([&] { return showing(Ardentix::App::ProjectPanel); }, 5));

    // --- open the model in 3D: downloaded with progress, then ready with materials and changes ---
    std::vector<Engine::Scene*> obtained;
    // The event is static and outlives this test, while the listener writes to a local vector.
    // Removing it in a destructor also covers the early returns made by ASSERT. The vector is
    // declared before this object, so it is destroyed after the listener has gone.
    struct Listening {
        Engine::ListenerId id;
        ~Listening() { Ardentix::Lumeo::LumeoManager::OnAutoMaterialsObtained.remove(id); }
    } listening{Ardentix::Lumeo::LumeoManager::OnAutoMaterialsObtained.add(
        [&obtained](Engine::Scene* s, bool ok, Engine::SceneObject*) {
            if (ok) obtained.push_back(s);
        })};
    // The expected changes come straight from the content files, independently of the app. A null
    // result means that no record matched, and the next line stops the test there.
    const auto changes = expectedChanges(content, chosen, version);
    ASSERT_TRUE(changes.is_object()) << "no saved changes for " << chosen["id"] << " " << version;
    const auto& modelChanges = changes["model_changes"];
    ASSERT_FALSE(modelChanges.empty());

    // Taps the 3D button and waits until the model is ready, returning its scene or null. ASSERT
    // cannot be used in a lambda that returns a value, so failures are recorded with EXPECT and
    // the caller asserts the pointer. Clearing the vector first keeps the event of an earlier
    // opening from satisfying the wait.
    auto openInThreeD = [&](bool expectDownload) -> Engine::Scene* {
        obtained.clear();
        const std::size_t downloads = portal().count("project.download");
        EXPECT_EQ(tap("ThreeDButton"), "");
        EXPECT_TRUE(stepUntil([&] { return showing(Ardentix::App::ViewerPanel); }, 5));
        float maxPercent = 0;
        std::set<std::string> percentages;
        auto* busy = saas->processingScreen.get();
        EXPECT_TRUE(busy->activeSelf());
        const bool ready = stepUntil(
            [&] {
                // The percentage is sampled whenever the condition is polled and its text is
                // visible. stof reads the leading number and ignores what follows, so "42%" counts
                // as 42; if the text never shows, the maximum stays 0.
                if (saas->percentageText->sceneObject().activeSelf()) {
                    const std::string p = saas->percentageText->text();
                    percentages.insert(p);
                    maxPercent = std::max(maxPercent, std::stof(p));
                }
                // Obtaining the materials and hiding the busy screen are separate events, and the
                // model counts as ready only when both have happened.
                return !obtained.empty() && !busy->activeSelf();
            },
            120);
        EXPECT_TRUE(ready) << "obtained " << obtained.size() << " busy " << busy->activeSelf();
        if (!ready) return nullptr;
        // The portal's own counter shows where the bundle came from: one more download for the
        // first opening, none for the second. This does not depend on the bundle's cached() flag,
        // which is checked separately.
        EXPECT_EQ(portal().count("project.download"), downloads + (expectDownload ? 1 : 0));
        EXPECT_LE(maxPercent, 100.0f);
        return obtained.front();
    };

    Engine::Scene* model = openInThreeD(true);
    ASSERT_TRUE(model);
    auto& selected = *Ardentix::SaaS::user->selectedProject;
    ASSERT_TRUE(selected.bundle && selected.bundle->bundleState());
    EXPECT_FALSE(selected.bundle->bundleState()->cached()) << "the first open downloads";
    // The key carries the default version; the URL carries the tile's.
    EXPECT_TRUE(Ardentix::BundleCache::isCached(selected.bundle->information().url, "1.0.0"));
    EXPECT_EQ(CameraManager::instance()->currentCameraIndex(), CameraManager::viewerCameraRig);
    EXPECT_EQ(textOf(Engine::find("ViewerTitle")), chosen["name"].get<std::string>());

    // Saved changes: positions (less the pivot, plus the height offset in mm), rotations, visibility.
    ASSERT_TRUE(stepUntil(
        [&] {
            // Only changes that hide an object are waited for, and a missing isVisible means
            // visible. An object that cannot be found does not hold up the wait; the loop below
            // reports it by name.
            for (const auto& change : modelChanges)
                if (change.value("isVisible", true) == false)
                    if (auto* o = findIn(model, change["name"]); o && o->activeSelf()) return false;
            return true;
        },
        20));
    int positions = 0, hidden = 0;
    for (const auto& change : modelChanges) {
        Engine::SceneObject* o = findIn(model, change["name"]);
        ASSERT_TRUE(o) << change["name"];
        if (!change.value("isVisible", true)) {
            EXPECT_FALSE(o->activeSelf()) << change["name"];
            ++hidden;
        }
        if (change.contains("position") && change["position"].contains("new_position")) {
            const auto& at = change["position"]["new_position"];
            const auto& pivot = change["position"]["pivot"];
            // The height offset is in millimetres and applies to y alone. With a new y of 1.2, an
            // offset of 250 and a pivot y of 0.5, the expected y is 1.2 + 0.25 - 0.5 = 0.95.
            const glm::vec3 expected(at["x"].get<float>() - pivot["x"].get<float>(),
                                     at["y"].get<float>() + change.value("heightOffset", 0.0f) / 1000.0f - pivot["y"].get<float>(),
                                     at["z"].get<float>() - pivot["z"].get<float>());
            const glm::vec3 actual = o->transform().position();
            EXPECT_NEAR(actual.x, expected.x, 1e-3f) << change["name"];
            EXPECT_NEAR(actual.y, expected.y, 1e-3f) << change["name"];
            EXPECT_NEAR(actual.z, expected.z, 1e-3f) << change["name"];
            ++positions;
        }
    }
    // Without these two counts the loop above would also pass on content that moves or hides
    // nothing, and so prove nothing.
    EXPECT_GT(positions, 0);
    EXPECT_GT(hidden, 0);

    // Materials per renderer: every renderer of the model carries the model service's materials
    // (none left as the bundle's own), and the textures arrive.
    std::size_t renderers = 0;
    // The lambda calls itself, which needs a named std::function captured by reference. An ASSERT
    // inside it ends only the current visit, so the other branches of the model are still walked.
    std::function<void(Engine::SceneObject*)> visit = [&](Engine::SceneObject* o) {
        if (auto* r = o->getComponent<Engine::MeshRenderer>()) {
            ++renderers;
            for (const auto& m : r->sharedMaterials()) {
                ASSERT_TRUE(m) << o->path();
                std::shared_ptr<Engine::Material> known;
                // The cached material must be the same instance, not just one with the same name:
                // a bundle material that happens to share a name with a service material still
                // fails.
                EXPECT_TRUE(Ardentix::Lumeo::MaterialManager::TryGetCachedMaterial(m->name(), known) && known == m)
                    << o->path() << " has " << m->name();
            }
        }
        for (std::size_t i = 0; i < o->childCount(); ++i) visit(o->child(i));
    };
    for (auto* root : model->rootObjects()) visit(root);
    EXPECT_GT(renderers, 0u);
    // Textures arrive after the materials themselves, so this waits separately. One texture in one
    // slot of one material is enough to end it.
    const bool textured = stepUntil(
        [&] {
            for (const auto& [name, material] : Ardentix::Lumeo::MaterialManager::processedMaterials)
                for (const auto& slot : material->textures())
                    if (slot.texture) return true;
            return false;
        },
        60);
    EXPECT_TRUE(textured) << "no material received a texture";

    // --- back: the project closes ---
    ASSERT_EQ(tap("HeaderBackButton"), "");
    ASSERT_TRUE(stepUntil([&] { return showing(Ardentix::App::ProjectPanel); }, 5));
    EXPECT_EQ(CameraManager::instance()->currentCameraIndex(), CameraManager::defaultCamera);
    // The bundle is released some time after the panel has changed, hence the wait. The processed
    // materials must be gone as well, so the second opening has to obtain them again.
    ASSERT_TRUE(stepUntil([&] { return !selected.bundle->bundleState()->loaded(); }, 10));
    EXPECT_TRUE(Ardentix::Lumeo::MaterialManager::processedMaterials.empty());

    // --- the second time the bundle comes from the cache ---
    seconds(1.2);  // the click lock of the first open has long ended
    model = openInThreeD(false);
    ASSERT_TRUE(model);
    EXPECT_TRUE(Ardentix::SaaS::user->selectedProject->bundle->bundleState()->cached());
    ASSERT_EQ(tap("HeaderBackButton"), "");
    ASSERT_TRUE(stepUntil([&] { return showing(Ardentix::App::ProjectPanel); }, 5));

    // --- sign out from the side menu, sign in again ---
    ASSERT_EQ(tap("MenuButton"), "");
    seconds(0.4);
    ASSERT_EQ(tap("SignOutItem"), "");
    ASSERT_TRUE(stepUntil([&] { return showing(Ardentix::App::SignInPanel); }, 5));
    ASSERT_TRUE(stepUntil([&] { return !Engine::find("MenuPanel") && !Engine::find("Dim"); }, 2)) << "the menu closes";
    EXPECT_EQ(signInLogo->sprite(), presetLogo) << "the company's logo gives way to the edition's again";
    EXPECT_EQ(Engine::Color32(Engine::find("SignInButton")->getComponent<UI::Image>()->color), presetButton);
    EXPECT_EQ(Engine::Color32(Engine::find("LoginCanvas/Title")->getComponent<UI::Text>()->color), presetTitle);
    EXPECT_FALSE(LoginCache::isCached());
    EXPECT_FALSE(Ardentix::SaaS::user->authenticated());
    EXPECT_TRUE(tilesOf(projects).empty() || std::all_of(tilesOf(projects).begin(), tilesOf(projects).end(),
                                                        [](Engine::SceneObject* t) { return !t->isAlive(); }));
    // Only the password is typed here, so the e-mail field must still hold the address from the
    // first sign-in for this one to succeed.
    ASSERT_EQ(typeInto("LoginCanvas/PasswordField", password), "");
    ASSERT_EQ(tap("SignInButton"), "");
    ASSERT_TRUE(stepUntil([&] { return saas->allInitialized && showing(Ardentix::App::CataloguePanel); }, 60)) << logText();
    EXPECT_TRUE(LoginCache::isCached());

    // --- a restart restores the session from the cached token ---
    startApp();
    // The restart replaces the running app, so the instance is fetched again. Other pointers from
    // before it, such as the project manager and the sign-in logo, are not used past this point.
    saas = Ardentix::SaaS::instance();
    ASSERT_TRUE(stepUntil([&] { return saas->allInitialized && showing(Ardentix::App::CataloguePanel); }, 60)) << logText();
    EXPECT_TRUE(Ardentix::SaaS::user->authenticated());
    // Only the token is restored, not what was typed into the form, so the user is authenticated
    // while the e-mail stays empty.
    EXPECT_TRUE(Ardentix::SaaS::user->email.empty()) << "a restored session has no e-mail";
    ASSERT_TRUE(stepUntil([&] { return Ardentix::SaaS::user->company->projectBatchDownloaded; }, 30));
    EXPECT_EQ(tilesOf(ProjectManager::instance()).size(), 10u);
}

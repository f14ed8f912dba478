/*
 * Builds a small scene and the process-wide state around it, so that layout tests run without a
 * network or a real data folder. The constructor works in order: it sets the data folder and
 * settings, clears the hooks and permissions, signs in a user with project 12 selected, then
 * creates the scene objects and wires them to each other. A test adds its data through catalogue()
 * and document() and lets time pass with frames(). The settings, hooks, permissions and user are
 * global, and the destructor clears the last three.
 */
#pragma once
// A scene with the floors, the layout configurator and the documents they read, signed in to a
// scripted portal over a temporary data folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/Config.h"
#include "config/Settings.h"
#include "library/DragAndDropManager.h"
#include "library/FloorManager.h"
#include "library/LayoutConfiguratorManager.h"
#include "library/Library.h"
#include "library/LibraryHooks.h"
#include "library/LibraryItem.h"
#include "library/LibraryManager.h"
#include "platform/engine/Engine.h"
#include "platform/http/ScriptedTransport.h"
#include "platform/image/Image.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "session/Authentication.h"
#include "session/Company.h"
#include "session/DocumentManager.h"
#include "session/PermissionManager.h"
#include "session/Project.h"
#include "session/SaaS.h"
#include "session/SessionHooks.h"
#include "session/User.h"
#include "support/Frames.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace LayoutTests {

inline const std::string kPortal = "https://portal.test";
inline const std::string kApi = kPortal + "/api/v2/";

// Encodes a w by h image with the four channels at 180, so it is a half-transparent grey. For 2 by
// 3 the buffer holds 2 * 3 * 4 = 24 bytes. The cast to size_t comes first so that the product is
// not computed in int.
inline std::string png(int w, int h) {
    Engine::Image::Pixels p;
    p.width = w;
    p.height = h;
    p.rgba.assign(std::size_t(w) * h * 4, 180);
    auto bytes = Engine::Image::encodePng(p);
    return std::string(bytes.begin(), bytes.end());
}

class LayoutFixture : public ::testing::Test {
protected:
    TestSupport::LogCapture log;
    TestSupport::TempDir dir;
    // Members are destroyed in reverse order, so the world goes before the temporary folder and
    // the log that its components may still use.
    std::unique_ptr<Engine::World> world = std::make_unique<Engine::World>();
    Engine::Http::ScriptedTransport http;
    std::vector<int> panels;

    // These pointers do not own anything; the constructor fills them with objects it creates in
    // the scene.
    Ardentix::FloorManager* floors = nullptr;
    Ardentix::LayoutConfiguratorManager* lc = nullptr;
    Ardentix::DocumentManager* documents = nullptr;
    Ardentix::DragAndDropManager* dnd = nullptr;
    Ardentix::LibraryManager* libraries = nullptr;
    Engine::Camera* camera = nullptr;
    Engine::SceneObject* area = nullptr;
    Engine::UI::Dropdown* dropdown = nullptr;

    LayoutFixture() {
        Engine::DataFolder::setPath(dir.path());
        // Changing a copy keeps the other settings. The four portal addresses are equal, so the
        // result does not depend on which one is picked.
        Ardentix::Settings s = Ardentix::Settings::current();
        s.portalUrls = {kPortal, kPortal, kPortal, kPortal};
        s.branch = Ardentix::Branch::Develop;
        Ardentix::Settings::setCurrent(s);
        Engine::createObject("Config")->addComponent<Ardentix::Config>();
        Ardentix::LibraryHooks::clear();
        Ardentix::SessionHooks::clear();
        // This has to follow SessionHooks::clear(), which would drop it. The lambda holds this, so
        // the destructor clears the hooks before panels goes away.
        Ardentix::SessionHooks::navigateToPanel = [this](int i) { panels.push_back(i); };
        Ardentix::PermissionManager::clear();
        auto user = std::make_shared<User>("demo@x.test");
        user->authentication = Ardentix::Authentication("tok");
        user->company = std::make_shared<Company>(7, "Orlanthe Bouw");
        user->selectedProject =
            std::make_shared<Ardentix::Project>(12, "Villa Nova", "", std::vector<std::string>{}, "1.0.0", std::nullopt);
        Ardentix::SaaS::user = user;

        Engine::SceneObject* canvas = Engine::UI::createUIObject("Canvas", nullptr);
        documents = canvas->addComponent<Ardentix::DocumentManager>();
        dropdown = Engine::UI::createUIObject("FloorDropdown", canvas)->addComponent<Engine::UI::Dropdown>();
        Engine::SceneObject* root = Engine::createObject("Configurator");
        lc = root->addComponent<Ardentix::LayoutConfiguratorManager>();
        floors = root->addComponent<Ardentix::FloorManager>();
        floors->floorDropdown = dropdown;
        dnd = root->addComponent<Ardentix::DragAndDropManager>();
        libraries = root->addComponent<Ardentix::LibraryManager>();
        // The parent for placed items starts with one child, "Keep", so a test can tell existing
        // content from what it adds.
        Engine::SceneObject* drop = Engine::createObject("Placed", root);
        Engine::createObject("Keep", drop);
        dnd->dropParentTransform = drop;
        Engine::SceneObject* cam = Engine::createObject("PlanCamera", root);
        // Height 100 and a quarter turn about x make the view run along the vertical axis, through
        // x = 5, z = 5.
        cam->transform().setPosition({5, 100, 5});
        cam->transform().setEulerAngles({90, 0, 0});
        camera = cam->addComponent<Engine::Camera>();
        camera->orthographic = true;
        lc->camera = camera;
        area = Engine::createObject("PlacementArea", root);
        auto* renderer = area->addComponent<Engine::MeshRenderer>();
        renderer->setSharedMaterials({Engine::Material::create(nullptr, "Plan")});
        lc->LayoutConfiguratorPlacementArea = area;
        // The folder is named after the id of the selected project, 12.
        lc->projectDirectory = dir.path() + "/12";
    }
    ~LayoutFixture() override {
        Ardentix::LibraryHooks::clear();
        Ardentix::SessionHooks::clear();
        Ardentix::SaaS::user.reset();
        Ardentix::PermissionManager::clear();
    }

    void frames(int n) { TestSupport::frames(*world, n); }
    // A library holding items with these ids, and a registry entry (a loaded bundle) for each id in
    // `loaded`: a small box as its template.
    void catalogue(const std::vector<std::int32_t>& items, const std::vector<std::int32_t>& loaded) {
        auto library = std::make_shared<Ardentix::Library>();
        library->id = "3";
        library->name = "Woonkamer";
        // Creates an empty list, so that a catalogue without items has a list of length zero and
        // not an unset one.
        library->itemList.emplace();
        for (std::int32_t id : items) {
            auto item = std::make_shared<Ardentix::LibraryItem>(std::to_string(id), "3", "Item" + std::to_string(id), "",
                                                                std::nullopt, "", "", "key", 12, "1.0.0");
            library->libraryItems.push_back(item);
            library->itemList->push_back(item);
        }
        // The assignment replaces the list, so a second call leaves its own library as the only
        // one. The two id lists are independent: with items {1, 2} and loaded {2}, item 1 is
        // listed but has no registry entry.
        libraries->libraryList = std::vector<std::shared_ptr<Ardentix::Library>>{library};
        for (std::int32_t id : loaded) {
            Engine::SceneObject* original = Engine::createObject("Template" + std::to_string(id));
            // The template is switched off so that it does not count as a visible object of the
            // scene.
            original->setActive(false);
            libraries->addLibraryItem(std::to_string(id), id, original);
        }
    }
    void document(std::int32_t id, const std::string& fileName, const std::string& type = "floorplan") {
        // Appends, so the order of the calls is the order of the documents. The project id is 12,
        // as for the signed-in user.
        documents->documents.push_back(std::make_shared<Ardentix::Document>(id, 12, fileName, "", fileName, type));
    }
};

}  // namespace LayoutTests

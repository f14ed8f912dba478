#pragma once
// A world with the scripted transport, the portal at https://portal.test and the model service at
// https://lumeo.test/api/, a signed-in user with project 12 selected, the library manager, and the
// model start-up (LumeoManager with ModelChangesManager and LibraryChangesLoader on one object).
// Item bundles are built like the demo content: a root with LumeoBehaviourv2 (a library item),
// box parts with their material references, and the "lumeo::meta" node.
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bundles/Bundle.h"
#include "config/Config.h"
#include "foundation/BundleBehaviour.h"
#include "library/LibraryChangesLoader.h"
#include "library/LibraryItem.h"
#include "library/LibraryManager.h"
#include "lumeo/LoadedItems.h"
#include "lumeo/LumeoCommunication.h"
#include "lumeo/client/ClientFixture.h"
#include "lumeo/MetaObjectName.h"
#include "platform/engine/DataFolder.h"
#include "platform/physics/Collider.h"
#include "session/Project.h"
#include "session/SaaS.h"
#include "session/User.h"
#include "support/TempDir.h"

namespace LibraryTests {

using Engine::Http::ScriptedReply;

inline const std::string kPortal = "https://portal.test";

struct ItemPart {
    std::string name;
    std::string material;
    std::array<float, 3> at{0, 0, 0};
};

class LibraryFixture : public ClientTests::ClientFixture {
protected:
    TestSupport::TempDir dir;
    Engine::SceneObject* services = nullptr;
    Ardentix::LibraryManager* manager = nullptr;
    Ardentix::Lumeo::ModelChangesManager* changes = nullptr;
    Ardentix::LibraryChangesLoader* loader = nullptr;

    LibraryFixture() {
        Engine::DataFolder::setPath(dir.path());
        Ardentix::Config::domain = kPortal;
        auto user = std::make_shared<User>("demo@ardentix.test");
        user->authentication = Ardentix::Authentication("portal-token");
        user->selectedProject =
            std::make_shared<Ardentix::Project>(12, "Villa", "", std::vector<std::string>{}, "1.0.0", std::nullopt);
        Ardentix::SaaS::user = user;
        Ardentix::BundleBehaviour::Instance()->enableEncryption = false;
        services = world.createObject("Services");
        services->addComponent<Ardentix::Lumeo::LumeoManager>();
        changes = services->addComponent<Ardentix::Lumeo::ModelChangesManager>();
        loader = services->addComponent<Ardentix::LibraryChangesLoader>();
        manager = world.createObject("Libraries")->addComponent<Ardentix::LibraryManager>();
        frames(1);
    }
    ~LibraryFixture() override {
        if (HasFailure())
            for (const auto& m : log.messages()) std::fprintf(stderr, "log: %s\n", m.text.c_str());
        Ardentix::SaaS::user.reset();
        Ardentix::Bundle::clearProcessedBundles();
        if (auto* items = Ardentix::Lumeo::LoadedItems::Instance()) items->ClearItems();
    }

    // Bundle parses finish on a worker thread: real time passes between frames too.
    bool stepUntilParsed(const std::function<bool()>& done, int maxFrames = 3000) {
        return TestSupport::stepUntil(world, done, maxFrames, TestSupport::RealTime::sleep(std::chrono::milliseconds(1), 21));
    }

    static std::string text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

    // The bundle of item `id`: scene "LibraryItem_<id>", root `rootName` with one small triangle
    // per part at its position, material references by part material, model `modelId`.
    static std::string itemBundle(int id, const std::string& rootName, const std::vector<ItemPart>& parts, int modelId) {
        using namespace Engine::Bundle;
        BundleModel m;
        std::string sceneName = "LibraryItem_";
        sceneName += std::to_string(id);
        const int scene = m.addScene(sceneName);
        const int root = m.addRoot(scene, {.name = rootName});
        std::vector<std::pair<std::string, std::vector<int>>> refs;
        for (const ItemPart& p : parts) {
            Primitive prim;
            prim.positions = {-0.1f, 0, 0, 0.1f, 0, 0, 0, 0.2f, 0};
            prim.material = m.addMaterial({p.material, {0.5f, 0.5f, 0.5f, 1}, "Standard"});
            NodeDesc node{.name = p.name};
            node.translation = p.at;
            node.mesh = m.addMesh({p.name + "_mesh", {prim}});
            const int index = m.addChild(root, node);
            auto it = std::find_if(refs.begin(), refs.end(), [&](auto& r) { return r.first == p.material; });
            if (it == refs.end()) refs.push_back({p.material, {index}});
            else it->second.push_back(index);
        }
        // Built by appending: GCC 12 warns (-Wrestrict) on a literal added to a temporary string.
        std::string behaviour = R"({"materialRefs":[)";
        for (std::size_t r = 0; r < refs.size(); ++r) {
            if (r > 0) behaviour += ',';
            behaviour += R"({"key":")";
            behaviour += refs[r].first;
            behaviour += R"(","objects":[)";
            for (std::size_t o = 0; o < refs[r].second.size(); ++o) {
                if (o > 0) behaviour += ',';
                behaviour += std::to_string(refs[r].second[o]);
            }
            behaviour += "]}";
        }
        behaviour += R"(],"libraryItem":true})";
        m.nodes[static_cast<std::size_t>(root)].components.push_back({"LumeoBehaviourv2", behaviour});
        std::string itemKey = "item-key-";
        itemKey += std::to_string(id);
        m.addMetaNode(scene, Ardentix::Lumeo::kMetaObjectName, {{"key", itemKey}, {"modelId", std::to_string(modelId)}, {"modelVersion", "1"}});
        return text(BundleWriter::write(m));
    }

    static std::string itemUrl(int project, int library, int item) {
        std::string url = kPortal;
        url += "/api/v2/project/";
        url += std::to_string(project);
        url += "/library/";
        url += std::to_string(library);
        url += "/item/";
        url += std::to_string(item);
        url += "/download?platform=android";
        return url;
    }
    static std::string metadataUrl() { return Ardentix::Lumeo::LumeoCommunication::GetDownloadMetadataURL(0, 0, 0); }
    static std::string libraryChangesUrl(const std::string& version) {
        return Ardentix::Lumeo::LumeoCommunication::GetLibraryChanges(0, version, 0);
    }
    // Every material name the service is asked for is described with a plain colour.
    void serveMaterials(const std::vector<std::string>& names) {
        std::vector<std::string> records;
        for (std::size_t i = 0; i < names.size(); ++i) records.push_back(record(names[i], 10 + 20 * static_cast<int>(i), 100, 200));
        http.on("GET", LumeoTests::kService + "v2/material/infoV2*", ScriptedReply::ok(data(records)));
    }
};

}  // namespace LibraryTests

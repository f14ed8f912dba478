#pragma once
// The model-service fixture plus the material manager connected and every store of the materials,
// metadata, changes and registry emptied before and after each test. Model scenes are built as
// bundles: a root with LumeoBehaviourv2, mesh children, and the "lumeo::meta" node.
#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lumeo/ChangesLoaders.h"
#include "lumeo/Fixture.h"
#include "lumeo/LibraryItemReference.h"
#include "lumeo/Manager.h"
#include "lumeo/MaterialChangesLoader.h"
#include "lumeo/MaterialManager.h"
#include "lumeo/MetaDataManager.h"
#include "lumeo/MetaObjectName.h"
#include "lumeo/ModelActivation.h"
#include "lumeo/ModelChangesManager.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"

namespace ClientTests {

using namespace LumeoTests;
using Engine::Http::ScriptedReply;

struct Part {
    std::string name;
    std::string material;                        // empty: no mesh
    std::array<float, 4> color{1, 1, 1, 1};
    std::vector<Part> children;
};

class ClientFixture : public LumeoFixture {
protected:
    // The base fixture resets the client before and after; these tests run the material manager.
    ClientFixture() { Ardentix::Lumeo::MaterialManager::install(); }

    // A model scene "Model_<id>": root "Model" with the parts, material references for every
    // material name used (objects in part order), and the metadata key/modelId/modelVersion.
    static Engine::Bundle::BundleModel model(int id, const std::vector<Part>& parts, const std::string& extraComponentFields = {},
                                             std::vector<std::pair<std::string, std::string>> meta = {}) {
        using namespace Engine::Bundle;
        BundleModel m;
        int scene = m.addScene("Model_" + std::to_string(id));
        int root = m.addRoot(scene, {.name = "Model"});
        std::vector<std::pair<std::string, std::vector<int>>> refs;
        std::function<void(int, const Part&)> add = [&](int parent, const Part& p) {
            NodeDesc node{.name = p.name};
            if (!p.material.empty()) {
                int mat = m.addMaterial({p.material, p.color, "Standard"});
                Primitive prim;
                prim.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
                prim.material = mat;
                node.mesh = m.addMesh({p.name + "_mesh", {prim}});
            }
            int index = m.addChild(parent, node);
            if (!p.material.empty()) {
                auto it = std::find_if(refs.begin(), refs.end(), [&](auto& r) { return r.first == p.material; });
                if (it == refs.end()) refs.push_back({p.material, {index}});
                else it->second.push_back(index);
            }
            for (const auto& c : p.children) add(index, c);
        };
        for (const auto& p : parts) add(root, p);
        std::string refsJson;
        for (const auto& [key, objects] : refs) {
            std::string list;
            for (int o : objects) {
                if (!list.empty()) list += ',';
                list += std::to_string(o);
            }
            refsJson += std::string(refsJson.empty() ? "" : ",") + R"({"key":")" + key + R"(","objects":[)" + list + "]}";
        }
        m.nodes[static_cast<std::size_t>(root)].components.push_back(
            {"LumeoBehaviourv2", R"({"materialRefs":[)" + refsJson + "]" + extraComponentFields + "}"});
        if (meta.empty()) meta = {{"key", "model-key-" + std::to_string(id)}, {"modelId", std::to_string(id)}, {"modelVersion", "1"}};
        m.addMetaNode(scene, Ardentix::Lumeo::kMetaObjectName, meta);
        return m;
    }

    static Ardentix::Lumeo::Model::Lumeo* lumeoOf(Engine::Scene* scene) {
        for (auto* root : scene->rootObjects())
            if (auto* l = root->getComponent<Ardentix::Lumeo::Model::Lumeo>()) return l;
        return nullptr;
    }
    static std::shared_ptr<Engine::Material> materialOf(Engine::Scene* scene, const std::string& object) {
        auto* o = findIn(scene, object);
        auto* r = o ? o->getComponent<Engine::MeshRenderer>() : nullptr;
        return r ? r->sharedMaterial() : nullptr;
    }

    // A material record with a colour and shader number.
    static std::string record(const std::string& name, int r, int g, int b, int shader = 0) {
        return R"({"name":")" + name + R"(","properties":[{"name":"shader","value":)" + std::to_string(shader) +
               R"(},{"name":"albedocolor","value":[)" + std::to_string(r) + "," + std::to_string(g) + "," +
               std::to_string(b) + "]}]}";
    }
    static std::string data(const std::vector<std::string>& records) {
        std::string s;
        for (const auto& r : records) s += (s.empty() ? "" : ",") + r;
        return R"({"data":[)" + s + "]}";
    }
};

}  // namespace ClientTests

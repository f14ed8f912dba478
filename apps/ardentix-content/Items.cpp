#include "Items.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Catalog.h"
#include "Random.h"
#include "lumeo/MetaObjectName.h"
#include "platform/json/ShortestFloat.h"

namespace Ardentix::Content {

using Json = nlohmann::ordered_json;
using namespace Engine::Bundle;

std::string pivotText(const Vec3& pivot) {
    return Engine::Json::shortestText(pivot[0]) + " " + Engine::Json::shortestText(pivot[1]) + " " + Engine::Json::shortestText(pivot[2]);
}

namespace {

// Boxes are given by their min corner and size in the item frame (x right, y up, z depth).
ItemPart part(std::string name, std::string material, Vec3 min, Vec3 size) {
    return {std::move(name), std::move(material),
            {min[0] + size[0] / 2, min[1] + size[1] / 2, min[2] + size[2] / 2}, size};
}

}  // namespace

std::vector<ItemSpec> demoItems(int firstId, int firstModelId, int projectId, Random& rng) {
    std::vector<ItemSpec> items;
    auto add = [&](const char* name, const char* friendly, const char* shortText, Vec3 size, std::vector<ItemPart> parts) {
        ItemSpec s;
        s.id = firstId + static_cast<int>(items.size());
        s.modelId = firstModelId + static_cast<int>(items.size());
        s.name = name;
        s.friendlyName = friendly;
        s.shortDescription = shortText;
        s.description = std::string(friendly) + ", " + shortText + ". Afmetingen " + std::to_string(static_cast<int>(size[0] * 100)) +
                        " x " + std::to_string(static_cast<int>(size[2] * 100)) + " x " +
                        std::to_string(static_cast<int>(size[1] * 100)) + " cm.";
        s.externalId = 9001 + static_cast<int>(items.size());
        s.key = rng.hex(32);
        s.projectId = projectId;
        s.size = size;
        s.pivot = {size[0] / 2, 0, size[2] / 2};
        s.parts = std::move(parts);
        s.versions = {"1.0.0"};
        items.push_back(std::move(s));
        return &items.back();
    };
    ItemSpec* s = nullptr;
    s = add("Chair_Oak", "Eiken stoel", "Massief eiken", {0.45f, 0.9f, 0.5f},
            {part("Seat", "Oak_Door", {0, 0.43f, 0}, {0.45f, 0.04f, 0.45f}),
             part("Back", "Oak_Door", {0, 0.47f, 0.42f}, {0.45f, 0.43f, 0.04f}),
             part("Leg_1", "Pine_Wood", {0.01f, 0, 0.01f}, {0.04f, 0.43f, 0.04f}),
             part("Leg_2", "Pine_Wood", {0.40f, 0, 0.01f}, {0.04f, 0.43f, 0.04f}),
             part("Leg_3", "Pine_Wood", {0.01f, 0, 0.40f}, {0.04f, 0.43f, 0.04f}),
             part("Leg_4", "Pine_Wood", {0.40f, 0, 0.40f}, {0.04f, 0.43f, 0.04f})});
    s->changeMaterial = "Fabric_Green", s->changeMesh = "Seat";
    s->versions = {"1.1.0", "1.0.0"};
    s = add("Table_Dining", "Eettafel", "Voor zes personen", {1.8f, 0.75f, 0.9f},
            {part("Top", "Walnut_Veneer", {0, 0.71f, 0}, {1.8f, 0.04f, 0.9f}),
             part("Leg_1", "Steel_Brushed", {0.05f, 0, 0.05f}, {0.06f, 0.71f, 0.06f}),
             part("Leg_2", "Steel_Brushed", {1.69f, 0, 0.05f}, {0.06f, 0.71f, 0.06f}),
             part("Leg_3", "Steel_Brushed", {0.05f, 0, 0.79f}, {0.06f, 0.71f, 0.06f}),
             part("Leg_4", "Steel_Brushed", {1.69f, 0, 0.79f}, {0.06f, 0.71f, 0.06f})});
    s = add("Sofa_Lounge", "Loungebank", "Driezits", {2.2f, 0.85f, 0.95f},
            {part("Seat", "Fabric_Blue", {0, 0, 0}, {2.2f, 0.45f, 0.95f}),
             part("Back", "Fabric_Blue", {0, 0.45f, 0.75f}, {2.2f, 0.4f, 0.2f}),
             part("Arm_L", "Fabric_Blue", {0, 0.45f, 0}, {0.2f, 0.2f, 0.75f}),
             part("Arm_R", "Fabric_Blue", {2.0f, 0.45f, 0}, {0.2f, 0.2f, 0.75f})});
    s->changeMaterial = "Fabric_Red", s->changeMesh = "Seat";
    s = add("Lamp_Arc", "Booglamp", "Staande lamp", {0.4f, 1.9f, 0.4f},
            {part("Base", "Chrome", {0, 0, 0}, {0.4f, 0.04f, 0.4f}),
             part("Pole", "Steel_Brushed", {0.185f, 0.04f, 0.185f}, {0.03f, 1.6f, 0.03f}),
             part("Shade", "Fabric_Green", {0.05f, 1.6f, 0.05f}, {0.3f, 0.3f, 0.3f})});
    s = add("Plant_Ficus", "Ficus", "Kamerplant in pot", {0.6f, 1.5f, 0.6f},
            {part("Pot", "Ceramic_White", {0.15f, 0, 0.15f}, {0.3f, 0.35f, 0.3f}),
             part("Stem", "Walnut_Veneer", {0.28f, 0.35f, 0.28f}, {0.04f, 0.5f, 0.04f}),
             part("Leaves", "Tree_Crown", {0, 0.85f, 0}, {0.6f, 0.65f, 0.6f})});
    s = add("Rug_Wool", "Wollen vloerkleed", "200 x 140", {2.0f, 0.01f, 1.4f},
            {part("Cloth", "Carpet_Beige", {0, 0, 0}, {2.0f, 0.01f, 1.4f})});
    s->pivot = {0, 0, 0};  // placed by its corner
    s->externalId = 0;
    s = add("Bookshelf_Wide", "Boekenkast", "Breed, vier planken", {1.2f, 2.0f, 0.35f},
            {part("Side_L", "Pine_Wood", {0, 0, 0}, {0.03f, 2.0f, 0.35f}),
             part("Side_R", "Pine_Wood", {1.17f, 0, 0}, {0.03f, 2.0f, 0.35f}),
             part("Board_1", "Pine_Wood", {0.03f, 0.05f, 0}, {1.14f, 0.03f, 0.35f}),
             part("Board_2", "Pine_Wood", {0.03f, 0.65f, 0}, {1.14f, 0.03f, 0.35f}),
             part("Board_3", "Pine_Wood", {0.03f, 1.25f, 0}, {1.14f, 0.03f, 0.35f}),
             part("Board_4", "Pine_Wood", {0.03f, 1.85f, 0}, {1.14f, 0.03f, 0.35f})});
    s->versions = {};
    s = add("Cabinet_Low", "Dressoir", "Laag dressoir", {1.6f, 0.7f, 0.45f},
            {part("Body", "Walnut_Veneer", {0, 0.05f, 0}, {1.6f, 0.6f, 0.45f}),
             part("Top", "Marble_White", {0, 0.65f, 0}, {1.6f, 0.05f, 0.45f}),
             part("Door_L", "Oak_Door", {0.02f, 0.08f, 0.45f}, {0.77f, 0.54f, 0.02f}),
             part("Door_R", "Oak_Door", {0.81f, 0.08f, 0.45f}, {0.77f, 0.54f, 0.02f}),
             part("Foot", "Rubber_Black", {0.1f, 0, 0.1f}, {1.4f, 0.05f, 0.25f})});
    s = add("Bed_Double", "Tweepersoonsbed", "160 x 200", {1.7f, 1.0f, 2.1f},
            {part("Frame", "Oak_Door", {0, 0, 0}, {1.7f, 0.35f, 2.1f}),
             part("Mattress", "Fabric_Blue", {0.05f, 0.35f, 0.05f}, {1.6f, 0.2f, 2.0f}),
             part("Headboard", "Walnut_Veneer", {0, 0, 0}, {1.7f, 1.0f, 0.06f}),
             part("Pillow_L", "Paint_White", {0.15f, 0.55f, 0.1f}, {0.6f, 0.1f, 0.35f}),
             part("Pillow_R", "Paint_White", {0.95f, 0.55f, 0.1f}, {0.6f, 0.1f, 0.35f})});
    s->changeMaterial = "Fabric_Green", s->changeMesh = "Mattress";
    s = add("Desk_Work", "Bureau", "Werkplek", {1.4f, 0.75f, 0.7f},
            {part("Top", "Pine_Wood", {0, 0.72f, 0}, {1.4f, 0.03f, 0.7f}),
             part("Leg_L", "Metal_Black", {0.02f, 0, 0.05f}, {0.05f, 0.72f, 0.6f}),
             part("Leg_R", "Metal_Black", {1.33f, 0, 0.05f}, {0.05f, 0.72f, 0.6f}),
             part("Drawer", "Paint_White", {0.9f, 0.55f, 0.05f}, {0.4f, 0.15f, 0.6f})});
    s = add("Wardrobe_Tall", "Kledingkast", "Twee deuren", {1.0f, 2.2f, 0.6f},
            {part("Body", "Paint_White", {0, 0, 0}, {1.0f, 2.2f, 0.58f}),
             part("Door_L", "Oak_Door", {0.01f, 0.02f, 0.58f}, {0.48f, 2.16f, 0.02f}),
             part("Door_R", "Oak_Door", {0.51f, 0.02f, 0.58f}, {0.48f, 2.16f, 0.02f}),
             part("Handle_L", "Chrome", {0.44f, 1.0f, 0.6f}, {0.02f, 0.25f, 0.02f}),
             part("Handle_R", "Chrome", {0.54f, 1.0f, 0.6f}, {0.02f, 0.25f, 0.02f})});
    s = add("Nightstand", "Nachtkastje", "Met lade", {0.45f, 0.5f, 0.4f},
            {part("Body", "Walnut_Veneer", {0, 0, 0}, {0.45f, 0.5f, 0.4f}),
             part("Drawer", "Oak_Door", {0.02f, 0.3f, 0.4f}, {0.41f, 0.16f, 0.02f}),
             part("Knob", "Chrome", {0.2f, 0.37f, 0.42f}, {0.05f, 0.03f, 0.03f})});
    s = add("Lamp_Desk", "Bureaulamp", "Verstelbaar", {0.2f, 0.5f, 0.35f},
            {part("Base", "Metal_Black", {0, 0, 0}, {0.2f, 0.03f, 0.2f}),
             part("Arm", "Chrome", {0.09f, 0.03f, 0.09f}, {0.02f, 0.4f, 0.02f}),
             part("Head", "Metal_Black", {0.05f, 0.4f, 0.1f}, {0.1f, 0.08f, 0.25f})});
    return items;
}

BundleModel buildItemBundle(const ItemSpec& item, const Catalog& catalog) {
    BundleModel b;
    b.generator = "ardentix-content";
    const int scene = b.addScene("LibraryItem_" + std::to_string(item.id));
    NodeDesc rootNode;
    rootNode.name = item.name;
    const int root = b.addRoot(scene, rootNode);
    std::vector<std::pair<std::string, std::vector<int>>> refs;
    std::vector<std::pair<std::string, int>> meshes;
    for (const ItemPart& p : item.parts) {
        auto mesh = std::find_if(meshes.begin(), meshes.end(), [&](const auto& m) { return m.first == p.material; });
        if (mesh == meshes.end()) {
            const MaterialInfo* info = catalog.material(p.material);
            MaterialDesc m;
            m.name = p.material;
            if (info) {
                m.baseColor = {info->color.r / 255.f, info->color.g / 255.f, info->color.b / 255.f, info->color.a / 255.f};
                m.shader = shaderName(info->shader);
                m.metallic = info->metallic;
                m.roughness = 1.f - info->glossiness;
            }
            const int mat = b.addMaterial(std::move(m));
            meshes.emplace_back(p.material, b.addMesh(unitCube("Box_" + p.material, mat)));
            refs.push_back({p.material, {}});
            mesh = meshes.end() - 1;
        }
        NodeDesc n;
        n.name = p.name;
        n.translation = p.center;
        n.scale = p.size;
        n.mesh = mesh->second;
        const int node = b.addChild(root, std::move(n));
        for (auto& r : refs)
            if (r.first == p.material) r.second.push_back(node);
    }
    Json materialRefs = Json::array();
    for (const auto& [key, nodes] : refs) materialRefs.push_back({{"key", key}, {"objects", nodes}});
    Json lumeo = {{"materialRefs", std::move(materialRefs)},
                  {"familyInstances", Json::array()},
                  {"designOptionSets", Json::array()},
                  {"objectInformationComponents", Json::array({root})},
                  {"category", {{"objects", Json::array({{{"key", "LibraryItem"}, {"items", Json::array({root})}}})}}},
                  {"libraryItem", true},
                  {"staticMode", 0}};
    Json info = {{"name", item.friendlyName}, {"identifier", "LibraryItem"}, {"category", "LibraryItem"}};
    b.nodes[static_cast<std::size_t>(root)].components = {{"LumeoBehaviourv2", lumeo.dump()},
                                                          {"ObjectInformationBehaviour", info.dump()}};
    b.addMetaNode(scene, Lumeo::kMetaObjectName, {{"key", item.key},
                          {"modelId", std::to_string(item.modelId)},
                          {"projectId", std::to_string(item.projectId)},
                          {"modelVersion", "1"}});
    return b;
}

}  // namespace Ardentix::Content

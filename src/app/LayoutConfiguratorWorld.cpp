/*
 * Builds the part of the layout configurator that lives in the 3D world: the plan surface under a
 * camera looking straight down, the parent for placed copies, and the rotate and delete handles.
 * Everything hangs under the fifth camera rig. The ObjectControlsManager added at the end ties
 * these objects to the widgets that buildLayoutConfiguratorPanel left in Built, so the managers,
 * that panel and the camera rigs must all exist before this runs.
 */
#include "app/SceneParts.h"

#include "app/SceneActions.h"
#include "library/DragAndDropManager.h"
#include "library/LayoutConfiguratorManager.h"
#include "modes/CameraManager.h"
#include "objects/ObjectControls.h"
#include "platform/engine/Layers.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/physics/Collider.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"
#include "platform/render/Shader.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Selectable.h"
#include "ui/Decorations.h"

namespace Ardentix::App::Parts {

using namespace Engine;

namespace {

// The plan camera looks down with the plan's top edge at the top of the screen: +x to the left,
// +z downwards, so the duplicate directions match what the user sees.
constexpr float kPlanCameraHeight = 100.0f;

// A flat square of 10 by 10 units about the origin, facing up. The texture runs against x and z:
// corner (-5, -5) gets (1, 1) and corner (5, 5) gets (0, 0). This undoes the plan camera's half
// turn; with the usual mapping the drawing would appear upside down.
std::shared_ptr<Mesh> planeMesh() {
    auto mesh = std::make_shared<Mesh>("LayoutPlane");
    mesh->setVertices({{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}});
    mesh->setNormals({{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}});
    // Seen from the plan camera the drawing reads upright.
    mesh->setUv({{1, 1}, {1, 0}, {0, 0}, {0, 1}});
    mesh->setTriangles({0, 1, 2, 0, 2, 3});
    return mesh;
}

// Builds a box about the origin, one face per axis and sign. Each face has its own four vertices
// so that it can keep a flat normal, which makes 24 vertices and 36 indices. A corner is a point
// of the cube from -1 to 1 scaled by half the size: for size (0.9, 0.9, 0.1), corner (1, -1, -1)
// becomes (0.45, -0.45, -0.05).
std::shared_ptr<Mesh> boxMesh(const glm::vec3& size) {
    const glm::vec3 h = size * 0.5f;
    auto mesh = std::make_shared<Mesh>("HandleBox");
    std::vector<glm::vec3> v;
    std::vector<glm::vec3> n;
    std::vector<std::uint32_t> t;
    const glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a)
        for (float sign : {1.0f, -1.0f}) {
            const glm::vec3 normal = axes[a] * sign;
            const glm::vec3 u = axes[(a + 1) % 3] * (a == 1 ? -sign : sign), w = axes[(a + 2) % 3];
            const std::uint32_t base = static_cast<std::uint32_t>(v.size());
            for (glm::vec2 c : {glm::vec2(-1, -1), glm::vec2(-1, 1), glm::vec2(1, 1), glm::vec2(1, -1)}) {
                v.push_back((normal + u * c.x + w * c.y) * h);
                n.push_back(normal);
            }
            t.insert(t.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
    mesh->setVertices(std::move(v));
    mesh->setNormals(std::move(n));
    mesh->setTriangles(std::move(t));
    return mesh;
}

// A handle of the selected copy's handle canvas: a flat square (the canvases lie flat, turned by
// -90 degrees about x) that keeps its size on the screen, `offset` from its anchor in its own units.
SceneObject* handle(const std::string& name, SceneObject* parent, const glm::vec3& offset, const Color& color,
                    const std::string& tag, int layer) {
    SceneObject* anchor = createObject(name + "Anchor", parent);
    // The scaling sits on the anchor and not on the handle itself, so the child's offset is scaled
    // along with its size and the gap to the copy also looks the same at every camera distance.
    anchor->addComponent<ScaleFromCamera>()->division = 7.5f;
    SceneObject* o = createObject(name, anchor);
    o->transform().setLocalPosition(offset);
    o->addComponent<MeshFilter>()->setSharedMesh(boxMesh({0.9f, 0.9f, 0.1f}));
    auto* renderer = o->addComponent<MeshRenderer>();
    auto material = Material::create(Shader::find("Unlit/Color"), name);
    material->setColor(color);
    renderer->setSharedMaterials({material});
    renderer->shadowCastingMode = ShadowCastingMode::Off;
    // Same size as the mesh, so the area that reacts is the area that is seen.
    o->addComponent<BoxCollider>()->setSize({0.9f, 0.9f, 0.1f});
    o->setTag(tag);
    o->setLayer(layer);
    return o;
}

}  // namespace

void buildLayoutConfiguratorWorld(Built& b) {
    const int areaLayer = kLayoutAreaLayer, itemLayer = kLibraryItemLayer, handleLayer = kLayoutHandleLayer;
    // Without a fifth rig nothing is built at all, and the manager is left without a camera or
    // placement area.
    SceneObject* rig = b.cameras->cameras.size() > 4 ? b.cameras->cameras[4].get() : nullptr;
    if (!rig) return;
    Camera* camera = rig->find("LayoutConfiguratorCamera")->getComponent<Camera>();
    camera->transform().setLocalPosition({0, kPlanCameraHeight, 0});
    camera->transform().setLocalEulerAngles({90, 180, 0});
    LayoutConfiguratorManager* lc = b.layoutConfigurator;
    lc->camera = camera;

    SceneObject* area = createObject("LayoutConfiguratorPlacementArea", rig);
    area->addComponent<MeshFilter>()->setSharedMesh(planeMesh());
    auto* renderer = area->addComponent<MeshRenderer>();
    auto planMaterial = Material::create(Shader::find("Unlit/Texture"), "FloorPlan");
    planMaterial->setColor(Color::white());
    renderer->setSharedMaterials({planMaterial});
    renderer->shadowCastingMode = ShadowCastingMode::Off;
    // Covers the same 10 by 10 units as the plane, with almost no thickness, so hits land
    // practically on the drawing.
    area->addComponent<BoxCollider>()->setSize({10.0f, 0.01f, 10.0f});
    area->setLayer(areaLayer);
    lc->LayoutConfiguratorPlacementArea = area;

    SceneObject* placed = createObject("PlacedItems", rig);
    createObject("PlacedItemsAnchor", placed);  // the first child, kept when the configurator clears
    b.dragAndDrop->dropParentTransform = placed;
    // A mask with one bit per layer, not a layer number: layer 3 would give 8.
    b.dragAndDrop->DragAndDropLayer = 1u << areaLayer;

    // The handle canvas of the selected copy: the rotate handle behind it, the delete handle beside it.
    SceneObject* canvas = createObject("RotationCanvas", rig);
    canvas->addComponent<ObjectControls>();
    // The rotate handle hangs under its own rotate and offset nodes, while the delete handle hangs
    // under a separate menu node. Turning or shifting the one therefore leaves the other where it
    // is.
    SceneObject* rotate = createObject("RotationCanvasRotate", canvas);
    SceneObject* offset = createObject("RotationCanvasOffset", rotate);
    // Behind the copy's back edge (the offset node sits on it) and beside the copy: clear of it,
    // so a finger on the copy drags the copy.
    handle("RotateHandle", offset, {0, 0.8f, 0}, Color(1.0f, 0.55f, 0.1f, 1.0f), "RotationHandle", handleLayer);
    SceneObject* menu = createObject("MenuCanvas", canvas);
    handle("DeleteHandle", menu, {1.4f, 0, 0}, Color(0.85f, 0.15f, 0.15f, 1.0f), "DeleteHandle", handleLayer);

    SceneObject* rotationCameraObject = createObject("RotationCamera3D", rig);
    auto* rotationCamera = rotationCameraObject->addComponent<Camera>();
    rotationCamera->setEnabled(false);

    auto* controls = rig->addComponent<ObjectControlsManager>();
    // Reads the name back from the layer table, so registerLayersAndTags must have run before.
    controls->objectLayerName = Layers::name(itemLayer);
    // Copies and handles can be picked, the plan surface cannot; the surface has its own mask in
    // the next line.
    controls->controllableDetectionLayerMask = (1u << itemLayer) | (1u << handleLayer);
    controls->moveableLayer = 1u << areaLayer;
    controls->bibGrayOverlay = b.layoutGrayOverlay;
    controls->showHide3DText = b.layoutToggle3DCaption;
    controls->rotationCanvas = canvas;
    controls->rotationCanvasRotateTransform = rotate;
    controls->rotationCanvasOffsetTransform = offset;
    controls->menuCanvasRotateTransform = menu;
    auto selection = Material::create(Shader::find("Orlanthe/Color"), "LayoutSelection");
    selection->setColor(Color(1.0f, 0.62f, 0.1f, 1.0f));
    controls->selectionMaterial = selection;
    controls->RotationCamera3D = rotationCamera;
    if (b.layoutWhiteFader) controls->WhiteFader = b.layoutWhiteFader->getComponent<UI::CanvasGroup>();
    // The indices follow the order in which buildProperties adds the buttons. With any other
    // number of buttons none is connected.
    if (b.layoutDuplicateButtons.size() == 4) {
        controls->leftDuplicateButton = b.layoutDuplicateButtons[0];
        controls->rightDuplicateButton = b.layoutDuplicateButtons[1];
        controls->topDuplicateButton = b.layoutDuplicateButtons[2];
        controls->bottomDuplicateButton = b.layoutDuplicateButtons[3];
    }
    if (b.layoutToggle3DButton)
        onClick(b.layoutToggle3DButton, [] {
            if (auto* m = ObjectControlsManager::instance()) m->toggle3D();
        });
    if (b.layoutDeleteButton)
        onClick(b.layoutDeleteButton, [] {
            if (auto* m = ObjectControlsManager::instance()) m->DestroyItem();
        });
}

}  // namespace Ardentix::App::Parts

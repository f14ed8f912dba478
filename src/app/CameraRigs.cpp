/*
 * Builds the app's five camera rigs under one root object and wires the components on them to each
 * other and to the managers reached through `b`. Control runs straight down one function: each rig
 * gets its cameras first, then the input components that need them, and the finished list goes to
 * the camera manager at the end. The joystick, the height slider and the managers come in through
 * `b`, so the code that makes them has to run before this. Only the menu rig is left active. The
 * light is made apart from the rigs.
 */
#include "app/SceneParts.h"

#include "app/SceneComponents.h"
#include "app/Seams.h"
#include "app/UiKit.h"
#include "config/Config.h"
#include "modes/ARTracker.h"
#include "modes/AppMode.h"
#include "modes/CameraGyro.h"
#include "modes/CameraManager.h"
#include "modes/Gyroscope.h"
#include "modes/RayCastHitter.h"
#include "modes/VRHeightController.h"
#include "modes/vrMover.h"
#include "modes/vrSelectionHandler.h"
#include "objects/BoundingBox.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/physics/Collider.h"
#include "platform/render/Camera.h"
#include "platform/render/CameraBackground.h"
#include "ui/Decorations.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"
#include "platform/render/Shader.h"
#include "platform/ui/RectTransform.h"
#include "session/ProjectManager.h"
#include "touch/InteractableTouchObject.h"
#include "touch/JoystickControl.h"
#include "touch/OneFingerOrbitControl.h"
#include "touch/TapTouchSelectionControl.h"
#include "touch/TouchControl.h"
#include "touch/TwoFingersPanControl.h"
#include "touch/TwoFingersZoomControl.h"

namespace Ardentix::App::Parts {

using namespace Engine;
using namespace Engine::UI;
using namespace Kit;

namespace {

// A rig that starts inactive is switched off before anything is put under it, so its children and
// components are created below an inactive parent.
SceneObject* rig(const std::string& name, SceneObject* parent, bool active) {
    SceneObject* r = createObject(name, parent);
    if (!active) r->setActive(false);
    return r;
}

// Gives shared defaults that callers overwrite afterwards where a rig needs other values, as the
// AR and plan cameras do. The main tag goes to the menu, VR head and 3D viewer cameras. They sit
// in three different rigs, so only one tagged camera is in an active rig when the build ends.
Camera* cameraOn(SceneObject* object, bool mainCamera) {
    Camera* c = object->addComponent<Camera>();
    c->clearFlags = CameraClearFlags::SolidColor;
    c->backgroundColor = Color(0.86f, 0.88f, 0.91f, 1.0f);
    c->nearClipPlane = 0.1f;
    c->farClipPlane = 2000.0f;
    if (mainCamera) object->setTag(kMainCameraTag);
    return c;
}

}  // namespace

// `b.joystickContainer` and `b.joystickKnob` must not be null, and the app mode, camera manager
// and project manager must be set, since all are used untested. The AR status text, the VR height
// controller and the active company are tested and may be missing.
void buildCameraRigs(Built& b) {
    SceneObject* heightSlider = b.heightSlider;
    SceneObject* joystickContainer = b.joystickContainer;
    SceneObject* knob = b.joystickKnob;
    SceneObject* rigs = createObject("CameraRigs");
    b.scene.cameraRigs = rigs;

    // 0: the menus.
    SceneObject* menus = rig("MenuCameraRig", rigs, true);
    cameraOn(createObject("MenuCamera", menus), true);

    // 1: AR, with the marker holder whose reference box survives closing a project.
    // Active while it is built, so that the holder's box measures the reference box at once.
    SceneObject* ar = rig("ARCameraRig", rigs, true);
    SceneObject* arCameraObject = createObject("ARCamera", ar);
    // The rig is active at this point, so the camera object is switched off on its own before its
    // components are added. It is still off when this function returns, independently of the rig.
    arCameraObject->setActive(false);
    Camera* arCamera = cameraOn(arCameraObject, false);
    // The camera image fills the view behind the model; near and far fit a model on a table.
    arCamera->backgroundColor = Color(0.08f, 0.08f, 0.09f, 1.0f);
    arCamera->nearClipPlane = 0.02f;
    arCamera->farClipPlane = 50.0f;
    arCameraObject->addComponent<CameraBackground>();
    auto* tracker = arCameraObject->addComponent<ARTracker>();
    SceneObject* markers = createObject("ARMarkers", ar);
    SceneObject* holder = createObject("MarkerHolder", markers);
    tracker->holder = holder;
    if (Text* status = b.arStatus) {
        // The callback stays in the tracker and may run when the text is gone, so it holds `Ref`
        // handles and tests them on each call instead of keeping raw pointers. An empty text hides
        // the parent object too, so no empty box is left on screen.
        Ref<Text> statusRef(status);
        Ref<SceneObject> box(status->sceneObject().parent());
        tracker->onStatusText = [statusRef, box](const std::string& text) {
            if (Text* t = statusRef.get()) t->setText(text);
            if (SceneObject* o = box.get()) o->setActive(!text.empty());
        };
    }
    // The reference box spans the printed marker: it gives the holder its bounds when no model
    // stands on it, and the AR camera does not draw its layer.
    SceneObject* reference = createObject("ReferenceBox", holder);
    reference->setLayer(kBoundingBoxReferenceLayer);
    {
        // Half the side: corners run from -0.075 to 0.075, a flat square of 0.15 x 0.15 at height
        // 0. Both triangles wind the same way, with the cross product of their edges pointing up
        // (+y). Keep that order in both if the corners change.
        const float h = 0.075f;
        auto mesh = std::make_shared<Mesh>("MarkerReference");
        mesh->setVertices({{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}});
        mesh->setTriangles({0, 2, 1, 0, 3, 2});
        reference->addComponent<MeshFilter>()->setSharedMesh(mesh);
        reference->addComponent<MeshRenderer>()->shadowCastingMode = ShadowCastingMode::Off;
    }
    // Clears this one layer's bit and keeps the rest of the mask; a layer numbered 3, for example,
    // would clear the value 8.
    arCamera->cullingMask &= ~(1u << kBoundingBoxReferenceLayer);
    // Has to come after the reference mesh and before the rig is switched off, because the box
    // measures what stands under the holder at this moment.
    holder->addComponent<BoundingBox>();
    ar->setActive(false);
    if (Config::activeCompany) Config::activeCompany->customMarkers.emplace_back(holder);

    // 2: VR: the player carries the head camera, the walker camera and the gaze arrow.
    SceneObject* vr = rig("VRRig", rigs, false);
    SceneObject* player = createObject("VRPlayer", vr);
    SceneObject* head = createObject("VRCamera", player);
    head->transform().setLocalPosition({0, 0, 0});
    Camera* headCamera = cameraOn(head, true);
    auto* gyroscope = head->addComponent<Gyroscope>();
    gyroscope->camera = headCamera;
    SceneObject* walker = createObject("VRWalkerCamera", player);
    // Shares the player with the head camera but has no main tag and starts switched off. It is
    // the one camera here whose depth is set.
    Camera* walkerCamera = cameraOn(walker, false);
    walkerCamera->depth = 1;
    walker->setActive(false);
    // The arrow hangs under this pivot, 2 ahead and 1.2 below, so turning the pivot swings it
    // round the player. After a turn of 90 degrees it lies 2 to the side, still 1.2 below.
    SceneObject* rotater = createObject("Rotater", player);
    SceneObject* arrow = createObject("MoveArrow", rotater);
    arrow->transform().setLocalPosition({0, -1.2f, 2.0f});
    arrow->setLayer(kWalkerLayer);
    arrow->setTag(kWalkerTag);
    // A flat plate for the gaze ray to hit. Seen from the head at the player's origin, its centre
    // is about 31 degrees below level (1.2 down over 2 ahead), so a level gaze passes above it.
    arrow->addComponent<BoxCollider>()->setSize({0.6f, 0.05f, 0.6f});
    // The head's ray caster and the player's mover are both given this same handler, which joins
    // looking at the arrow to moving. They must go on sharing one.
    auto* gazeTarget = arrow->addComponent<vrSelectionHandler>();
    SceneObject* childArrow = createObject("ChildArrow", arrow);
    auto* hitter = head->addComponent<RayCastHitter>();
    hitter->vrselectionHandler = gazeTarget;
    auto* mover = player->addComponent<vrMover>();
    mover->moveArrow = gazeTarget;
    mover->camera3D = head;
    mover->childArrow = childArrow;
    mover->rotater = rotater;
    mover->mover = player;
    auto* gyro = vr->addComponent<CameraGyro>();
    gyro->heightSlider = heightSlider;
    gyro->gyroscope = gyroscope;
    gyro->vrPlayer = player;
    gyro->vrCamera = head;
    gyro->vrWalkerCamera = walker;
    wireVrHooks(*gyro);
    // The height controller belongs to the app mode and exists before the head camera does, so its
    // reference can only be filled in here.
    if (auto* height = b.appMode->vrHeightController.get()) height->vRHead = head;

    // 3: the 3D viewer: gestures, the joystick and tap selection on the camera.
    SceneObject* viewer = rig("ThreeDViewerRig", rigs, false);
    auto* touch = viewer->addComponent<TouchControl>();
    SceneObject* viewerCameraObject = createObject("ThreeDCamera", viewer);
    Camera* viewerCamera = cameraOn(viewerCameraObject, true);
    viewerCameraObject->transform().setLocalPosition({10, 10, 10});
    touch->camera = viewerCamera;
    auto* orbit = viewerCameraObject->addComponent<OneFingerOrbitControl>();
    auto* pan = viewerCameraObject->addComponent<TwoFingersPanControl>();
    auto* zoom = viewerCameraObject->addComponent<TwoFingersZoomControl>();
    // The gesture controls refer to each other (orbit to pan and zoom, zoom back to orbit), so all
    // three must exist before the links are set.
    orbit->panControl = pan;
    orbit->zoomControl = zoom;
    zoom->orbitControl = orbit;
    // Speeds for models of house size, in metres: per inch of finger travel about 40 degrees of
    // orbit, 1 m of pan (at 60 frames per second) and 4 m of zoom; with the knob pushed fully a
    // 3 m/s walk and a 30 degrees/s turn.
    orbit->rotationSpeedX = orbit->rotationSpeedY = 40.0f;
    pan->panSpeedX = pan->panSpeedY = 60.0f;
    zoom->speed = 200.0f;
    auto* tap = viewerCameraObject->addComponent<TapTouchSelectionControl>();
    tap->orbitControl = orbit;
    tap->blockTouches = {Ref<TouchBehaviour>(orbit)};
    tap->selectionMode = SelectionMode::Single;
    // A material of its own, so colouring it leaves other users of the shader unchanged.
    auto selected = Material::create(Shader::find("Orlanthe/Color"), "TapSelection");
    selected->setColor(Color(1.0f, 0.62f, 0.1f, 1.0f));
    tap->selectedMaterial = selected;
    auto* joystick = viewerCameraObject->addComponent<JoystickControl>();
    joystick->joystick_container = &rectTransformOf(*joystickContainer);
    joystick->joystick_object = knob->addComponent<InteractableTouchObject>();
    joystick->oneFingerOrbitControl = orbit;
    joystick->camera_speed = {0.15f, 0.5f};
    // As a child of the viewer camera, the hit box moves with the view. The follower gets the
    // joystick's UI rectangle and the camera, which together relate the box to the joystick on
    // screen.
    SceneObject* hitArea = createObject("JoystickHitArea", viewerCameraObject);
    hitArea->addComponent<BoxCollider>();
    hitArea->addComponent<InteractableTouchObject>();
    auto* follower = hitArea->addComponent<JoystickHitArea>();
    follower->container = &rectTransformOf(*joystickContainer);
    follower->camera = viewerCamera;

    // 4: the layout configurator's plan camera.
    SceneObject* lc = rig("LayoutConfiguratorRig", rigs, false);
    SceneObject* planCameraObject = createObject("LayoutConfiguratorCamera", lc);
    Camera* planCamera = cameraOn(planCameraObject, false);
    planCamera->orthographic = true;
    planCamera->orthographicSize = 10;
    // Stands 30 above the ground and is pitched 90 degrees to look straight down. With an
    // orthographic view the height does not change the scale; it only has to keep the plan between
    // the clip planes, 0.1 and 2000.
    planCameraObject->transform().setLocalPosition({0, 30, 0});
    planCameraObject->transform().setLocalEulerAngles({90, 0, 0});

    b.cameras->arCamera = arCamera;
    // A rig's place in this list is its number in the comments above, 0 for the menus to 4 for the
    // plan. A rig inserted in the middle would shift the ones after it.
    b.cameras->cameras = {menus, ar, vr, viewer, lc};
    b.projects->mainCamera = viewerCamera;
    b.projects->vrPlayer = player;
    b.projects->vrCamera = head;
    b.projects->vrWalkerCamera = walker;
    b.projects->oneFingerOrbitControl = orbit;

    // Made outside the rigs, so switching between them does not switch the light.
    SceneObject* sun = createObject("Sun");
    sun->transform().setEulerAngles({50, -30, 0});
    Light* light = sun->addComponent<Light>();
    light->shadows = LightShadows::Soft;
}

}  // namespace Ardentix::App::Parts

#include "objects/ObjectControls.h"

#include <algorithm>
#include <cmath>

#include "library/DragAndDrop.h"
#include "library/DragAndDropManager.h"
#include "library/FloorManager.h"
#include "library/LayoutConfiguratorManager.h"
#include "library/LibraryHooks.h"
#include "library/RegistryAccess.h"
#include "objects/BoundingBox.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"

using Ardentix::DragAndDrop;
using Ardentix::DragAndDropManager;
using Ardentix::FloorManager;
using Ardentix::LayoutConfiguratorManager;
using Engine::TouchPhase;

namespace {

bool overUI(const Engine::Touch& touch) { return Engine::UI::EventSystem::isPointerOverUI(touch.fingerId); }

std::shared_ptr<Ardentix::Floor> selectedFloor() {
    FloorManager* floors = FloorManager::instance();
    return floors ? floors->selectedFloor : nullptr;
}

void setActive(const Engine::Ref<Engine::SceneObject>& o, bool active) {
    if (o && o->activeSelf() != active) o->setActive(active);
}

void tagRecursively(Engine::SceneObject& o, int layer, const std::string& tag) {
    if (layer >= 0) o.setLayer(layer);
    o.setTag(tag);
    for (std::size_t i = 0; i < o.childCount(); ++i) tagRecursively(*o.child(i), layer, tag);
}

}  // namespace

// --- manager ---

Engine::Camera* ObjectControlsManager::configuratorCamera() {
    LayoutConfiguratorManager* lc = LayoutConfiguratorManager::instance();
    return lc ? lc->camera.get() : nullptr;
}

float ObjectControlsManager::speedFactor3D() {
    auto floor = selectedFloor();
    const float scale = floor && floor->plan ? floor->plan->BoardScalings.y : Ardentix::Plan().BoardScalings.y;
    return scale / 15.0f;
}

void ObjectControlsManager::start() {
    for (const std::string* tag : {&moveTagName, &rotationTagName, &deleteTagName, &duplicateTagName})
        if (!Engine::Tags::exists(*tag)) Engine::Tags::add(*tag);
    setActive(rotationCanvas, false);
    copyPlacedListener_ = DragAndDropManager::onCopyPlaced.add([this](Engine::SceneObject* copy) { onCopyCreated(copy); });
    xRotater = Engine::createObject("xRotater", &sceneObject());
    yRotater = Engine::createObject("yRotater", &sceneObject());
    setActive(bibGrayOverlay, false);
    const std::pair<Engine::Ref<Engine::UI::Button>*, Directions> buttons[] = {
        {&leftDuplicateButton, Directions::Left},
        {&rightDuplicateButton, Directions::Right},
        {&topDuplicateButton, Directions::Top},
        {&bottomDuplicateButton, Directions::Bottom}};
    for (auto [button, direction] : buttons)
        if (*button) (*button)->onClick.add(this, [this, d = direction] { duplicateSelectedItem(d); });
}

void ObjectControlsManager::wireLibraryHooks() {
    Ardentix::LibraryHooks::deselectSelected = [] {
        if (auto* m = ObjectControlsManager::instance()) m->deselectSelected();
    };
    Ardentix::LibraryHooks::viewer3D = [] {
        auto* m = ObjectControlsManager::instance();
        return m && m->Viewer3D;
    };
    Ardentix::LibraryHooks::toggle3D = [] {
        if (auto* m = ObjectControlsManager::instance()) m->toggle3D();
    };
    Ardentix::LibraryHooks::onCopyCreated = [](Engine::SceneObject* copy, Ardentix::Floor* floor) {
        if (auto* m = ObjectControlsManager::instance()) m->onCopyCreated(copy, floor);
    };
    Ardentix::LibraryHooks::frame3D = [] {
        if (auto* m = ObjectControlsManager::instance()) m->frame3D();
    };
}

void ObjectControlsManager::onDestroy() {
    if (copyPlacedListener_) DragAndDropManager::onCopyPlaced.remove(copyPlacedListener_);
    copyPlacedListener_ = 0;
}

void ObjectControlsManager::deselectSelected() {
    if (selectedControl) selectedControl->deselect();
}

void ObjectControlsManager::onCopyCreated(Engine::SceneObject* object, Ardentix::Floor* floor) {
    if (!object) return;
    tagRecursively(*object, Engine::Layers::nameToLayer(objectLayerName), moveTagName);
    object->setActive(true);
    if (!object->getComponent<Engine::Rigidbody>()) {
        auto* body = object->addComponent<Engine::Rigidbody>();
        body->setFreezeRotation(true);
        body->constraints = Engine::RigidbodyConstraints::FreezePositionY | Engine::RigidbodyConstraints::FreezeRotation;
        body->isKinematic = true;
        body->drag = Engine::kInfinity;
        body->useGravity = false;
    }
    object->setTag(moveTagName);
    if (!object->getComponent<ObjectControls>()) object->addComponent<ObjectControls>();
    if (!floor) floor = selectedFloor().get();
    if (floor) floor->addObjectToFloor(object->name());
}

glm::vec3 ObjectControlsManager::worldPoint(const glm::vec2& screen) const {
    Engine::Camera* camera = configuratorCamera();
    return camera ? camera->screenToWorldPoint(glm::vec3(screen, 0.0f)) : glm::vec3(0.0f);
}

glm::vec3 ObjectControlsManager::point3D(const glm::vec2& screen) const {
    Engine::Camera* camera = RotationCamera3D ? RotationCamera3D.get() : configuratorCamera();
    return camera ? camera->screenToWorldPoint(glm::vec3(screen, 10.0f)) : glm::vec3(0.0f);
}

void ObjectControlsManager::update() {
    Engine::Camera* camera = configuratorCamera();
    if (!camera) return;
    const glm::vec3 euler = camera->transform().eulerAngles();
    if (xRotater) xRotater->transform().setEulerAngles({euler.x, 0.0f, 0.0f});
    if (yRotater) yRotater->transform().setEulerAngles({0.0f, euler.y, 0.0f});
    if (Viewer3D) update3D();
    else update2D();
}

void ObjectControlsManager::fixInteractionPositions() {
    if (!selectedControl || !rotationCanvas) return;
    const glm::vec3 p = selectedControl->transform().position();
    rotationCanvas->transform().setPosition(p);
    if (menuCanvasRotateTransform) menuCanvasRotateTransform->transform().setPosition(p);
}

void ObjectControlsManager::update2D() {
    setActive(bibGrayOverlay, false);
    fixInteractionPositions();
    Engine::Camera* camera = configuratorCamera();
    const int count = Engine::Input::touchCount();
    if (count == 0) {
        validSelection = false;
        didZoom = false;
        allowedToMove = false;
        canSelectNextItem = true;
        return;
    }
    if (DragAndDrop::isDragging) return;
    if (count == 2) {
        const Engine::Touch a = Engine::Input::getTouch(0), b = Engine::Input::getTouch(1);
        if (b.phase == TouchPhase::Began) {
            didZoom = true;
        } else if ((a.phase == TouchPhase::Moved || a.phase == TouchPhase::Stationary) &&
                   (b.phase == TouchPhase::Moved || b.phase == TouchPhase::Stationary)) {
            const float previous = glm::length((a.position - a.deltaPosition) - (b.position - b.deltaPosition));
            const float current = glm::length(a.position - b.position);
            // The plan follows the fingers: the view scales by the ratio of the distances (with the
            // default speed 0.05 exactly), so no pinch jumps past the plan in one frame.
            if (previous > 0.0f && current > 0.0f)
                camera->orthographicSize *= std::pow(previous / current, orthographicZoomSpeed * 20.0f);
            camera->orthographicSize = std::max(camera->orthographicSize, 0.001f);
        }
        return;
    }
    if (count != 1) return;
    const Engine::Touch touch = Engine::Input::getTouch(0);
    const glm::vec3 world = worldPoint(touch.position);
    switch (touch.phase) {
    case TouchPhase::Began: {
        if (!canSelectNextItem) return;
        if (didZoom || overUI(touch)) return;
        Engine::RaycastHit hit;
        if (Engine::Physics::raycast(camera->screenPointToRay(touch.position), hit, Engine::kInfinity,
                                     controllableDetectionLayerMask)) {
            Engine::SceneObject* node = hit.sceneObject();
            if (ObjectControls* controls = node ? node->getComponentInParent<ObjectControls>() : nullptr) {
                if (node->compareTag(moveTagName)) {
                    currentObject = controls;
                    downWorldPosition = initialDownWorldPosition = world;
                } else if (node->compareTag(rotationTagName)) {
                    doRotate = true;
                } else if (node->compareTag(deleteTagName) && selectedControl) {
                    DestroyItem();
                    return;
                }
                validSelection = true;
                canSelectNextItem = false;
                downTime = Engine::Time::time();
                return;
            }
            currentObject = nullptr;
        } else if (!overUI(touch)) {
            downWorldPosition = initialDownWorldPosition = world;
            doMoveCamera = true;
        }
        allowedToMove = true;
        deselectSelected();
        return;
    }
    case TouchPhase::Ended: {
        canSelectNextItem = true;
        doRotate = false;
        doMoveCamera = false;
        if (Engine::Time::time() - downTime < 0.5 && validSelection &&
            glm::distance(world, initialDownWorldPosition) < selectMoveThreshold && currentObject)
            currentObject->select();
        return;
    }
    case TouchPhase::Moved:
    case TouchPhase::Stationary: {
        if (didZoom) return;
        if (doMoveCamera) {
            if (allowedToMove && !overUI(touch)) {
                Engine::Transform& t = camera->transform();
                t.setLocalPosition(t.localPosition() + (downWorldPosition - world));
                downWorldPosition = worldPoint(touch.position);
            }
            return;
        }
        if (doRotate) {
            if (selectedControl) selectedControl->rotate();
            return;
        }
        if (touch.phase == TouchPhase::Stationary) {
            // A finger resting at the start of a drag restarts its origin; a resting finger never
            // moves (nor selects) the item, so a long press is no tap and no drag.
            if (Engine::Time::time() - downTime < maxClickDelay) resetDownPosition = true;
            return;
        }
        if (!currentObject || !validSelection) return;
        if (resetDownPosition) {
            downWorldPosition = world;
            resetDownPosition = false;
            return;
        }
        Engine::RaycastHit hit;
        if (!Engine::Physics::raycast(camera->screenPointToRay(touch.position), hit, Engine::kInfinity, moveableLayer))
            return;
        currentObject->move(world - downWorldPosition);
        downWorldPosition = world;
        if (selectedControl && selectedControl != currentObject) selectedControl->deselect();
        if (currentObject != selectedControl) currentObject->select();
        return;
    }
    case TouchPhase::Canceled:
        return;
    }
}

void ObjectControlsManager::update3D() {
    setActive(bibGrayOverlay, true);
    if (Viewer3DAnimating) return;
    fixInteractionPositions();
    const int count = Engine::Input::touchCount();
    if (count == 0 || DragAndDrop::isDragging) return;
    Engine::Camera* camera = configuratorCamera();
    Engine::Transform& cam = camera->transform();
    const glm::vec3 pivot = objectBounds.center + cameraOrbitOffset;
    const float k = speedFactor3D();
    if (count == 2) {
        const Engine::Touch a = Engine::Input::getTouch(0), b = Engine::Input::getTouch(1);
        if (a.phase == TouchPhase::Began || b.phase == TouchPhase::Began) {
            didrotate = true;
            inputZoomPanStartA = point3D(a.position);
            inputZoomPanStartB = point3D(b.position);
            initialDistanceBetweenFingers = glm::distance(inputZoomPanStartA, inputZoomPanStartB);
        } else if (a.phase == TouchPhase::Moved && b.phase == TouchPhase::Moved) {
            didrotate = true;
            const glm::vec3 A = point3D(a.position), B = point3D(b.position);
            const float change = glm::distance(A, B) - initialDistanceBetweenFingers;
            if (std::abs(change) > 0.001f && (change < 0.0f || glm::distance(cam.position(), pivot) > 0.1f))
                cam.setPosition(cam.position() + cam.forward() * change * k);
            const float s = ((A.x - inputZoomPanStartA.x) + (B.x - inputZoomPanStartB.x)) * 0.5f * k;
            cam.setPosition(cam.position() - cam.right() * s);
            cameraOrbitOffset -= cam.right() * s;
            const float f = ((A.y - inputZoomPanStartA.y) + (B.y - inputZoomPanStartB.y)) * 0.5f * k;
            const glm::vec3 forward = yRotater ? yRotater->transform().forward() : glm::vec3(0, 0, 1);
            cam.setPosition(cam.position() - forward * f);
            cameraOrbitOffset -= forward * f;
            inputZoomPanStartA = A;
            inputZoomPanStartB = B;
            initialDistanceBetweenFingers = glm::distance(A, B);
        }
        return;
    }
    if (count != 1) return;
    const Engine::Touch touch = Engine::Input::getTouch(0);
    if (touch.phase == TouchPhase::Began || didrotate) {
        inputRotationStart = point3D(touch.position);
        didrotate = false;
        return;
    }
    if (touch.phase != TouchPhase::Moved) return;
    const glm::vec3 v = point3D(touch.position);
    const float dx = inputRotationStart.x - v.x, dy = inputRotationStart.y - v.y;
    inputRotationStart = v;
    const float dt = Engine::Time::deltaTime();
    const glm::vec3 up = yRotater ? yRotater->transform().up() : glm::vec3(0, 1, 0);
    const glm::vec3 right = yRotater ? yRotater->transform().right() : glm::vec3(1, 0, 0);
    cam.rotateAround(pivot, -up, dx * 1000.0f * dt);
    cam.rotateAround(pivot, right, dy * 1000.0f * dt);
    cam.lookAt(pivot);
}

void ObjectControlsManager::toggle3D() {
    deselectSelected();
    if (Viewer3DAnimating) return;
    Viewer3D = !Viewer3D;
    if (showHide3DText) showHide3DText->setText(Viewer3D ? show2DCaption : show3DCaption);
    startRoutine(Viewer3D ? enter3D(0.5f) : leave3D(0.5f));
}

Engine::Routine ObjectControlsManager::fade(float to, float duration) {
    if (!WhiteFader) co_return;
    WhiteFader->sceneObject().setActive(true);
    while (WhiteFader && WhiteFader->alpha != to) {
        const float step = duration > 0.0f ? Engine::Time::deltaTime() / duration : 1.0f;
        WhiteFader->alpha = to > WhiteFader->alpha ? std::min(to, WhiteFader->alpha + step)
                                                   : std::max(to, WhiteFader->alpha - step);
        co_await Engine::nextFrame();
    }
    if (WhiteFader && to <= 0.0f) WhiteFader->sceneObject().setActive(false);
}

void ObjectControlsManager::place3DCamera(Engine::Camera& camera) {
    Engine::Transform& t = camera.transform();
    LayoutConfiguratorManager* lc = LayoutConfiguratorManager::instance();
    Engine::Renderer* area = lc && lc->LayoutConfiguratorPlacementArea
                                 ? lc->LayoutConfiguratorPlacementArea->getComponent<Engine::Renderer>()
                                 : nullptr;
    objectBounds = area ? area->bounds() : Engine::Bounds();
    auto floor = selectedFloor();
    const float height = floor && floor->plan ? floor->plan->orthographicSize : 10.0f;
    t.setPosition({objectBounds.center.x, height, objectBounds.max().z});
    t.lookAt(objectBounds.center + cameraOrbitOffset);
}

void ObjectControlsManager::frame3D() {
    Engine::Camera* camera = configuratorCamera();
    if (!camera || camera->orthographic) return;
    planFramingStale_ = true;
    place3DCamera(*camera);
}

Engine::Routine ObjectControlsManager::enter3D(float duration) {
    Viewer3DAnimating = true;
    co_await fade(1.0f, duration);
    if (Engine::Camera* camera = configuratorCamera()) {
        Engine::Transform& t = camera->transform();
        Camera2DPosition = t.position();
        Camera2DRotation = t.rotation();
        planFramingStale_ = false;
        camera->orthographic = false;
        // Drawn beside the right-hand panel, so the floor is centred where it can be seen.
        if (LayoutConfiguratorManager* lc = LayoutConfiguratorManager::instance()) {
            planFrameAt2D_ = lc->planFrame ? lc->planFrame->screenRect() : Engine::Rect{};
            lc->fitViewport();
        }
        place3DCamera(*camera);
    }
    co_await Engine::waitSeconds(0.1);
    co_await fade(0.0f, duration);
    Viewer3DAnimating = false;
}

Engine::Routine ObjectControlsManager::leave3D(float duration) {
    Viewer3DAnimating = true;
    co_await fade(1.0f, duration);
    if (Engine::Camera* camera = configuratorCamera()) {
        camera->orthographic = true;
        camera->transform().setPositionAndRotation(Camera2DPosition, Camera2DRotation);
        LayoutConfiguratorManager* lc = LayoutConfiguratorManager::instance();
        if (lc) lc->fitViewport();
        auto floor = selectedFloor();
        // Another floor, or the panel moved meanwhile: the plan view is framed for what is now.
        if (planFramingStale_ && lc && floor && floor->plan) lc->framePlan(*floor->plan);
        else if (lc) lc->followFrame(planFrameAt2D_);
        planFramingStale_ = false;
    }
    co_await Engine::waitSeconds(0.1);
    co_await fade(0.0f, duration);
    Viewer3DAnimating = false;
}

void ObjectControlsManager::duplicateSelectedItem(Directions direction) {
    if (!selectedControl) return;
    Engine::Ref<ObjectControls> original = selectedControl;
    original->deselect();
    Engine::SceneObject* copy = Ardentix::Registry::duplicateCopy(&original->sceneObject());
    if (!copy) return;
    Engine::Transform& from = original->transform();
    copy->transform().setRotation(from.rotation());
    glm::vec3 size(0.0f);
    if (BoundingBox* box = original->bounds ? original->bounds.get() : original->getComponent<BoundingBox>()) {
        box->updateBoundingBox();
        size = box->size();
    }
    glm::vec3 p = from.localPosition();
    switch (direction) {
    case Directions::Left: p.x += size.x; break;
    case Directions::Right: p.x -= size.x; break;
    case Directions::Top: p.z -= size.z; break;
    case Directions::Bottom: p.z += size.z; break;
    }
    copy->transform().setLocalPosition(p);
    DragAndDropManager::onCopyDropped(copy);
    startRoutine(selectNextFrame(copy));
}

Engine::Routine ObjectControlsManager::selectNextFrame(Engine::Ref<Engine::SceneObject> copy) {
    co_await Engine::nextFrame();
    if (copy)
        if (auto* controls = copy->getComponent<ObjectControls>()) controls->select();
}

void ObjectControlsManager::DestroyItem() {
    if (!selectedControl) return;
    Engine::Ref<ObjectControls> item = selectedControl;
    const std::string name = item->sceneObject().name();
    // Deselected first, while the object still exists.
    item->deselect();
    selectedControl = nullptr;
    if (auto floor = selectedFloor()) floor->removeObjectFromFloor(name);
    Ardentix::Registry::removeCopy(name);
}

// --- one placed copy ---

int ObjectControls::snappedHeading(float heading) {
    if (allowedRotations.empty()) allowedRotations = {0, 45, 90, 135, 180, 225, 270, 315};
    float h = std::fmod(heading, 360.0f);
    if (h < 0.0f) h += 360.0f;
    int best = allowedRotations.front();
    float bestDistance = 1e9f;
    for (int r : allowedRotations) {
        float d = std::abs(h - static_cast<float>(r));
        d = std::min(d, 360.0f - d);
        if (d < bestDistance) {
            bestDistance = d;
            best = r;
        }
    }
    return (best + 180) % 360;
}

void ObjectControls::recordRenderers() {
    renderers.clear();
    for (Engine::Renderer* r : sceneObject().getComponentsInChildren<Engine::Renderer>(true))
        renderers.push_back({r, r->sharedMaterials()});
}

void ObjectControls::start() {
    if (allowedRotations.empty()) allowedRotations = {0, 45, 90, 135, 180, 225, 270, 315};
    recordRenderers();
    bounds = getComponent<BoundingBox>();
    if (auto* collider = getComponent<Engine::MeshCollider>()) {
        collider->setConvex(true);
        colliders.emplace_back(collider);
    }
    if (auto* body = getComponent<Engine::Rigidbody>()) {
        rb = body;
        originalY = body->position().y;
    } else {
        originalY = transform().position().y;
    }
}

void ObjectControls::select() {
    if (selected) return;
    ObjectControlsManager* manager = ObjectControlsManager::instance();
    if (manager && manager->selectedControl && manager->selectedControl.get() != this)
        manager->selectedControl->deselect();
    Engine::Transform& t = transform();
    if (LayoutConfiguratorManager* lc = LayoutConfiguratorManager::instance())
        lc->render(Ardentix::Registry::displayName(sceneObject()), t.eulerAngles().y, t.position(), true, 0.25f);
    if (rb) rb->isKinematic = false;
    selected = true;
    if (Engine::Camera* camera = ObjectControlsManager::configuratorCamera()) {
        glm::vec3 p = t.position();
        p.y = camera->transform().position().y - 50.0f;
        t.setPosition(p);
    }
    // The item's own materials may have arrived since it started (they load after the drop): the
    // ones to restore are those it shows now.
    recordRenderers();
    if (manager) setMaterials(manager->selectionMaterial);
    if (!manager) return;
    manager->selectedControl = this;
    if (manager->rotationCanvas) {
        manager->rotationCanvas->setActive(true);
        manager->rotationCanvas->transform().setPosition(t.position());
    }
    if (manager->menuCanvasRotateTransform) manager->menuCanvasRotateTransform->transform().setPosition(t.position());
    if (!bounds) bounds = getComponent<BoundingBox>();
    glm::vec3 size(0.0f);
    if (bounds) size = bounds->size();
    if (manager->rotationCanvasOffsetTransform)
        manager->rotationCanvasOffsetTransform->transform().setLocalPosition({0.0f, size.z * 0.5f, size.x * 0.5f});
    if (manager->rotationCanvasRotateTransform)
        manager->rotationCanvasRotateTransform->transform().setRotation(Engine::Math::euler({-90.0f, t.eulerAngles().y, 0.0f}));
    if (manager->menuCanvasRotateTransform)
        manager->menuCanvasRotateTransform->transform().setRotation(Engine::Math::euler({-90.0f, 0.0f, 0.0f}));
}

void ObjectControls::lateUpdate() {
    if (!selected) return;
    ObjectControlsManager* manager = ObjectControlsManager::instance();
    const std::shared_ptr<Engine::Material> highlight = manager ? manager->selectionMaterial : nullptr;
    if (!highlight) return;
    // A material given to the item while it is selected (its own, arriving late) is the one to
    // restore; the selection stays drawn.
    for (ObjectRenderers& r : renderers) {
        if (!r.renderer) continue;
        const auto& now = r.renderer->sharedMaterials();
        if (!now.empty() && std::all_of(now.begin(), now.end(), [&](const auto& m) { return m == highlight; })) continue;
        r.originalMaterials = now;
        r.renderer->setSharedMaterials(std::vector<std::shared_ptr<Engine::Material>>(std::max<std::size_t>(1, now.size()), highlight));
    }
}

void ObjectControls::deselect() {
    if (!selected) return;
    ObjectControlsManager* manager = ObjectControlsManager::instance();
    if (LayoutConfiguratorManager* lc = LayoutConfiguratorManager::instance()) lc->hide(0.25f);
    if (rb) rb->isKinematic = true;
    if (manager && manager->selectedControl.get() == this) manager->selectedControl = nullptr;
    resetMaterials();
    selected = false;
    glm::vec3 p = transform().position();
    p.y = originalY;
    transform().setPosition(p);
    if (manager && manager->rotationCanvas) manager->rotationCanvas->setActive(false);
}

void ObjectControls::move(const glm::vec3& delta) {
    ObjectControlsManager* manager = ObjectControlsManager::instance();
    ObjectControls* target = manager && manager->currentObject ? manager->currentObject.get() : this;
    target->transform().setPosition(target->transform().position() + delta);
    if (manager && manager->rotationCanvas) manager->rotationCanvas->transform().setPosition(transform().position());
}

void ObjectControls::rotate() {
    if (working) return;
    Engine::Camera* camera = ObjectControlsManager::configuratorCamera();
    if (!camera || Engine::Input::touchCount() == 0) return;
    const glm::vec3 finger = camera->screenToWorldPoint(glm::vec3(Engine::Input::getTouch(0).position, 0.0f));
    Engine::Transform& t = transform();
    const glm::vec3 r0 = t.eulerAngles();
    const glm::vec3 p = t.position();
    const glm::vec3 target(finger.x, p.y, finger.z);
    if (glm::distance(target, p) < 1e-5f) return;
    t.lookAt(target);
    const float heading = static_cast<float>(snappedHeading(t.eulerAngles().y));
    t.setLocalEulerAngles({r0.x, heading, 0.0f});
    float diff = std::abs(r0.y - heading);
    diff = std::min(diff, 360.0f - diff);
    ObjectControlsManager* manager = ObjectControlsManager::instance();
    if (diff > 5.0f && manager) {
        if (manager->rotationCanvasRotateTransform)
            manager->rotationCanvasRotateTransform->transform().setRotation(
                Engine::Math::euler({-90.0f, t.eulerAngles().y, 0.0f}));
        if (manager->rotationCanvas) manager->rotationCanvas->transform().setPosition(p);
        if (manager->menuCanvasRotateTransform) manager->menuCanvasRotateTransform->transform().setPosition(p);
    }
}

void ObjectControls::setMaterials(const std::shared_ptr<Engine::Material>& material) {
    if (!material) return;
    for (ObjectRenderers& r : renderers) {
        if (!r.renderer) continue;
        std::vector<std::shared_ptr<Engine::Material>> slots(std::max<std::size_t>(1, r.originalMaterials.size()), material);
        r.renderer->setSharedMaterials(std::move(slots));
    }
}

void ObjectControls::resetMaterials() {
    for (ObjectRenderers& r : renderers)
        if (r.renderer) r.renderer->setSharedMaterials(r.originalMaterials);
}

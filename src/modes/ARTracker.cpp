#include "modes/ARTracker.h"

#include <span>

#include <glm/gtc/quaternion.hpp>

#include "config/Config.h"
#include "config/Settings.h"
#include "platform/engine/Layers.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/render/Camera.h"
#include "platform/render/CameraBackground.h"
#include "platform/render/Texture2D.h"
#include "platform/system/Device.h"

namespace Capture = Engine::Capture;

// --- tracking state ---

void ARTrackingState::onFrame(const std::optional<Capture::MarkerPose>& marker, double time) {
    seen_ = marker.has_value();
    if (seen_) {
        pose_ = *marker;
        lastSeen_ = time;
        visible_ = true;
    } else if (visible_ && time - lastSeen_ > holdSeconds_) {
        visible_ = false;
    }
}

void ARTrackingState::reset() {
    seen_ = visible_ = false;
    lastSeen_ = 0;
}

// --- the tracker component ---

void ARTracker::cameraPoseInHolder(const Capture::MarkerPose& marker, glm::vec3& position, glm::quat& rotation) {
    // Holder axes in marker coordinates: x along the marker's x, up (y) out of the sheet (-z), and
    // forward (z) towards the top of the sheet (-y). The engine's camera has y up where the
    // tracker's has y down.
    const glm::dmat3 holderToMarker(glm::dvec3(1, 0, 0), glm::dvec3(0, 0, -1), glm::dvec3(0, -1, 0));
    const glm::dmat3 flipY(glm::dvec3(1, 0, 0), glm::dvec3(0, -1, 0), glm::dvec3(0, 0, 1));
    const glm::dmat3 cameraFromHolder = flipY * marker.rotation * holderToMarker;
    const glm::dvec3 holderInCamera = flipY * marker.translation;
    const glm::dmat3 holderFromCamera = glm::transpose(cameraFromHolder);
    position = glm::vec3(-(holderFromCamera * holderInCamera));
    rotation = glm::normalize(glm::quat(glm::quat_cast(holderFromCamera)));
}

void ARTracker::awake() {
    camera_ = sceneObject().getComponent<Engine::Camera>();
    auto* bg = sceneObject().getComponent<Engine::CameraBackground>();
    if (!bg) bg = sceneObject().addComponent<Engine::CameraBackground>();
    background_ = bg;
    tracking_ = ARTrackingState(Ardentix::Settings::current().ar.trackingHoldSeconds);
}

void ARTracker::onEnable() {
    if (!camera_) camera_ = sceneObject().getComponent<Engine::Camera>();
    if (Engine::Camera* cam = camera_.get(); cam && cam->cullingMask) visibleMask_ = cam->cullingMask;
    tracking_.reset();
    framesShown_ = 0;
    trackSecondsSum_ = 0;
    startFeed();
}

void ARTracker::onDisable() {
    feed_.reset();
    if (auto* bg = background_.get()) bg->texture.reset();
    texture_.reset();
    frame_ = {};
    tracking_.reset();
    setModelVisible(true);
}

void ARTracker::startFeed() {
    feed_.reset();
    permissionMissing_ = !Engine::Permissions::has(Engine::Permission::Camera);
    if (permissionMissing_) {
        setStatus(noPermissionText);
        setModelVisible(false);
        return;
    }
    const Ardentix::ArSettings ar = Ardentix::Settings::current().ar;
    Capture::SourceOptions options;
    options.width = ar.cameraWidth;
    options.height = ar.cameraHeight;
    options.fps = ar.cameraFps;
    const std::string spec = !cameraOverride.empty() ? cameraOverride : ar.camera;
    Capture::TrackerOptions tracker;
    tracker.family = ar.markerFamily;
    tracker.markerId = ar.markerId;
    tracker.markerSize = ar.markerSize;
    auto intrinsics = [ar](int w, int h) {
        if (ar.cameraIntrinsics.size() == 4) {
            const Capture::Intrinsics k{ar.cameraIntrinsics[0], ar.cameraIntrinsics[1], ar.cameraIntrinsics[2],
                                        ar.cameraIntrinsics[3]};
            return k.scaled(ar.cameraWidth, ar.cameraHeight, w, h);
        }
        return Capture::Intrinsics::fromFieldOfView(w, h, ar.cameraFieldOfView);
    };
    feed_ = std::make_unique<Capture::Feed>(Capture::makeSource(spec, options), tracker, intrinsics);
    Engine::Log::info("AR camera: " + feed_->description());
    setStatus(startingText);
    setModelVisible(false);
}

void ARTracker::setStatus(const std::string& text) {
    if (text == status_) return;
    status_ = text;
    if (onStatusText) onStatusText(status_);
}

std::string ARTracker::cameraSource() const { return feed_ ? feed_->description() : std::string(); }

std::string ARTracker::cameraState() const {
    if (permissionMissing_) return "no permission";
    if (!feed_) return "off";
    switch (feed_->state()) {
        case Capture::FeedState::Opening: return "opening";
        case Capture::FeedState::Running: return "running";
        case Capture::FeedState::Failed: return "failed";
        case Capture::FeedState::Stopped: return "stopped";
    }
    return "off";
}

Engine::SceneObject* ARTracker::holderObject() const {
    if (Engine::SceneObject* h = holder.get()) return h;
    if (const auto& company = Ardentix::Config::activeCompany)
        for (const auto& ref : company->customMarkers)
            if (Engine::SceneObject* h = ref.get()) return h;
    return nullptr;
}

MarkerPlacement* ARTracker::placement() const {
    Engine::SceneObject* h = holderObject();
    if (!h) return nullptr;
    for (std::size_t i = 0; i < h->childCount(); ++i) {
        Engine::SceneObject* child = h->child(i);
        if (!child->isAlive()) continue;
        if (auto* p = child->getComponent<MarkerPlacement>(); p && p->model) return p;
    }
    return nullptr;
}

void ARTracker::setModelVisible(bool visible) {
    // The model stays active (the model-service client still finds its objects); the AR camera
    // just draws nothing over its picture.
    modelVisible_ = visible;
    if (Engine::Camera* cam = camera_.get()) cam->cullingMask = visible ? visibleMask_ : 0u;
}

void ARTracker::update() {
    if (!feed_) {
        setModelVisible(false);
        return;
    }
    if (feed_->state() == Capture::FeedState::Failed) {
        setStatus(feed_->message() + " Choose another camera with --camera or the \"ar.camera\" setting.");
        setModelVisible(false);
        return;
    }
    if (feed_->takeLatest(frame_)) {
        showFrame();
        tracking_.onFrame(frame_.marker, frame_.frame.captureTime);
        ++framesShown_;
        trackSecondsSum_ += frame_.trackSeconds;
    }
    if (framesShown_ == 0) return;  // still starting
    if (tracking_.hasPose()) applyPose();
    setStatus(tracking_.hasPose() ? std::string() : std::string(pointAtMarkerHint));
    setModelVisible(tracking_.hasPose());
}

void ARTracker::showFrame() {
    const Capture::Frame& f = frame_.frame;
    if (f.empty()) return;
    if (!texture_ || texture_->width() != f.width || texture_->height() != f.height) {
        texture_ = std::make_shared<Engine::Texture2D>(f.width, f.height, Engine::TextureFormat::RGB24, false);
        texture_->setName("ARCameraImage");
        texture_->wrapMode = Engine::WrapMode::Clamp;
        if (auto* bg = background_.get()) bg->texture = texture_;
    }
    texture_->loadRawTextureData(std::span<const std::uint8_t>(f.rgb.data(), f.rgb.size()));
    texture_->apply(false);
    if (auto* bg = background_.get()) {
        bg->topRowFirst = true;
        bg->principalPoint = {static_cast<float>(frame_.intrinsics.cx), static_cast<float>(frame_.intrinsics.cy)};
        if (Engine::Camera* cam = camera_.get())
            cam->fieldOfView = bg->verticalFieldOfView(static_cast<float>(frame_.intrinsics.fy), cam->pixelWidth(),
                                                       cam->pixelHeight());
    }
}

void ARTracker::applyPose() {
    Engine::SceneObject* h = holderObject();
    if (!h) return;
    glm::vec3 position;
    glm::quat rotation;
    cameraPoseInHolder(tracking_.pose(), position, rotation);
    const glm::quat holderRotation = h->transform().rotation();
    sceneObject().transform().setPositionAndRotation(h->transform().position() + holderRotation * position,
                                                      holderRotation * rotation);
}

// --- placement ---

MarkerPlacement* MarkerPlacement::place(Engine::SceneObject& holder, Engine::SceneObject& model,
                                        const glm::vec3& boundsMin, const glm::vec3& boundsMax, float scale) {
    Engine::SceneObject* anchor = Engine::createObject(objectName, &holder);
    auto* p = anchor->addComponent<MarkerPlacement>();
    p->model = &model;
    p->scale = scale > 0 ? scale : 1.0f;
    // The bounds are in world space: the bottom centre, in the model's own coordinates.
    const glm::vec3 bottom{(boundsMin.x + boundsMax.x) * 0.5f, boundsMin.y, (boundsMin.z + boundsMax.z) * 0.5f};
    p->modelPoint = model.transform().inverseTransformPoint(bottom);
    p->follow();
    return p;
}

void MarkerPlacement::follow() {
    Engine::SceneObject* m = model.get();
    if (!m) return;
    const Engine::Transform& anchor = sceneObject().transform();
    const glm::quat rotation = anchor.rotation();
    m->transform().setLocalScale(glm::vec3(scale));
    m->transform().setPositionAndRotation(anchor.position() - rotation * (modelPoint * scale), rotation);
}

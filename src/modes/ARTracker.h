#pragma once
// The AR camera at work: on the AR camera object, it runs the camera feed while the object is
// active, shows each new frame behind the scene (CameraBackground), and moves the AR camera so that
// the marker holder sits where the printed marker is seen. The holder stays put; the camera moves,
// so everything under the holder stays on the marker. When the marker is out of sight the last pose
// is kept for the hold time, then the model is hidden and the hint is shown.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

#include "platform/camera/Feed.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"

namespace Engine {
class Camera;
class CameraBackground;
class SceneObject;
class Texture2D;
}  // namespace Engine
class MarkerPlacement;

// What the last frames said about the marker: the pose to show and whether the model shows.
class ARTrackingState {
public:
    explicit ARTrackingState(double holdSeconds = 0.5) : holdSeconds_(holdSeconds) {}

    // One frame taken at `time` (seconds), with or without the marker.
    void onFrame(const std::optional<Engine::Capture::MarkerPose>& marker, double time);
    void reset();

    bool markerSeen() const { return seen_; }      // in the last frame
    bool hasPose() const { return visible_; }      // a pose to show: seen, or held
    bool holding() const { return visible_ && !seen_; }
    const Engine::Capture::MarkerPose& pose() const { return pose_; }

private:
    double holdSeconds_;
    bool seen_ = false, visible_ = false;
    double lastSeen_ = 0;
    Engine::Capture::MarkerPose pose_;
};

class ARTracker : public Engine::Component {
public:
    static constexpr const char* pointAtMarkerHint = "Point the camera at the marker sheet";
    static constexpr const char* startingText = "Starting the camera...";
    static constexpr const char* noPermissionText =
        "The app may not use the camera. Allow camera access for AR, then open AR again.";

    // `--camera DEVICE|PATH`: replaces the "ar.camera" setting when not empty.
    static inline std::string cameraOverride;

    // The marker holder the camera is placed around; the first of the active company's
    // customMarkers when empty.
    Engine::Ref<Engine::SceneObject> holder;
    // Told whenever the status text changes ("" while the marker is tracked).
    std::function<void(const std::string&)> onStatusText;

    // The camera pose in the holder's frame for a marker pose (exposed for tests).
    static void cameraPoseInHolder(const Engine::Capture::MarkerPose& marker, glm::vec3& position, glm::quat& rotation);

    // --- state for the dump and the UI ---
    const std::string& statusText() const { return status_; }
    std::string cameraSource() const;
    std::string cameraState() const;
    int frameWidth() const { return frame_.frame.width; }
    int frameHeight() const { return frame_.frame.height; }
    std::uint64_t framesShown() const { return framesShown_; }
    const ARTrackingState& tracking() const { return tracking_; }
    bool modelVisible() const { return modelVisible_; }
    // The placement under the holder, when a model is placed.
    MarkerPlacement* placement() const;
    // Average tracker time per frame, seconds.
    double averageTrackSeconds() const { return framesShown_ ? trackSecondsSum_ / static_cast<double>(framesShown_) : 0; }

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;

private:
    void startFeed();
    void setStatus(const std::string& text);
    void showFrame();
    void applyPose();
    void setModelVisible(bool visible);
    Engine::SceneObject* holderObject() const;

    std::unique_ptr<Engine::Capture::Feed> feed_;
    Engine::Capture::FeedFrame frame_;
    std::shared_ptr<Engine::Texture2D> texture_;
    Engine::Ref<Engine::CameraBackground> background_;
    Engine::Ref<Engine::Camera> camera_;
    ARTrackingState tracking_;
    std::string status_ = "-";
    std::uint64_t framesShown_ = 0;
    double trackSecondsSum_ = 0;
    bool modelVisible_ = false;
    bool permissionMissing_ = false;
    std::uint32_t visibleMask_ = 0xFFFFFFFFu;  // the camera's own culling mask, used while the model shows
};

// Under a marker holder: where the opened model stands on the marker and at what scale. The model
// stays in its own scene (the model-service client finds it among that scene's roots); this object
// carries its pose, and the model follows it every frame. Destroying it (closing the project,
// emptying the holders) releases the model.
class MarkerPlacement : public Engine::Component {
public:
    MarkerPlacement() = default;
    MarkerPlacement(const MarkerPlacement&) = default;

    static constexpr const char* objectName = "ModelPlacement";

    // Places `model` under `holder`: its bounding box's bottom centre on the marker, scaled.
    static MarkerPlacement* place(Engine::SceneObject& holder, Engine::SceneObject& model, const glm::vec3& boundsMin,
                                  const glm::vec3& boundsMax, float scale);

    Engine::Ref<Engine::SceneObject> model;
    // The point of the model (its own coordinates) that stands on this object's origin.
    glm::vec3 modelPoint{0.0f};
    float scale = 1.0f;

    // Puts the model at this object's pose.
    void follow();
    void lateUpdate() override { follow(); }
};

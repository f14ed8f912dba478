#pragma once
// The project catalogue view: pages of ten tiles loaded as the list nears its end, pull to refresh
// replacing the list, and the camera's reset point.
#include <glm/vec3.hpp>

#include "foundation/SingletonComponent.h"
#include "platform/engine/Object.h"

namespace Engine {
class Camera;
class SceneObject;
namespace UI {
class Image;
class RectTransform;
class ScrollRect;
}  // namespace UI
}  // namespace Engine

class ProjectManager : public Ardentix::Util::SingletonComponent<ProjectManager> {
public:
    // The scrolled content rectangle the tiles are placed under.
    Engine::Ref<Engine::UI::RectTransform> projectListHolder;
    Engine::Ref<Engine::SceneObject> projectTemplate;
    Engine::Ref<Engine::SceneObject> projectList;
    Engine::Ref<Engine::UI::ScrollRect> projectListScrollRect;
    Engine::Ref<Engine::Camera> mainCamera;
    Engine::Ref<Engine::SceneObject> vrPlayer, vrCamera, vrWalkerCamera;
    Engine::Ref<Engine::Component> oneFingerOrbitControl;
    // Radial image filled while pulling, and the spinning indicator.
    Engine::Ref<Engine::UI::Image> pullToRefreshImage;
    Engine::Ref<Engine::SceneObject> pullToRefresh;

    glm::vec3 originalRotatePoint{0.0f};
    glm::vec3 originalCameraPosition{0.0f};

    // Fills in the catalogue's SessionLinks.
    void onAwake() override;
    // Pull indicator, refresh and next page, while a user with a company exists.
    void update() override;
    void setRotatePoint(const glm::vec3& rotatePoint);
    void resetRotationPoint();
    // Closes the opened project (the tile's version text changed).
    void unLoad();
    // Destroys every tile under projectListHolder except the spinning indicator's object.
    void clearProjectList();

    // The end of a refresh: hides the spinner, re-enables the scroll view and scrolls to the top.
    void endRefresh();
    void scrollToTop();
};

#include "session/ProjectManager.h"

#include <algorithm>

#include "foundation/AnalyticsManager.h"
#include "platform/engine/Engine.h"
#include "platform/render/Camera.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "session/Company.h"
#include "session/SaaS.h"
#include "session/SessionHooks.h"
#include "session/SessionLinks.h"
#include "session/User.h"

using namespace Ardentix;

namespace {
// The child of `holder` that is or holds `keep`.
bool holds(Engine::SceneObject* child, Engine::SceneObject* keep) {
    return keep && (child == keep || keep->isChildOf(child));
}
}  // namespace

// The records reach the catalogue view through these links.
void ProjectManager::onAwake() {
    SessionLinks::catalogueTiles = [] {
        SessionLinks::Tiles tiles;
        if (ProjectManager* manager = ProjectManager::instance()) {
            tiles.host = manager;
            tiles.tileTemplate = manager->projectTemplate.get();
            if (manager->projectListHolder) tiles.listHolder = &manager->projectListHolder->sceneObject();
        }
        return tiles;
    };
    SessionLinks::closeOpenedProject = [] {
        if (ProjectManager* manager = ProjectManager::instance()) manager->unLoad();
    };
    SessionLinks::endRefresh = [] {
        if (ProjectManager* manager = ProjectManager::instance()) manager->endRefresh();
    };
    SessionLinks::clearProjectList = [] {
        if (ProjectManager* manager = ProjectManager::instance()) manager->clearProjectList();
    };
    SessionLinks::stopCatalogueRoutines = [] {
        if (ProjectManager* manager = ProjectManager::instance()) manager->stopAllRoutines();
    };
    SessionLinks::scrollCatalogueToTop = [] {
        if (ProjectManager* manager = ProjectManager::instance()) manager->scrollToTop();
    };
}

void ProjectManager::update() {
    const std::shared_ptr<User> user = SaaS::user;
    if (!user || !user->company || !projectListHolder) return;
    Company& company = *user->company;

    const float y = projectListHolder->anchoredPosition().y;
    const float fill = y * -0.02f;
    if (pullToRefreshImage) {
        pullToRefreshImage->setFillAmount(fill);
        // Scrolled away from the top the content sits above its rest point (fill below 0):
        // the indicator stays collapsed instead of turning inside out.
        if (fill <= 1.0f) pullToRefreshImage->transform().setLocalScale(glm::vec3(std::max(fill, 0.0f)));
    }

    if ((company.projectBatchDownloaded || company.projectPageFailed) && y < -50.0f) {
        company.projectPageFailed = false;
        if (pullToRefreshImage) pullToRefreshImage->transform().setLocalScale(glm::vec3(1.0f));
        if (pullToRefresh) pullToRefresh->setActive(true);
        if (projectListScrollRect) projectListScrollRect->setEnabled(false);
        projectListHolder->setAnchoredPosition({projectListHolder->anchoredPosition().x, -50.0f});
        startRoutine(company.downloadProjects(true, 10, user->authentication.value_or(Authentication(std::string())), true));
    }

    SaaS* saas = SaaS::instance();
    if (company.projectBatchDownloaded && !company.allProjectsReceived && projectListScrollRect &&
        projectListScrollRect->verticalNormalizedPosition() < 0.1f && saas && saas->allInitialized) {
        const int to = static_cast<int>(company.projects.size()) + 10;
        startRoutine(company.downloadProjects(true, to, user->authentication.value_or(Authentication(std::string())), false));
    }
}

void ProjectManager::endRefresh() {
    if (pullToRefresh) pullToRefresh->setActive(false);
    if (projectListScrollRect) projectListScrollRect->setEnabled(true);
    scrollToTop();
}

void ProjectManager::scrollToTop() {
    if (projectListScrollRect) projectListScrollRect->setVerticalNormalizedPosition(1.0f);
}

void ProjectManager::setRotatePoint(const glm::vec3& rotatePoint) {
    if (SessionHooks::setOrbitRotatePoint) SessionHooks::setOrbitRotatePoint(oneFingerOrbitControl.get(), rotatePoint);
    if (mainCamera) mainCamera->transform().lookAt(rotatePoint);
    originalRotatePoint = rotatePoint;
}

void ProjectManager::resetRotationPoint() {
    AnalyticsManager::logEvent("resetRotation_button_clicked");
    if (mainCamera) mainCamera->transform().setLocalPosition(originalCameraPosition);
    setRotatePoint(originalRotatePoint);
}

void ProjectManager::unLoad() {
    if (SaaS::user && SaaS::user->selectedProject && SessionHooks::appModeUnload) SessionHooks::appModeUnload();
    if (SessionHooks::appModeResetProjects) SessionHooks::appModeResetProjects();
}

void ProjectManager::clearProjectList() {
    if (!projectListHolder) return;
    Engine::SceneObject& holder = projectListHolder->sceneObject();
    for (std::size_t i = 0; i < holder.childCount(); ++i) {
        Engine::SceneObject* child = holder.child(i);
        if (!holds(child, pullToRefresh.get())) Engine::destroy(child);
    }
}


/*
 * Joins the session, mode and library modules to the managers they need without those modules
 * having to name them: hooks are filled with small lambdas that look up the current instance on
 * each call. If the target does not exist, the call does nothing, or returns false or an empty
 * routine. wireSeams fills the shared hooks and unwireSeams empties them again, while wireVrHooks
 * fills the hooks of one given gyro.
 */
#include "app/Seams.h"

#include "session/ProjectManager.h"
#include "session/SessionHooks.h"

#include "library/LayoutConfiguratorManager.h"
#include "library/LibraryHooks.h"
#include "modes/AppMode.h"
#include "objects/ObjectControls.h"
#include "platform/ui/Graphic.h"
#include "modes/CameraGyro.h"
#include "modes/ModeHooks.h"
#include "modes/ScreenRotation.h"
#include "touch/OneFingerOrbitControl.h"
#include "ui/DepricatedVersion.h"
#include "ui/PanelManager.h"
#include "ui/UIHeader.h"

namespace Ardentix::App {

namespace {
Util::PanelManager* panels() { return Util::PanelManager::instance(); }
}  // namespace

// Assigning replaces the earlier function, so a second call does not stack handlers. A new
// SessionHooks entry also needs its own reset in unwireSeams, which clears those hooks one by one.
void wireSeams() {
    SessionHooks::navigateToPanel = [](int index) {
        if (auto* p = panels()) p->navigateToPanel(index);
    };
    SessionHooks::showDepricated = [] {
        if (auto* d = DepricatedVersion::instance()) d->showDepricated();
    };
    SessionHooks::appModeUnload = [] {
        // An open layout configurator writes its layout before the project's stores are emptied.
        if (auto* lc = LayoutConfiguratorManager::instance()) lc->leave();
        if (auto* m = AppMode::instance()) m->unload();
    };
    SessionHooks::appModeResetProjects = [] {
        if (auto* m = AppMode::instance()) m->ResetProjects();
    };
    SessionHooks::onAssetbundleLoaded = [](const BundleState& state) {
        if (auto* m = AppMode::instance()) m->onAssetbundleLoaded(state);
    };
    SessionHooks::unlockScreenRotation = [] {
        if (auto* r = ScreenRotation::instance()) r->unlockOrientation();
    };
    SessionHooks::setProjectOptionsVisible = [](bool visible) {
        if (auto* p = panels()) p->setProjectOptionsVisible(visible);
    };
    SessionHooks::setOrbitRotatePoint = [](Engine::Component* control, const glm::vec3& point) {
        // The session passes a plain component, and the cast yields null for a null pointer or
        // another kind of control, which is then left alone.
        if (auto* orbit = dynamic_cast<OneFingerOrbitControl*>(control)) orbit->rotatePoint = point;
    };

    ModeHooks::navigateHistoryBackwards = [](bool useTransition) {
        if (auto* p = panels()) p->navigateHistoryBackwards(useTransition);
    };
    ModeHooks::setAllowedToCancel = [](bool allowed) {
        if (auto* p = panels()) p->allowedToCancel = allowed;
    };
    ModeHooks::takeDownloadCancel = [] {
        auto* p = panels();
        if (!p || !p->cancelAssetBundleDownload) return false;
        // Reading the request also uses it up: after one cancel the first call returns true and
        // the next returns false until the flag is set again. A caller must therefore keep the
        // result instead of asking twice.
        p->cancelAssetBundleDownload = false;
        return true;
    };
    ModeHooks::loadLayoutConfigurator = []() -> Engine::Routine {
        if (auto* lc = LayoutConfiguratorManager::instance()) return lc->coLoadLayoutConfigurator();
        return {};
    };
    SessionHooks::layoutRequirementCheck = [] {
        if (auto* lc = LayoutConfiguratorManager::instance()) lc->getLayoutConfiguratorRequirements();
    };
    SessionHooks::setCompanyNameText = [](const std::string& name) {
        // The label is tested as well as the manager, since the manager can exist without one.
        if (auto* lc = LayoutConfiguratorManager::instance(); lc && lc->companyName) lc->companyName->setText(name);
    };
    // The library hooks are set by the object controls themselves, yet they are emptied here, in
    // unwireSeams, through LibraryHooks::clear.
    ObjectControlsManager::wireLibraryHooks();
}

void unwireSeams() {
    SessionHooks::navigateToPanel = nullptr;
    SessionHooks::showDepricated = nullptr;
    SessionHooks::appModeUnload = nullptr;
    SessionHooks::appModeResetProjects = nullptr;
    SessionHooks::onAssetbundleLoaded = nullptr;
    SessionHooks::unlockScreenRotation = nullptr;
    SessionHooks::setProjectOptionsVisible = nullptr;
    SessionHooks::setOrbitRotatePoint = nullptr;
    SessionHooks::layoutRequirementCheck = nullptr;
    SessionHooks::setCompanyNameText = nullptr;
    ModeHooks::clear();
    LibraryHooks::clear();
}

// The lambdas capture nothing, so they hold no pointer to the gyro or a manager.
void wireVrHooks(CameraGyro& gyro) {
    gyro.hooks.setHeaderActive = [](bool active) {
        if (UIHeader* header = UIHeader::instance()) header->setActive(active);
    };
    gyro.hooks.navigateBack = [] {
        // This goes straight to the history and does not close the project, which is why unloading
        // has a hook of its own.
        if (auto* p = panels()) p->navigateHistoryBackwards(true);
    };
    gyro.hooks.unloadProject = [] {
        if (ProjectManager* projects = ProjectManager::instance()) projects->unLoad();
    };
}

}  // namespace Ardentix::App

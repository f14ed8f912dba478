/*
 * Assembles the whole application scene in code. MainScene::build registers layers, tags and
 * hooks, creates the managers, lets the panel and world builders fill a shared Built record, and
 * then passes the collected images, texts, logos and panels to StyleManager and PanelManager.
 * Built lives only during the build; the returned MainScene keeps the config, managers, header,
 * camera rigs and templates. The order of the steps matters, because later builders read what
 * earlier ones stored.
 */
#include "app/MainScene.h"

#include "app/Branding.h"

#include <string>

#include "app/SceneActions.h"
#include "app/SceneParts.h"
#include "app/Seams.h"
#include "bundles/BundleCache.h"
#include "config/Config.h"
#include "config/Settings.h"
#include "foundation/AnalyticsManager.h"
#include "foundation/ErrorManager.h"
#include "foundation/Logger.h"
#include "library/LibraryChangesLoader.h"
#include "library/LibraryManager.h"
#include "lumeo/ChangesLoaders.h"
#include "lumeo/LumeoComponentReaders.h"
#include "lumeo/LumeoManager.h"
#include "lumeo/MaterialChangesLoader.h"
#include "lumeo/MaterialManager.h"
#include "lumeo/ModelChangesManager.h"
#include "modes/AppMode.h"
#include "objects/BoundingBox.h"
#include "modes/CameraManager.h"
#include "modes/ModeHooks.h"
#include "modes/ScreenRotation.h"
#include "platform/engine/Layers.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "session/DocumentManager.h"
#include "session/ProjectManager.h"
#include "session/SaaS.h"
#include "session/SessionHooks.h"
#include "session/StyleManager.h"
#include "ui/PanelManager.h"
#include "ui/ViewDemo.h"

namespace Ardentix::App {

using namespace Engine;
using namespace Engine::UI;
using namespace Parts;
using Util::PanelManager;

namespace Parts {

// Only collects the button's image; wireStyle hands the collection to StyleManager once all
// builders have run.
void Built::tint(Button* b) { tinted.emplace_back(b->sceneObject().getComponent<Image>()); }

void buildManagers(Built& b) {
    SceneObject* managers = createObject("Managers");
    b.scene.managers = managers;
    createObject("Logger", managers)->addComponent<Util::Logger>();
    createObject("AnalyticsManager", managers)->addComponent<AnalyticsManager>();
    createObject("ScreenRotation", managers)->addComponent<ScreenRotation>();
    b.errors = createObject("ErrorManager", managers)->addComponent<ErrorManager>();
    b.saas = createObject("SaaS", managers)->addComponent<SaaS>();
    b.style = createObject("StyleManager", managers)->addComponent<StyleManager>();
    b.projects = createObject("ProjectManager", managers)->addComponent<ProjectManager>();
    b.documents = createObject("DocumentManager", managers)->addComponent<DocumentManager>();
    // Created inactive: it shows the first panel when it is switched on, once the panels exist.
    SceneObject* panelObject = createObject("PanelManager", managers);
    // Switched off before the component is added, so that PanelManager never sits on an active
    // object while its panel list is still empty.
    panelObject->setActive(false);
    b.panelManager = panelObject->addComponent<PanelManager>();
    b.cameras = createObject("CameraManager", managers)->addComponent<CameraManager>();
    b.appMode = createObject("AppMode", managers)->addComponent<AppMode>();

    // The model-service client: the manager with the saved-changes store and its loaders beside it.
    SceneObject* lumeo = createObject("LumeoManager", managers);
    lumeo->addComponent<Lumeo::LumeoManager>();
    lumeo->addComponent<Lumeo::ModelChangesManager>();
    lumeo->addComponent<Lumeo::MaterialChangesLoader>();
    lumeo->addComponent<Lumeo::DesignOptionsChangesLoader>();
    lumeo->addComponent<Lumeo::ProjectChangesLoader>();
    lumeo->addComponent<LibraryChangesLoader>();
    // The library catalogue and the registry of loaded item bundles.
    LibraryManager* libraries = createObject("LibraryManager", managers)->addComponent<LibraryManager>();
    // Gives a prepared item template a bounding box, or reuses the one it has, and measures it
    // again in both cases, since an existing box may not match the object as it is now.
    libraries->templatePrepared = [](SceneObject* object) {
        BoundingBox* box = object->getComponent<BoundingBox>();
        if (!box) box = object->addComponent<BoundingBox>();
        box->updateBoundingBox();
    };

    b.demo = createObject("ViewDemo", managers)->addComponent<ViewDemo>();
    b.demo->config = b.config;

    const Settings& settings = Settings::current();
    b.saas->downloadMarkerURLOrlanthe = settings.markerSheetUrl;
    b.saas->downloadMarkerURLWintorpe = settings.markerSheetUrlWintorpe;
}

}  // namespace Parts

namespace {

// Must run after the builders, as it takes over what they collected up to now; an image added to
// Built later would not be recoloured. Images that no longer exist are skipped.
void wireStyle(Built& b) {
    for (const auto& image : b.tinted)
        if (image) b.style->objectsToChangeColorOn.push_back(image);
    b.style->textElementsToChangeColorOn = b.tintedTexts;
    b.style->companyLogos = b.logos;
}

void wirePanels(Built& b) {
    PanelManager* p = b.panelManager;
    // Keeps the order of panelList, so that a Panel value is also the index into PanelManager's
    // list. MainScene::panel relies on this when it calls panelAt.
    for (SceneObject* panel : b.panelList) p->panels.emplace_back(panel);
    p->panelsWhereHeaderMustBeDisabled = {b.panelList[SignInPanel]};
    for (int i : {SignInPanel, CataloguePanel, ProjectPanel, DocumentsPanel, TeamPanel, AboutPanel, SettingsPanel,
                  DemoPanel})
        p->panelsWhereBackgroundMustBeActive.emplace_back(b.panelList[static_cast<std::size_t>(i)]);
    p->vRPanel = b.panelList[VRPanel];
    p->LCPanel = b.panelList[LayoutConfiguratorPanel];
    b.demo->threeDTransform = b.panelList[ViewerPanel];
    // Has to stay last: switching the object on shows the first panel, which needs the lists
    // filled above.
    p->sceneObject().setActive(true);  // shows the sign-in panel
}

void wireHooks() {
    wireSeams();
    // Translates between the two sides: a missing version or clone hash becomes an empty string
    // and a nonzero number becomes true. For example, no version, 1 and no hash arrive as "", true
    // and "".
    SessionHooks::setModelChangesValues = [](const std::optional<std::string>& version, int isLibraryItem,
                                             const std::optional<std::string>& cloneHash) {
        Lumeo::ModelChangesManager::SetValues(version.value_or(std::string()), isLibraryItem != 0,
                                              cloneHash.value_or(std::string()));
    };
    // A material result that arrives for a model scene already closed must not use up the
    // project's one ready signal: the next model would never be placed.
    static Engine::ListenerId staleGuard = 0;
    if (staleGuard) Lumeo::MaterialManager::bundleFinished.remove(staleGuard);
    staleGuard = Lumeo::MaterialManager::bundleFinished.add([](Engine::Scene* scene) {
        // Clears the flag when the scene is null, destroyed or not loaded; for a live, loaded
        // scene it is left as it is.
        if (!scene || !scene->isAlive() || !scene->isLoaded()) Lumeo::MaterialManager::loadedProject = false;
    });
}

}  // namespace

// Gives the layers their names and adds the tags that the builders use later, for instance when
// handle() tags the rotate and delete handles. Tags are added only if they don't exist yet, so a
// second call adds no duplicates.
void registerLayersAndTags() {
    Layers::setName(kWalkerLayer, kWalkerLayerName);
    Layers::setName(kBoundingBoxReferenceLayer, kBoundingBoxReferenceLayerName);
    if (!Tags::exists(kWalkerTag)) Tags::add(kWalkerTag);
    if (!Tags::exists(kMainCameraTag)) Tags::add(kMainCameraTag);
    Layers::setName(kLayoutAreaLayer, kLayoutAreaLayerName);
    Layers::setName(kLibraryItemLayer, kLibraryItemLayerName);
    Layers::setName(kLayoutHandleLayer, kLayoutHandleLayerName);
    for (const char* tag : {"Moveable", "RotationHandle", "DeleteHandle", "DuplicateHandle"})
        if (!Tags::exists(tag)) Tags::add(tag);
}

// Gives null when there is no panel manager, so callers must check the result.
SceneObject* MainScene::panel(Panel index) const {
    PanelManager* p = panels();
    return p ? p->panelAt(index) : nullptr;
}

MainScene MainScene::build() {
    registerLayersAndTags();
    Lumeo::registerLumeoComponentReaders();
    Lumeo::MaterialManager::install();
    wireHooks();
    BundleCache::open();  // what a killed run left half-written goes first

    Built b;
    SceneObject* configObject = createObject("Config");
    b.config = configObject->addComponent<Config>();
    b.scene.config = configObject;
    // Comes before the panels, because their builders use the managers: buildLibraryPanel, for
    // one, looks up LibraryManager and connects nothing when there is none.
    buildManagers(b);

    SceneObject* templates = createObject("Templates");
    templates->addComponent<RectTransform>();
    // Inactive, so the entries built under it stay hidden and serve only as patterns. It must
    // exist before buildLayoutConfiguratorPanel, since buildLibraryPanel puts its templates here
    // and returns early without it.
    templates->setActive(false);
    b.scene.templates = templates;

    buildBackground(b);
    buildSignIn(b);
    buildCatalogue(b);
    buildProjectPanel(b);
    buildDocuments(b);
    buildTeam(b);
    buildAbout(b);
    buildSettings(b);
    buildVrPanel(b);
    buildLayoutConfiguratorPanel(b);
    buildViewerPanel(b);
    buildDemoPanel(b);
    buildArPanel(b);
    buildHeader(b);
    buildSideMenu(b);
    buildOverlays(b);
    buildCameraRigs(b);
    // Needs both the rigs from buildCameraRigs and the buttons, overlay and fader from
    // buildLayoutConfiguratorPanel, so it can't move above either.
    buildLayoutConfiguratorWorld(b);

    wireStyle(b);
    // Follows wireStyle, so StyleManager already has its images, texts and logos when the preset
    // is applied.
    applyPresetStyle();
    wirePanels(b);
    MainScene scene;
    scene.config = b.scene.config;
    scene.managers = b.scene.managers;
    scene.header = b.scene.header;
    scene.cameraRigs = b.scene.cameraRigs;
    scene.templates = b.scene.templates;
    return scene;
}

}  // namespace Ardentix::App

#include "app/MainScene.h"

// Session headers first: they fix which User the session controller holds.
#include "session/About.h"
#include "session/Company.h"
#include "session/DocumentManager.h"
#include "session/Project.h"
#include "session/ProjectManager.h"
#include "session/SaaS.h"
#include "session/SessionHooks.h"
#include "session/StyleManager.h"
#include "session/TeamManager.h"
#include "session/User.h"

#include <string>
#include <vector>

#include "app/SceneComponents.h"
#include "app/Seams.h"
#include "app/UiKit.h"
#include "bundles/BundleCache.h"
#include "config/Config.h"
#include "config/Settings.h"
#include "foundation/AnalyticsManager.h"
#include "foundation/ErrorManager.h"
#include "foundation/Logger.h"
#include "foundation/Notice.h"
#include "lumeo/ChangesLoaders.h"
#include "lumeo/LumeoComponentReaders.h"
#include "lumeo/LumeoManager.h"
#include "lumeo/MaterialChangesLoader.h"
#include "lumeo/MaterialManager.h"
#include "lumeo/ModelChangesManager.h"
#include "modes/AppMode.h"
#include "modes/CameraGyro.h"
#include "modes/CameraManager.h"
#include "modes/Gyroscope.h"
#include "modes/ModeHooks.h"
#include "modes/RayCastHitter.h"
#include "modes/ScreenRotation.h"
#include "modes/VRHeightController.h"
#include "modes/VrMover.h"
#include "modes/VrSelectionHandler.h"
#include "objects/BoundingBox.h"
#include "platform/engine/Layers.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/physics/Collider.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Shader.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Layout.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Transition.h"
#include "touch/InteractableTouchObject.h"
#include "touch/JoystickControl.h"
#include "touch/OneFingerOrbitControl.h"
#include "touch/TapTouchSelectionControl.h"
#include "touch/TouchControl.h"
#include "touch/TwoFingersPanControl.h"
#include "touch/TwoFingersZoomControl.h"
#include "ui/Decorations.h"
#include "ui/DepricatedVersion.h"
#include "ui/DrawerItem.h"
#include "ui/GoToStore.h"
#include "ui/MainMenu.h"
#include "ui/PanelManager.h"
#include "ui/UIHeader.h"
#include "ui/ViewDemo.h"

namespace Ardentix::App {

using namespace Engine;
using namespace Engine::UI;
using namespace Kit;
using Util::PanelManager;

namespace {

constexpr float kHeaderHeight = 88.0f;

// --- actions behind the buttons (each looks its targets up when clicked) ---

PanelManager* panels() { return PanelManager::instance(); }

void navigate(int index) {
    if (PanelManager* p = panels()) p->navigateToPanel(index);
}

bool signedIn() { return SaaS::user && SaaS::user->authenticated() && SaaS::user->company; }

bool isViewerPanel(int index) { return index == VRPanel || index == ViewerPanel || index == LayoutConfiguratorPanel; }

// Leaves the opened model: the stereo display off, the project closed.
void closeProject() {
    if (CameraGyro* gyro = Engine::findObjectOfType<CameraGyro>(); gyro && gyro->isStereoView) gyro->switchVR();
    if (ProjectManager* projects = ProjectManager::instance()) projects->unLoad();
}

// The header's back button: closes the model when leaving a viewer, never returns a signed-in
// user to the sign-in screen.
void goBack() {
    PanelManager* p = panels();
    if (!p || p->isTransitioning) return;
    const int position = p->currentHistoryPanelIndex;
    if (position < 1) return;
    const int previous = p->panelIndexHistory()[static_cast<std::size_t>(position - 1)];
    if (previous == SignInPanel && signedIn()) return;
    if (isViewerPanel(p->currentPanelIndex)) closeProject();
    p->navigateHistoryBackwards(true);
}

void openViewer(bool vr) {
    AppMode* mode = AppMode::instance();
    if (!mode || !mode->canLoad) return;
    navigate(vr ? VRPanel : ViewerPanel);
    if (vr) mode->loadVR(false);
    else mode->load3D(false);
}

MainMenu* mainMenu() { return Engine::findObjectOfType<MainMenu>(true); }

void closeMenu() {
    if (MainMenu* menu = mainMenu()) {
        if (menu->mainMenuRect && menu->mainMenuRect->activeSelf()) menu->closeMenu();
        if (menu->darkBackground && menu->darkBackground->activeSelf()) menu->undarkenBackground();
    }
}

void signOut() {
    closeMenu();
    SaaS* saas = SaaS::instance();
    if (!saas) return;
    if (PanelManager* p = panels(); p && isViewerPanel(p->currentPanelIndex)) closeProject();
    saas->logout();
    if (saas->passwordField) saas->passwordField->setText("");
    saas->showErrorText(false);
    navigate(SignInPanel);
}

void onClick(Button* button, std::function<void()> action) { button->onClick.add(std::move(action)); }

// --- pieces of the look ---

Text* heading(const std::string& name, SceneObject* parent, const std::string& content, float fromTop, int size = 34) {
    Text* t = textNode(name, parent, content, size, TextAnchor::MiddleLeft, kText);
    t->fontStyle = FontStyle::Bold;
    topStrip(&t->sceneObject(), size * 1.6f, fromTop, 32);
    return t;
}

Button* listButton(const std::string& name, SceneObject* parent, const std::string& label, const Color& face = kAccent,
                   const Color& labelColor = kOnAccent) {
    Button* b = button(name, parent, label, face, labelColor, 26);
    place(&b->sceneObject(), {0, 1}, {0, 1}, {0, 1}, {0, 0}, {600, 76});
    return b;
}

// A root canvas covering the screen, drawn above the canvases of lower `order`.
SceneObject* rootCanvas(const std::string& name, int order) {
    SceneObject* root = createObject(name);
    root->setLayer(Layers::UI);
    root->addComponent<RectTransform>();
    root->addComponent<Canvas>()->sortingOrder = order;
    auto* scaler = root->addComponent<CanvasScaler>();
    scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {720, 1280};
    scaler->matchWidthOrHeight = 0.5f;
    return root;
}

// A centred column that fits both orientations: 640 wide at most (insets on narrow screens).
SceneObject* column(const std::string& name, SceneObject* parent, float top, float bottom) {
    SceneObject* c = node(name, parent);
    place(c, {0.5f, 0}, {0.5f, 1}, {0.5f, 0.5f}, {0, (bottom - top) * 0.5f}, {640, -(top + bottom)});
    return c;
}

UITransition* fadeTransition(SceneObject* object, float duration) {
    object->addComponent<CanvasGroup>();
    UITransition* t = object->addComponent<UITransition>();
    t->inAnimation = UITransition::Animation{duration, 0.0f, Ease::OutCubic, true, 0.0f, 1.0f};
    t->outAnimation = UITransition::Animation{duration, 0.0f, Ease::InCubic, true, 1.0f, 0.0f};
    return t;
}

// --- the parts of the scene ---

struct Built {
    MainScene scene;
    Config* config = nullptr;
    SaaS* saas = nullptr;
    StyleManager* style = nullptr;
    ProjectManager* projects = nullptr;
    DocumentManager* documents = nullptr;
    PanelManager* panelManager = nullptr;
    AppMode* appMode = nullptr;
    CameraManager* cameras = nullptr;
    ErrorManager* errors = nullptr;
    ViewDemo* demo = nullptr;
    std::vector<SceneObject*> panelList = std::vector<SceneObject*>(PanelCount, nullptr);
    std::vector<Ref<Image>> tinted;
    std::vector<Ref<Text>> tintedTexts;
    std::vector<Ref<SceneObject>> logos;

    void tint(Button* b) { tinted.emplace_back(b->sceneObject().getComponent<Image>()); }
};

// A panel of the panel list: its own root canvas, inactive until the panel navigation shows it.
// Returns where its content goes: the canvas itself, or its "Body" below the header.
SceneObject* panelNode(Built& b, Panel index, const std::string& name, bool underHeader, bool opaque) {
    SceneObject* root = rootCanvas(name, 0);
    if (opaque) image(root, kPanel, false);
    root->setActive(false);
    b.panelList[static_cast<std::size_t>(index)] = root;
    if (!underHeader) return root;
    SceneObject* body = node("Body", root);
    stretch(body, 0, 0, 0, kHeaderHeight);
    return body;
}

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

    b.demo = createObject("ViewDemo", managers)->addComponent<ViewDemo>();
    b.demo->config = b.config;

    const Settings& settings = Settings::current();
    b.saas->downloadMarkerURLOrlanthe = settings.markerSheetUrl;
    b.saas->downloadMarkerURLWintorpe = settings.markerSheetUrlWintorpe;
}

void buildBackground(Built& b) {
    createObject("EventSystem")->addComponent<EventSystem>();
    SceneObject* background = rootCanvas("Background", -10);
    image(background, kPanel, false);
    b.panelManager->backgroundPanel = background;
}

// The sign-in form, centred in both orientations (a 600 × 640 card); its fields are direct
// children of the canvas ("LoginCanvas/EmailField").
void buildSignIn(Built& b) {
    SceneObject* p = panelNode(b, SignInPanel, "LoginCanvas", false, true);
    SceneObject* card = node("Card", p);
    centred(card, {600, 640});
    image(card, kCard, false);
    auto at = [](SceneObject* o, glm::vec2 size, float y) { centred(o, size, {0, y}); };

    SceneObject* logo = node("Logo", p);
    at(logo, {220, 110}, 237);
    image(logo, kClear, false)->preserveAspect = true;
    b.logos.emplace_back(logo);

    Text* title = textNode("Title", p, "Sign in", 38, TextAnchor::MiddleCenter, kAccent);
    title->fontStyle = FontStyle::Bold;
    at(&title->sceneObject(), {520, 56}, 142);
    b.tintedTexts.emplace_back(title);

    InputField* email = inputField("EmailField", p, "E-mail address", InputField::ContentType::EmailAddress);
    at(&email->sceneObject(), {520, 68}, 60);
    InputField* password = inputField("PasswordField", p, "Password", InputField::ContentType::Password);
    at(&password->sceneObject(), {520, 68}, -24);

    Button* signIn = button("SignInButton", p, "Sign in");
    at(&signIn->sceneObject(), {520, 72}, -120);
    onClick(signIn, [] {
        if (SaaS* saas = SaaS::instance()) saas->signIn();
    });
    b.tint(signIn);

    Text* error = textNode("ErrorText", p, "", 22, TextAnchor::MiddleCenter, kDanger);
    at(&error->sceneObject(), {520, 60}, -196);
    error->sceneObject().setActive(false);

    Button* demo = button("ViewDemoButton", p, "View the demo", kCard, kAccent, 22);
    at(&demo->sceneObject(), {360, 56}, -268);
    Ref<ViewDemo> demoRef(b.demo);
    onClick(demo, [demoRef] {
        if (ViewDemo* d = demoRef.get()) d->ClickViewDemo();
    });

    b.saas->loginCanvas = p;
    b.saas->emailField = email;
    b.saas->passwordField = password;
    b.saas->errorText = error;
}

// Tile of the catalogue: children found by position ("project_image", "project_title",
// "project_subtitle" with "ModelVersion"), then the select button whose first child takes the
// company colour.
SceneObject* buildTileTemplate(Built& b) {
    SceneObject* tile = node("ProjectTile", b.scene.templates.get());
    place(tile, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {600, 156});
    image(tile, kCard, false);

    SceneObject* shot = node("project_image", tile);
    place(shot, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {14, 0}, {224, 128});
    image(shot, Color(0.85f, 0.87f, 0.9f, 1.0f), false)->preserveAspect = true;

    Text* title = textNode("project_title", tile, "", 28, TextAnchor::MiddleLeft, kText);
    title->fontStyle = FontStyle::Bold;
    place(&title->sceneObject(), {0, 1}, {1, 1}, {0, 1}, {254, -12}, {-270, 44});

    Text* subtitle = textNode("project_subtitle", tile, "", 22, TextAnchor::UpperLeft, kMuted);
    stretch(&subtitle->sceneObject(), 254, 12, 16, 62);
    InputField* version = inputField("ModelVersion", &subtitle->sceneObject(), "Version", InputField::ContentType::Standard, 22);
    place(&version->sceneObject(), {1, 0}, {1, 0}, {1, 0}, {0, 0}, {136, 44});

    // Covers the tile except the version field's corner, so the field stays editable.
    Button* select = button("SelectButton", tile, "", kClear);
    stretch(&select->sceneObject(), 0, 0, 168, 0);
    Image* accent = imageNode("Accent", &select->sceneObject(), kAccent);
    place(&accent->sceneObject(), {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {8, 0});
    return tile;
}

// A scrolling list with pull to refresh: a spinner at the top of the content while refreshing, and
// a radial indicator on the panel that fills as the list is pulled down.
struct PullList {
    ScrollRect* list;
    RectTransform* holder;
    SceneObject* spinner;
    Image* pullImage;
};

PullList pullToRefreshList(Built& b, SceneObject* panel, const std::string& name, float spacing, float padding) {
    ScrollRect* list = scrollList(name, panel, spacing, padding);
    stretch(&list->sceneObject(), 0, 0, 0, 72);
    RectTransform* holder = list->content.get();

    SceneObject* spinner = node("RefreshSpinner", &holder->sceneObject());
    spinner->addComponent<LayoutElement>()->ignoreLayout = true;
    place(spinner, {0.5f, 1}, {0.5f, 1}, {0.5f, 0}, {0, 12}, {48, 48});
    image(spinner, kAccent, false);
    spinner->addComponent<ThrobberRotate>()->speed = 6.0f;
    spinner->setActive(false);

    SceneObject* pull = node("PullToRefreshImage", panel);
    place(pull, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -70}, {44, 44});
    Image* pullImage = image(pull, kAccent, false);
    pullImage->type = ImageType::Filled;
    pullImage->fillMethod = FillMethod::Radial360;
    pullImage->setFillAmount(0.0f);
    b.tinted.emplace_back(pullImage);
    return {list, holder, spinner, pullImage};
}

void buildCatalogue(Built& b) {
    SceneObject* p = panelNode(b, CataloguePanel, "ProjectCanvas", true, true);
    heading("Title", p, "Projects", 8);

    PullList pl = pullToRefreshList(b, p, "ProjectList", 14, 16);

    b.projects->projectListHolder = pl.holder;
    b.projects->projectList = &pl.list->sceneObject();
    b.projects->projectListScrollRect = pl.list;
    b.projects->pullToRefresh = pl.spinner;
    b.projects->pullToRefreshImage = pl.pullImage;
    b.projects->projectTemplate = buildTileTemplate(b);
    b.saas->projectCanvas = b.panelList[CataloguePanel];
}

void buildProjectPanel(Built& b) {
    SceneObject* p = panelNode(b, ProjectPanel, "ProjectPanel", true, true);
    Text* title = heading("ProjectTitle", p, "", 8, 36);
    b.saas->projectTitles.emplace_back(title);
    b.tintedTexts.emplace_back(title);

    Text* notice = textNode("LCNotice", p, kLayoutConfiguratorUnavailable, 22, TextAnchor::MiddleCenter, kDanger);
    bottomStrip(&notice->sceneObject(), 48, 12, 24);
    notice->sceneObject().setActive(false);

    ScrollRect* options = scrollList("ProjectOptions", p, 14, 8);
    place(&options->sceneObject(), {0.5f, 0}, {0.5f, 1}, {0.5f, 0.5f}, {0, 0}, {640, -160});
    options->movementType = ScrollRect::MovementType::Clamped;
    SceneObject* list = &options->content->sceneObject();

    Button* threeD = listButton("ThreeDButton", list, "Open in 3D");
    onClick(threeD, [] { openViewer(false); });
    Button* vr = listButton("VRButton", list, "Open in VR");
    onClick(vr, [] { openViewer(true); });
    Button* lc = listButton("LCButton", list, "Layout configurator");
    onClick(lc, [] { openLayoutConfigurator(); });
    for (Button* primary : {threeD, vr, lc}) b.tint(primary);

    Button* docs = listButton("DocumentsButton", list, "Documents", kCard, kText);
    onClick(docs, [] { navigate(DocumentsPanel); });
    Button* team = listButton("TeamButton", list, "Project team", kCard, kText);
    onClick(team, [] { navigate(TeamPanel); });
    Button* about = listButton("AboutButton", list, "Contact details", kCard, kText);
    onClick(about, [] { navigate(AboutPanel); });
    Button* ar = listButton("ARButton", list, "Camera permissions for AR", kCard, kText);
    onClick(ar, [] {
        if (AppMode* mode = AppMode::instance()) mode->requestARPermissions();
    });
    Button* marker = listButton("MarkerButton", list, "Printable AR marker", kCard, kText);
    onClick(marker, [] {
        if (AppMode* mode = AppMode::instance()) mode->goToMarker();
    });

    b.panelManager->ThreeDOption = &threeD->sceneObject();
    b.panelManager->VrOption = &vr->sceneObject();
}

SceneObject* buildDocumentTemplate(Built& b) {
    SceneObject* entry = node("DocumentEntry", b.scene.templates.get());
    place(entry, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {600, 96});
    image(entry, kCard, false);
    SceneObject* icon = node("Icon", entry);
    place(icon, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {16, 0}, {56, 64});
    image(icon, Color(0.85f, 0.87f, 0.9f, 1.0f), false);
    textNode("Kind", icon, "DOC", 16, TextAnchor::MiddleCenter, kMuted);
    Text* title = textNode("document_title", entry, "", 24, TextAnchor::MiddleLeft, kText);
    stretch(&title->sceneObject(), 90, 0, 170, 0);
    Button* view = button("ViewHitbox", entry, "", kClear);
    place(&view->sceneObject(), {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-16, 0}, {140, 60});
    imageNode("Tint", &view->sceneObject(), kAccent);
    textNode("Label", &view->sceneObject(), "View", 22, TextAnchor::MiddleCenter, kOnAccent)->fontStyle = FontStyle::Bold;
    return entry;
}

void buildDocuments(Built& b) {
    SceneObject* p = panelNode(b, DocumentsPanel, "DocumentsPanel", true, true);
    heading("Title", p, "Documents", 8);
    ScrollRect* list = scrollList("DocumentList", p, 12, 16);
    stretch(&list->sceneObject(), 0, 0, 0, 72);
    Text* none = textNode("NoDocuments", p, "This project has no documents yet.", 24, TextAnchor::MiddleCenter, kMuted);
    topStrip(&none->sceneObject(), 60, 100, 24);
    none->sceneObject().setActive(false);

    SceneObject* opening = node("OpeningDocumentPanel", p);
    stretch(opening);
    image(opening, kDim, true);
    textNode("Message", opening, "Opening the document...", 28, TextAnchor::MiddleCenter, kOnAccent);
    opening->setActive(false);

    b.documents->documentListHolder = &list->content->sceneObject();
    b.documents->documentTemplate = buildDocumentTemplate(b);
    b.documents->noDocuments = &none->sceneObject();
    b.documents->openingDocumentPanel = opening;
}

SceneObject* buildContactTemplate(Built& b) {
    constexpr float headerHeight = 96, detailsHeight = 150;
    SceneObject* entry = node("ContactEntry", b.scene.templates.get());
    place(entry, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {600, headerHeight});
    image(entry, kCard, false);
    auto* item = entry->addComponent<ContactItem>();
    auto* drawer = entry->addComponent<DrawerItem>();
    entry->addComponent<ContactEntryWiring>();

    Button* header = button("Header", entry, "", kClear);
    topStrip(&header->sceneObject(), headerHeight);
    Text* name = textNode("Name", &header->sceneObject(), "", 26, TextAnchor::MiddleLeft, kText);
    name->fontStyle = FontStyle::Bold;
    place(&name->sceneObject(), {0, 1}, {1, 1}, {0, 1}, {20, -10}, {-100, 40});
    Text* function = textNode("Function", &header->sceneObject(), "", 22, TextAnchor::MiddleLeft, kMuted);
    place(&function->sceneObject(), {0, 0}, {1, 0}, {0, 0}, {20, 10}, {-100, 34});
    SceneObject* arrow = node("Arrow", &header->sceneObject());
    place(arrow, {1, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {-44, 0}, {28, 28});
    image(arrow, kAccent, false);
    auto* turn = arrow->addComponent<UITransition>();
    turn->outAnimation = UITransition::Animation{0.25f, 0, Ease::OutCubic};
    turn->outAnimation.rotate = true;
    turn->outAnimation.angleFrom = 0;
    turn->outAnimation.angleTo = 180;
    turn->inAnimation = UITransition::Animation{0.25f, 0, Ease::OutCubic};
    turn->inAnimation.rotate = true;
    turn->inAnimation.angleFrom = 180;
    turn->inAnimation.angleTo = 0;

    // Folded away by a zero vertical scale; "out" opens it, "in" closes it.
    SceneObject* details = node("Details", entry);
    place(details, {0, 1}, {1, 1}, {0.5f, 1}, {0, -headerHeight}, {0, detailsHeight});
    details->transform().setLocalScale({1, 0, 1});
    auto* fold = details->addComponent<UITransition>();
    fold->outAnimation = UITransition::Animation{0.25f, 0, Ease::OutCubic};
    fold->outAnimation.scale = true;
    fold->outAnimation.scaleFrom = {1, 0, 1};
    fold->outAnimation.scaleTo = {1, 1, 1};
    fold->inAnimation = UITransition::Animation{0.25f, 0, Ease::OutCubic};
    fold->inAnimation.scale = true;
    fold->inAnimation.scaleFrom = {1, 1, 1};
    fold->inAnimation.scaleTo = {1, 0, 1};
    Text* email = textNode("Email", details, "", 22, TextAnchor::MiddleLeft, kText);
    place(&email->sceneObject(), {0, 1}, {1, 1}, {0, 1}, {20, -10}, {-200, 60});
    Button* mail = button("MailButton", details, "Mail", kAccent, kOnAccent, 20);
    place(&mail->sceneObject(), {1, 1}, {1, 1}, {1, 1}, {-20, -12}, {140, 56});
    Text* phone = textNode("Phone", details, "", 22, TextAnchor::MiddleLeft, kText);
    place(&phone->sceneObject(), {0, 1}, {1, 1}, {0, 1}, {20, -80}, {-200, 60});
    Button* call = button("CallButton", details, "Call", kAccent, kOnAccent, 20);
    place(&call->sceneObject(), {1, 1}, {1, 1}, {1, 1}, {-20, -82}, {140, 56});

    item->nameField = name;
    item->functionField = function;
    item->emailField = email;
    item->phoneField = phone;
    drawer->drawerHeader = &rectTransformOf(header->sceneObject());
    drawer->drawerDetails = &rectTransformOf(*details);
    drawer->drawerArrow = &rectTransformOf(*arrow);
    return entry;
}

void buildTeam(Built& b) {
    SceneObject* p = panelNode(b, TeamPanel, "TeamPanel", true, true);
    heading("Title", p, "Project team", 8);
    PullList pl = pullToRefreshList(b, p, "TeamList", 12, 16);
    Text* empty = textNode("TeamListEmptyMessage", p, "No team members are listed for this project.", 24,
                           TextAnchor::MiddleCenter, kMuted);
    topStrip(&empty->sceneObject(), 60, 100, 24);
    empty->sceneObject().setActive(false);

    // On the panel itself: showing the panel downloads the list.
    auto* team = b.panelList[TeamPanel]->addComponent<TeamManager>();
    team->teamListEmptyMessage = &empty->sceneObject();
    team->teamListHolder = pl.holder;
    team->contactTemplate = buildContactTemplate(b);
    team->teamList = &pl.list->sceneObject();
    team->teamListScrollRect = pl.list;
    team->pullToRefreshImage = pl.pullImage;
    team->pullToRefresh = pl.spinner;
}

void buildAbout(Built& b) {
    SceneObject* p = panelNode(b, AboutPanel, "AboutPanel", true, true);
    SceneObject* c = column("Details", p, 24, 24);
    SceneObject* logo = node("Logo", c);
    place(logo, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, 0}, {220, 110});
    Image* logoImage = image(logo, kClear, false);
    logoImage->preserveAspect = true;
    b.logos.emplace_back(logo);
    Text* name = textNode("CompanyName", c, "", 34, TextAnchor::MiddleCenter, kAccent);
    name->fontStyle = FontStyle::Bold;
    topStrip(&name->sceneObject(), 56, 124);
    b.tintedTexts.emplace_back(name);

    auto* about = b.panelList[AboutPanel]->addComponent<About>();
    Ref<About> aboutRef(about);
    auto row = [&](const char* rowName, const char* fieldName, float top, float height, void (About::*action)()) {
        Button* r = button(rowName, c, "", kCard);
        topStrip(&r->sceneObject(), height, top);
        Text* field = textNode(fieldName, &r->sceneObject(), "", 24, TextAnchor::MiddleLeft, kText);
        stretch(&field->sceneObject(), 20, 6, 20, 6);
        onClick(r, [aboutRef, action] {
            if (About* a = aboutRef.get()) (a->*action)();
        });
        return field;
    };
    about->addressField = row("AddressRow", "Address", 196, 130, &About::clickAddress);
    about->phoneField = row("PhoneRow", "Phone", 340, 72, &About::clickPhonenumber);
    about->emailField = row("EmailRow", "Email", 426, 72, &About::clickEmail);
    about->websiteField = row("WebsiteRow", "Website", 512, 72, &About::clickWebsite);
    about->companyNameField = name;
    about->logo = logoImage;
}

void buildSettings(Built& b) {
    SceneObject* p = panelNode(b, SettingsPanel, "SettingsPanel", true, true);
    heading("Title", p, "Settings", 8);
    SceneObject* c = column("Options", p, 90, 24);
    Toggle* bundles = toggle("ClearBundleCacheToggle", c, "Clear downloaded models", true);
    topStrip(&bundles->sceneObject(), 60, 0);
    Toggle* user = toggle("ClearUserCacheToggle", c, "Clear sign-in data", true);
    topStrip(&user->sceneObject(), 60, 76);
    Button* clear = button("ClearCacheButton", c, "Clear cache");
    topStrip(&clear->sceneObject(), 72, 160);
    b.tint(clear);
    Text* status = textNode("CacheStatus", c, "", 22, TextAnchor::MiddleCenter, kMuted);
    topStrip(&status->sceneObject(), 48, 240);
    Ref<Text> statusRef(status);
    onClick(clear, [statusRef] {
        SaaS* saas = SaaS::instance();
        if (!saas) return;
        saas->clearCache();
        std::string what;
        if (saas->toggleClearBundleCache) what = "downloaded models";
        if (saas->toggleClearUserCache) what += what.empty() ? "sign-in data" : " and sign-in data";
        if (Text* t = statusRef.get()) t->setText(what.empty() ? "Nothing selected to clear." : "Cleared the " + what + ".");
    });
    for (Toggle* t : {bundles, user}) b.tinted.emplace_back(t->graphic.get() ? dynamic_cast<Image*>(t->graphic.get()) : nullptr);
    Button* out = button("SignOutButton", c, "Sign out", kCard, kDanger);
    topStrip(&out->sceneObject(), 72, 320);
    onClick(out, [] { signOut(); });

    b.saas->clearBundleCacheToggle = bundles;
    b.saas->clearUserCacheToggle = user;
}

SceneObject* buildVrPanel(Built& b) {
    SceneObject* p = panelNode(b, VRPanel, "VRPanel", true, false);
    Button* glasses = button("VRGlassesButton", p, "VR glasses");
    place(&glasses->sceneObject(), {1, 1}, {1, 1}, {1, 1}, {-20, -20}, {220, 72});
    b.tint(glasses);
    onClick(glasses, [] {
        if (CameraGyro* gyro = Engine::findObjectOfType<CameraGyro>()) gyro->switchVR();
    });
    Button* exit = button("VRExitButton", p, "Close", kCard, kText);
    place(&exit->sceneObject(), {0, 1}, {0, 1}, {0, 1}, {20, -20}, {160, 72});
    onClick(exit, [] { goBack(); });

    SceneObject* sliderRow = node("HeightControl", p);
    place(sliderRow, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 24}, {600, 120});
    image(sliderRow, Color(1, 1, 1, 0.85f), false);
    textNode("Caption", sliderRow, "Eye height", 22, TextAnchor::UpperLeft, kText);
    stretch(sliderRow->find("Caption"), 20, 60, 20, 10);
    Slider* height = slider("HeightSlider", sliderRow);
    place(&height->sceneObject(), {0, 0}, {1, 0}, {0.5f, 0}, {0, 16}, {-40, 48});
    SceneObject* label = node("SliderInfoLabel", p);
    place(label, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 160}, {200, 56});
    image(label, kAccent, false);
    Text* labelText = textNode("Text", label, "", 24, TextAnchor::MiddleCenter, kOnAccent);
    auto* controller = height->sceneObject().addComponent<VRHeightController>();
    controller->slider = height;
    controller->sliderInfoLabel = label;
    controller->sliderInfoText = labelText;
    b.appMode->vrHeightController = controller;
    b.tinted.emplace_back(label->getComponent<Image>());
    return &height->sceneObject();
}

void buildLayoutConfiguratorPanel(Built& b) {
    SceneObject* p = panelNode(b, LayoutConfiguratorPanel, "LayoutConfiguratorPanel", true, true);
    textNode("Unavailable", p, kLayoutConfiguratorUnavailable, 26, TextAnchor::MiddleCenter, kMuted);
}

void buildViewerPanel(Built& b, SceneObject*& joystickContainer, SceneObject*& knob) {
    SceneObject* p = panelNode(b, ViewerPanel, "ViewerPanel", true, false);
    SceneObject* titleBar = node("TitleBar", p);
    topStrip(titleBar, 56, 0);
    image(titleBar, Color(1, 1, 1, 0.8f), false);
    Text* title = textNode("ViewerTitle", titleBar, "", 26, TextAnchor::MiddleCenter, kText);
    b.saas->projectTitles.emplace_back(title);

    Button* reset = button("ResetViewButton", p, "Reset view", kCard, kText, 22);
    place(&reset->sceneObject(), {1, 0}, {1, 0}, {1, 0}, {-24, 24}, {180, 64});
    onClick(reset, [] {
        if (ProjectManager* projects = ProjectManager::instance()) projects->resetRotationPoint();
    });

    joystickContainer = node("Joystick", p);
    place(joystickContainer, {0, 0}, {0, 0}, {0.5f, 0.5f}, {150, 150}, {220, 220});
    image(joystickContainer, Color(1, 1, 1, 0.35f), true);
    knob = node("Knob", joystickContainer);
    centred(knob, {84, 84});
    image(knob, Color(1, 1, 1, 0.9f), false);
}

void buildDemoPanel(Built& b) {
    SceneObject* p = panelNode(b, DemoPanel, "DemoPanel", true, true);
    SceneObject* c = column("Demo", p, 40, 40);
    Text* title = textNode("DemoTitle", c, "Demo project", 36, TextAnchor::MiddleCenter, kAccent);
    title->fontStyle = FontStyle::Bold;
    topStrip(&title->sceneObject(), 60, 40);
    b.tintedTexts.emplace_back(title);
    Text* body = textNode("DemoText", c, "Walk around a sample building in 3D: drag to turn, use two fingers to move and zoom.",
                          24, TextAnchor::MiddleCenter, kText);
    topStrip(&body->sceneObject(), 120, 120, 24);
    Button* open = button("Demo3DButton", c, "Open the demo in 3D");
    topStrip(&open->sceneObject(), 76, 270, 40);
    b.tint(open);
    Ref<ViewDemo> demoRef(b.demo);
    onClick(open, [demoRef] {
        if (ViewDemo* d = demoRef.get()) d->Click3DDemo();
    });
    b.demo->firstTransform = b.panelList[DemoPanel];
}

void buildHeader(Built& b) {
    SceneObject* root = rootCanvas("Header", 10);
    root->addComponent<UIHeader>();
    b.scene.header = root;
    SceneObject* header = node("Bar", root);
    topStrip(header, kHeaderHeight);
    Image* bar = image(header, kAccent, true);
    b.tinted.emplace_back(bar);

    Button* menu = button("MenuButton", header, "Menu", kClear, kOnAccent, 24);
    place(&menu->sceneObject(), {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {12, 0}, {110, 64});
    onClick(menu, [] {
        if (MainMenu* m = mainMenu()) {
            m->darkenBackground();
            m->openMenu();
        }
    });
    Button* back = button("HeaderBackButton", header, "Back", kClear, kOnAccent, 24);
    place(&back->sceneObject(), {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {128, 0}, {110, 64});
    onClick(back, [] { goBack(); });

    Text* title = textNode("HeaderTitle", header, "", 28, TextAnchor::MiddleCenter, kOnAccent);
    title->fontStyle = FontStyle::Bold;
    stretch(&title->sceneObject(), 250, 0, 250, 0);
    title->sceneObject().addComponent<SessionTitle>()->target = title;

    SceneObject* logo = node("HeaderLogo", header);
    place(logo, {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-16, 0}, {120, 64});
    image(logo, kClear, false)->preserveAspect = true;
    b.logos.emplace_back(logo);
}

void buildSideMenu(Built& b) {
    SceneObject* root = rootCanvas("SideMenu", 20);
    auto* menu = root->addComponent<MainMenu>();

    Button* dim = button("Dim", root, "", kDim);
    stretch(&dim->sceneObject());
    fadeTransition(&dim->sceneObject(), 0.2f);
    onClick(dim, [] { closeMenu(); });
    dim->sceneObject().setActive(false);

    SceneObject* panel = node("MenuPanel", root);
    place(panel, {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {440, 0});
    image(panel, kCard, true);
    auto* slide = panel->addComponent<UITransition>();
    slide->inAnimation = UITransition::Animation{0.25f, 0, Ease::OutCubic};
    slide->inAnimation.move = true;
    slide->inAnimation.offsetFrom = {-440, 0};
    slide->outAnimation = UITransition::Animation{0.2f, 0, Ease::InCubic};
    slide->outAnimation.move = true;
    slide->outAnimation.offsetTo = {-440, 0};
    SceneObject* top = node("Top", panel);
    topStrip(top, 140);
    b.tinted.emplace_back(image(top, kAccent, false));
    Text* name = textNode("CompanyName", top, "", 30, TextAnchor::MiddleLeft, kOnAccent);
    name->fontStyle = FontStyle::Bold;
    stretch(&name->sceneObject(), 28, 0, 28, 0);

    struct Item {
        const char* name;
        const char* label;
        std::function<void()> action;
    };
    const std::vector<Item> items = {
        {"ProjectsItem", "Projects", [] { navigate(signedIn() ? CataloguePanel : SignInPanel); }},
        {"AboutItem", "Contact details", [] { navigate(AboutPanel); }},
        {"SettingsItem", "Settings", [] { navigate(SettingsPanel); }},
        {"DemoItem", "Demo project", [] { navigate(DemoPanel); }},
    };
    float y = 160;
    for (const Item& item : items) {
        Button* entry = button(item.name, panel, item.label, kCard, kText, 26);
        topStrip(&entry->sceneObject(), 76, y, 12);
        auto action = item.action;
        onClick(entry, [action] {
            closeMenu();
            action();
        });
        y += 84;
    }
    Button* out = button("SignOutItem", panel, "Sign out", kCard, kDanger, 26);
    topStrip(&out->sceneObject(), 76, y, 12);
    onClick(out, [] { signOut(); });
    Button* close = button("CloseMenuButton", panel, "Close", kCard, kMuted, 24);
    place(&close->sceneObject(), {0, 0}, {1, 0}, {0.5f, 0}, {0, 20}, {-24, 72});
    onClick(close, [] { closeMenu(); });
    panel->setActive(false);

    menu->mainMenuRect = panel;
    menu->darkBackground = &dim->sceneObject();
    menu->companyName = name;
}

void buildOverlays(Built& b) {
    SceneObject* busy = rootCanvas("ProcessingScreen", 30);
    image(busy, kDim, true);  // nothing below takes input while busy
    SceneObject* card = node("Card", busy);
    centred(card, {440, 300});
    image(card, kCard, false);
    SceneObject* spinner = node("Spinner", card);
    place(spinner, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -30}, {64, 64});
    b.tinted.emplace_back(image(spinner, kAccent, false));
    spinner->addComponent<ThrobberRotate>()->speed = 6.0f;
    textNode("Message", card, "Loading...", 26, TextAnchor::MiddleCenter, kText);
    topStrip(card->find("Message"), 48, 110);
    Text* percentage = textNode("PercentageText", card, "", 30, TextAnchor::MiddleCenter, kText);
    percentage->fontStyle = FontStyle::Bold;
    topStrip(&percentage->sceneObject(), 48, 160);
    percentage->sceneObject().setActive(false);
    Button* cancel = button("CancelButton", card, "Cancel", kCard, kMuted, 22);
    place(&cancel->sceneObject(), {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 16}, {180, 56});
    onClick(cancel, [] {
        if (PanelManager* p = panels()) p->quitAssetBundleDownload(true);
    });
    busy->setActive(false);
    b.saas->processingScreen = busy;
    b.saas->percentageText = percentage;

    // The outdated-version screen hides itself when it starts.
    SceneObject* outdated = rootCanvas("DepricatedVersion", 40);
    image(outdated, kPanel, true);
    outdated->addComponent<DepricatedVersion>();
    Text* message = textNode("Message", outdated,
                             "This version of the app is no longer supported.\nPlease update the app to continue.", 28,
                             TextAnchor::MiddleCenter, kText);
    centred(&message->sceneObject(), {600, 200}, {0, 80});
    Button* update = button("UpdateButton", outdated, "Update the app");
    centred(&update->sceneObject(), {360, 76}, {0, -80});
    Ref<GoToStore> store(update->sceneObject().addComponent<GoToStore>());
    onClick(update, [store] {
        if (GoToStore* s = store.get()) s->onClick();
    });
    b.tint(update);

    SceneObject* errorRoot = rootCanvas("ErrorBox", 50);
    SceneObject* box = node("Box", errorRoot);
    bottomStrip(box, 150, 16, 16);
    image(box, Color(0.25f, 0.05f, 0.05f, 0.92f), true);
    Text* errorText = textNode("ErrorMessage", box, "", 20, TextAnchor::UpperLeft, kOnAccent);
    stretch(&errorText->sceneObject(), 16, 12, 150, 12);
    Button* close = button("ErrorCloseButton", box, "Close", kCard, kText, 20);
    place(&close->sceneObject(), {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-14, 0}, {120, 56});
    onClick(close, [] {
        if (ErrorManager* e = ErrorManager::instance()) e->hide();
    });
    b.errors->errorContainer = errorRoot;
    b.errors->errorTextComponent = errorText;

    // Failures without a screen of their own: a strip above the error box that catches no pointer.
    SceneObject* noticeRoot = rootCanvas("Notice", 45);
    Notice* notice = noticeRoot->addComponent<Notice>();
    SceneObject* strip = node("NoticeStrip", noticeRoot);
    bottomStrip(strip, 88, 184, 24);
    image(strip, Color(0.13f, 0.14f, 0.16f, 0.92f), false);
    Text* noticeText = textNode("NoticeText", strip, "", 22, TextAnchor::MiddleCenter, kOnAccent);
    stretch(&noticeText->sceneObject(), 16, 6, 16, 6);
    notice->container = strip;
    notice->textComponent = noticeText;
}

SceneObject* rig(const std::string& name, SceneObject* parent, bool active) {
    SceneObject* r = createObject(name, parent);
    if (!active) r->setActive(false);
    return r;
}

Camera* cameraOn(SceneObject* object, bool mainCamera) {
    Camera* c = object->addComponent<Camera>();
    c->clearFlags = CameraClearFlags::SolidColor;
    c->backgroundColor = Color(0.86f, 0.88f, 0.91f, 1.0f);
    c->nearClipPlane = 0.1f;
    c->farClipPlane = 2000.0f;
    if (mainCamera) object->setTag(kMainCameraTag);
    return c;
}

void buildCameraRigs(Built& b, SceneObject* heightSlider, SceneObject* joystickContainer, SceneObject* knob) {
    SceneObject* rigs = createObject("CameraRigs");
    b.scene.cameraRigs = rigs;

    // 0: the menus.
    SceneObject* menus = rig("MenuCameraRig", rigs, true);
    cameraOn(createObject("MenuCamera", menus), true);

    // 1: AR, with the marker holder whose reference box survives closing a project.
    SceneObject* ar = rig("ARCameraRig", rigs, false);
    SceneObject* arCameraObject = createObject("ARCamera", ar);
    Camera* arCamera = cameraOn(arCameraObject, false);
    arCameraObject->setActive(false);
    SceneObject* markers = createObject("ARMarkers", ar);
    SceneObject* holder = createObject("MarkerHolder", markers);
    holder->addComponent<BoundingBox>();
    SceneObject* reference = createObject("ReferenceBox", holder);
    reference->setLayer(kBoundingBoxReferenceLayer);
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
    Camera* walkerCamera = cameraOn(walker, false);
    walkerCamera->depth = 1;
    walker->setActive(false);
    SceneObject* rotater = createObject("Rotater", player);
    SceneObject* arrow = createObject("MoveArrow", rotater);
    arrow->transform().setLocalPosition({0, -1.2f, 2.0f});
    arrow->setLayer(kWalkerLayer);
    arrow->setTag(kWalkerTag);
    arrow->addComponent<BoxCollider>()->setSize({0.6f, 0.05f, 0.6f});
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
    auto selected = Material::create(Shader::find("Orlanthe/Color"), "TapSelection");
    selected->setColor(Color(1.0f, 0.62f, 0.1f, 1.0f));
    tap->selectedMaterial = selected;
    auto* joystick = viewerCameraObject->addComponent<JoystickControl>();
    joystick->joystick_container = &rectTransformOf(*joystickContainer);
    joystick->joystick_object = knob->addComponent<InteractableTouchObject>();
    joystick->oneFingerOrbitControl = orbit;
    joystick->camera_speed = {0.15f, 0.5f};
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
    planCameraObject->transform().setLocalPosition({0, 30, 0});
    planCameraObject->transform().setLocalEulerAngles({90, 0, 0});

    b.cameras->arCamera = arCamera;
    b.cameras->cameras = {menus, ar, vr, viewer, lc};
    b.projects->mainCamera = viewerCamera;
    b.projects->vrPlayer = player;
    b.projects->vrCamera = head;
    b.projects->vrWalkerCamera = walker;
    b.projects->oneFingerOrbitControl = orbit;

    SceneObject* sun = createObject("Sun");
    sun->transform().setEulerAngles({50, -30, 0});
    Light* light = sun->addComponent<Light>();
    light->shadows = LightShadows::Soft;
}

void wireStyle(Built& b) {
    for (const auto& image : b.tinted)
        if (image) b.style->objectsToChangeColorOn.push_back(image);
    b.style->textElementsToChangeColorOn = b.tintedTexts;
    b.style->companyLogos = b.logos;
}

void wirePanels(Built& b) {
    PanelManager* p = b.panelManager;
    for (SceneObject* panel : b.panelList) p->panels.emplace_back(panel);
    p->panelsWhereHeaderMustBeDisabled = {b.panelList[SignInPanel]};
    for (int i : {SignInPanel, CataloguePanel, ProjectPanel, DocumentsPanel, TeamPanel, AboutPanel, SettingsPanel,
                  LayoutConfiguratorPanel, DemoPanel})
        p->panelsWhereBackgroundMustBeActive.emplace_back(b.panelList[static_cast<std::size_t>(i)]);
    p->vRPanel = b.panelList[VRPanel];
    p->LCPanel = b.panelList[LayoutConfiguratorPanel];
    b.demo->threeDTransform = b.panelList[ViewerPanel];
    p->sceneObject().setActive(true);  // shows the sign-in panel
}

void wireHooks() {
    wireSeams();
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
        if (!scene || !scene->isAlive() || !scene->isLoaded()) Lumeo::MaterialManager::loadedProject = false;
    });
    // The layout configurator is not part of this build: its requirement check and its loading
    // routine stay unset, and its button says so.
    SessionHooks::layoutRequirementCheck = nullptr;
    ModeHooks::loadLayoutConfigurator = nullptr;
}

}  // namespace

void registerLayersAndTags() {
    Layers::setName(kWalkerLayer, kWalkerLayerName);
    Layers::setName(kBoundingBoxReferenceLayer, kBoundingBoxReferenceLayerName);
    if (!Tags::exists(kWalkerTag)) Tags::add(kWalkerTag);
    if (!Tags::exists(kMainCameraTag)) Tags::add(kMainCameraTag);
}

void openLayoutConfigurator() {
    if (!ModeHooks::loadLayoutConfigurator) {
        Log::warning(kLayoutConfiguratorUnavailable);
        if (PanelManager* p = panels())
            if (SceneObject* panel = p->panelAt(ProjectPanel))
                if (SceneObject* notice = panel->find("Body/LCNotice")) notice->setActive(true);
        return;
    }
    AppMode* mode = AppMode::instance();
    if (!mode || !mode->canLoad) return;
    navigate(LayoutConfiguratorPanel);
    mode->loadLC(false);
}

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
    buildManagers(b);

    SceneObject* templates = createObject("Templates");
    templates->addComponent<RectTransform>();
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
    SceneObject* heightSlider = buildVrPanel(b);
    buildLayoutConfiguratorPanel(b);
    SceneObject* joystick = nullptr;
    SceneObject* knob = nullptr;
    buildViewerPanel(b, joystick, knob);
    buildDemoPanel(b);
    buildHeader(b);
    buildSideMenu(b);
    buildOverlays(b);
    buildCameraRigs(b, heightSlider, joystick, knob);

    wireStyle(b);
    wirePanels(b);
    return b.scene;
}

}  // namespace Ardentix::App

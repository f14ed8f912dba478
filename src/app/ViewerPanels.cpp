/*
 * Builds four panels of the main scene: the project's options, the VR view, the 3D viewer and the
 * demo. Each builder creates its panel with panelNode, fills it with widgets from Kit, binds their
 * clicks, and leaves in the shared Built record the objects that other code needs later. Project
 * titles go into one list in SaaS, so a single loop can rename them together, as the demo button
 * does. The builders use b.saas, b.panelManager, b.appMode and b.demo without a check, so those
 * must be set before the builder that needs them runs.
 */
#include "app/SceneParts.h"

#include "app/SceneActions.h"
#include "app/SceneLook.h"
#include "app/UiKit.h"
#include "modes/AppMode.h"
#include "modes/CameraGyro.h"
#include "modes/VRHeightController.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/ui/Layout.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Selectable.h"
#include "session/Project.h"
#include "session/ProjectManager.h"
#include "session/SaaS.h"
#include "ui/PanelManager.h"
#include "ui/ViewDemo.h"

namespace Ardentix::App::Parts {

using namespace Engine;
using namespace Engine::UI;
using namespace Kit;

void buildProjectPanel(Built& b) {
    SceneObject* p = panelNode(b, ProjectPanel, "ProjectPanel", true, true);
    Text* title = heading("ProjectTitle", p, "", 8, 36);
    b.saas->projectTitles.emplace_back(title);
    b.tintedTexts.emplace_back(title);

    // The ways to open the project, one per row, then its documents, team, contact details and AR
    // marker two to a row, then the layout configurator: all of it fits a landscape phone without
    // scrolling.
    ScrollRect* options = scrollList("ProjectOptions", p, 12, 8);
    // The anchors span the parent's height, so -88 is a difference and not a height: in a parent
    // 720 high the list is 632 high, starts 72 below the top under the heading and ends 16 above
    // the bottom.
    place(&options->sceneObject(), {0.5f, 0}, {0.5f, 1}, {0.5f, 1}, {0, -72}, {640, -88});
    options->movementType = ScrollRect::MovementType::Clamped;
    SceneObject* list = &options->content->sceneObject();

    auto primary = [&](const char* name, const char* label) {
        Button* button = listButton(name, list, label);
        // 600 fits the list's width of 640 less its padding of 8 on either side, which leaves 624.
        rectTransformOf(button->sceneObject()).setSizeDelta({600, 72});
        b.tint(button);
        return button;
    };
    Button* threeD = primary("ThreeDButton", "Open in 3D");
    // 3D and VR go through the same call; only the flag tells them apart.
    onClick(threeD, [] { openViewer(false); });
    Button* vr = primary("VRButton", "Open in VR");
    onClick(vr, [] { openViewer(true); });
    Button* ar = primary("ARButton", "Open in AR");
    onClick(ar, [] { openAR(); });
    // A row holds two secondary buttons: with the gap of 12, 588 of its 600 units are left for
    // them.
    auto row = [&](const char* name) {
        SceneObject* r = node(name, list);
        place(r, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {600, 64});
        auto* h = r->addComponent<HorizontalLayoutGroup>();
        h->spacing = 12;
        return r;
    };
    // Unlike the primary buttons these are not passed to b.tint, so they keep the card colour and
    // dark text.
    auto secondary = [&](SceneObject* r, const char* name, const char* label) {
        return button(name, r, label, kCard, kText, 24);
    };
    SceneObject* first = row("MoreRow1");
    Button* docs = secondary(first, "DocumentsButton", "Documents");
    onClick(docs, [] { navigate(DocumentsPanel); });
    Button* team = secondary(first, "TeamButton", "Project team");
    onClick(team, [] { navigate(TeamPanel); });
    SceneObject* second = row("MoreRow2");
    Button* about = secondary(second, "AboutButton", "Contact details");
    onClick(about, [] { navigate(AboutPanel); });
    Button* marker = secondary(second, "MarkerButton", "Printable AR marker");
    onClick(marker, [] {
        if (AppMode* mode = AppMode::instance()) mode->goToMarker();
    });
    // Offered once the project's documents, libraries and floors show it can be used, which is
    // after the panel has been drawn: last in the list, so that showing or hiding it never moves
    // a button under the user's finger.
    Button* lc = primary("LCButton", "Layout configurator");
    onClick(lc, [] { openLayoutConfigurator(); });
    lc->sceneObject().setActive(false);
    b.layoutConfiguratorEntry = &lc->sceneObject();

    b.panelManager->ThreeDOption = &threeD->sceneObject();
    b.panelManager->VrOption = &vr->sceneObject();
}

void buildVrPanel(Built& b) {
    SceneObject* p = panelNode(b, VRPanel, "VRPanel", true, false);
    Button* glasses = button("VRGlassesButton", p, "VR glasses");
    place(&glasses->sceneObject(), {1, 1}, {1, 1}, {1, 1}, {-20, -20}, {220, 72});
    b.tint(glasses);
    // The gyro is looked up at each click, not when the panel is built, so it may appear later;
    // while there is none, the click does nothing.
    onClick(glasses, [] {
        if (CameraGyro* gyro = Engine::findObjectOfType<CameraGyro>()) gyro->switchVR();
    });
    Button* exit = button("VRExitButton", p, "Close", kCard, kText);
    place(&exit->sceneObject(), {0, 1}, {0, 1}, {0, 1}, {20, -20}, {160, 72});
    onClick(exit, [] { goBack(); });

    SceneObject* sliderRow = node("HeightControl", p);
    place(sliderRow, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 24}, {600, 120});
    // The backing does not catch the pointer, so touches beside the slider are not taken by it.
    image(sliderRow, Color(1, 1, 1, 0.85f), false);
    textNode("Caption", sliderRow, "Eye height", 22, TextAnchor::UpperLeft, kText);
    // Finds the text made just above by its name, so the two strings must stay equal. The insets
    // leave it 120 - 60 - 10 = 50 high.
    stretch(sliderRow->find("Caption"), 20, 60, 20, 10);
    Slider* height = slider("HeightSlider", sliderRow);
    // Anchored across the row, so -40 makes the slider 560 wide, 20 in from either side.
    place(&height->sceneObject(), {0, 0}, {1, 0}, {0.5f, 0}, {0, 16}, {-40, 48});
    SceneObject* label = node("SliderInfoLabel", p);
    // The row below reaches up to 24 + 120 = 144, so starting at 160 leaves a gap of 16. The label
    // is a child of the panel, not of the row.
    place(label, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 160}, {200, 56});
    image(label, kAccent, false);
    Text* labelText = textNode("Text", label, "", 24, TextAnchor::MiddleCenter, kOnAccent);
    // The controller sits on the slider's own object and gets the label both as an object and as
    // its text; AppMode receives it below.
    auto* controller = height->sceneObject().addComponent<VRHeightController>();
    controller->slider = height;
    controller->sliderInfoLabel = label;
    controller->sliderInfoText = labelText;
    b.appMode->vrHeightController = controller;
    b.tinted.emplace_back(label->getComponent<Image>());
    // Adds an empty entry when the slider has no target graphic or it is not an Image, so code
    // that walks b.tinted has to allow for one.
    b.tinted.emplace_back(height->targetGraphic.get() ? dynamic_cast<Image*>(height->targetGraphic.get()) : nullptr);
    // The path must match the child names that slider() gives.
    if (SceneObject* fill = height->sceneObject().find("Fill Area/Fill")) b.tinted.emplace_back(fill->getComponent<Image>());
    b.heightSlider = &height->sceneObject();
}

void buildViewerPanel(Built& b) {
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

    SceneObject* joystickContainer = node("Joystick", p);
    // Placed by its centre: 220 wide around (150, 150), the pad covers 40 to 260 from the left and
    // bottom edges.
    place(joystickContainer, {0, 0}, {0, 0}, {0.5f, 0.5f}, {150, 150}, {220, 220});
    // A dark translucent pad with a white knob: seen over the light sky and over the model alike.
    roundImage(joystickContainer, discSprite(), Color(0.08f, 0.1f, 0.14f, 0.28f), true);
    SceneObject* knob = node("Knob", joystickContainer);
    centred(knob, {84, 84});
    // The knob lets the pointer through to the pad beneath, which is the one that catches it. With
    // 84 in 220, the knob can move (220 - 84) / 2 = 68 from the centre before it crosses the pad's
    // edge.
    roundImage(knob, discSprite(), Color(1, 1, 1, 0.95f), false);
    b.joystickContainer = joystickContainer;
    b.joystickKnob = knob;
}

void buildDemoPanel(Built& b) {
    SceneObject* p = panelNode(b, DemoPanel, "DemoPanel", true, true);
    SceneObject* c = column("Demo", p, 40, 40);
    Text* title = textNode("DemoTitle", c, "Demo project", 36, TextAnchor::MiddleCenter, kAccent);
    title->fontStyle = FontStyle::Bold;
    // The strips stack by hand from the top: title 40 to 100, text 120 to 240, button 270 to 346.
    // A change to one height means moving those below it.
    topStrip(&title->sceneObject(), 60, 40);
    b.tintedTexts.emplace_back(title);
    Text* body = textNode("DemoText", c, "Walk around a sample building in 3D: drag to turn, use two fingers to move and zoom.",
                          24, TextAnchor::MiddleCenter, kText);
    topStrip(&body->sceneObject(), 120, 120, 24);
    Button* open = button("Demo3DButton", c, "Open the demo in 3D");
    topStrip(&open->sceneObject(), 76, 270, 40);
    b.tint(open);
    // The click comes after this function has returned, so the handler holds its own Ref, checked
    // when used, and does not capture b.
    Ref<ViewDemo> demoRef(b.demo);
    onClick(open, [demoRef] {
        // The viewer's title bar names the demo as it names a selected project.
        AppMode* mode = AppMode::instance();
        SaaS* saas = SaaS::instance();
        // If any of these is missing the titles stay as they are, but the demo still opens below.
        if (mode && mode->demoProject && saas)
            for (const auto& title : saas->projectTitles)
                if (title) title->setText(mode->demoProject->name);
        if (ViewDemo* d = demoRef.get()) d->Click3DDemo();
    });
    b.demo->firstTransform = b.panelList[DemoPanel];
}

}  // namespace Ardentix::App::Parts

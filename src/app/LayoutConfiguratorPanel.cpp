/*
 * Builds the screen side of the layout configurator: a top bar, the frames the plan is shown in,
 * and a right-hand group holding the library and the properties of the selected copy.
 * buildLayoutConfiguratorPanel creates the managers first, then hands widgets to them or stores
 * them in Built, from which buildLayoutConfiguratorWorld later takes the 3D, duplicate and delete
 * buttons, the overlay and the fader. The click handlers set here capture nothing and look the
 * manager up at the click, so without a manager a click does nothing.
 */
#include "app/SceneParts.h"

#include "app/SceneActions.h"
#include "app/SceneLook.h"
#include "app/UiKit.h"
#include "library/DragAndDrop.h"
#include "library/DragAndDropManager.h"
#include "library/FloorManager.h"
#include "library/LayoutConfiguratorManager.h"
#include "library/LibraryManager.h"
#include "objects/ObjectControls.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Layout.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Selectable.h"
#include "ui/Decorations.h"

namespace Ardentix::App::Parts {

using namespace Engine;
using namespace Engine::UI;
using namespace Kit;

namespace {

constexpr float kTopBar = 64.0f;
constexpr float kRightPanelWidth = 380.0f;
constexpr float kArrowWidth = 40.0f;
constexpr float kPlanMargin = 12.0f;  // between the plan frame and the bars around it

// Builds the closed dropdown with its caption and arrow. No floors are filled in here, so the
// caption starts empty; the caller hands the result to FloorManager.
Dropdown* floorDropdown(SceneObject* parent) {
    SceneObject* o = node("FloorDropdown", parent);
    place(o, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {16, 0}, {300, 48});
    Image* face = image(o, kCard);
    auto* dropdown = o->addComponent<Dropdown>();
    dropdown->targetGraphic = face;
    dropdown->itemHeight = 48.0f;
    // The floors in the list read like the chosen one in the caption.
    dropdown->itemFontSize = 22;
    dropdown->itemTextInset = 14.0f;
    Text* caption = textNode("Label", o, "", 22, TextAnchor::MiddleLeft, kText);
    // The right inset of 40 keeps a long floor name off the arrow, which takes 8 + 26 = 34 units
    // from that edge.
    stretch(&caption->sceneObject(), 14, 0, 40, 0);
    dropdown->captionText = caption;
    SceneObject* arrow = node("Arrow", o);
    place(arrow, {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-8, 0}, {26, 26});
    roundImage(arrow, chevronSprite(), kMuted, false);
    return dropdown;
}

// Hangs a caption and a decimal field from the row's top left corner at x. The field starts 24
// down and is 40 high, so the pair ends at 64 and fits the 70-unit row made by buildProperties.
InputField* labelledField(const std::string& name, const std::string& label, SceneObject* row, float x, float width) {
    Text* caption = textNode(name + "Label", row, label, 18, TextAnchor::UpperLeft, kMuted);
    place(&caption->sceneObject(), {0, 1}, {0, 1}, {0, 1}, {x, 0}, {width, 22});
    InputField* field = inputField(name, row, "", InputField::ContentType::DecimalNumber, 16);
    place(&field->sceneObject(), {0, 1}, {0, 1}, {0, 1}, {x, -24}, {width, 40});
    return field;
}

// The properties of the selected copy: its name, heading and position, and what can be done with it.
void buildProperties(Built& b, LayoutConfiguratorManager* lc, SceneObject* panelRight) {
    SceneObject* properties = node("Properties", panelRight);
    // Starts with zero height, so together with the mask below it hides its contents until the
    // height is raised through propertieTransform.
    RectTransform& rect = place(properties, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0});
    image(properties, kCard);
    properties->addComponent<RectMask2D>();
    lc->propertieTransform = &rect;

    Text* name = textNode("ElementName", properties, "", 24, TextAnchor::MiddleLeft, kText);
    // The rows have fixed offsets from the top: name 10 to 50, fields 56 to 126, caption 136 to
    // 160, duplicate buttons 164 to 212, delete button 226 to 278. A row that grows pushes nothing
    // down, so the later offsets must be changed with it.
    topStrip(&name->sceneObject(), 40, 10, 16);
    lc->elementName = name;

    SceneObject* fields = node("Fields", properties);
    topStrip(fields, 70, 56, 16);
    lc->rotationY = labelledField("RotationY", "Rotation", fields, 0, 78);
    lc->positionX = labelledField("PositionX", "X", fields, 86, 78);
    lc->positionY = labelledField("PositionY", "Y", fields, 172, 78);
    lc->positionZ = labelledField("PositionZ", "Z", fields, 258, 78);

    Text* copies = textNode("DuplicateCaption", properties, "Duplicate", 18, TextAnchor::MiddleLeft, kMuted);
    topStrip(&copies->sceneObject(), 24, 136, 16);
    SceneObject* row = node("DuplicateButtons", properties);
    topStrip(row, 48, 164, 16);
    // The order matters: buildLayoutConfiguratorWorld takes the buttons out of
    // layoutDuplicateButtons by index, as left, right, top and bottom.
    const char* names[] = {"DuplicateLeft", "DuplicateRight", "DuplicateTop", "DuplicateBottom"};
    const char* labels[] = {"Left", "Right", "Up", "Down"};
    for (int i = 0; i < 4; ++i) {
        Button* button = Kit::button(names[i], row, labels[i], kPanel, kText, 20);
        // Offsets are 0, 88, 176 and 264, so the last button ends at 344, inside the 380 - 32 =
        // 348 units of the row.
        place(&button->sceneObject(), {0, 0}, {0, 1}, {0, 0.5f}, {static_cast<float>(i) * 88.0f, 0}, {80, 0});
        b.layoutDuplicateButtons.push_back(button);
    }
    Button* remove = Kit::button("DeleteButton", properties, "Delete", kDanger, kOnAccent, 22);
    place(&remove->sceneObject(), {0, 1}, {1, 1}, {0.5f, 1}, {0, -226}, {-32, 52});
    b.layoutDeleteButton = remove;
}

// The library panel (LibraryPanel.cpp) fills the lower part of the right-hand panel; its top edge
// moves down as the properties panel opens. Its item entries also drag copies onto the plan.
void placeLibrary(Built& b, LayoutConfiguratorManager* lc, SceneObject* panelRight) {
    // Has to come first: it makes the panel looked up below and the item template, and it installs
    // its own header callbacks, which are replaced further down. In the other order the library's
    // own callbacks would win.
    buildLibraryPanel(b, panelRight);
    SceneObject* library = panelRight->find("LibraryPanel");
    if (!library) return;
    // Replaces the fixed 360-unit width set by buildLibraryPanel, so the library fills the wider
    // right-hand panel.
    lc->libraryTransform = &stretch(library, 0, 0, 0, 0);
    if (SceneObject* title = library->find("LibraryHeader/LibraryHeaderText"))
        lc->libraryHeaderText = title->getComponent<Text>();
    LibraryManager* catalogue = LibraryManager::instance();
    if (!catalogue) return;
    if (catalogue->libraryItemTemplate && !catalogue->libraryItemTemplate->getComponent<DragAndDrop>())
        catalogue->libraryItemTemplate->addComponent<DragAndDrop>();
    // The callbacks look the manager up on each call and hold no pointer to it. When it is gone
    // there is no header text and toggling the back button does nothing.
    catalogue->configurator.libraryHeaderText = [] {
        auto* m = LayoutConfiguratorManager::instance();
        return m ? m->libraryHeaderText.get() : nullptr;
    };
    catalogue->configurator.toggleBackButton = [](std::optional<bool> active) {
        if (auto* m = LayoutConfiguratorManager::instance()) m->toggleBackButton(active);
    };
    catalogue->configurator.allowedToLoadBundle = [] {
        auto* m = LayoutConfiguratorManager::instance();
        // Without a configurator nothing holds loading back, so the answer is yes.
        return !m || m->allowedToLoadBundle;
    };
}

}  // namespace

void buildLayoutConfiguratorPanel(Built& b) {
    SceneObject* managers = createObject("LayoutConfigurator");
    auto* lc = managers->addComponent<LayoutConfiguratorManager>();
    b.layoutConfigurator = lc;
    b.floors = managers->addComponent<FloorManager>();
    b.dragAndDrop = managers->addComponent<DragAndDropManager>();
    lc->LayoutConfiguratorPanel = b.layoutConfiguratorEntry;

    SceneObject* p = panelNode(b, LayoutConfiguratorPanel, "LayoutConfiguratorPanel", true, false);
    // Switched off when the configurator is left: writes the layout to the device.
    b.panelList[LayoutConfiguratorPanel]->addComponent<LayoutConfiguratorEvents>();

    // What the view shows in: below the top bar, beside the right-hand panel (the panel's arrow
    // widens it). The plan is framed in it clear of the arrow.
    SceneObject* view = node("ViewFrame", p);
    stretch(view, 0, 0, kRightPanelWidth, kTopBar);
    lc->viewFrame = &rectTransformOf(*view);
    SceneObject* frame = node("PlanFrame", view);
    // The right inset is 40 + 12 = 52, because the arrow stands over the last 40 units of the view
    // frame.
    stretch(frame, kPlanMargin, kPlanMargin, kArrowWidth + kPlanMargin, kPlanMargin);
    lc->planFrame = &rectTransformOf(*frame);

    SceneObject* bar = node("LayoutTopBar", p);
    topStrip(bar, kTopBar, 0);
    image(bar, Color(1, 1, 1, 1));  // opaque: the 3D view is drawn below the bar, not under it
    b.floors->floorDropdown = floorDropdown(bar);
    Text* company = textNode("LayoutCompanyName", bar, "", 22, TextAnchor::MiddleCenter, kMuted);
    // The dropdown ends at 16 + 300 = 316 and the 3D button begins 176 + 160 = 336 from the right,
    // so insets of 330 and 360 keep the name clear of both.
    stretch(&company->sceneObject(), 330, 0, 360, 0);
    lc->companyName = company;
    Button* toggle = Kit::button("Toggle3DButton", bar, ObjectControlsManager::show3DCaption, kCard, kText, 22);
    place(&toggle->sceneObject(), {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-176, 0}, {160, 48});
    b.layoutToggle3DButton = toggle;
    b.layoutToggle3DCaption = labelOf(toggle);
    Button* save = Kit::button("SaveButton", bar, "Save", kAccent, kOnAccent, 22);
    place(&save->sceneObject(), {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-12, 0}, {150, 48});
    b.tint(save);
    lc->saveBtn = save;
    onClick(save, [] {
        if (auto* m = LayoutConfiguratorManager::instance()) m->saveAll();
    });

    // The right-hand panel group: pushed aside (and back) by the arrow.
    SceneObject* holder = node("PanelHolder", p);
    // Panel and arrow share this parent, so moving this one rect moves them together.
    stretch(holder, 0, 0, 0, kTopBar);
    lc->panelHolder = &rectTransformOf(*holder);
    SceneObject* panelRight = node("PanelRight", holder);
    place(panelRight, {1, 0}, {1, 1}, {1, 0.5f}, {0, 0}, {kRightPanelWidth, 0});
    image(panelRight, kPanel);
    lc->panelRight = &rectTransformOf(*panelRight);
    Button* arrow = Kit::button("PanelArrow", holder, ">", kCard, kText, 26);
    place(&arrow->sceneObject(), {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-kRightPanelWidth, 0}, {kArrowWidth, 96});
    arrow->sceneObject().find("Label")->setName("Arrow");
    lc->panelArrow = &rectTransformOf(arrow->sceneObject());
    onClick(arrow, [] {
        if (auto* m = LayoutConfiguratorManager::instance()) m->toggleRightPanel();
    });

    // The library goes in before the properties, so the properties are the later sibling and are
    // drawn over it.
    placeLibrary(b, lc, panelRight);
    buildProperties(b, lc, panelRight);

    // Over the library while the 3D view is on: nothing can be dragged from it then.
    SceneObject* gray = &imageNode("LibraryGrayOverlay", panelRight, Color(0.5f, 0.5f, 0.5f, 0.6f), true)->sceneObject();
    gray->setActive(false);
    b.layoutGrayOverlay = gray;

    // The result of a server save.
    SceneObject* result = node("SaveStatusScreen", p);
    centred(result, {520, 200});
    image(result, kCard);
    Text* resultText = textNode("SaveStatusText", result, "", 24, TextAnchor::MiddleCenter, kText);
    // The bottom inset of 80 leaves room for the OK button, which reaches up to 20 + 52 = 72.
    stretch(&resultText->sceneObject(), 20, 80, 20, 20);
    Button* close = Kit::button("SaveStatusClose", result, "OK", kAccent, kOnAccent, 22);
    place(&close->sceneObject(), {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 20}, {160, 52});
    b.tint(close);
    onClick(close, [] {
        if (auto* m = LayoutConfiguratorManager::instance()) m->disableSaveScreen();
    });
    result->setActive(false);
    lc->saveStatusScreen = result;
    lc->saveStatusText = resultText;

    // The white fade between the plan and the 3D view.
    SceneObject* fader = &imageNode("WhiteFader", p, Color(1, 1, 1, 1), false)->sceneObject();
    // Transparent and open to input, so switching the object on changes nothing on the screen
    // until the alpha is raised.
    fader->addComponent<CanvasGroup>()->alpha = 0.0f;
    fader->getComponent<CanvasGroup>()->blocksRaycasts = false;
    fader->setActive(false);
    b.layoutWhiteFader = fader;
}

}  // namespace Ardentix::App::Parts

/*
 * Builds the parts of the UI that frame the panels: the background, the header bar, the side menu
 * and the overlays for waiting, an outdated version, notices and errors. Each sits on a root
 * canvas of its own whose number sets the stacking, from -10 for the background to 50 for the
 * error box. The builders hand finished objects to the managers in `b`, which must exist by then,
 * and collect tinted images and logo holders there for later restyling. Button handlers keep no
 * manager pointers; they look the target up when pressed, so a missing one makes the press do
 * nothing.
 */
#include "app/SceneParts.h"

#include <functional>
#include <vector>

#include "app/SceneActions.h"
#include "app/SceneComponents.h"
#include "app/SceneLook.h"
#include "app/UiKit.h"
#include "foundation/ErrorManager.h"
#include "foundation/Notice.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Transition.h"
#include "session/SaaS.h"
#include "ui/Decorations.h"
#include "ui/DepricatedVersion.h"
#include "ui/GoToStore.h"
#include "ui/MainMenu.h"
#include "ui/PanelManager.h"
#include "ui/UIHeader.h"

namespace Ardentix::App::Parts {

using namespace Engine;
using namespace Engine::UI;
using namespace Kit;
using Util::PanelManager;

// The event system for the UI is created here as well, so this builder should run once per scene.
// The background image does not catch the pointer.
void buildBackground(Built& b) {
    createObject("EventSystem")->addComponent<EventSystem>();
    SceneObject* background = rootCanvas("Background", -10);
    image(background, kPanel, false);
    b.panelManager->backgroundPanel = background;
}

// The accent colour is only a starting value: the bar is listed in `b.tinted` and the logo holder
// in `b.logos`, so both can be restyled without rebuilding the header.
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
        // The menu is looked up at the press, and nothing happens when there is none.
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
    // The left inset clears both buttons: Menu spans 12 to 122 and Back 128 to 238, so the title
    // starts at 250. The right inset is the same, which keeps the title centred on the bar.
    stretch(&title->sceneObject(), 250, 0, 250, 0);
    title->sceneObject().addComponent<SessionTitle>()->target = title;

    // A white disc behind the logo keeps a logo in the company's own colour apart from the bar.
    SceneObject* logoBack = node("HeaderLogoBack", header);
    // Shares its centre with the logo: the logo is 120 wide and ends 16 from the right edge, so
    // its middle is 16 + 60 = 76 in. Created before the logo so that it is drawn beneath it.
    place(logoBack, {1, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {-76, 0}, {70, 70});
    roundImage(logoBack, discSprite(), kCard, false);
    SceneObject* logo = node("HeaderLogo", header);
    place(logo, {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-16, 0}, {120, 60});
    // Clear until a picture is set, since an image without one would show as a plain block.
    // Keeping the aspect fits any logo inside 120 x 60; a square one shrinks to 60 x 60.
    image(logo, kClear, false)->preserveAspect = true;
    b.logos.emplace_back(logo);
}

void buildSideMenu(Built& b) {
    SceneObject* root = rootCanvas("SideMenu", 20);
    auto* menu = root->addComponent<MainMenu>();

    // Covers the whole screen and is a button, so a tap beside the panel closes the menu. It is
    // created before the panel and therefore lies under it.
    Button* dim = button("Dim", root, "", kDim);
    stretch(&dim->sceneObject());
    fadeTransition(&dim->sceneObject(), 0.2f);
    onClick(dim, [] { closeMenu(); });
    dim->sceneObject().setActive(false);

    SceneObject* panel = node("MenuPanel", root);
    // Anchored along the full left edge, so the height of 0 means no difference from the parent's
    // height. The width of 440 is also the distance of both slides below, which puts the panel
    // exactly off screen; change all three together.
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
    // Starts 20 below the 140 high top strip. Rows are 76 high and 84 apart, leaving gaps of 8:
    // the four items fall at 160, 244, 328 and 412, and the loop leaves 496 for the sign-out row.
    float y = 160;
    for (const Item& item : items) {
        Button* entry = button(item.name, panel, item.label, kCard, kText, 26);
        topStrip(&entry->sceneObject(), 76, y, 12);
        // Copied into the handler because `items` is local and gone once this function returns; a
        // reference to it would dangle.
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
    // Stretches with the panel: a width of -24 means 440 - 24 = 416, which gives the same margin
    // of 12 as the rows. It hangs from the bottom edge, so added rows do not move it but can run
    // into it.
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
    // Down the card's 300: the spinner takes 30 to 94, the message 110 to 158, the percentage 160
    // to 208 and the Cancel button 228 to 284. A taller row needs the ones below it moved.
    centred(card, {440, 300});
    image(card, kCard, false);
    SceneObject* spinner = node("Spinner", card);
    // Turns about its centre.
    place(spinner, {0.5f, 1}, {0.5f, 1}, {0.5f, 0.5f}, {0, -62}, {64, 64});
    b.tinted.emplace_back(roundImage(spinner, spinnerSprite(), kAccent, false));
    spinner->addComponent<ThrobberRotate>()->speed = 6.0f;
    textNode("Message", card, "Loading...", 26, TextAnchor::MiddleCenter, kText);
    // Finds the text by its node name, so the name here must match the one in the line above.
    topStrip(card->find("Message"), 48, 110);
    Text* percentage = textNode("PercentageText", card, "", 30, TextAnchor::MiddleCenter, kText);
    percentage->fontStyle = FontStyle::Bold;
    topStrip(&percentage->sceneObject(), 48, 160);
    percentage->sceneObject().setActive(false);
    Button* cancel = button("CancelButton", card, "Cancel", kCard, kMuted, 22);
    place(&cancel->sceneObject(), {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 16}, {180, 56});
    // Ends what the busy screen waits for: a sign-in (back to the sign-in screen) or a model's
    // download (back to the project).
    onClick(cancel, [] {
        // A sign-in wait is tried first. When one was cancelled the handler stops there, so a
        // single press does not also quit a download; otherwise the press goes on to the panel
        // manager.
        if (SaaS* saas = SaaS::instance(); saas && saas->cancelSessionWait()) return;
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
    // The component sits on the button's own object, and the handler holds it through a `Ref` that
    // is tested before use.
    Ref<GoToStore> store(update->sceneObject().addComponent<GoToStore>());
    onClick(update, [store] {
        if (GoToStore* s = store.get()) s->onClick();
    });
    b.tint(update);

    SceneObject* errorRoot = rootCanvas("ErrorBox", 50);
    SceneObject* box = node("Box", errorRoot);
    bottomStrip(box, 150, 16, 16);
    // Opaque, so nothing behind shows through the white text; long messages shrink to fit.
    image(box, Color(0.42f, 0.07f, 0.07f, 1.0f), true);
    Text* errorText = textNode("ErrorMessage", box, "", 20, TextAnchor::MiddleLeft, kOnAccent);
    // The right inset keeps the text off the Close button, which takes 14 + 120 = 134 from that
    // edge and so leaves a gap of 22.
    stretch(&errorText->sceneObject(), 20, 12, 156, 12);
    errorText->resizeTextForBestFit = true;
    errorText->resizeTextMinSize = 12;
    errorText->resizeTextMaxSize = 22;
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
    // Starts at 184, just above the error box, which spans 16 to 166 from the bottom, so both can
    // be read at once.
    bottomStrip(strip, 88, 184, 24);
    image(strip, Color(0.13f, 0.14f, 0.16f, 0.92f), false);
    Text* noticeText = textNode("NoticeText", strip, "", 22, TextAnchor::MiddleCenter, kOnAccent);
    stretch(&noticeText->sceneObject(), 16, 6, 16, 6);
    // The container is the strip and not the root: the `Notice` component sits on the root, so
    // hiding the strip leaves that component active for the next message.
    notice->container = strip;
    notice->textComponent = noticeText;
}

}  // namespace Ardentix::App::Parts

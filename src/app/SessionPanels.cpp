#include "app/SceneParts.h"

#include <string>

#include "app/Art.h"
#include "app/SceneActions.h"
#include "app/SceneComponents.h"
#include "app/SceneLook.h"
#include "app/UiKit.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Layout.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Transition.h"
#include "session/About.h"
#include "session/DocumentManager.h"
#include "session/ProjectManager.h"
#include "session/SaaS.h"
#include "session/TeamManager.h"
#include "ui/DrawerItem.h"
#include "ui/ViewDemo.h"

namespace Ardentix::App::Parts {

using namespace Engine;
using namespace Engine::UI;
using namespace Kit;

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

    // Long reasons shrink to fit between the button and the demo link.
    Text* error = textNode("ErrorText", p, "", 22, TextAnchor::MiddleCenter, kDanger);
    at(&error->sceneObject(), {540, 76}, -198);
    error->resizeTextForBestFit = true;
    error->resizeTextMinSize = 12;
    error->resizeTextMaxSize = 22;
    error->sceneObject().setActive(false);

    Button* demo = button("ViewDemoButton", p, "View the demo", kCard, kAccent, 22);
    at(&demo->sceneObject(), {360, 56}, -268);
    b.tintedTexts.emplace_back(labelOf(demo));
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

SceneObject* buildDocumentTemplate(Built& b) {
    SceneObject* entry = node("DocumentEntry", b.scene.templates.get());
    place(entry, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {600, 96});
    image(entry, kCard, false);
    // A page with a band in the document's colour and its kind on the band (DocumentIcon sets both).
    SceneObject* icon = node("Icon", entry);
    place(icon, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {18, 0}, {60, 70});
    roundImage(icon, documentSprite(Art::documentKind("", "").band), Color(1, 1, 1, 1), false);
    Text* kind = textNode("Kind", icon, "", 15, TextAnchor::MiddleCenter, kOnAccent);
    kind->fontStyle = FontStyle::Bold;
    place(&kind->sceneObject(), {0.02f, 0.08f}, {0.88f, 0.48f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    entry->addComponent<DocumentIcon>();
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
    place(arrow, {1, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {-44, 0}, {36, 36});
    b.tinted.emplace_back(roundImage(arrow, chevronSprite(), kAccent, false));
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
    Button* mail = iconButton("MailButton", details, "Mail", mailSprite());
    place(&mail->sceneObject(), {1, 1}, {1, 1}, {1, 1}, {-20, -12}, {140, 56});
    Text* phone = textNode("Phone", details, "", 22, TextAnchor::MiddleLeft, kText);
    place(&phone->sceneObject(), {0, 1}, {1, 1}, {0, 1}, {20, -80}, {-200, 60});
    Button* call = iconButton("CallButton", details, "Call", phoneSprite());
    place(&call->sceneObject(), {1, 1}, {1, 1}, {1, 1}, {-20, -82}, {140, 56});
    b.tint(mail);
    b.tint(call);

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
    auto row = [&](const char* rowName, const char* fieldName, float top, float height, void (About::*action)(),
                   const std::shared_ptr<Sprite>& glyph) {
        Button* r = button(rowName, c, "", kCard);
        topStrip(&r->sceneObject(), height, top);
        SceneObject* icon = node("Icon", &r->sceneObject());
        place(icon, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {20, 0}, {40, 40});
        b.tinted.emplace_back(roundImage(icon, glyph, kAccent, false));
        Text* field = textNode(fieldName, &r->sceneObject(), "", 24, TextAnchor::MiddleLeft, kText);
        stretch(&field->sceneObject(), 80, 6, 20, 6);
        onClick(r, [aboutRef, action] {
            if (About* a = aboutRef.get()) (a->*action)();
        });
        return field;
    };
    about->addressField = row("AddressRow", "Address", 196, 130, &About::clickAddress, placeSprite());
    about->phoneField = row("PhoneRow", "Phone", 340, 72, &About::clickPhonenumber, phoneSprite());
    about->emailField = row("EmailRow", "Email", 426, 72, &About::clickEmail, mailSprite());
    about->websiteField = row("WebsiteRow", "Website", 512, 72, &About::clickWebsite, webSprite());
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

}  // namespace Ardentix::App::Parts

#include "app/SceneLook.h"

#include "app/SceneParts.h"
#include "platform/engine/Layers.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Layout.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Transition.h"
#include "ui/Decorations.h"

namespace Ardentix::App::Parts {

using namespace Engine;
using namespace Engine::UI;
using namespace Kit;

Text* heading(const std::string& name, SceneObject* parent, const std::string& content, float fromTop, int size) {
    Text* t = textNode(name, parent, content, size, TextAnchor::MiddleLeft, kText);
    t->fontStyle = FontStyle::Bold;
    topStrip(&t->sceneObject(), size * 1.6f, fromTop, 32);
    return t;
}

Button* listButton(const std::string& name, SceneObject* parent, const std::string& label, const Color& face,
                   const Color& labelColor) {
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

PullList pullToRefreshList(Built& b, SceneObject* panel, const std::string& name, float spacing, float padding) {
    ScrollRect* list = scrollList(name, panel, spacing, padding);
    stretch(&list->sceneObject(), 0, 0, 0, 72);
    RectTransform* holder = list->content.get();

    SceneObject* spinner = node("RefreshSpinner", &holder->sceneObject());
    spinner->addComponent<LayoutElement>()->ignoreLayout = true;
    place(spinner, {0.5f, 1}, {0.5f, 1}, {0.5f, 0.5f}, {0, 36}, {48, 48});  // turns about its centre
    b.tinted.emplace_back(roundImage(spinner, spinnerSprite(), kAccent, false));
    spinner->addComponent<ThrobberRotate>()->speed = 6.0f;
    spinner->setActive(false);

    SceneObject* pull = node("PullToRefreshImage", panel);
    place(pull, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -70}, {44, 44});
    // A ring that closes as the list is pulled down.
    Image* pullImage = roundImage(pull, ringSprite(), kAccent, false);
    pullImage->type = ImageType::Filled;
    pullImage->fillMethod = FillMethod::Radial360;
    pullImage->setFillAmount(0.0f);
    b.tinted.emplace_back(pullImage);
    return {list, holder, spinner, pullImage};
}

}  // namespace Ardentix::App::Parts

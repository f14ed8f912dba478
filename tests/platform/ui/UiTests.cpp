/*
 * Checks the UI layer step by step on an 800x600 screen: rect arithmetic, pointer events, scroll
 * views, transitions, text entry and the draw list. A test builds its objects, mostly under the
 * fixture's canvas, then injects touches or changes properties and steps the world, because
 * layout, events and scrolling are worked out inside a step. Expected numbers are worked out by
 * hand in screen coordinates whose y grows upwards. Input and Screen are global state, so the
 * fixture sets both before a test and resets the input again after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/render/Screen.h"
#include "platform/ui/UI.h"
#include "support/Frames.h"
#include "support/LogCapture.h"

using namespace Engine;
using namespace Engine::UI;

namespace {
class UiTest : public ::testing::Test {
protected:
    // The closing step gives the canvas its place on the screen before the test body runs.
    // RectsFromAnchorsPivotsAndOffsets depends on it, since it reads screenRect() before stepping
    // any frame of its own.
    void SetUp() override {
        Input::reset();
        Screen::setSize(800, 600);
        createObject("EventSystem")->addComponent<EventSystem>();
        canvasObject = createUIObject("Canvas", nullptr);
        canvasObject->addComponent<Canvas>();
        world.step(0.02);
    }
    // Some tests end with a finger still down; without the reset that touch would carry over into
    // the next test through the global input.
    void TearDown() override { Input::reset(); }
    void frames(int n, double dt = TestSupport::kFrameSeconds) { TestSupport::frames(world, n, dt); }
    // Declared before the world, so it is destroyed after it and still stands while the world is
    // torn down.
    TestSupport::LogCapture log;
    World world;
    SceneObject* canvasObject = nullptr;
};

// Keeps pointer events in the order they arrive, so one comparison checks the sequence and also
// that nothing extra came. The list grows until a test clears it.
struct Recorder : Component, IPointerEnterHandler, IPointerExitHandler, IPointerDownHandler, IPointerUpHandler, IPointerClickHandler {
    std::vector<std::string> events;
    void onPointerEnter(PointerEventData&) override { events.push_back("enter"); }
    void onPointerExit(PointerEventData&) override { events.push_back("exit"); }
    void onPointerDown(PointerEventData&) override { events.push_back("down"); }
    void onPointerUp(PointerEventData&) override { events.push_back("up"); }
    void onPointerClick(PointerEventData&) override { events.push_back("click"); }
};
}  // namespace

TEST_F(UiTest, RectsFromAnchorsPivotsAndOffsets) {
    SceneObject* parent = createUIObject("Parent", canvasObject);
    auto& prt = rectTransformOf(*parent);
    prt.setSizeDelta({400, 200});
    prt.setAnchoredPosition({-100, 50});  // parent spans x 100..500, y 250..450 on the 800x600 screen
    struct Case {
        const char* what;
        glm::vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
        Rect screen;
    };
    // The size is the parent's size times the anchor span, plus sizeDelta; the pivot point then
    // sits at anchoredPosition from the anchors. For the stretched case that is 400 - 20 = 380 by
    // 200 - 40 = 160, centred on (300, 350), so the corner is at (110, 270). For the top strip the
    // upper edge is 450 - 5 = 445 and the lower one 445 - 30 = 415.
    const Case cases[] = {
        {"centred fixed size", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {250, 325, 100, 50}},
        {"pivot at the corner", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {10, 0}, {100, 50}, {310, 350, 100, 50}},
        {"stretched with insets", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}, {110, 270, 380, 160}},
        {"top strip", {0, 1}, {1, 1}, {0.5f, 1}, {0, -5}, {0, 30}, {100, 415, 400, 30}},
        {"bottom-right corner", {1, 0}, {1, 0}, {1, 0}, {-10, 10}, {50, 50}, {440, 260, 50, 50}},
        {"left half", {0, 0}, {0.5f, 1}, {0, 0.5f}, {0, 0}, {0, 0}, {100, 250, 200, 200}},
    };
    SceneObject* child = createUIObject("Child", parent);
    auto& rt = rectTransformOf(*child);
    // One child serves all the cases. Every case sets all five inputs again, so nothing carries
    // over from the case before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt.setAnchors(c.anchorMin, c.anchorMax);
        rt.setPivot(c.pivot);
        rt.setAnchoredPosition(c.anchoredPosition);
        rt.setSizeDelta(c.sizeDelta);
        const Rect r = rt.screenRect();
        EXPECT_NEAR(r.x, c.screen.x, 1e-3f);
        EXPECT_NEAR(r.y, c.screen.y, 1e-3f);
        EXPECT_NEAR(r.width, c.screen.width, 1e-3f);
        EXPECT_NEAR(r.height, c.screen.height, 1e-3f);
    }
    // Offsets move the edges and keep the other corner.
    rt.setAnchors({0, 0}, {1, 1});
    rt.setPivot({0.5f, 0.5f});
    rt.setSizeDelta({0, 0});
    rt.setAnchoredPosition({0, 0});
    // Both offsets are read back only after the second call, which shows that moving the upper
    // right corner left the lower left one alone. From the parent's 100..500 by 250..450, the left
    // edge becomes 100 + 10 = 110 and the top 450 - 40 = 410.
    rt.setOffsetMin({10, 20});
    rt.setOffsetMax({-30, -40});
    EXPECT_EQ(rt.offsetMin(), glm::vec2(10, 20));
    EXPECT_EQ(rt.offsetMax(), glm::vec2(-30, -40));
    const Rect r = rt.screenRect();
    EXPECT_NEAR(r.x, 110, 1e-3f);
    EXPECT_NEAR(r.yMax(), 410, 1e-3f);
    // A direct move of the local position moves the anchored position with it.
    const float before = rt.anchoredPosition().x;
    child->transform().setLocalPosition(child->transform().localPosition() + glm::vec3(5, 0, 0));
    EXPECT_NEAR(rt.anchoredPosition().x, before + 5.0f, 1e-4f);

    // A scaler halves the canvas units on a screen twice the reference size.
    auto* scaler = canvasObject->addComponent<CanvasScaler>();
    scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    // Width and height both give a ratio of 2 (800 / 400 and 600 / 300), so the result does not
    // depend on how the two are weighed. The parent's 400 units then cover 800 pixels.
    scaler->referenceResolution = {400, 300};
    frames(1);
    EXPECT_FLOAT_EQ(canvasObject->getComponent<Canvas>()->scaleFactor, 2.0f);
    EXPECT_NEAR(prt.screenRect().width, 800, 1e-3f);
}

TEST_F(UiTest, PointerLeavingWhilePressedExitsAndDoesNotClick) {
    SceneObject* button = createUIObject("Button", canvasObject);
    rectTransformOf(*button).setSizeDelta({200, 100});  // x 300..500, y 250..350
    button->addComponent<Image>();
    auto* rec = button->addComponent<Recorder>();
    auto* b = button->addComponent<Button>();
    int clicks = 0;
    // Counted apart from the recorder: the recorder shows which events reached the object, this
    // count shows whether the button acted on them.
    b->onClick.add([&] { ++clicks; });

    Input::injectTouchBegin(0, {400, 300});
    frames(1);
    EXPECT_TRUE(EventSystem::isPointerOverUI(0));
    // x 700 lies beyond the button's right edge at 500, so the exit comes while the finger is
    // still down. The up still goes to the object that took the press, but without a click, as the
    // release is elsewhere.
    Input::injectTouchMove(0, {700, 300});
    frames(1);
    EXPECT_FALSE(EventSystem::isPointerOverUI(0));
    Input::injectTouchEnd(0, {700, 300});
    frames(2);
    EXPECT_EQ(rec->events, (std::vector<std::string>{"enter", "down", "exit", "up"}));
    EXPECT_EQ(clicks, 0);

    rec->events.clear();
    Input::injectTouchBegin(0, {400, 300});
    frames(1);
    // The finger lifts 10 by 5 pixels from where it landed, still inside the button, and that
    // counts as a click. The exit comes last, once the finger is gone, which is why frames follow
    // the release.
    Input::injectTouchEnd(0, {410, 305});
    frames(2);
    EXPECT_EQ(rec->events, (std::vector<std::string>{"enter", "down", "up", "click", "exit"}));
    EXPECT_EQ(clicks, 1);

    // Not interactable through a canvas group; hidden from the pointer when it does not block.
    auto* group = button->addComponent<CanvasGroup>();
    // The count must stay at the 1 left by the tap above.
    group->interactable = false;
    Input::injectTouchBegin(1, {400, 300});
    frames(1);
    Input::injectTouchEnd(1, {400, 300});
    frames(2);
    EXPECT_EQ(clicks, 1);
    // The button's image is the only graphic on the canvas, so once it stops blocking there is
    // nothing under the pointer at the same spot.
    group->blocksRaycasts = false;
    Input::injectTouchBegin(1, {400, 300});
    frames(1);
    EXPECT_FALSE(EventSystem::isPointerOverUI(1));
}

TEST_F(UiTest, ScrollViewPulledDownPastTheTopSpringsBackOnRelease) {
    SceneObject* view = createUIObject("Scroll View", canvasObject);
    rectTransformOf(*view).setSizeDelta({300, 400});  // x 250..550, y 100..500
    view->addComponent<Image>();
    view->addComponent<RectMask2D>();
    auto* scroll = view->addComponent<ScrollRect>();
    scroll->horizontal = false;
    SceneObject* content = createUIObject("Content", view);
    auto& crt = rectTransformOf(*content);
    // Anchors and pivot both sit on the top edge, so anchoredPosition().y reads as the scroll
    // offset: 0 at the top, positive when scrolled towards the end, negative when pulled down past
    // the top. The checks below rely on these signs.
    crt.setAnchors({0, 1}, {1, 1});
    crt.setPivot({0.5f, 1});
    crt.setSizeDelta({0, 0});
    auto* layout = content->addComponent<VerticalLayoutGroup>();
    layout->spacing = 10;
    layout->childForceExpandHeight = false;
    auto* fitter = content->addComponent<ContentSizeFitter>();
    fitter->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    for (int i = 0; i < 10; ++i) {
        SceneObject* tile = createUIObject("Tile " + std::to_string(i), content);
        tile->addComponent<Image>();
        // The layout group takes each tile's height from here. Ten tiles and nine gaps make 900 +
        // 90 = 990 units in a view 400 high, so there is something to scroll.
        tile->addComponent<LayoutElement>()->preferredHeight = 90;
        tile->addComponent<Button>();
    }
    scroll->content = &crt;
    frames(1);
    EXPECT_FLOAT_EQ(crt.size().y, 10 * 90 + 9 * 10);  // the list grew with its tiles
    // Tile 1 starts one tile and one gap (90 + 10) below the view's top edge at 500.
    EXPECT_NEAR(rectTransformOf(*content->child(1)).screenRect().yMax(), 500 - 100, 1e-3f);
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.0f, 1e-4f);

    Input::injectTouchBegin(0, {400, 450});
    frames(1);
    // Ten moves of 20 pixels take the finger from 450 to 250, one per frame, so the scroll view
    // sees a continuous drag and not a single jump.
    for (int y = 430; y >= 250; y -= 20) {
        Input::injectTouchMove(0, {400, static_cast<float>(y)});
        frames(1);
    }
    const float pulled = crt.anchoredPosition().y;
    EXPECT_LT(pulled, -50.0f);   // below zero, with resistance: less than the 200 pixels moved
    EXPECT_GT(pulled, -200.0f);
    Input::injectTouchEnd(0, {400, 250});
    frames(2);  // the release is seen after this frame's movement; the next one springs back
    const float released = crt.anchoredPosition().y;
    EXPECT_GT(released, pulled);
    frames(60);
    EXPECT_NEAR(crt.anchoredPosition().y, 0.0f, 0.5f);
    // The speed must die away as well as the offset; a remainder would carry the content off again
    // in later frames.
    EXPECT_NEAR(scroll->velocity.y, 0.0f, 1e-3f);

    // Scrolling up the list moves it, and a drag that starts on a tile does not click it.
    int clicks = 0;
    content->child(2)->getComponent<Button>()->onClick.add([&] { ++clicks; });
    Input::injectTouchBegin(0, {400, 200});
    frames(1);
    // Seven moves bring the finger 200 pixels up and the content's y grows with it. 990 - 400 =
    // 590 units are hidden below, so this drag stays short of the end.
    for (int y = 220; y <= 400; y += 30) {
        Input::injectTouchMove(0, {400, static_cast<float>(y)});
        frames(1);
    }
    Input::injectTouchEnd(0, {400, 400});
    frames(2);
    EXPECT_EQ(clicks, 0);
    EXPECT_GT(crt.anchoredPosition().y, 100.0f);
    EXPECT_LT(scroll->verticalNormalizedPosition(), 1.0f);
}

namespace {
// A vertical list as the app builds them: a view with a 72-unit top inset over its parent, holding a
// content fitted to its entries (60 high, 12 apart, 16 padding) and anchored at the view's top.
struct ListView {
    // The pointers refer to components owned by the scene, so a ListView must not be used after
    // its panel has been destroyed.
    ScrollRect* scroll;
    RectTransform* view;
    RectTransform* content;
    void addEntries(int n) const {
        for (int i = 0; i < n; ++i) rectTransformOf(*createUIObject("Entry", &content->sceneObject())).setSizeDelta({0, 60});
    }
};
// Builds the list and returns before any layout has run, so the content still has height 0 until a
// frame is stepped with the list active. Tests use that gap to set positions early.
ListView listView(SceneObject* parent, int entries) {
    SceneObject* view = createUIObject("List", parent, true);
    rectTransformOf(*view).setOffsetMax({0, -72});
    view->addComponent<Image>();
    view->addComponent<RectMask2D>();
    auto* scroll = view->addComponent<ScrollRect>();
    scroll->horizontal = false;
    scroll->viewport = &rectTransformOf(*view);
    SceneObject* content = createUIObject("Content", view);
    auto& crt = rectTransformOf(*content);
    crt.setAnchors({0, 1}, {1, 1});
    crt.setPivot({0.5f, 1});
    crt.setSizeDelta({0, 0});
    auto* layout = content->addComponent<VerticalLayoutGroup>();
    layout->spacing = 12;
    layout->padding = {16, 16, 16, 16};
    // Entries keep the 60 units from their own sizeDelta. With n entries the content becomes n *
    // 60 + (n - 1) * 12 + 32 high: 236 for 3 entries, 1100 for 15.
    layout->childControlHeight = false;
    layout->childForceExpandHeight = false;
    content->addComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    scroll->content = &crt;
    ListView list{scroll, &rectTransformOf(*view), &crt};
    list.addEntries(entries);
    return list;
}
}  // namespace

TEST_F(UiTest, ShortListInANewlyShownPanelStaysAtRest) {
    // A panel shown for the first time lays out its list in the UI phase of that frame; the scroll
    // view must not take the rects from before that layout for a pull past the top.
    struct Case {
        const char* what;
        bool ownCanvas;  // the panel is a root canvas of its own, never placed on the screen before
    };
    const Case cases[] = {{"panel under the canvas", false}, {"panel with its own scaled canvas", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneObject* panel = createUIObject("Panel", c.ownCanvas ? nullptr : canvasObject, true);
        if (c.ownCanvas) {
            panel->addComponent<Canvas>();
            auto* scaler = panel->addComponent<CanvasScaler>();
            scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
            // 800 / 600 and 600 / 450 both give a scale of 4/3, so this canvas is 450 units high
            // and the view 450 - 72 = 378, still taller than the 236 of three entries.
            scaler->referenceResolution = {600, 450};
        }
        // Switched off before the list is built, so the list goes through no layout until the
        // panel is shown.
        panel->setActive(false);
        const ListView list = listView(panel, 3);
        const RectTransform& crt = *list.content;
        std::vector<float> reported;
        // Notes the content's position at the moment of each change. A pull that is put right
        // within the same frame would show here but not in the per-frame samples below.
        list.scroll->onValueChanged.add([&](glm::vec2) { reported.push_back(crt.anchoredPosition().y); });
        frames(2);

        panel->setActive(true);
        // Keeps the furthest pull past the top over the ten frames. The final position alone would
        // miss a list that jumped down and sprang back.
        float lowest = 0;
        for (int i = 0; i < 10; ++i) {
            frames(1);
            lowest = std::min(lowest, crt.anchoredPosition().y);
        }
        EXPECT_FLOAT_EQ(crt.size().y, 3 * 60 + 2 * 12 + 32);
        // A content shorter than its view has nothing to scroll, so 0 is its only resting place.
        EXPECT_LT(crt.size().y, list.view->size().y);
        EXPECT_NEAR(lowest, 0.0f, 1e-3f);
        EXPECT_NEAR(crt.anchoredPosition().y, 0.0f, 1e-3f);
        EXPECT_EQ(list.scroll->velocity, glm::vec2(0.0f));
        for (float y : reported) EXPECT_NEAR(y, 0.0f, 1e-3f) << "a change reported the content pulled down";

        // Entries added while shown (as a download fills the list) keep it at rest too.
        list.addEntries(12);
        frames(5);
        EXPECT_NEAR(crt.anchoredPosition().y, 0.0f, 1e-3f);
        EXPECT_NEAR(list.scroll->verticalNormalizedPosition(), 1.0f, 1e-4f);
        destroy(panel);
        frames(1);
    }
}

TEST_F(UiTest, ScrollPositionsSetBeforeTheFirstLayoutHold) {
    // The view is 600 - 72 = 528 high; 15 entries make the content 15 * 60 + 14 * 12 + 32 = 1100.
    const float hidden = 1100 - 528;
    SceneObject* panel = createUIObject("Panel", canvasObject, true);
    panel->setActive(false);
    const ListView restored = listView(panel, 15);
    // 200 lies within the 0..572 that can be scrolled once the entries are laid out. The content
    // still has height 0 here, so limiting the offset against the current size would throw the
    // position away.
    restored.content->setAnchoredPosition({0, 200});  // a kept scroll position, before any layout
    panel->setActive(true);
    frames(10);
    EXPECT_FLOAT_EQ(restored.content->size().y, 1100);
    EXPECT_NEAR(restored.content->anchoredPosition().y, 200.0f, 1e-3f);
    EXPECT_EQ(restored.scroll->velocity, glm::vec2(0.0f));
    destroy(panel);
    frames(1);

    // A list filled and sent to its end in the same frame ends there.
    const ListView filled = listView(canvasObject, 0);
    frames(2);
    filled.addEntries(15);
    // 0 is the end of the list and 1 its top. No frame has laid out the new entries when this is
    // called, so an offset worked out from the old height would fall short of the expected 1100 -
    // 528 = 572.
    filled.scroll->setVerticalNormalizedPosition(0.0f);
    frames(10);
    EXPECT_NEAR(filled.content->anchoredPosition().y, hidden, 1e-3f);
    EXPECT_NEAR(filled.scroll->verticalNormalizedPosition(), 0.0f, 1e-4f);
    EXPECT_EQ(filled.scroll->velocity, glm::vec2(0.0f));
}

TEST_F(UiTest, TransitionCompletesOnceAfterItsDurationAndTimesSpanDirectChildren) {
    SceneObject* panel = createUIObject("Panel", canvasObject);
    auto* t = panel->addComponent<UITransition>();
    t->inAnimation.fade = true;
    t->inAnimation.duration = 0.5f;
    t->inAnimation.move = true;
    t->inAnimation.offsetFrom = {-100, 0};
    SceneObject* child = createUIObject("Child", panel);
    auto* ct = child->addComponent<UITransition>();
    ct->inAnimation.delay = 0.2f;
    ct->inAnimation.duration = 0.6f;
    SceneObject* grandchild = createUIObject("Grandchild", child);
    grandchild->addComponent<UITransition>()->inAnimation.duration = 5.0f;  // not a direct child
    EXPECT_TRUE(UITransition::hasTransitions(*panel));
    // The longest of the panel's own 0.5 s and the child's 0.2 + 0.6 = 0.8 s. Times are not added
    // up, and the grandchild's 5 s do not count.
    EXPECT_FLOAT_EQ(UITransition::transitionInTime(*panel), 0.8f);

    int done = 0;
    t->transitionIn([&] { ++done; });
    // The starting values apply at once, before any frame, so the panel does not flash up at its
    // final place. The test adds no CanvasGroup; the fade brings its own.
    EXPECT_FLOAT_EQ(panel->getComponent<CanvasGroup>()->alpha, 0.0f);
    EXPECT_EQ(rectTransformOf(*panel).anchoredPosition(), glm::vec2(-100, 0));
    frames(12, 0.04);  // 0.48 s
    EXPECT_EQ(done, 0);
    EXPECT_GT(panel->getComponent<CanvasGroup>()->alpha, 0.9f);
    // The thirteenth frame reaches 0.52 s and passes the end at 0.5 s. Alpha and position must
    // land on their final values exactly, without overshooting by the extra 0.02 s.
    frames(1, 0.04);
    EXPECT_EQ(done, 1);
    EXPECT_FLOAT_EQ(panel->getComponent<CanvasGroup>()->alpha, 1.0f);
    EXPECT_EQ(rectTransformOf(*panel).anchoredPosition(), glm::vec2(0, 0));
    frames(20);
    EXPECT_EQ(done, 1);

    int all = 0;
    // Unlike transitionInTime(), this call waits for the whole tree below the panel. The callback
    // is still due after 0.79 s and arrives by 0.79 + 4.3 = 5.09 s.
    UITransition::transitionIn(*panel, [&] { ++all; });
    frames(1, 0.79);
    EXPECT_EQ(all, 0);  // the grandchild's 5 s keep it waiting
    frames(1, 4.3);
    EXPECT_EQ(all, 1);

    int delayed = 0;
    // The 0.3 s fall between the two steps, which end at 0.2 s and 0.4 s.
    invokeAfter(*t, 0.3, [&] { ++delayed; });
    frames(1, 0.2);
    EXPECT_EQ(delayed, 0);
    frames(1, 0.2);
    EXPECT_EQ(delayed, 1);
}

TEST_F(UiTest, InputFieldTypingFocusAndContentTypes) {
    SceneObject* field = createUIObject("Email", canvasObject);
    rectTransformOf(*field).setSizeDelta({200, 40});
    field->addComponent<Image>();
    SceneObject* label = createUIObject("Text", field, true);
    auto* text = label->addComponent<Text>();
    auto* input = field->addComponent<InputField>();
    input->textComponent = text;
    std::vector<std::string> changes, ends;
    input->onValueChanged.add([&](const std::string& s) { changes.push_back(s); });
    input->onEndEdit.add([&](const std::string& s) { ends.push_back(s); });

    // Focus is gained by a full tap, press and release, in the middle of the field.
    Input::injectTouchBegin(0, {400, 300});
    frames(1);
    Input::injectTouchEnd(0, {400, 300});
    frames(2);
    EXPECT_TRUE(input->isFocused());
    EXPECT_EQ(InputField::focusedField(), input);
    input->contentType = InputField::ContentType::EmailAddress;
    // Characters are filtered one by one: the refused ones are dropped and the rest of the
    // insertion still goes in.
    input->insertText("ann é@x.org");
    EXPECT_EQ(input->text(), "ann@x.org");  // space and accent refused
    input->backspace();
    EXPECT_EQ(input->text(), "ann@x.or");
    // A tap elsewhere ends the edit.
    Input::injectTouchBegin(0, {10, 10});
    // The press alone ends the edit; no release is needed. The end event carries the text as it
    // stands after the backspace.
    frames(1);
    EXPECT_FALSE(input->isFocused());
    EXPECT_EQ(ends, (std::vector<std::string>{"ann@x.or"}));

    input->contentType = InputField::ContentType::Password;
    input->setText("");
    input->focus();
    // Two characters but three bytes in UTF-8. The label shows one star for each character, while
    // text() keeps the real content.
    input->insertText("pä");
    EXPECT_EQ(text->text(), "**");
    input->backspace();  // removes the whole two-byte character
    EXPECT_EQ(input->text(), "p");
    // Submitting ends the edit just as the tap elsewhere did: focus is dropped and the end event
    // reports the text.
    input->submit();
    EXPECT_FALSE(input->isFocused());
    EXPECT_EQ(ends.back(), "p");
    EXPECT_EQ(changes.back(), "p");
}

TEST_F(UiTest, DrawListOrderAlphaAndClipping) {
    SceneObject* back = createUIObject("Back", canvasObject, true);
    back->addComponent<Image>()->color = Color::red();
    SceneObject* group = createUIObject("Group", canvasObject);
    rectTransformOf(*group).setSizeDelta({100, 100});
    // The group has no graphic, so it adds no item of its own; it only halves the label's alpha,
    // from white's 1 to 0.5, and clips it.
    group->addComponent<CanvasGroup>()->alpha = 0.5f;
    group->addComponent<RectMask2D>();
    SceneObject* label = createUIObject("Label", group);
    rectTransformOf(*label).setSizeDelta({300, 20});
    auto* text = label->addComponent<Text>();
    text->setText("Hello");
    text->color = Color::white();
    SceneObject* hidden = createUIObject("Hidden", canvasObject, true);
    hidden->addComponent<Image>();
    hidden->setActive(false);
    frames(1);

    std::vector<std::string> names;
    std::vector<DrawItem> items;
    visitDrawList([&](const DrawItem& item) {
        names.push_back(item.graphic->sceneObject().name());
        items.push_back(item);
    });
    // Items come in drawing order, back to front. The inactive image is left out altogether.
    EXPECT_EQ(names, (std::vector<std::string>{"Back", "Label"}));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_FLOAT_EQ(items[1].color.a, 0.5f);
    ASSERT_NE(items[1].text, nullptr);
    EXPECT_TRUE(items[1].clipped);
    // The clip is the group's own rect, 100 by 100 around the screen centre (400, 300), not the
    // label's wider one.
    EXPECT_EQ(items[1].clipRect, Rect(350, 250, 100, 100));
    // Hits follow the clipping: the label reaches x=550 but is cut at 450.
    EXPECT_EQ(raycastTop({440, 300}), label);
    // The label is 300 wide, so x 500 is inside its rect but outside the mask. The hit falls
    // through to the full-screen image behind it.
    EXPECT_EQ(raycastTop({500, 300}), back);
}

// A steady UI frame (layout, scroll views, pointer events, the draw-list walk) allocates nothing.
// This binary replaces the global operator new to count allocations made on the counting thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/render/Screen.h"
#include "platform/ui/UI.h"
#include "support/GlobalNew.h"
#include "support/LogCapture.h"

namespace {
thread_local bool counting = false;
thread_local long long allocationCount = 0;
// Out of line so that a debugger can stop on a counted allocation.
[[gnu::noinline]] void noteAllocation() { ++allocationCount; }
}  // namespace

void* replacedAllocate(std::size_t n, std::size_t alignment) {
    if (counting) noteAllocation();
    return GlobalNew::systemAllocate(n, alignment);
}
void replacedRelease(void* p) noexcept { std::free(p); }

using namespace Engine;
using namespace Engine::UI;

namespace {
long long allocationsDuring(int frames, World& world, const std::function<void()>& extra = {}) {
    allocationCount = 0;
    counting = true;
    for (int i = 0; i < frames; ++i) {
        world.step(0.02);
        if (extra) extra();
    }
    counting = false;
    return allocationCount;
}

struct Counter : Component, IPointerClickHandler {
    int clicks = 0;
    void onPointerClick(PointerEventData&) override { ++clicks; }
};
}  // namespace

TEST(SteadyFrame, UiFrameAndDrawListWalkAllocateNothing) {
    TestSupport::LogCapture log;
    Input::reset();
    Screen::setSize(800, 600);
    World world;
    createObject("EventSystem")->addComponent<EventSystem>();
    SceneObject* canvasObject = createUIObject("Canvas", nullptr);
    canvasObject->addComponent<Canvas>();
    auto* scaler = canvasObject->addComponent<CanvasScaler>();
    scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    // An overlay canvas drawn above the first one.
    SceneObject* overlay = createUIObject("Overlay", nullptr);
    overlay->addComponent<Canvas>()->sortingOrder = 5;
    SceneObject* badge = createUIObject("Badge", overlay);
    badge->addComponent<Image>();
    rectTransformOf(*badge).setAnchoredPosition({300, 200});  // top-right, clear of the list

    SceneObject* panel = createUIObject("Panel", canvasObject, true);
    panel->addComponent<Image>();
    panel->addComponent<CanvasGroup>()->alpha = 0.9f;
    SceneObject* title = createUIObject("Title", panel);
    title->addComponent<Text>()->setText("A title long enough not to fit a small string buffer");
    auto& trt = rectTransformOf(*title);
    trt.setAnchors({0, 1}, {1, 1});
    trt.setSizeDelta({0, 40});
    createUIObject("Logo", panel)->addComponent<RawImage>();

    // A list: a masked view holding a content fitted to its entries by a vertical layout group.
    SceneObject* view = createUIObject("List", panel, true);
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
    auto* layout = content->addComponent<VerticalLayoutGroup>();
    layout->spacing = 12;
    layout->padding = {16, 16, 16, 16};
    layout->childControlWidth = true;
    layout->childControlHeight = false;
    layout->childForceExpandHeight = false;
    content->addComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    scroll->content = &crt;
    for (int i = 0; i < 12; ++i) {
        SceneObject* entry = createUIObject("Entry", content);
        rectTransformOf(*entry).setSizeDelta({0, 60});
        entry->addComponent<Image>();
        createUIObject("Label", entry, true)->addComponent<Text>()->setText("Entry label");
    }

    SceneObject* buttonObject = createUIObject("Button", canvasObject);
    rectTransformOf(*buttonObject).setSizeDelta({120, 40});
    rectTransformOf(*buttonObject).setAnchoredPosition({0, -250});  // bottom centre, y 10..50
    buttonObject->addComponent<Image>();
    buttonObject->addComponent<Button>();
    auto* counter = buttonObject->addComponent<Counter>();
    createUIObject("Caption", buttonObject, true)->addComponent<Text>()->setText("OK");

    int drawn = 0;
    auto walk = [&] {
        drawn = 0;
        visitDrawList([&](const DrawItem& item) { drawn += item.graphic ? 1 : 0; });
    };
    // Warm up: layout settles, buffers reach their size.
    allocationsDuring(5, world, walk);
    EXPECT_EQ(allocationsDuring(30, world, walk), 0);
    EXPECT_GT(drawn, 20);

    // A finger resting on a list entry: raycasts and hover every frame. The input module's own frame
    // start is left out of the count: the UI's part of the frame is run again and counted alone.
    Input::injectTouchBegin(0, {400, 330});
    allocationsDuring(5, world, walk);
    ASSERT_EQ(Input::touchCount(), 1);
    long long uiAllocations = 0;
    for (int i = 0; i < 30; ++i) {
        world.step(0.02);
        allocationCount = 0;
        counting = true;
        updateLayout();
        ScrollRect::updateAll();
        EventSystem::current()->process();
        walk();
        counting = false;
        uiAllocations += allocationCount;
    }
    EXPECT_EQ(uiAllocations, 0);
    EXPECT_EQ(raycastTop({400, 330})->name(), "Label");
    Input::injectTouchEnd(0);
    world.step(0.02);

    // The button still clicks after the steady frames.
    Input::injectTouchBegin(1, {400, 30});
    world.step(0.02);
    Input::injectTouchEnd(1);
    world.step(0.02);
    EXPECT_EQ(counter->clicks, 1);
    Input::reset();
}

/*
 * Runs the UI commands of a script, clicks, typing and conditions on texts and active state,
 * against a small canvas in a headless 800 x 600 frontend. The run helper parses a script and
 * hands its commands to the driver, a click travels as a touch through the event system to a
 * button, and the button's callback appends its name to a list the tests compare. Refusals are
 * compared as whole messages, which include the object's full path where one was found. The UI
 * commands must be registered before the first script is parsed, because the parser refuses
 * unknown names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppDriver.h"
#include "Frontend.h"
#include "ScriptDriver.h"
#include "UiScript.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/ui/UI.h"
#include "support/LogCapture.h"

using namespace Ardentix::App;
using namespace Engine;
using namespace Engine::UI;

namespace {

// Records the pointer events that reach it, so a click is seen to come through the event system.
struct PointerRecorder : Component, IPointerDownHandler, IPointerUpHandler {
    std::vector<std::string> events;
    void onPointerDown(PointerEventData&) override { events.push_back("down"); }
    void onPointerUp(PointerEventData&) override { events.push_back("up"); }
};

// An 800 x 600 screen: a panel with buttons side by side, a field, a label; an overlay covering
// one button; an inactive and a switched-off button.
class UiScript : public ::testing::Test {
protected:
    // Builds the scene in an order that matters: global input is cleared first, the canvas comes
    // before its children, and the overlay is created after the panel whose button it covers.
    void SetUp() override {
        Input::reset();
        registerUiScript(scripts);
        createObject("EventSystem")->addComponent<EventSystem>();
        canvas = createUIObject("Canvas", nullptr);
        canvas->addComponent<Canvas>();
        SceneObject* panel = createUIObject("Panel", canvas, true);
        ok = button("OK", panel, {-300, 0});
        // Sits on the same object as the button, so one click must both fire the callback and
        // leave a "down" and an "up" here.
        okRecorder = ok->sceneObject().addComponent<PointerRecorder>();
        button("Hidden", panel, {-300, 200})->sceneObject().setActive(false);
        button("Off", panel, {-300, -200})->interactable = false;
        button("Covered", panel, {300, 0});
        SceneObject* overlay = createUIObject("Overlay", canvas);
        // At 150 x 150 and with the same offset as the 120 x 60 "Covered" button, the overlay
        // hides that button completely.
        rectTransformOf(*overlay).setSizeDelta({150, 150});
        rectTransformOf(*overlay).setAnchoredPosition({300, 0});
        overlay->addComponent<Image>();

        SceneObject* f = createUIObject("Field", panel);
        rectTransformOf(*f).setSizeDelta({200, 40});
        f->addComponent<Image>();
        field = f->addComponent<InputField>();
        field->textComponent = createUIObject("Text", f, true)->addComponent<Text>();

        SceneObject* l = createUIObject("Label", panel);
        rectTransformOf(*l).setAnchoredPosition({0, 200});
        label = l->addComponent<Text>();
        label->setText("Hello there");
        // Steps one frame with the finished scene before a test starts, which is why tests that
        // count frames take a starting value first.
        driver.stepFrame();
    }
    void TearDown() override { Input::reset(); }

    // Makes a clickable image of 120 x 60. The offset counts from the middle of the parent: {300,
    // 0} on the 800 x 600 screen is the point (700, 300) named in the "covered" message. The
    // callback copies the name, since it outlives this call.
    Button* button(const std::string& name, SceneObject* parent, glm::vec2 at) {
        SceneObject* o = createUIObject(name, parent);
        rectTransformOf(*o).setSizeDelta({120, 60});
        rectTransformOf(*o).setAnchoredPosition(at);
        o->addComponent<Image>();
        auto* b = o->addComponent<Button>();
        b->onClick.add([this, name] { clicked.push_back(name); });
        return b;
    }
    // A script that does not parse returns its parse error without running, so tests can compare
    // parse and run errors in the same way.
    ScriptResult run(const std::string& text) {
        ScriptResult parsed = scripts.parse(text);
        if (!parsed.ok) return parsed;
        return scripts.run(driver, parsed.commands);
    }

    TestSupport::LogCapture log;
    World world;
    HeadlessFrontend frontend{800, 600};
    AppDriver driver{world, frontend};
    ScriptDriver scripts;
    SceneObject* canvas = nullptr;
    Button* ok = nullptr;
    PointerRecorder* okRecorder = nullptr;
    InputField* field = nullptr;
    Text* label = nullptr;
    std::vector<std::string> clicked;
};

TEST_F(UiScript, ClickPressesAndReleasesAPointerThroughTheEventSystem) {
    const std::uint64_t before = world.frameCount();
    // A bare name, a full path from the root and the tail of a path must all find the same button.
    const ScriptResult r = run("click OK\nclick Canvas/Panel/OK\nclick Panel/OK");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(clicked, (std::vector<std::string>{"OK", "OK", "OK"}));
    // The strict alternation shows that each click is released before the next one presses.
    EXPECT_EQ(okRecorder->events, (std::vector<std::string>{"down", "up", "down", "up", "down", "up"}));
    EXPECT_EQ(world.frameCount() - before, 6u);  // press and release, one frame each
    ASSERT_EQ(Input::touchCount(), 1);  // lifted in the last frame, gone in the next
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Ended);
}

TEST_F(UiScript, ClickRefusesWhatAPointerCannotClick) {
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"click Missing", "line 1: click: no object 'Missing'"},
        {"click Hidden", "line 1: click: 'Hidden' is inactive (Canvas/Panel/Hidden)"},
        {"click Off", "line 1: click: 'Canvas/Panel/Off' is not interactable"},
        {"click Label", "line 1: click: 'Canvas/Panel/Label' is not clickable"},
        {"click Covered", "line 1: click: 'Canvas/Panel/Covered' is covered at (700, 300) by 'Canvas/Overlay'"},
        // A path from a root must start at a root.
        {"click /Panel/OK", "line 1: click: no object '/Panel/OK'"},
    };
    // All cases use one scene, so a refused click must leave nothing behind that changes the next
    // case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const ScriptResult r = run(c.script);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
    }
    // Checked after the whole loop: not one refused click fired a callback or even pressed the
    // pointer on OK.
    EXPECT_TRUE(clicked.empty());
    EXPECT_TRUE(okRecorder->events.empty());
}

TEST_F(UiScript, ClickTakesTheFirstReachableOfSeveralMatches) {
    // A second "Covered" on the canvas, under no overlay: the covered one is skipped.
    SceneObject* other = createUIObject("Covered", canvas);
    // 60 x 60 at 250 below the middle is well clear of the overlay, which reaches only 75 units
    // above and below it.
    rectTransformOf(*other).setSizeDelta({60, 60});
    rectTransformOf(*other).setAnchoredPosition({0, -250});
    other->addComponent<Image>();
    other->addComponent<Button>()->onClick.add([this] { clicked.push_back("second"); });
    // The new button gets a frame in the scene before it is clicked.
    driver.stepFrame();
    const ScriptResult r = run("click Covered");
    ASSERT_TRUE(r.ok) << r.error;
    // Only "second" is in the list, so the covered match was passed over without an error and
    // without a press.
    EXPECT_EQ(clicked, std::vector<std::string>{"second"});
}

TEST_F(UiScript, TypeInsertsIntoTheFieldAndConditionsReadTexts) {
    // The second type adds to the first, "ann@" and then "x.org", instead of replacing it. With a
    // timeout of 0 a condition must hold at once. An object that does not exist counts as
    // inactive.
    const ScriptResult r = run(
        "type Field \"ann@\"\n"
        "type Field x.org\n"
        "wait-until text Field equals ann@x.org timeout 0\n"
        "wait-until text Label contains there timeout 0\n"
        "wait-until active Label timeout 0\n"
        "wait-until inactive Hidden timeout 0\n"
        "wait-until inactive Missing timeout 0\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(field->text(), "ann@x.org");
    // Typing leaves the focus on the field.
    EXPECT_TRUE(field->isFocused());

    // From here the field reads as six asterisks for the six characters of its text, so comparing
    // it with the real text must fail.
    field->contentType = InputField::ContentType::Password;
    field->setText("secret");
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"wait-until text Label equals Hello timeout 0.1",
         "line 1: wait-until text Label equals Hello did not hold within 0.1 s: 'Canvas/Panel/Label' shows \"Hello there\""},
        // Password fields are read masked, in conditions and in messages.
        {"wait-until text Field equals secret timeout 0",
         "line 1: wait-until text Field equals secret did not hold within 0 s: 'Canvas/Panel/Field' shows \"******\""},
        {"wait-until active Hidden timeout 0",
         "line 1: wait-until active Hidden did not hold within 0 s: 'Canvas/Panel/Hidden' is inactive"},
        {"wait-until inactive OK timeout 0",
         "line 1: wait-until inactive OK did not hold within 0 s: 'Canvas/Panel/OK' is active"},
        {"type Label abc", "line 1: type: 'Canvas/Panel/Label' is not an input field"},
        {"wait-until text Label is Hello", "line 1: text needs 'equals' or 'contains', got 'is'"},
        {"type Field", "line 1: type takes 2 argument(s), got 1"},
    };
    // The list mixes scripts refused while parsing, such as "type Field" with one argument, with
    // conditions that ran out of time. A timed-out condition also reports what it found instead.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const ScriptResult failed = run(c.script);
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(failed.error, c.error);
    }
}

}  // namespace

/*
 * Checks the script driver in two halves: turning script text into commands, and running those
 * commands against a world. Parsing needs no world, and text with a bad line must give an exact
 * message and no commands. The run tests share a fixture that joins a world, a headless frontend
 * and an app driver, so a script steps frames and injects input that a hook in the Update phase
 * can observe. Input state is global, which is why the fixture resets it before and after each
 * test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "AppDriver.h"
#include "Frontend.h"
#include "ScriptDriver.h"
#include "platform/engine/Engine.h"
#include "platform/files/Files.h"
#include "platform/image/Image.h"
#include "platform/input/Input.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace Ardentix::App;

namespace {
// The constant exists for the side effect of its initializer, which sets the variable during
// static initialization, before main and so before a test here creates a frontend.
const bool kNoShaderCache = [] {
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    return true;
}();
}  // namespace

TEST(ScriptParse, MalformedLinesAreRefusedWithTheirLineNumber) {
    ScriptDriver driver;
    // Registered with a minimum and maximum of one argument, so that "click" is known to this
    // parser and its count can be checked. The body is not called, since this test only parses.
    driver.registerCommand("click", [](AppDriver&, const ScriptCommand&) { return std::string(); }, 1, 1);
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"wait-frames 2\n\nwait-frames two\n", "line 3: wait-frames needs a whole number of frames, got 'two'"},
        {"# comment\nwait-frames 1.5", "line 2: wait-frames needs a whole number of frames, got '1.5'"},
        {"wait-seconds -1", "line 1: wait-seconds needs a number of seconds, got '-1'"},
        {"wait-frames 1\nfly away", "line 2: unknown command 'fly'"},
        {"wait-until sunrise", "line 1: unknown condition 'sunrise'"},
        {"wait-until object", "line 1: condition 'object' takes 1 argument(s), got 0"},
        {"wait-until object A timeout soon", "line 1: wait-until timeout needs a number of seconds, got 'soon'"},
        {"touch down 10", "line 1: touch down needs X Y or X Y X2 Y2"},
        {"touch tap 1 2", "line 1: touch needs down, move or up"},
        {"touch move 1 y", "line 1: touch position must be numbers, got '1' 'y'"},
        {"key home", "line 1: key needs 'back'"},
        {"screenshot", "line 1: screenshot needs one file name"},
        {"quit now", "line 1: quit takes no arguments"},
        {"click", "line 1: click takes 1 argument(s), got 0"},
        {"click \"Login/Email", "line 1: unterminated quote"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const ScriptResult r = driver.parse(c.script);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        // Good lines before the bad one are dropped too: "wait-frames 2" ahead of "wait-frames
        // two" still leaves no commands, so a faulty script cannot run halfway.
        EXPECT_TRUE(r.commands.empty());
    }

    const ScriptResult good = driver.parse(
        "wait-frames 3   # settle\n"
        "click \"Login Canvas/Email Field\"\n"
        "wait-until object Main timeout 2.5\n"
        "touch down 10 20 30 40\n"
        "key back\n");
    ASSERT_TRUE(good.ok) << good.error;
    ASSERT_EQ(good.commands.size(), 5u);
    // The quotes are removed and the space inside them does not split the name.
    EXPECT_EQ(good.commands[1].args, std::vector<std::string>{"Login Canvas/Email Field"});
    // The timeout is taken out of the arguments and kept in its own field.
    EXPECT_EQ(good.commands[2].args, (std::vector<std::string>{"object", "Main"}));
    EXPECT_DOUBLE_EQ(good.commands[2].timeout, 2.5);
    // Four numbers make two fingers, (10, 20) and (30, 40).
    EXPECT_EQ(good.commands[3].points, (std::vector<glm::vec2>{{10, 20}, {30, 40}}));
    EXPECT_EQ(good.commands[4].line, 5);
}

// The driver holds on to the world and the frontend, so both are declared before it and destroyed
// after it.
class ScriptRun : public ::testing::Test {
protected:
    void SetUp() override { Engine::Input::reset(); }
    void TearDown() override { Engine::Input::reset(); }
    TestSupport::LogCapture log;
    TestSupport::TempDir dir;
    Engine::World world;
    HeadlessFrontend frontend{64, 48};
    AppDriver driver{world, frontend};
    ScriptDriver scripts;
};

TEST_F(ScriptRun, StepsVirtualTimeInjectsInputAndTakesScreenshots) {
    int fingersSeen = 0;
    bool backSeen = false;
    Engine::FrameHookId hook = Engine::FrameHooks::add(Engine::Phase::Update, [&] {
        // Keeps the highest count, because the fingers are lifted again before the script ends.
        fingersSeen = std::max(fingersSeen, Engine::Input::touchCount());
        backSeen = backSeen || Engine::Input::backKeyPressed();
    });
    const std::string shot = dir.path() + "/shot.png";
    // The closing wait-frames 100 would bring the count to 136 if quit did not end the run.
    const std::string text = "wait-frames 3\nwait-seconds 0.5\ntouch down 5 5 20 20\ntouch up 5 5 20 20\nkey back\n"
                             "screenshot \"" + shot + "\"\nquit\nwait-frames 100\n";
    const ScriptResult parsed = scripts.parse(text);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const ScriptResult ran = scripts.run(driver, parsed.commands);
    // The hook captures locals by reference, so it is removed before an assertion can return from
    // the test.
    Engine::FrameHooks::remove(hook);
    ASSERT_TRUE(ran.ok) << ran.error;
    // 3 frames, 30 frames of 1/60 s, one frame per touch and key command; nothing after quit.
    EXPECT_EQ(world.frameCount(), 36u);
    EXPECT_NEAR(world.time(), 36.0 / 60.0, 1e-6);
    EXPECT_EQ(fingersSeen, 2);
    EXPECT_TRUE(backSeen);
    EXPECT_TRUE(driver.quitRequested());
    auto bytes = Engine::Files::readAll(shot);
    ASSERT_TRUE(bytes.ok()) << bytes.error;
    const auto image = Engine::Image::decode(bytes.data);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.pixels.width, 64);
    EXPECT_EQ(image.pixels.height, 48);
}

TEST_F(ScriptRun, WaitUntilHoldsOrFailsWithTheLineAfterItsTimeout) {
    Engine::FrameHookId hook = Engine::FrameHooks::add(Engine::Phase::Update, [&] {
        if (world.frameCount() == 10) world.createObject("Late");
    });
    const ScriptResult found = scripts.run(driver, scripts.parse("wait-until object Late timeout 1").commands);
    EXPECT_TRUE(found.ok) << found.error;
    // A timeout of 1 s is 60 frames, so a count of at most 11 shows that the wait ended when the
    // object appeared in frame 10.
    EXPECT_LE(world.frameCount(), 11u);

    const ScriptResult missing =
        scripts.run(driver, scripts.parse("wait-frames 1\nwait-until object Never timeout 0.25\nquit").commands);
    Engine::FrameHooks::remove(hook);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "line 2: wait-until object Never did not hold within 0.25 s");
    // The quit after the failed wait was not reached.
    EXPECT_FALSE(driver.quitRequested());
}

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "MouseTouchMapper.h"
#include "platform/files/Files.h"
#include "platform/image/Image.h"
#include "platform/input/Input.h"
#include "support/TempDir.h"

using namespace Engine;
using Ardentix::App::MouseTouchMapper;

namespace {

class MouseToTouch : public ::testing::Test {
protected:
    void SetUp() override {
        Input::reset();
        // A 400x300 window whose framebuffer has twice the pixels.
        mapper.setSizes({400, 300}, {800, 600});
    }
    void TearDown() override { Input::reset(); }
    void frame() {
        mapper.frame(1.0f / 60.0f);
        Input::beginFrame();
    }
    MouseTouchMapper mapper;
};

TEST_F(MouseToTouch, LeftDragIsOneFingerInScreenPixels) {
    mapper.mouseButton(0, true, {100, 50});
    frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::getTouch(0).position, glm::vec2(200, 499));  // y flipped: 600 - 1 - 100
    mapper.cursorMoved({110, 40});
    frame();
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::getTouch(0).deltaPosition, glm::vec2(20, 20));
    mapper.mouseButton(0, false, {110, 40});
    frame();
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Ended);
    frame();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(MouseToTouch, RightDragMovesTwoFingersTogether) {
    mapper.mouseButton(1, true, {200, 150});
    frame();
    ASSERT_EQ(Input::touchCount(), 2);
    const float gap = Input::getTouch(1).position.x - Input::getTouch(0).position.x;
    EXPECT_FLOAT_EQ(gap, MouseTouchMapper::kFingerGap);
    mapper.cursorMoved({200, 140});
    frame();
    EXPECT_EQ(Input::getTouch(0).deltaPosition, glm::vec2(0, 20));
    EXPECT_EQ(Input::getTouch(1).deltaPosition, glm::vec2(0, 20));
    mapper.mouseButton(1, false, {200, 140});
    frame();
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::getTouch(1).phase, TouchPhase::Ended);
}

TEST_F(MouseToTouch, WheelAndKeysSpreadOrPinchTwoFingersThenLiftThem) {
    mapper.scroll(2, {200, 150});
    frame();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Began);
    frame();  // the spread shows from the frame after the fingers went down
    EXPECT_EQ(Input::getTouch(0).deltaPosition.x, -MouseTouchMapper::kSpreadPerStep);
    EXPECT_EQ(Input::getTouch(1).deltaPosition.x, MouseTouchMapper::kSpreadPerStep);
    mapper.zoomKey(-1);
    frame();
    EXPECT_GT(Input::getTouch(0).deltaPosition.x, 0);  // closing in
    int frames = 0;
    while (Input::touchCount() > 0 && Input::getTouch(0).phase != TouchPhase::Ended && frames < 100) {
        frame();
        ++frames;
    }
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Ended);
    EXPECT_NEAR(frames, MouseTouchMapper::kPinchIdle * 60, 2);
    EXPECT_FALSE(mapper.gestureActive());
}

// The windowed build opens a window, renders frames and closes, under Xvfb when there is no display.
TEST(WindowedApp, OpensRendersFramesAndCloses) {
    const bool haveDisplay = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
    const bool haveXvfb = std::system("command -v xvfb-run > /dev/null 2>&1") == 0;
    if (!haveDisplay && !haveXvfb) GTEST_SKIP() << "neither a display nor xvfb-run";
    TestSupport::TempDir dir;
    const std::string shot = dir.file("window.png");
    // Under the sanitizers the child's leak check stays off: the GL driver keeps a few allocations for
    // the process's life and is unloaded before the check, so they cannot be told apart by module. The
    // same app code runs with the leak check in the headless tests.
    std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 ") +
                          (haveDisplay ? "" : "xvfb-run -a -s '-screen 0 800x600x24' ") + "'" +
                          ARDENTIX_APP_PATH + "' --frames 5 --width 320 --height 200 --data-dir '" + dir.path() +
                          "' --screenshot '" + shot + "' 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string output;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) output += buf;
    const int status = pclose(p);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("5 frames in a window"), std::string::npos) << output;
    auto bytes = Files::readAll(shot);
    ASSERT_TRUE(bytes.ok()) << bytes.error << "\n" << output;
    const auto image = Image::decode(bytes.data);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.pixels.width, 320);
    EXPECT_EQ(image.pixels.height, 200);
}

}  // namespace

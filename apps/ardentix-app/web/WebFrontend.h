#pragma once
// Frames on the page's canvas (WebGL2): touches with several fingers, the mouse (mapped to touches
// as in the desktop window), keys into the focused text field; screenshots drawn offscreen at the
// canvas's size. Between frames of a script run it hands control back to the browser.
#include <array>
#include <memory>
#include <string>

#include "Frontend.h"
#include "MouseTouchMapper.h"
#include "platform/engine/Object.h"

namespace Engine::UI {
class InputField;
}

namespace Engine::Gfx {
class HeadlessCanvas;
}

namespace Ardentix::App {

class WebFrontend : public Frontend {
public:
    // Null with the reason in `error` when the browser offers no WebGL2.
    static std::unique_ptr<WebFrontend> create(std::string* error);
    ~WebFrontend() override;

    void beforeStep(float dt) override;
    void afterStep(float dt) override;
    std::string screenshot(const std::string& path) override;
    bool closeRequested() const override { return false; }
    bool realTime() const override { return realTime_; }

    // Interactive: the wall clock, and the browser calls each frame. A script run: the virtual
    // clock, and afterStep yields to the browser.
    void setRealTime(bool on) { realTime_ = on; }

    // Event handlers (called from the browser's event callbacks).
    bool touch(int type, const void* event);
    bool mouse(int type, const void* event);
    bool wheel(const void* event);
    bool key(int type, const void* event);

private:
    WebFrontend() = default;
    void updateSizes();
    int fingerFor(long identifier, bool allocate);
    // The page's text input follows the UI's focused field (see Web::showTextInput).
    void showTextInputFor(Engine::UI::InputField& field);
    void syncTextInput();
    void textInputChanged(const std::string& value, int caret);

    std::unique_ptr<Engine::Gfx::HeadlessCanvas> canvas_;
    MouseTouchMapper mapper_;
    bool realTime_ = true;
    int width_ = 1, height_ = 1;
    float cssHeight_ = 1, pixelRatio_ = 1;
    std::array<long, 10> fingers_{};  // browser touch identifier + 1 per finger slot, 0 free
    Engine::Ref<Engine::UI::InputField> textField_;  // the field the page's text input edits
    bool textInputShown_ = false;
    std::string textShown_;  // the field's text as the input last had it
};

}  // namespace Ardentix::App

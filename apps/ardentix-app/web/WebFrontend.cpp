#include "web/WebFrontend.h"

#include <emscripten/html5.h>

#include <cstring>

#include "platform/engine/World.h"
#include "platform/gfx/Painter.h"
#include "platform/input/Input.h"
#include "platform/render/Geometry.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "platform/web/WebPage.h"

namespace Ardentix::App {

using namespace Engine;

namespace {
const char* const kCanvas = "#canvas";

// A key's text is one character when it holds one UTF-8 code point ("a", "é"), else a key name.
int codePoints(const std::string& text) {
    int n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

Web::TextInputKind kindOf(const UI::InputField& field) {
    using Type = UI::InputField::ContentType;
    switch (field.contentType) {
        case Type::EmailAddress: return Web::TextInputKind::Email;
        case Type::Password: return Web::TextInputKind::Password;
        case Type::IntegerNumber:
        case Type::Pin: return Web::TextInputKind::Number;
        case Type::DecimalNumber: return Web::TextInputKind::Decimal;
        default: return Web::TextInputKind::Text;
    }
}

// The start of the last UTF-8 character before byte `at`.
std::size_t characterStart(const std::string& text, std::size_t at) {
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

// An active, interactable text field under a screen point (pixels from the bottom-left).
UI::InputField* fieldAt(glm::vec2 p) {
    for (UI::InputField* field : findObjectsOfType<UI::InputField>()) {
        if (!field->sceneObject().activeInHierarchy() || !field->isInteractable()) continue;
        if (auto* rect = field->sceneObject().getComponent<UI::RectTransform>(); rect && rect->containsScreenPoint(p))
            return field;
    }
    return nullptr;
}

EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* self) {
    return static_cast<WebFrontend*>(self)->touch(type, e) ? EM_TRUE : EM_FALSE;
}
EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* self) {
    return static_cast<WebFrontend*>(self)->mouse(type, e) ? EM_TRUE : EM_FALSE;
}
EM_BOOL onWheel(int, const EmscriptenWheelEvent* e, void* self) {
    return static_cast<WebFrontend*>(self)->wheel(e) ? EM_TRUE : EM_FALSE;
}
EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void* self) {
    return static_cast<WebFrontend*>(self)->key(type, e) ? EM_TRUE : EM_FALSE;
}
}  // namespace

std::unique_ptr<WebFrontend> WebFrontend::create(std::string* error) {
    std::unique_ptr<WebFrontend> out(new WebFrontend());
    out->updateSizes();
    out->canvas_ = Gfx::HeadlessCanvas::create(error);
    if (!out->canvas_) return nullptr;
    WebFrontend* self = out.get();
    emscripten_set_touchstart_callback(kCanvas, self, EM_TRUE, onTouch);
    emscripten_set_touchmove_callback(kCanvas, self, EM_TRUE, onTouch);
    emscripten_set_touchend_callback(kCanvas, self, EM_TRUE, onTouch);
    emscripten_set_touchcancel_callback(kCanvas, self, EM_TRUE, onTouch);
    emscripten_set_mousedown_callback(kCanvas, self, EM_TRUE, onMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, self, EM_TRUE, onMouse);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, self, EM_TRUE, onMouse);
    emscripten_set_wheel_callback(kCanvas, self, EM_TRUE, onWheel);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, self, EM_TRUE, onKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, self, EM_TRUE, onKey);
    Web::setTextInputHandlers({[self](const std::string& value, int caret) { self->textInputChanged(value, caret); },
                               [] {
                                   if (UI::InputField* field = UI::InputField::focusedField()) field->submit();
                               }});
    return out;
}

WebFrontend::~WebFrontend() {
    emscripten_set_touchstart_callback(kCanvas, nullptr, EM_TRUE, nullptr);
    emscripten_set_touchmove_callback(kCanvas, nullptr, EM_TRUE, nullptr);
    emscripten_set_touchend_callback(kCanvas, nullptr, EM_TRUE, nullptr);
    emscripten_set_touchcancel_callback(kCanvas, nullptr, EM_TRUE, nullptr);
    emscripten_set_mousedown_callback(kCanvas, nullptr, EM_TRUE, nullptr);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_wheel_callback(kCanvas, nullptr, EM_TRUE, nullptr);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    Web::setTextInputHandlers({});
    Web::hideTextInput();
}

void WebFrontend::updateSizes() {
    const Web::CanvasSize s = Web::updateCanvasSize();
    width_ = s.width;
    height_ = s.height;
    cssHeight_ = s.cssHeight;
    pixelRatio_ = s.pixelRatio;
    Input::setScreen(width_, height_, 96.0f * pixelRatio_);
    mapper_.setSizes({s.cssWidth, s.cssHeight}, {width_, height_});
}

int WebFrontend::fingerFor(long identifier, bool allocate) {
    for (std::size_t i = 0; i < fingers_.size(); ++i)
        if (fingers_[i] == identifier + 1) return static_cast<int>(i);
    if (!allocate) return -1;
    for (std::size_t i = 0; i < fingers_.size(); ++i)
        if (fingers_[i] == 0) {
            fingers_[i] = identifier + 1;
            return static_cast<int>(i);
        }
    return -1;
}

bool WebFrontend::touch(int type, const void* event) {
    const auto* e = static_cast<const EmscriptenTouchEvent*>(event);
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        // Canvas CSS pixels from the top-left to screen pixels from the bottom-left.
        const glm::vec2 p{static_cast<float>(t.targetX) * pixelRatio_,
                          (cssHeight_ - static_cast<float>(t.targetY)) * pixelRatio_};
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
            const int finger = fingerFor(t.identifier, true);
            if (finger >= 0) Input::injectTouchBegin(finger, p);
        } else if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
            const int finger = fingerFor(t.identifier, false);
            if (finger >= 0) Input::injectTouchMove(finger, p);
        } else {
            const int finger = fingerFor(t.identifier, false);
            if (finger < 0) continue;
            Input::injectTouchEnd(finger, p);
            fingers_[static_cast<std::size_t>(finger)] = 0;
            // A phone opens its keyboard only for a focus given while the touch is handled: a tap
            // ending on a text field focuses the page's input now, before the UI sees the tap.
            if (type == EMSCRIPTEN_EVENT_TOUCHEND && e->numTouches == 1)
                if (UI::InputField* field = fieldAt(p)) showTextInputFor(*field);
        }
    }
    return true;  // no emulated mouse events after touches
}

bool WebFrontend::mouse(int type, const void* event) {
    const auto* e = static_cast<const EmscriptenMouseEvent*>(event);
    const glm::vec2 pos{static_cast<float>(e->targetX), static_cast<float>(e->targetY)};
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
        mapper_.cursorMoved(pos);
        return false;
    }
    if (e->button != 0 && e->button != 2) return false;
    mapper_.mouseButton(e->button == 0 ? 0 : 1, type == EMSCRIPTEN_EVENT_MOUSEDOWN, pos);
    return type == EMSCRIPTEN_EVENT_MOUSEDOWN;
}

bool WebFrontend::wheel(const void* event) {
    const auto* e = static_cast<const EmscriptenWheelEvent*>(event);
    const float steps = e->deltaY < 0 ? 1.0f : e->deltaY > 0 ? -1.0f : 0.0f;
    if (steps != 0) mapper_.scroll(steps, {static_cast<float>(e->mouse.targetX), static_cast<float>(e->mouse.targetY)});
    return true;
}

bool WebFrontend::key(int type, const void* event) {
    const auto* e = static_cast<const EmscriptenKeyboardEvent*>(event);
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    const std::string name = e->key;
    // While the page's text input has the focus, keys go to it and come back as its value.
    if (Web::textInputFocused() && name != "Escape") return false;
    UI::InputField* field = UI::InputField::focusedField();
    if (down && field) {
        if (name == "Backspace") field->backspace();
        else if (name == "Enter") field->submit();
        else if (name == "ArrowLeft") field->setCaretPosition(field->caretPosition() - 1);
        else if (name == "ArrowRight") field->setCaretPosition(field->caretPosition() + 1);
        else if (name == "Home") field->setCaretPosition(0);
        else if (name == "End") field->setCaretPosition(static_cast<int>(field->text().size()));
        else if (!e->ctrlKey && !e->metaKey && !e->altKey && codePoints(name) == 1)
            field->insertText(name);  // one character, UTF-8
        else return false;
        return true;
    }
    if (down && (name == "+" || name == "=")) mapper_.zoomKey(+1);
    if (down && name == "-") mapper_.zoomKey(-1);
    if (name == "Escape") {
        if (down) Input::injectKeyDown(KeyCode::Escape);
        else Input::injectKeyUp(KeyCode::Escape);
        return true;
    }
    return false;
}

void WebFrontend::beforeStep(float dt) {
    updateSizes();
    mapper_.frame(dt);
}

void WebFrontend::showTextInputFor(UI::InputField& field) {
    Rect r;
    if (auto* rect = field.sceneObject().getComponent<UI::RectTransform>()) r = rect->screenRect();
    textField_ = &field;
    textInputShown_ = true;
    textShown_ = field.text();
    // Screen pixels from the bottom-left to CSS pixels from the top-left.
    Web::showTextInput(kindOf(field), textShown_, field.caretPosition(), r.x / pixelRatio_,
                       cssHeight_ - (r.y + r.height) / pixelRatio_, r.width / pixelRatio_, r.height / pixelRatio_);
}

void WebFrontend::syncTextInput() {
    UI::InputField* field = UI::InputField::focusedField();
    if (!field) {
        if (textInputShown_) Web::hideTextInput();
        textInputShown_ = false;
        textField_ = nullptr;
        return;
    }
    if (!textInputShown_ || field != textField_.get()) {
        showTextInputFor(*field);
    } else if (field->text() != textShown_) {
        textShown_ = field->text();
        Web::setTextInputValue(textShown_, field->caretPosition());
    }
}

// The input's new value as edits of the field (what its content type and limit allow): the
// characters between the common start and end are replaced.
void WebFrontend::textInputChanged(const std::string& value, int caret) {
    UI::InputField* field = UI::InputField::focusedField();
    if (!field || field != textField_.get()) return;
    const std::string old = field->text();
    std::size_t start = 0;
    while (start < old.size() && start < value.size() && old[start] == value[start]) ++start;
    start = characterStart(old, start);
    std::size_t tail = 0;
    while (tail < old.size() - start && tail < value.size() - start &&
           old[old.size() - 1 - tail] == value[value.size() - 1 - tail])
        ++tail;
    // The common end starts on a character of its own.
    while (tail > 0 && (static_cast<unsigned char>(old[old.size() - tail]) & 0xC0) == 0x80) --tail;
    field->setCaretPosition(static_cast<int>(old.size() - tail));
    for (int n = codePoints(old.substr(start, old.size() - tail - start)); n > 0; --n) field->backspace();
    field->insertText(std::string_view(value).substr(start, value.size() - tail - start));
    if (field->text() == value) {
        field->setCaretPosition(caret);
    } else {
        Web::setTextInputValue(field->text(), field->caretPosition());  // a refused character
    }
    textShown_ = field->text();
}

void WebFrontend::afterStep(float dt) {
    syncTextInput();
    canvas_->painter().paint(0, width_, height_, dt);
    Web::syncPersistentFolder();
    if (!realTime_) Web::yieldToBrowser(false);
}

std::string WebFrontend::screenshot(const std::string& path) { return canvas_->screenshot(path); }

}  // namespace Ardentix::App

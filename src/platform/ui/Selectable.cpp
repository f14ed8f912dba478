#include "platform/ui/Selectable.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Utf8.h"
#include "platform/engine/World.h"
#include "platform/ui/Canvas.h"

namespace Engine::UI {

// --- Selectable ---

bool Selectable::isInteractable() const {
    return interactable && isActiveAndEnabled() && CanvasGroup::effectiveInteractable(sceneObject());
}

void Selectable::onPointerDown(PointerEventData&) {
    if (!isInteractable()) return;
    pressed_ = true;
    if (EventSystem* es = EventSystem::current()) es->setSelectedObject(&sceneObject());
}

void Selectable::onPointerUp(PointerEventData&) { pressed_ = false; }

// --- Button ---

void Button::onPointerClick(PointerEventData&) { press(); }

bool Button::press() {
    if (!isInteractable()) return false;
    onClick.invoke();
    return true;
}

// --- Toggle ---

void Toggle::set(bool on, bool notify) {
    if (on == isOn_) return;
    if (!on && group_ && !group_->allowSwitchOff && isActiveAndEnabled()) {
        // The group keeps one toggle on.
        bool other = false;
        for (Toggle* t : group_->toggles()) other = other || (t != this && t->isOn());
        if (!other) return;
    }
    isOn_ = on;
    if (graphic) graphic->setEnabled(on);
    if (on && group_) group_->notifyOn(this);
    if (notify) onValueChanged.invoke(on);
}

void Toggle::setIsOn(bool on) { set(on, true); }
void Toggle::setIsOnWithoutNotify(bool on) { set(on, false); }

void Toggle::setGroup(ToggleGroup* g) {
    if (group_) std::erase_if(group_->toggles_, [this](const Ref<Toggle>& r) { return r.get() == this || !r; });
    group_ = g;
    if (g) {
        g->toggles_.emplace_back(this);
        if (isOn_) g->notifyOn(this);
    }
}

void Toggle::onPointerClick(PointerEventData&) {
    if (!isInteractable()) return;
    setIsOn(!isOn_);
}

std::vector<Toggle*> ToggleGroup::toggles() const {
    std::vector<Toggle*> out;
    for (const auto& r : toggles_)
        if (r) out.push_back(r.get());
    return out;
}

bool ToggleGroup::anyTogglesOn() const {
    for (Toggle* t : toggles())
        if (t->isOn()) return true;
    return false;
}

void ToggleGroup::setAllTogglesOff() {
    const bool keep = allowSwitchOff;
    allowSwitchOff = true;
    for (Toggle* t : toggles()) t->setIsOn(false);
    allowSwitchOff = keep;
}

void ToggleGroup::notifyOn(Toggle* on) {
    for (Toggle* t : toggles())
        if (t != on && t->isOn()) {
            const bool keep = allowSwitchOff;
            allowSwitchOff = true;
            t->setIsOn(false);
            allowSwitchOff = keep;
        }
}

// --- Slider ---

void Slider::setMinValue(float v) {
    min_ = v;
    set(value_, true);
    updateVisuals();
}
void Slider::setMaxValue(float v) {
    max_ = v;
    set(value_, true);
    updateVisuals();
}
void Slider::setWholeNumbers(bool w) {
    whole_ = w;
    set(value_, true);
    updateVisuals();
}

void Slider::set(float v, bool notify) {
    const float lo = std::min(min_, max_), hi = std::max(min_, max_);
    v = std::clamp(v, lo, hi);
    if (whole_) v = std::round(v);
    if (v == value_) {
        updateVisuals();
        return;
    }
    value_ = v;
    updateVisuals();
    if (notify) onValueChanged.invoke(v);
}

void Slider::setValue(float v) { set(v, true); }
void Slider::setValueWithoutNotify(float v) { set(v, false); }

float Slider::normalizedValue() const {
    if (max_ == min_) return 0;
    return std::clamp((value_ - min_) / (max_ - min_), 0.0f, 1.0f);
}
void Slider::setNormalizedValue(float n) { setValue(min_ + (max_ - min_) * std::clamp(n, 0.0f, 1.0f)); }

void Slider::updateVisuals() {
    const int axis = direction == Direction::LeftToRight || direction == Direction::RightToLeft ? 0 : 1;
    const bool reversed = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    const float n = normalizedValue();
    if (RectTransform* f = fillRect.get()) {
        glm::vec2 mn(0.0f), mx(1.0f);
        if (reversed)
            mn[axis] = 1.0f - n;
        else
            mx[axis] = n;
        f->setAnchors(mn, mx);
    }
    if (RectTransform* h = handleRect.get()) {
        glm::vec2 mn(0.0f), mx(1.0f);
        mn[axis] = mx[axis] = reversed ? 1.0f - n : n;
        h->setAnchors(mn, mx);
    }
}

void Slider::valueFromPointer(const glm::vec2& screen) {
    RectTransform* area = nullptr;
    if (handleRect) area = handleRect->parentRect();
    if (!area && fillRect) area = fillRect->parentRect();
    if (!area) area = &rectTransformOf(sceneObject());
    const int axis = direction == Direction::LeftToRight || direction == Direction::RightToLeft ? 0 : 1;
    const bool reversed = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    const Rect r = area->rect();
    const float extent = axis == 0 ? r.width : r.height;
    if (extent <= 0) return;
    float n = (area->screenToLocal(screen)[axis] - r.min()[axis]) / extent;
    n = std::clamp(n, 0.0f, 1.0f);
    setNormalizedValue(reversed ? 1.0f - n : n);
}

void Slider::onPointerDown(PointerEventData& data) {
    Selectable::onPointerDown(data);
    if (!isInteractable()) return;
    onPointerPressed.invoke();
    valueFromPointer(data.position);
}

void Slider::onPointerUp(PointerEventData& data) {
    const bool wasPressed = isPressed();
    Selectable::onPointerUp(data);
    if (wasPressed) onPointerReleased.invoke();
}

void Slider::onDrag(PointerEventData& data) {
    if (isInteractable()) valueFromPointer(data.position);
}

// --- InputField ---

namespace {
InputField*& focusedInput() {
    static InputField* f = nullptr;
    return f;
}

// Decodes one UTF-8 sequence starting at i; advances i. Invalid bytes read as U+FFFD.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    char32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

std::size_t countCodePoints(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace

InputField* InputField::focusedField() { return focusedInput(); }

void InputField::setTextWithoutNotify(std::string t) {
    text_ = Utf8::isValid(t) ? std::move(t) : Utf8::sanitize(t);
    caret_ = static_cast<int>(text_.size());
    updateDisplay();
}

void InputField::setText(std::string t) {
    if (t == text_) return;
    setTextWithoutNotify(std::move(t));
    onValueChanged.invoke(text_);
}

void InputField::setCaretPosition(int p) {
    p = std::clamp(p, 0, static_cast<int>(text_.size()));
    while (p > 0 && p < static_cast<int>(text_.size()) && (static_cast<unsigned char>(text_[static_cast<std::size_t>(p)]) & 0xC0) == 0x80) --p;
    caret_ = p;
}

void InputField::focus() {
    if (!isInteractable()) return;
    if (focusedInput() && focusedInput() != this) focusedInput()->deactivate();
    focusedInput() = this;
    if (!focused_) caret_ = static_cast<int>(text_.size());
    focused_ = true;
    if (EventSystem* es = EventSystem::current(); es && es->selectedObject() != &sceneObject())
        es->setSelectedObject(&sceneObject());
}

void InputField::deactivate() {
    if (!focused_) return;
    focused_ = false;
    if (focusedInput() == this) focusedInput() = nullptr;
    if (EventSystem* es = EventSystem::current(); es && es->selectedObject() == &sceneObject()) es->setSelectedObject(nullptr);
    onEndEdit.invoke(text_);
}

void InputField::onDisable() {
    Selectable::onDisable();
    if (focused_) {
        focused_ = false;
        if (focusedInput() == this) focusedInput() = nullptr;
    }
}

bool InputField::accepts(char32_t c, const std::string& before) const {
    const bool ascii = c < 128;
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (c == '\n' || c == '\r') return lineType == LineType::MultiLineNewline && c == '\n';
    if (c < 32 || c == 127) return false;
    switch (contentType) {
        case ContentType::IntegerNumber: return digit || (c == '-' && caret_ == 0 && before.find('-') == std::string::npos);
        case ContentType::Pin: return digit;
        case ContentType::DecimalNumber:
            return digit || (c == '-' && caret_ == 0 && before.find('-') == std::string::npos) ||
                   (c == '.' && before.find('.') == std::string::npos);
        case ContentType::Alphanumeric: return digit || letter;
        case ContentType::Name: return letter || c == ' ' || c == '\'' || c == '-' || !ascii;
        case ContentType::EmailAddress:
            return digit || letter || (ascii && std::string_view("!#$%&'*+-/=?^_`{|}~@.").find(static_cast<char>(c)) != std::string_view::npos);
        default: return true;
    }
}

void InputField::insertText(std::string_view utf8) {
    if (!isInteractable()) return;
    std::string next = text_;
    int caret = std::clamp(caret_, 0, static_cast<int>(next.size()));
    std::size_t count = countCodePoints(next);
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t start = i;
        const char32_t cp = nextCodePoint(utf8, i);
        if (characterLimit > 0 && count >= static_cast<std::size_t>(characterLimit)) break;
        caret_ = caret;
        if (cp == 0xFFFD && utf8.substr(start, i - start) != "\xEF\xBF\xBD") continue;  // broken sequence
        if (!accepts(cp, next)) continue;
        next.insert(static_cast<std::size_t>(caret), utf8.substr(start, i - start));
        caret += static_cast<int>(i - start);
        ++count;
    }
    caret_ = caret;
    if (next != text_) {
        text_ = std::move(next);
        updateDisplay();
        onValueChanged.invoke(text_);
    }
}

void InputField::backspace() {
    if (!isInteractable() || caret_ <= 0 || text_.empty()) return;
    int start = std::min(caret_, static_cast<int>(text_.size())) - 1;
    while (start > 0 && (static_cast<unsigned char>(text_[static_cast<std::size_t>(start)]) & 0xC0) == 0x80) --start;
    text_.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(caret_ - start));
    caret_ = start;
    updateDisplay();
    onValueChanged.invoke(text_);
}

void InputField::submit() {
    if (lineType == LineType::MultiLineNewline) {
        insertText("\n");
        return;
    }
    onSubmit.invoke(text_);
    if (focused_)
        deactivate();
    else
        onEndEdit.invoke(text_);
}

std::string InputField::displayText() const {
    if (contentType == ContentType::Password || contentType == ContentType::Pin)
        return std::string(countCodePoints(text_), '*');
    return text_;
}

void InputField::updateDisplay() {
    if (Text* t = textComponent.get()) t->setText(displayText());
    if (Graphic* p = placeholder.get()) p->setEnabled(text_.empty());
}

void InputField::onPointerClick(PointerEventData&) { focus(); }

// --- Dropdown ---

namespace {
struct DropdownItem : Component, IPointerClickHandler {
    Ref<Dropdown> owner;
    int index = 0;
    void onPointerClick(PointerEventData&) override {
        if (Dropdown* d = owner.get()) {
            d->setValue(index);
            d->hide();
        }
    }
};
struct DropdownBlocker : Component, IPointerClickHandler {
    Ref<Dropdown> owner;
    void onPointerClick(PointerEventData&) override {
        if (Dropdown* d = owner.get()) d->hide();
    }
};
}  // namespace

void Dropdown::setValueWithoutNotify(int index) {
    value_ = options.empty() ? 0 : std::clamp(index, 0, static_cast<int>(options.size()) - 1);
    refreshShownValue();
}

void Dropdown::setValue(int index) {
    const int old = value_;
    setValueWithoutNotify(index);
    if (value_ != old) onValueChanged.invoke(value_);
}

void Dropdown::addOptions(const std::vector<std::string>& texts) {
    for (const auto& t : texts) options.push_back({t, nullptr});
    refreshShownValue();
}

void Dropdown::clearOptions() {
    options.clear();
    value_ = 0;
    refreshShownValue();
}

void Dropdown::refreshShownValue() {
    if (Text* t = captionText.get())
        t->setText(options.empty() ? std::string() : options[static_cast<std::size_t>(std::clamp(value_, 0, static_cast<int>(options.size()) - 1))].text);
}

void Dropdown::show() {
    if (list_ || !isInteractable()) return;
    RectTransform& self = rectTransformOf(sceneObject());
    Canvas* canvas = self.canvas();
    if (!canvas) return;
    SceneObject& root = canvas->sceneObject();
    // Full-screen blocker that closes the list, then the list below the dropdown.
    SceneObject* blocker = createUIObject("Blocker", &root, true);
    blocker->addComponent<Image>()->color = Color::clear();
    blocker->addComponent<DropdownBlocker>()->owner = this;
    blocker_ = blocker;

    const Rect r = self.screenRect();
    const float scale = canvas->scaleFactor > 0 ? canvas->scaleFactor : 1.0f;
    const float width = r.width / scale, height = itemHeight * static_cast<float>(options.size());
    SceneObject* list = createUIObject("Dropdown List", &root);
    RectTransform& lrt = rectTransformOf(*list);
    lrt.setPivot({0, 1});
    lrt.setSizeDelta({width, height});
    const glm::vec2 topLeft = rectTransformOf(root).screenToLocal({r.xMin(), r.yMin()});
    lrt.setAnchoredPosition(topLeft);  // root anchors are at its centre, as is its local origin
    list->addComponent<Image>()->color = listColor;
    for (std::size_t i = 0; i < options.size(); ++i) {
        SceneObject* item = createUIObject("Item " + std::to_string(i), list);
        RectTransform& irt = rectTransformOf(*item);
        irt.setAnchors({0, 1}, {1, 1});
        irt.setPivot({0.5f, 1});
        irt.setSizeDelta({0, itemHeight});
        irt.setAnchoredPosition({0, -itemHeight * static_cast<float>(i)});
        item->addComponent<Image>()->color = static_cast<int>(i) == value_ ? Color(0.9f, 0.9f, 0.9f, 1) : listColor;
        auto* handler = item->addComponent<DropdownItem>();
        handler->owner = this;
        handler->index = static_cast<int>(i);
        SceneObject* label = createUIObject("Item Label", item, true);
        if (itemTextInset > 0.0f) {
            rectTransformOf(*label).setOffsetMin({itemTextInset, 0});
            rectTransformOf(*label).setOffsetMax({-itemTextInset, 0});
        }
        auto* text = label->addComponent<Text>();
        text->setText(options[i].text);
        text->fontSize = itemFontSize;
        text->color = itemTextColor;
        text->alignment = TextAnchor::MiddleLeft;
        text->raycastTarget = false;
    }
    list_ = list;
}

void Dropdown::hide() {
    if (SceneObject* l = list_.get()) destroy(l);
    if (SceneObject* b = blocker_.get()) destroy(b);
    list_ = nullptr;
    blocker_ = nullptr;
}

void Dropdown::onPointerClick(PointerEventData&) {
    if (!isInteractable()) return;
    if (list_)
        hide();
    else
        show();
}

}  // namespace Engine::UI

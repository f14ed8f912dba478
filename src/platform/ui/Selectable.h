#pragma once
// Interactive elements: buttons, toggles, sliders, text inputs and dropdowns.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/ui/Event.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"

namespace Engine::UI {

// Base of the interactive elements: the interactable flag (combined with the canvas groups above),
// the pointer state, and selection through the event system.
class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
    Selectable() = default;
    Selectable(const Selectable&) = default;

    bool interactable = true;
    Ref<Graphic> targetGraphic;
    // Interactable, enabled on an active object and not switched off by a canvas group.
    bool isInteractable() const;
    bool isPressed() const { return pressed_; }
    bool isHighlighted() const { return hovered_; }

    void onPointerDown(PointerEventData& data) override;
    void onPointerUp(PointerEventData& data) override;
    void onPointerEnter(PointerEventData&) override { hovered_ = true; }
    void onPointerExit(PointerEventData&) override { hovered_ = false; }
    void onSelect() override {}
    void onDeselect() override {}
    void onDisable() override {
        pressed_ = false;
        hovered_ = false;
    }

private:
    bool pressed_ = false;
    bool hovered_ = false;
};

class Button : public Selectable, public IPointerClickHandler {
public:
    Button() = default;
    Button(const Button&) = default;
    Event<> onClick;
    void onPointerClick(PointerEventData& data) override;
    // A click from code or the script driver: fires onClick when interactable.
    bool press();
};

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler {
public:
    Toggle() = default;
    Toggle(const Toggle&) = default;
    bool isOn() const { return isOn_; }
    void setIsOn(bool on);
    void setIsOnWithoutNotify(bool on);
    Event<bool> onValueChanged;
    // Shown (enabled) while on.
    Ref<Graphic> graphic;
    Ref<ToggleGroup> group() const { return group_; }
    void setGroup(ToggleGroup* group);
    void onPointerClick(PointerEventData& data) override;
    void onDestroy() override { setGroup(nullptr); }

private:
    void set(bool on, bool notify);
    bool isOn_ = true;
    Ref<ToggleGroup> group_;
};

class ToggleGroup : public Component {
public:
    ToggleGroup() = default;
    ToggleGroup(const ToggleGroup&) = default;
    bool allowSwitchOff = false;
    bool anyTogglesOn() const;
    void setAllTogglesOff();
    std::vector<Toggle*> toggles() const;

private:
    friend class Toggle;
    void notifyOn(Toggle* toggle);
    std::vector<Ref<Toggle>> toggles_;
};

class RectTransform;

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
    Slider() = default;
    Slider(const Slider&) = default;

    Direction direction = Direction::LeftToRight;
    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    void setMinValue(float v);
    void setMaxValue(float v);
    bool wholeNumbers() const { return whole_; }
    void setWholeNumbers(bool whole);
    float value() const { return value_; }
    void setValue(float v);
    void setValueWithoutNotify(float v);
    float normalizedValue() const;
    void setNormalizedValue(float v);
    Event<float> onValueChanged;
    Event<> onPointerPressed;   // a pointer went down on the slider
    Event<> onPointerReleased;  // and up again
    // Visuals kept in step with the value: the fill's anchors end at the value, the handle sits on it.
    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;

    void onPointerDown(PointerEventData& data) override;
    void onPointerUp(PointerEventData& data) override;
    void onDrag(PointerEventData& data) override;
    void onInitializePotentialDrag(PointerEventData& data) override { data.useDragThreshold = false; }
    void onEnable() override { updateVisuals(); }

private:
    void set(float v, bool notify);
    void updateVisuals();
    void valueFromPointer(const glm::vec2& screen);
    float min_ = 0, max_ = 1, value_ = 0;
    bool whole_ = false;
};

// Single-line or multi-line text entry. The front-end and the script type through focus(),
// insertText(), backspace() and submit(); clicking the field focuses it, clicking elsewhere ends the edit.
class InputField : public Selectable, public IPointerClickHandler {
public:
    enum class ContentType { Standard, Autocorrected, IntegerNumber, DecimalNumber, Alphanumeric, Name, EmailAddress, Password, Pin };
    enum class LineType { SingleLine, MultiLineSubmit, MultiLineNewline };
    InputField() = default;
    InputField(const InputField&) = default;

    const std::string& text() const { return text_; }
    // Fires onValueChanged when the text changes.
    void setText(std::string text);
    void setTextWithoutNotify(std::string text);
    ContentType contentType = ContentType::Standard;
    LineType lineType = LineType::SingleLine;
    int characterLimit = 0;  // 0: none
    Ref<Text> textComponent;  // shows the text (masked for passwords)
    Ref<Graphic> placeholder;  // shown while the text is empty
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;
    Event<const std::string&> onSubmit;

    bool isFocused() const { return focused_; }
    int caretPosition() const { return caret_; }  // in bytes, on a character boundary
    void setCaretPosition(int position);
    // The field being edited, or null.
    static InputField* focusedField();

    void focus();
    // Ends the edit (onEndEdit).
    void deactivate();
    // Inserts at the caret what the content type and the character limit allow.
    void insertText(std::string_view utf8);
    // Removes the character before the caret.
    void backspace();
    // Ends the edit with onSubmit and onEndEdit (a newline instead for multi-line newline fields).
    void submit();
    // The text as displayed (asterisks for passwords).
    std::string displayText() const;

    void onPointerClick(PointerEventData& data) override;
    void onSelect() override { focus(); }
    void onDeselect() override { deactivate(); }
    void onEnable() override { updateDisplay(); }
    void onDisable() override;

private:
    bool accepts(char32_t c, const std::string& before) const;
    void updateDisplay();
    std::string text_;
    int caret_ = 0;
    bool focused_ = false;
};

// A button that opens a list of options; choosing one sets value. The list is built as UI objects
// under the root canvas (drawn on top) and removed again when it closes.
class Dropdown : public Selectable, public IPointerClickHandler {
public:
    struct OptionData {
        std::string text;
        std::shared_ptr<Sprite> image;
    };
    Dropdown() = default;
    Dropdown(const Dropdown&) = default;

    std::vector<OptionData> options;
    int value() const { return value_; }
    // Clamped to the options; fires onValueChanged when it changes.
    void setValue(int index);
    void setValueWithoutNotify(int index);
    void addOptions(const std::vector<std::string>& texts);
    void clearOptions();
    Event<int> onValueChanged;
    Ref<Text> captionText;     // shows the chosen option
    float itemHeight = 40.0f;
    Color listColor = Color::white();
    Color itemTextColor = Color(0.196f, 0.196f, 0.196f, 1.0f);
    // The options' text size and its distance from the list's left and right edges.
    int itemFontSize = 14;
    float itemTextInset = 0.0f;

    void show();
    void hide();
    bool isExpanded() const { return static_cast<bool>(list_); }
    // The list object while open (children named "Item 0", "Item 1"...).
    SceneObject* listObject() const { return list_.get(); }
    void refreshShownValue();

    void onPointerClick(PointerEventData& data) override;
    void onDisable() override { hide(); }
    void onEnable() override { refreshShownValue(); }

private:
    int value_ = 0;
    Ref<SceneObject> list_;
    Ref<SceneObject> blocker_;
};

}  // namespace Engine::UI

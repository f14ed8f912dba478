#pragma once
// A short, non-blocking notice at the bottom of the screen for failures that have no screen of
// their own (a catalogue page, a model download, textures or saved changes that did not arrive).
// It covers nothing the user could tap: the strip catches no pointer, and it hides itself after
// `displaySeconds`. A newer notice replaces the one shown.
#include <string>
#include <string_view>

#include "foundation/SingletonComponent.h"
#include "platform/engine/Object.h"

namespace Engine {
class SceneObject;
namespace UI {
class Text;
}
}  // namespace Engine

namespace Ardentix {

class Notice : public Util::SingletonComponent<Notice> {
public:
    // The strip that is shown and hidden; its text element.
    Engine::Ref<Engine::SceneObject> container;
    Engine::Ref<Engine::UI::Text> textComponent;
    double displaySeconds = 6.0;

    // Shows the message on the instance, when there is one (the log line is the caller's).
    static void post(std::string_view message);

    void show(std::string_view message);
    void hide();
    bool shown() const { return remaining_ > 0; }
    // The message shown, or the last one shown; empty before any.
    const std::string& text() const { return text_; }

    void start() override;
    void update() override;

private:
    std::string text_;
    double remaining_ = 0;
};

}  // namespace Ardentix

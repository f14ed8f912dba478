#include "foundation/Notice.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/ui/Graphic.h"

namespace Ardentix {

void Notice::post(std::string_view message) {
    if (Notice* notice = instance()) notice->show(message);
}

void Notice::show(std::string_view message) {
    text_ = std::string(message);
    if (Engine::UI::Text* t = textComponent.get()) t->setText(text_);
    remaining_ = displaySeconds;
    if (Engine::SceneObject* strip = container.get()) strip->setActive(true);
}

void Notice::hide() {
    remaining_ = 0;
    if (Engine::SceneObject* strip = container.get()) strip->setActive(false);
}

void Notice::start() {
    if (!shown()) hide();
}

void Notice::update() {
    if (remaining_ <= 0) return;
    remaining_ -= Engine::Time::unscaledDeltaTime();
    if (remaining_ <= 0) hide();
}

}  // namespace Ardentix

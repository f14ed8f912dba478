#pragma once
// Components of the main scene itself: the joystick's hit area in front of the viewer camera, the
// wiring of a contact entry's own buttons, and the header title that follows the session.
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"

namespace Engine {
class Camera;
namespace UI {
class RectTransform;
class Text;
}  // namespace UI
}  // namespace Engine

namespace Ardentix::App {

// Keeps a box collider (with the joystick's InteractableTouchObject) on this object exactly behind
// the on-screen joystick container, `depth` units in front of the camera, so a finger on the
// joystick is told apart from a finger on the model. Switched off while the container is hidden.
class JoystickHitArea : public Engine::Component {
public:
    Engine::Ref<Engine::UI::RectTransform> container;
    Engine::Ref<Engine::Camera> camera;
    float depth = 1.0f;

    void lateUpdate() override;
    // Places the collider now (also called by lateUpdate).
    void follow();
};

// On a contact entry: the header opens and closes the drawer, the details' animation resizes the
// entry, the mail and call buttons reach this entry's ContactItem. Listeners are set when the entry
// starts (an entry copied from the template must not call the template).
class ContactEntryWiring : public Engine::Component {
public:
    void start() override;
};

// On a document entry: once the entry is filled in, its icon shows the document's kind (a plan, a
// PDF, a picture, …): the page in the kind's colour with its short name on the band.
class DocumentIcon : public Engine::Component {
public:
    void start() override;
};

// Shows the signed-in company's name, else the edition's name.
class SessionTitle : public Engine::Component {
public:
    Engine::Ref<Engine::UI::Text> target;
    void update() override;
};

}  // namespace Ardentix::App

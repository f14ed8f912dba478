/*
 * Keeps parts of the scene in step with objects and session data held elsewhere. The joystick area
 * and the header title check their sources every frame, while the contact and document entries do
 * their work once, in start, and so rely on their child objects being in place by then. Objects
 * outside a component are held as Ref and tested before use, because they may be gone when a frame
 * or a click comes.
 */
#include "app/SceneComponents.h"

#include "app/Art.h"
#include "app/UiKit.h"
#include "session/Company.h"
#include "session/DocumentManager.h"
#include "session/SaaS.h"
#include "session/TeamManager.h"
#include "session/User.h"

#include <algorithm>
#include <cmath>

#include "config/Config.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/render/Camera.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Transition.h"
#include "ui/DrawerItem.h"

namespace Ardentix::App {

void JoystickHitArea::lateUpdate() { follow(); }

void JoystickHitArea::follow() {
    // Without a collider there is nothing to place. A missing container or camera counts as
    // hidden: the box is switched off and stays where it last was.
    Engine::BoxCollider* box = getComponent<Engine::BoxCollider>();
    Engine::UI::RectTransform* rect = container.get();
    Engine::Camera* cam = camera.get();
    if (!box) return;
    const bool shown = rect && cam && rect->sceneObject().activeInHierarchy();
    if (box->enabled() != shown) box->setEnabled(shown);
    if (!shown) return;
    const Engine::Rect screen = rect->screenRect();
    const glm::vec3 lowerLeft = cam->screenToWorldPoint({screen.x, screen.y, depth});
    const glm::vec3 upperRight = cam->screenToWorldPoint({screen.x + screen.width, screen.y + screen.height, depth});
    // Corners and centre are projected at the same depth. A 200 × 200 container at (40, 40) gives
    // the corners (40, 40) and (240, 240) and the centre (140, 140) in screen units.
    const glm::vec3 centre = cam->screenToWorldPoint({screen.x + screen.width * 0.5f, screen.y + screen.height * 0.5f, depth});
    transform().setPosition(centre);
    transform().setRotation(cam->transform().rotation());
    // The box in the camera's axes: the container's width and height, a thin slab in depth.
    const glm::vec3 diagonal = glm::inverse(cam->transform().rotation()) * (upperRight - lowerLeft);
    // A diagonal can come out negative along an axis, so only its size counts: (-0.2, 0.1) makes a
    // box of 0.2 × 0.1 × 0.01. The lower limit keeps a container of zero width or height from
    // giving a flat box.
    box->setSize({std::max(std::abs(diagonal.x), 0.001f), std::max(std::abs(diagonal.y), 0.001f), 0.01f});
}

namespace {

// The path is relative to the root. A missing object and an object without a Button both give
// null, which the callers take as nothing to wire.
Engine::UI::Button* buttonAt(Engine::SceneObject& root, const char* path) {
    Engine::SceneObject* o = root.find(path);
    return o ? o->getComponent<Engine::UI::Button>() : nullptr;
}

}  // namespace

void ContactEntryWiring::start() {
    Engine::SceneObject& self = sceneObject();
    Engine::Ref<Engine::SceneObject> entry(&self);
    if (Engine::UI::Button* header = buttonAt(self, "Header")) {
        // Clearing first keeps a single listener here, but it also drops whatever was added before
        // start. The lambda holds a Ref to the entry and looks the drawer up on each click, so a
        // destroyed entry is simply ignored.
        header->onClick.removeAll();
        header->onClick.add([entry] {
            if (Engine::SceneObject* e = entry.get())
                if (DrawerItem* drawer = e->getComponent<DrawerItem>()) drawer->clickOpenDrawer();
        });
    }
    if (Engine::SceneObject* details = self.find("Details")) {
        if (auto* transition = details->getComponent<Engine::UI::UITransition>()) {
            transition->onStep.removeAll();
            // The step value is passed on unchanged, so the entry's size follows the details
            // through the whole animation instead of jumping at its end.
            transition->onStep.add([entry](float step) {
                if (Engine::SceneObject* e = entry.get())
                    if (DrawerItem* drawer = e->getComponent<DrawerItem>()) drawer->updateItemScale(step);
            });
        }
    }
    if (Engine::UI::Button* mail = buttonAt(self, "Details/MailButton")) {
        mail->onClick.removeAll();
        mail->onClick.add([entry] {
            if (Engine::SceneObject* e = entry.get())
                if (ContactItem* item = e->getComponent<ContactItem>()) item->clickContactEmail();
        });
    }
    if (Engine::UI::Button* call = buttonAt(self, "Details/CallButton")) {
        call->onClick.removeAll();
        call->onClick.add([entry] {
            if (Engine::SceneObject* e = entry.get())
                if (ContactItem* item = e->getComponent<ContactItem>()) item->clickContactPhonenumber();
        });
    }
}

void DocumentIcon::start() {
    DocumentManager* manager = DocumentManager::instance();
    if (!manager) return;
    for (const auto& document : manager->documents) {
        // An entry finds its document by object identity, not by name, so two documents with the
        // same file name keep their own icons. Without a match the icon stays as it was, and a
        // document linked after start is not picked up.
        if (!document || document->referencedObject.get() != &sceneObject()) continue;
        const Art::DocumentKind kind = Art::documentKind(document->type, document->fileName);
        if (Engine::SceneObject* icon = sceneObject().find("Icon")) {
            if (auto* image = icon->getComponent<Engine::UI::Image>()) image->setSprite(Kit::documentSprite(kind.band));
            if (Engine::SceneObject* label = icon->find("Kind"))
                if (auto* text = label->getComponent<Engine::UI::Text>()) text->setText(kind.label);
        }
        return;
    }
}

void SessionTitle::update() {
    Engine::UI::Text* t = target.get();
    if (!t) return;
    std::string title;
    // An empty company name falls through to the edition's name, and with neither present the
    // title becomes empty.
    if (SaaS::user && SaaS::user->company && !SaaS::user->company->name.empty()) title = SaaS::user->company->name;
    else if (Config::activeCompany) title = Config::activeCompany->appName;
    // This runs every frame, so the text is set only when it differs.
    if (t->text() != title) t->setText(std::move(title));
}

}  // namespace Ardentix::App

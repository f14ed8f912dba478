#include "ui/DrawerItem.h"

#include <fmt/format.h>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Layout.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Transition.h"
#include "session/Company.h"
#include "session/SaaS.h"
#include "session/User.h"

using Engine::UI::UITransition;

void DrawerItem::start() {
    if (receiveCompanyColor && drawerArrow) {
        const auto& user = Ardentix::SaaS::user;
        Engine::UI::Image* arrow = drawerArrow->getComponent<Engine::UI::Image>();
        if (arrow && user && user->company) {
            const glm::vec4& c = user->company->primaryColor;
            arrow->color = Engine::Color(c.r, c.g, c.b, c.a);
        }
    }
    thisRect = &Engine::UI::rectTransformOf(sceneObject());
}

void DrawerItem::clickOpenDrawer() {
    for (Engine::UI::RectTransform* part : {drawerArrow.get(), drawerDetails.get()}) {
        if (!part) continue;
        if (drawerOpened) UITransition::transitionIn(part->sceneObject());
        else UITransition::transitionOut(part->sceneObject());
    }
    drawerOpened = !drawerOpened;
}

void DrawerItem::hideDetails() {
    if (!drawerOpened && drawerDetails && drawerDetails->sceneObject().activeSelf())
        drawerDetails->sceneObject().setActive(false);
}

void DrawerItem::showDetails() {
    if (drawerOpened && drawerDetails && !drawerDetails->sceneObject().activeSelf())
        drawerDetails->sceneObject().setActive(true);
}

void DrawerItem::updateItemScale(float) {
    Engine::UI::RectTransform* self = thisRect.get();
    if (!self) self = &Engine::UI::rectTransformOf(sceneObject());
    float height = 0.0f;
    if (drawerHeader) height += drawerHeader->size().y * drawerHeader->transform().localScale().y;
    if (drawerDetails) height += drawerDetails->size().y * drawerDetails->transform().localScale().y;
    self->setSizeWithCurrentAnchors(1, height);
    const glm::vec2 size = self->size();
    Engine::Log::detail(fmt::format("scale {} to ({:.1f}, {:.1f})", sceneObject().name(), size.x, size.y), &sceneObject());
    if (Engine::UI::RectTransform* parent = self->parentRect()) Engine::UI::Layout::rebuild(*parent);
}

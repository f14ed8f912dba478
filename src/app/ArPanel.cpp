// The AR screen: over the camera image, the project's title, the AR camera's status (the hint to
// point the camera at the marker sheet, or why the camera does not run) and a close button. The
// back key and the close button close the project, which switches the AR camera off.
#include "app/SceneParts.h"

#include "app/SceneActions.h"
#include "app/SceneLook.h"
#include "app/UiKit.h"
#include "modes/ARTracker.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "session/SaaS.h"

namespace Ardentix::App::Parts {

using namespace Engine;
using namespace Engine::UI;
using namespace Kit;

void buildArPanel(Built& b) {
    SceneObject* p = panelNode(b, ARPanel, "ARPanel", true, false);
    SceneObject* titleBar = node("TitleBar", p);
    topStrip(titleBar, 56, 0);
    image(titleBar, Color(1, 1, 1, 0.8f), false);
    Text* title = textNode("ARTitle", titleBar, "", 26, TextAnchor::MiddleCenter, kText);
    b.saas->projectTitles.emplace_back(title);

    // The status box shows only while there is something to say.
    SceneObject* box = node("ARStatusBox", p);
    place(box, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 120}, {640, 110});
    image(box, Color(0.05f, 0.05f, 0.06f, 0.72f), false);
    b.arStatus = textNode("ARStatus", box, ARTracker::startingText, 26, TextAnchor::MiddleCenter, Color::white());
    stretch(&b.arStatus->sceneObject(), 20, 8, 20, 8);

    Button* close = button("ARCloseButton", p, "Close", kCard, kText);
    place(&close->sceneObject(), {0, 1}, {0, 1}, {0, 1}, {20, -76}, {160, 64});
    onClick(close, [] { goBack(); });
}

}  // namespace Ardentix::App::Parts

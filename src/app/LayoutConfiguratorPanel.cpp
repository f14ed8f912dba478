#include "app/SceneParts.h"

#include "app/SceneLook.h"
#include "app/UiKit.h"
#include "platform/engine/SceneObject.h"

namespace Ardentix::App::Parts {

using namespace Engine;
using namespace Engine::UI;
using namespace Kit;

// The layout configurator's panel. Its content (library entries, floors, properties) is built here,
// or in files of its own called from here.
void buildLayoutConfiguratorPanel(Built& b) {
    SceneObject* p = panelNode(b, LayoutConfiguratorPanel, "LayoutConfiguratorPanel", true, true);
    textNode("Unavailable", p, kLayoutConfiguratorUnavailable, 26, TextAnchor::MiddleCenter, kMuted);
}

}  // namespace Ardentix::App::Parts

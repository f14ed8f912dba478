#include "support/SceneLookup.h"

#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"

namespace TestSupport {

namespace {
void collect(Engine::SceneObject* o, std::vector<Engine::SceneObject*>& out) {
    out.push_back(o);
    for (std::size_t i = 0; i < o->childCount(); ++i) collect(o->child(i), out);
}

Engine::SceneObject* first(Engine::SceneObject* o, const std::string& name) {
    if (o->name() == name) return o;
    for (std::size_t i = 0; i < o->childCount(); ++i)
        if (auto* found = first(o->child(i), name)) return found;
    return nullptr;
}
}  // namespace

std::vector<Engine::SceneObject*> allObjects(Engine::Scene* scene) {
    std::vector<Engine::SceneObject*> out;
    for (auto* root : scene->rootObjects()) collect(root, out);
    return out;
}

Engine::SceneObject* findIn(Engine::Scene* scene, const std::string& name) {
    for (auto* root : scene->rootObjects())
        if (auto* found = first(root, name)) return found;
    return nullptr;
}

}  // namespace TestSupport

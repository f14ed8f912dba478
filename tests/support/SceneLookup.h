#pragma once
// Finding objects in a loaded scene by name, as the tests name them.
#include <string>
#include <vector>

namespace Engine {
class Scene;
class SceneObject;
}  // namespace Engine

namespace TestSupport {

// Every object of the scene, depth first, parents before their children, roots in order.
std::vector<Engine::SceneObject*> allObjects(Engine::Scene* scene);

// The first object of that name, in the order of allObjects; null when there is none.
Engine::SceneObject* findIn(Engine::Scene* scene, const std::string& name);

}  // namespace TestSupport

#pragma once
// Look-ups shared by the library manager and its list entries (LibraryManager.cpp, LibraryElements.cpp).
#include <memory>
#include <string_view>

namespace Engine {
class SceneObject;
}

namespace Ardentix {

class BundleState;
class LibraryItem;

namespace LibraryParts {

// A live child by name (destroyed children may still be listed until the end of the frame).
Engine::SceneObject* liveChild(const Engine::SceneObject* parent, std::string_view name);

// The hidden registry template of a loaded bundle: a clone of the scene's first root, kept in the
// app's scene when the bundle is unloaded.
// It carries the item's material component, which resolves the materials of each copy.
Engine::SceneObject* templateOf(const BundleState& state);
// Gives a template's material component its library item (whose version selects the saved changes).
void setTemplateItem(Engine::SceneObject* templateObject, const std::shared_ptr<LibraryItem>& item);

}  // namespace LibraryParts
}  // namespace Ardentix

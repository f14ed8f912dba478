#pragma once
// A named object in a scene: active flag, layer, tag, ordered children, a transform and components.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/Transform.h"

namespace Engine {

class Scene;

class SceneObject : public Object {
public:
    ~SceneObject() override;
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);

    int layer() const { return layer_; }
    void setLayer(int layer);
    void setLayerRecursively(int layer);
    const std::string& tag() const { return tag_; }
    void setTag(const std::string& tag);
    bool compareTag(std::string_view tag) const { return tag_ == tag; }

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    Scene* scene() const { return scene_; }
    SceneObject* parent() const { return parent_; }
    SceneObject* root();
    std::size_t childCount() const { return children_.size(); }
    SceneObject* child(std::size_t index) const { return children_[index].get(); }
    // Children of this object by name, or by a path like "Panel/Button".
    SceneObject* find(std::string_view path) const;
    int siblingIndex() const;
    void setSiblingIndex(int index);
    void setAsLastSibling();
    void setAsFirstSibling() { setSiblingIndex(0); }
    // Re-parents under `parent` (nullptr: a root of this object's scene), keeping the world pose
    // when asked; otherwise the local pose is kept.
    void setParent(SceneObject* parent, bool keepWorldPose = true);
    bool isChildOf(const SceneObject* ancestor) const;
    // Path from the root, "Root/Child/Leaf".
    std::string path() const;

    template <class T, class... Args> T* addComponent(Args&&... args);
    template <class T> T* getComponent() const;
    template <class T> void getComponents(std::vector<T*>& out) const;
    template <class T> T* getComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
    template <class T> T* getComponentInParent() const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class World;
    friend class Component;
    friend class Scene;
    SceneObject(std::string name, World& world);

    Component* attach(std::unique_ptr<Component> component, Component::Cloner cloner, unsigned char updateMask);
    void refreshActive(bool parentActive);
    void markActive(bool parentActive, std::vector<std::pair<SceneObject*, bool>>& changed);
    void deliverActive(bool now);
    template <class T> T* findInChildren(bool includeInactive) const;
    template <class T> void collectInChildren(std::vector<T*>& out, bool includeInactive) const;

    std::string name_;
    World* world_;
    Scene* scene_ = nullptr;
    SceneObject* parent_ = nullptr;
    std::vector<std::unique_ptr<SceneObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Transform transform_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroying_ = false;
};

// --- templates ---

template <class T, class... Args>
T* SceneObject::addComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "addComponent needs a Component type");
    unsigned char mask = 0;
    if (!std::is_same_v<decltype(&T::fixedUpdate), void (Component::*)()>) mask |= 1;
    if (!std::is_same_v<decltype(&T::update), void (Component::*)()>) mask |= 2;
    if (!std::is_same_v<decltype(&T::lateUpdate), void (Component::*)()>) mask |= 4;
    Component::Cloner cloner = nullptr;
    if constexpr (std::is_copy_constructible_v<T>) {
        cloner = [](const Component& c) -> Component* { return new T(static_cast<const T&>(c)); };
    }
    return static_cast<T*>(attach(std::make_unique<T>(std::forward<Args>(args)...), cloner, mask));
}

template <class T>
T* SceneObject::getComponent() const {
    for (const auto& c : components_) {
        if (c->destroyed_) continue;
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
}

template <class T>
void SceneObject::getComponents(std::vector<T*>& out) const {
    for (const auto& c : components_) {
        if (c->destroyed_) continue;
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
}

template <class T>
T* SceneObject::findInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = getComponent<T>()) return t;
    for (const auto& child : children_) {
        if (T* t = child->findInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
}

template <class T>
void SceneObject::collectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    getComponents<T>(out);
    for (const auto& child : children_) child->collectInChildren<T>(out, includeInactive);
}

template <class T>
T* SceneObject::getComponentInChildren(bool includeInactive) const {
    return findInChildren<T>(includeInactive);
}

template <class T>
std::vector<T*> SceneObject::getComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    collectInChildren<T>(out, includeInactive);
    return out;
}

template <class T>
T* SceneObject::getComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->parent_) {
        if (T* t = o->getComponent<T>()) return t;
    }
    return nullptr;
}

template <class T>
T* Component::getComponent() const {
    return owner_->getComponent<T>();
}
template <class T>
T* Component::getComponentInChildren(bool includeInactive) const {
    return owner_->getComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::getComponentInParent() const {
    return owner_->getComponentInParent<T>();
}

}  // namespace Engine

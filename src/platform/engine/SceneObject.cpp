#include "platform/engine/SceneObject.h"

#include <algorithm>
#include <utility>

#include "platform/engine/Layers.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/World.h"

namespace Engine {

SceneObject::SceneObject(std::string name, World& world) : name_(std::move(name)), world_(&world), transform_(*this) {}

SceneObject::~SceneObject() {
    // Children first, then components; no callbacks run here (World delivered them already).
    children_.clear();
    components_.clear();
}

void SceneObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    refreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

void SceneObject::refreshActive(bool parentActive) {
    // The whole subtree takes its new state first; then the callbacks run in tree order. So a
    // component coming to life sees its descendants as they now are (a box on a root finds the
    // renderers of its parts). The list is kept between calls so that switching objects on and off
    // allocates nothing; a callback that switches objects itself appends after this call's part.
    thread_local std::vector<std::pair<SceneObject*, bool>> changed;
    const std::size_t begin = changed.size();
    markActive(parentActive, changed);
    const std::size_t end = changed.size();
    for (std::size_t i = begin; i < end; ++i) {
        const auto [object, now] = changed[i];
        object->deliverActive(now);
    }
    changed.resize(begin);
}

void SceneObject::markActive(bool parentActive, std::vector<std::pair<SceneObject*, bool>>& changed) {
    if (!isAlive()) return;
    const bool now = parentActive && activeSelf_;
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    changed.emplace_back(this, now);
    for (const auto& child : children_) child->markActive(now, changed);
}

void SceneObject::deliverActive(bool now) {
    // Index loops: callbacks may add components or children.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        if (!isAlive() || activeInHierarchy_ != now) return;  // a callback changed the state again
        Component* c = components_[i].get();
        if (c->destroyed_) continue;
        if (now && c->enabled_)
            world_->deliverEnable(c);
        else if (!now)
            world_->deliverDisable(c);
    }
}

void SceneObject::setLayer(int layer) {
    ENGINE_ASSERT(layer >= 0 && layer <= 31, "layer out of range");
    if (layer < 0 || layer > 31 || layer == layer_) return;
    layer_ = layer;
    transform_.reportChange();
}

void SceneObject::setLayerRecursively(int layer) {
    setLayer(layer);
    for (auto& c : children_) c->setLayerRecursively(layer);
}

void SceneObject::setTag(const std::string& tag) {
    if (!Tags::exists(tag)) {
        Log::assertion("Tag: " + tag + " is not defined.", this);
        return;
    }
    tag_ = tag;
}

SceneObject* SceneObject::root() {
    SceneObject* o = this;
    while (o->parent_) o = o->parent_;
    return o;
}

SceneObject* SceneObject::find(std::string_view path) const {
    const SceneObject* current = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        const SceneObject* next = nullptr;
        for (const auto& c : current->children_) {
            if (c->isAlive() && c->name_ == part) {
                next = c.get();
                break;
            }
        }
        if (!next) return nullptr;
        current = next;
    }
    return const_cast<SceneObject*>(current);
}

int SceneObject::siblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : scene_->roots_;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return static_cast<int>(i);
    return -1;
}

void SceneObject::setSiblingIndex(int index) {
    auto& list = parent_ ? parent_->children_ : scene_->roots_;
    int from = siblingIndex();
    if (from < 0) return;
    index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
    if (index == from) return;
    auto self = std::move(list[static_cast<std::size_t>(from)]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + index, std::move(self));
}

void SceneObject::setAsLastSibling() {
    const auto& list = parent_ ? parent_->children_ : scene_->roots_;
    setSiblingIndex(static_cast<int>(list.size()) - 1);
}

bool SceneObject::isChildOf(const SceneObject* ancestor) const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (o == ancestor) return true;
    return false;
}

std::string SceneObject::path() const {
    std::string p = name_;
    for (const SceneObject* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
    return p;
}

namespace {
void setSceneRecursive(SceneObject* o, Scene* scene, void (*assign)(SceneObject*, Scene*)) {
    assign(o, scene);
    for (std::size_t i = 0; i < o->childCount(); ++i) setSceneRecursive(o->child(i), scene, assign);
}
}  // namespace

void SceneObject::setParent(SceneObject* newParent, bool keepWorldPose) {
    if (newParent == parent_) return;
    if (newParent && newParent->isChildOf(this)) {
        Log::assertion("setParent: '" + name_ + "' cannot become a child of its own descendant", this);
        return;
    }
    const glm::vec3 worldPos = transform_.position();
    const glm::quat worldRot = transform_.rotation();
    const glm::vec3 worldScale = transform_.lossyScale();

    auto& from = parent_ ? parent_->children_ : scene_->roots_;
    auto it = std::find_if(from.begin(), from.end(), [this](const auto& p) { return p.get() == this; });
    if (it == from.end()) return;
    std::unique_ptr<SceneObject> self = std::move(*it);
    from.erase(it);

    parent_ = newParent;
    Scene* targetScene = newParent ? newParent->scene_ : scene_;
    if (newParent)
        newParent->children_.push_back(std::move(self));
    else
        scene_->roots_.push_back(std::move(self));
    if (targetScene != scene_) {
        setSceneRecursive(this, targetScene, [](SceneObject* o, Scene* s) { o->scene_ = s; });
    }

    if (keepWorldPose && newParent) {
        Transform& pt = newParent->transform();
        glm::vec3 ps = pt.lossyScale();
        auto safeDiv = [](float a, float b) { return b == 0.0f ? a : a / b; };
        transform_.setLocalPose(pt.inverseTransformPoint(worldPos), glm::inverse(pt.rotation()) * worldRot,
                                {safeDiv(worldScale.x, ps.x), safeDiv(worldScale.y, ps.y), safeDiv(worldScale.z, ps.z)});
    } else if (keepWorldPose) {
        transform_.setLocalPose(worldPos, worldRot, worldScale);
    } else {
        transform_.invalidate();
    }
    refreshActive(newParent ? newParent->activeInHierarchy_ : true);
}

Component* SceneObject::attach(std::unique_ptr<Component> component, Component::Cloner cloner, unsigned char updateMask) {
    Component* c = component.get();
    c->owner_ = this;
    c->cloner_ = cloner;
    c->updateMask_ = updateMask;
    components_.push_back(std::move(component));
    world_->attached(c);
    return c;
}

}  // namespace Engine

#pragma once
// Behaviour attached to a scene object. The engine calls the lifetime callbacks in this order:
// awake (on creation), onEnable, start (before the first fixedUpdate/update), then per frame
// fixedUpdate (per fixed step), update, lateUpdate; onDisable when it or its object goes inactive;
// onDestroy when destroyed.
#include <string>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/RoutineHandle.h"

namespace Engine {

class Routine;
class SceneObject;
class Transform;
class World;

class Component : public Object {
public:
    Component() = default;
    ~Component() override = default;

    SceneObject& sceneObject() const { return *owner_; }
    Transform& transform() const;
    const std::string& name() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Enabled, and its object active in the hierarchy.
    bool isActiveAndEnabled() const;

    template <class T> T* getComponent() const;
    template <class T> T* getComponentInChildren(bool includeInactive = false) const;
    template <class T> T* getComponentInParent() const;

    // Routines hosted by this component run until they finish, are stopped, or the component is
    // disabled or destroyed. The routine runs at once up to its first suspension.
    RoutineHandle startRoutine(Routine routine);
    void stopRoutine(RoutineHandle handle);
    void stopAllRoutines();
    bool isRoutineRunning(RoutineHandle handle) const;

    // Lifetime callbacks; override what the behaviour needs.
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void fixedUpdate() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

protected:
    Component(const Component& other);
    Component& operator=(const Component&) = delete;

private:
    friend class SceneObject;
    friend class World;
    friend class RoutineScheduler;
    using Cloner = Component* (*)(const Component&);

    SceneObject* owner_ = nullptr;
    Cloner cloner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool callbacksEnabled_ = false;  // onEnable delivered and onDisable not yet
    bool destroyed_ = false;
    bool startPending_ = false;
    unsigned char updateMask_ = 0;  // which of fixedUpdate/update/lateUpdate the type overrides
    int updateSlot_[3] = {-1, -1, -1};
    std::size_t startSlot_ = 0;  // index in the world's pending starts while startPending_
    int routineCount_ = 0;
};

}  // namespace Engine

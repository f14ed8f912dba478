#pragma once
// The engine's world: every loaded scene, the frame loop and the time. One world is current at a
// time (the app's, or a test's); the free functions below act on it.
//
// Frame order of step(dt): input hooks -> fixed steps (0.02 s each, as many as the accumulated time
// asks; fixedUpdate then FixedStep hooks) -> start of new components -> update -> Update hooks ->
// routines -> lateUpdate -> LateUpdate hooks -> UI hooks -> Render hooks -> end-of-frame routines ->
// EndOfFrame hooks -> deferred destruction.
//
// Destroyed objects and components read as dead at once (their handles are empty, they receive no
// more callbacks and are skipped by look-ups) and leave the hierarchy and memory at the end of the frame.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"

namespace Engine {

class RoutineScheduler;

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World* current();

    // --- scenes ---
    // The world starts with one scene, "Main". New root objects go to the active scene.
    Scene* createScene(std::string name, std::string path = {});
    Scene* activeScene() const { return activeScene_; }
    void setActiveScene(Scene* scene);
    Scene* findScene(std::string_view nameOrPath) const;
    std::vector<Scene*> scenes() const;
    // Destroys the scene's objects; the scene leaves the list at once and its memory at the end of the frame.
    void unloadScene(Scene* scene);
    // Moves a root object (re-parented to the root first when needed) to another scene.
    void moveObjectToScene(SceneObject* object, Scene* scene);

    // --- objects ---
    SceneObject* createObject(std::string name, SceneObject* parent = nullptr, Scene* scene = nullptr);
    void destroy(SceneObject* object);
    void destroy(Component* component);
    // Deep copy of an object tree with its components. Handles between objects and components inside
    // the copied tree point at the copies; handles to anything outside are kept.
    SceneObject* instantiate(const SceneObject& original, SceneObject* parent = nullptr, bool keepWorldPose = false);

    template <class T> std::vector<T*> findObjectsOfType(bool includeInactive = false) const;
    template <class T> T* findObjectOfType(bool includeInactive = false) const;
    // An active object by name, or by path from a root ("Canvas/Panel/Button").
    SceneObject* find(std::string_view nameOrPath) const;

    // --- frames ---
    void step(double dt);
    // Real-time mode measures dt from the wall clock in stepRealTime(); tests use step(dt).
    void stepRealTime();
    std::uint64_t frameCount() const { return frameCount_; }
    // The clock behind Engine::Time.
    float deltaTime() const { return inFixedStep_ ? 0.02f : deltaTime_; }
    float unscaledDeltaTime() const { return unscaledDeltaTime_; }
    double time() const { return time_; }
    double unscaledTime() const { return unscaledTime_; }
    double realtime() const { return realtime_; }
    float timeScale() const { return timeScale_; }
    void setTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }
    bool inFixedStep() const { return inFixedStep_; }
    RoutineScheduler& routines() { return *routines_; }

    // Live objects, for tests and diagnostics.
    std::size_t objectCount() const;

private:
    friend class SceneObject;
    friend class Component;
    friend class RoutineScheduler;

    void attached(Component* c);
    void deliverEnable(Component* c);
    void deliverDisable(Component* c);
    void addToLists(Component* c);
    void removeFromLists(Component* c);
    // A destroyed component leaves the pending starts at once: it is freed at the end of the frame.
    void forgetPendingStart(Component* c);
    void runStarts();
    void runList(int list);
    void sweep();
    void compactLists();
    void destroyTree(SceneObject* object);
    template <class T> void collect(SceneObject* o, std::vector<T*>& out, bool includeInactive) const;

    std::vector<std::unique_ptr<Scene>> scenes_;
    Scene* activeScene_ = nullptr;
    std::vector<std::unique_ptr<Scene>> unloadedScenes_;

    std::vector<Component*> lists_[3];  // fixedUpdate, update, lateUpdate; null slots compacted per frame
    bool listsHaveHoles_ = false;
    std::vector<Component*> pendingStart_;
    std::vector<SceneObject*> deadObjects_;
    std::vector<Component*> deadComponents_;
    std::unique_ptr<RoutineScheduler> routines_;

    std::uint64_t frameCount_ = 0;
    double time_ = 0, unscaledTime_ = 0, realtime_ = 0, fixedTime_ = 0, accumulator_ = 0;
    float deltaTime_ = 0, unscaledDeltaTime_ = 0, timeScale_ = 1.0f;
    bool inFixedStep_ = false;
    bool shuttingDown_ = false;
    std::chrono::steady_clock::time_point lastRealStep_{};
    World* previous_ = nullptr;
};

// --- the current world ---
SceneObject* createObject(std::string name, SceneObject* parent = nullptr);
void destroy(SceneObject* object);
void destroy(Component* component);
SceneObject* instantiate(const SceneObject& original, SceneObject* parent = nullptr, bool keepWorldPose = false);
SceneObject* find(std::string_view nameOrPath);
template <class T>
T* findObjectOfType(bool includeInactive = false) {
    return World::current()->findObjectOfType<T>(includeInactive);
}
template <class T>
std::vector<T*> findObjectsOfType(bool includeInactive = false) {
    return World::current()->findObjectsOfType<T>(includeInactive);
}

template <class T>
void World::collect(SceneObject* o, std::vector<T*>& out, bool includeInactive) const {
    if (!o->isAlive()) return;
    if (!includeInactive && !o->activeInHierarchy()) return;
    o->getComponents<T>(out);
    for (std::size_t i = 0; i < o->childCount(); ++i) collect<T>(o->child(i), out, includeInactive);
}

template <class T>
std::vector<T*> World::findObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (const auto& scene : scenes_)
        for (const auto& root : scene->roots_) collect<T>(root.get(), out, includeInactive);
    if (!includeInactive) {
        std::erase_if(out, [](T* t) { return !static_cast<const Component*>(t)->enabled(); });
    }
    return out;
}

template <class T>
T* World::findObjectOfType(bool includeInactive) const {
    auto all = findObjectsOfType<T>(includeInactive);
    return all.empty() ? nullptr : all.front();
}

}  // namespace Engine

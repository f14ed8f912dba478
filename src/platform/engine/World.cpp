/*
 * Drives the frame loop and the life cycle of scenes, objects and components. Scenes own root
 * objects and objects own their children and components, while the update lists, the start queue
 * and the dead lists hold plain pointers into that tree. Enabling a component enters it in the
 * lists its mask asks for and, the first time, in the start queue; disabling it empties its list
 * slots. Destruction delivers the callbacks at once but leaves the memory in place, and sweep
 * frees it when step has finished its passes. Code that runs callbacks must therefore allow for
 * lists that grow or get holes underneath it.
 */
#include "platform/engine/World.h"

#include <algorithm>
#include <unordered_map>

#include "platform/engine/FrameHooks.h"
#include "platform/engine/Log.h"
#include "platform/engine/RoutineScheduler.h"
#include "platform/engine/Time.h"

namespace Engine {

namespace {
// Worlds nest: each constructor remembers the world that was current and the destructor puts it
// back, so they must be destroyed in reverse order of creation.
World* currentWorld = nullptr;
// World::deltaTime() in the header repeats this value as a literal for use inside fixed steps;
// change both together.
constexpr float kFixedStep = 0.02f;
// Bounds the catch-up after a long frame to 100 * 0.02 = 2 seconds of scaled time.
constexpr int kMaxFixedStepsPerFrame = 100;
}  // namespace

World* World::current() { return currentWorld; }

World::World() : routines_(std::make_unique<RoutineScheduler>()) {
    previous_ = currentWorld;
    currentWorld = this;
    activeScene_ = createScene("Main", "Main");
    lastRealStep_ = std::chrono::steady_clock::now();
}

// Objects are destroyed while the scenes, the scheduler and the current-world pointer still exist,
// because onDisable and onDestroy may use them. The sweep then frees the dead objects before the
// scenes that hold them go.
World::~World() {
    shuttingDown_ = true;
    for (auto& scene : scenes_) {
        // The size is read again on each turn, so a root added by a callback during teardown is
        // destroyed too.
        for (std::size_t i = 0; i < scene->roots_.size(); ++i) destroy(scene->roots_[i].get());
    }
    routines_->clear();
    sweep();
    scenes_.clear();
    unloadedScenes_.clear();
    currentWorld = previous_;
}

// --- scenes ---

Scene* World::createScene(std::string name, std::string path) {
    // Must come before the name is moved from in the next statement.
    if (path.empty()) path = name;
    scenes_.push_back(std::make_unique<Scene>(std::move(name), std::move(path)));
    return scenes_.back().get();
}

void World::setActiveScene(Scene* scene) {
    if (scene && scene->loaded_) activeScene_ = scene;
}

Scene* World::findScene(std::string_view nameOrPath) const {
    for (const auto& s : scenes_)
        if (s->name_ == nameOrPath || s->path_ == nameOrPath) return s.get();
    return nullptr;
}

std::vector<Scene*> World::scenes() const {
    std::vector<Scene*> out;
    for (const auto& s : scenes_) out.push_back(s.get());
    return out;
}

// Unloading a scene that is not in the list, null included, does nothing. If the active scene
// goes, the first remaining one takes over, or none when the list is empty.
void World::unloadScene(Scene* scene) {
    auto it = std::find_if(scenes_.begin(), scenes_.end(), [scene](const auto& s) { return s.get() == scene; });
    if (it == scenes_.end()) return;
    for (std::size_t i = 0; i < scene->roots_.size(); ++i) destroy(scene->roots_[i].get());
    scene->loaded_ = false;
    scene->markDestroyed();
    // Kept allocated until the end of sweep, which reaches the dead root objects through their
    // scene_ pointer and its roots_.
    unloadedScenes_.push_back(std::move(*it));
    scenes_.erase(it);
    if (activeScene_ == scene) activeScene_ = scenes_.empty() ? nullptr : scenes_.front().get();
}

void World::moveObjectToScene(SceneObject* object, Scene* scene) {
    if (!object || !scene || !object->isAlive() || object->scene_ == scene) return;
    // Just roots sit in a scene's roots_, so a child has to be detached before the search below
    // can find it.
    if (object->parent_) object->setParent(nullptr, true);
    auto& from = object->scene_->roots_;
    auto it = std::find_if(from.begin(), from.end(), [object](const auto& p) { return p.get() == object; });
    if (it == from.end()) return;
    scene->roots_.push_back(std::move(*it));
    from.erase(it);
    // Every descendant carries its own scene_ pointer, so the whole subtree is updated along with
    // the root.
    struct Walk {
        static void assign(SceneObject* o, Scene* s) {
            o->scene_ = s;
            for (auto& c : o->children_) assign(c.get(), s);
        }
    };
    Walk::assign(object, scene);
}

// --- objects ---

SceneObject* World::createObject(std::string name, SceneObject* parent, Scene* scene) {
    std::unique_ptr<SceneObject> obj(new SceneObject(std::move(name), *this));
    SceneObject* raw = obj.get();
    if (parent) {
        raw->parent_ = parent;
        raw->scene_ = parent->scene_;
        // A new child under an inactive parent starts out inactive, so components added to it are
        // not awakened by attached().
        raw->activeInHierarchy_ = parent->activeInHierarchy_;
        parent->children_.push_back(std::move(obj));
    } else {
        Scene* target = scene ? scene : activeScene_;
        raw->scene_ = target;
        target->roots_.push_back(std::move(obj));
    }
    return raw;
}

void World::attached(Component* c) {
    if (c->owner_->activeInHierarchy()) deliverEnable(c);
}

// Turns on a component's callbacks: awake once in its life, then entry in the update lists and the
// start queue, then onEnable. A call while the callbacks are already on does nothing further.
void World::deliverEnable(Component* c) {
    if (c->destroyed_) return;
    if (!c->awoken_) {
        c->awoken_ = true;
        c->awake();
        // awake() may have destroyed or disabled the component or deactivated its object; in that
        // case it must not enter the lists or get onEnable.
        if (c->destroyed_ || !c->enabled_ || !c->owner_->activeInHierarchy()) return;
    }
    if (c->callbacksEnabled_) return;
    c->callbacksEnabled_ = true;
    addToLists(c);
    // A component disabled before its start keeps startPending_ and its slot, so enabling it again
    // in the meantime does not queue it twice.
    if (!c->started_ && !c->startPending_) {
        c->startPending_ = true;
        c->startSlot_ = pendingStart_.size();
        pendingStart_.push_back(c);
    }
    c->onEnable();
}

void World::deliverDisable(Component* c) {
    if (!c->callbacksEnabled_) return;
    // Cleared before onDisable runs, so a nested disable from inside that callback returns at once
    // instead of delivering it again.
    c->callbacksEnabled_ = false;
    removeFromLists(c);
    routines_->stopAll(c);
    c->onDisable();
}

void World::addToLists(Component* c) {
    for (int list = 0; list < 3; ++list) {
        // Bit 0 stands for fixedUpdate, bit 1 for update and bit 2 for lateUpdate: a mask of 5
        // enters lists 0 and 2.
        if (!(c->updateMask_ & (1 << list))) continue;
        c->updateSlot_[list] = static_cast<int>(lists_[list].size());
        lists_[list].push_back(c);
    }
}

void World::removeFromLists(Component* c) {
    for (int list = 0; list < 3; ++list) {
        int slot = c->updateSlot_[list];
        if (slot < 0) continue;
        // The slot is emptied, not erased, because runList may be walking this list and the other
        // components' stored slots must stay correct.
        lists_[list][static_cast<std::size_t>(slot)] = nullptr;
        c->updateSlot_[list] = -1;
        listsHaveHoles_ = true;
    }
}

void World::forgetPendingStart(Component* c) {
    if (!c->startPending_) return;
    c->startPending_ = false;
    // By its slot: a search per component made tearing down a large unstarted scene quadratic.
    if (c->startSlot_ < pendingStart_.size() && pendingStart_[c->startSlot_] == c) pendingStart_[c->startSlot_] = nullptr;
}

// Closes the holes while keeping the order and renumbers the slots: in [A, null, B], B moves from
// slot 2 to slot 1. It must not run during a runList pass, whose index would then skip components.
void World::compactLists() {
    for (int list = 0; list < 3; ++list) {
        auto& v = lists_[list];
        std::size_t out = 0;
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (!v[i]) continue;
            v[i]->updateSlot_[list] = static_cast<int>(out);
            v[out++] = v[i];
        }
        v.resize(out);
    }
    listsHaveHoles_ = false;
}

void World::destroyTree(SceneObject* o) {
    // Disable everything first, then deliver onDestroy, then mark the whole tree dead.
    struct Walk {
        static void collect(SceneObject* o, std::vector<SceneObject*>& out) {
            // A subtree destroyed earlier in the frame is already flagged and has had its
            // callbacks, so it is left out here. The flag also makes a nested destroy() of any
            // object in this tree a no-op.
            if (o->destroying_) return;
            o->destroying_ = true;
            out.push_back(o);
            for (std::size_t i = 0; i < o->children_.size(); ++i) collect(o->children_[i].get(), out);
        }
    };
    std::vector<SceneObject*> tree;
    Walk::collect(o, tree);
    for (SceneObject* obj : tree)
        for (std::size_t i = 0; i < obj->components_.size(); ++i) deliverDisable(obj->components_[i].get());
    for (SceneObject* obj : tree) {
        for (std::size_t i = 0; i < obj->components_.size(); ++i) {
            Component* c = obj->components_[i].get();
            if (c->destroyed_) continue;
            c->destroyed_ = true;
            forgetPendingStart(c);
            // Needed besides the stop in deliverDisable, which comes before onDisable and is
            // skipped when the callbacks were already off.
            routines_->stopAll(c);
            // A component whose object was never active got no awake, so it gets no onDestroy
            // either.
            if (c->awoken_) c->onDestroy();
            c->markDestroyed();
        }
    }
    for (SceneObject* obj : tree) obj->markDestroyed();
    // The top object alone is queued, since it owns the rest of the tree.
    deadObjects_.push_back(o);
}

void World::destroy(SceneObject* object) {
    if (!object || !object->isAlive() || object->destroying_) return;
    destroyTree(object);
}

// Follows the same order as destroyTree for one component: disable, onDestroy, mark dead, then
// queue for sweep. The flag is set before onDestroy, so destroying it again from there does
// nothing.
void World::destroy(Component* c) {
    if (!c || c->destroyed_) return;
    deliverDisable(c);
    c->destroyed_ = true;
    forgetPendingStart(c);
    routines_->stopAll(c);
    if (c->awoken_) c->onDestroy();
    c->markDestroyed();
    deadComponents_.push_back(c);
}

// Works in stages: copy the tree while collecting the handles inside it, redirect those handles,
// place the copy, attach the components, then activate. A dead original gives null.
SceneObject* World::instantiate(const SceneObject& original, SceneObject* parent, bool keepWorldPose) {
    if (!original.isAlive()) return nullptr;
    detail::CloneContext ctx;
    detail::CloneContext* outer = detail::CloneContext::active();
    // The previous context is saved and put back after copying, so an instantiate started inside
    // another one does not mix up their handles.
    detail::CloneContext::active() = &ctx;

    std::unordered_map<detail::Lifeline*, std::shared_ptr<detail::Lifeline>> map;
    struct Pending {
        SceneObject* copy;
        Component* component;
        Component::Cloner cloner;
        unsigned char mask;
    };
    std::vector<Pending> pending;

    struct Copier {
        World& world;
        decltype(map)& lifelines;
        std::vector<Pending>& pending;
        std::unique_ptr<SceneObject> copy(const SceneObject& src) {
            std::unique_ptr<SceneObject> dst(new SceneObject(src.name_, world));
            dst->tag_ = src.tag_;
            dst->layer_ = src.layer_;
            dst->activeSelf_ = src.activeSelf_;
            dst->transform_.setLocalPose(src.transform_.localPosition(), src.transform_.localRotation(),
                                         src.transform_.localScale());
            // Maps the original's lifeline to the copy's; components are entered the same way
            // below, so handles to either kind can be redirected.
            lifelines[src.lifeline().get()] = dst->lifeline();
            for (const auto& c : src.components_) {
                if (c->destroyed_) continue;
                if (!c->cloner_) {
                    Log::assertion("instantiate: a component of '" + src.name_ + "' cannot be copied", &src);
                    continue;
                }
                Component* cc = c->cloner_(*c);
                lifelines[c->lifeline().get()] = cc->lifeline();
                // The cloned component has no owner until the attach loop below wraps it in a
                // unique_ptr, and its mask travels along so the copy joins the same update lists.
                pending.push_back({dst.get(), cc, c->cloner_, c->updateMask_});
            }
            for (const auto& child : src.children_) {
                if (!child->isAlive()) continue;
                auto cc = copy(*child);
                cc->parent_ = dst.get();
                dst->children_.push_back(std::move(cc));
            }
            return dst;
        }
    } copier{*this, map, pending};

    std::unique_ptr<SceneObject> root = copier.copy(original);
    detail::CloneContext::active() = outer;
    // Done after the whole tree is copied, as a handle may point to an object copied later than
    // its holder. A handle to a button inside the tree is found in the map and switched; one to a
    // camera outside is not found and stays.
    for (auto* slot : ctx.handles) {
        if (!*slot) continue;
        auto found = map.find(slot->get());
        if (found != map.end()) *slot = found->second;
    }

    // Place the copy, then bring its components to life.
    SceneObject* raw = root.get();
    Scene* scene = parent ? parent->scene_ : activeScene_;
    struct Assign {
        static void run(SceneObject* o, Scene* s, bool parentActive) {
            o->scene_ = s;
            o->activeInHierarchy_ = parentActive && o->activeSelf_;
            for (auto& c : o->children_) run(c.get(), s, o->activeInHierarchy_);
        }
    };
    if (parent) {
        raw->parent_ = parent;
        if (keepWorldPose) {
            const Transform& src = original.transform();
            glm::vec3 wp = src.position();
            glm::quat wr = src.rotation();
            parent->children_.push_back(std::move(root));
            // Set after parent_ is assigned, so that the local values are worked out against the
            // new parent. Position and rotation are kept this way; the scale remains the copied
            // local scale.
            raw->transform_.setPositionAndRotation(wp, wr);
        } else {
            parent->children_.push_back(std::move(root));
        }
    } else {
        if (keepWorldPose) raw->transform_.setPositionAndRotation(original.transform().position(), original.transform().rotation());
        scene->roots_.push_back(std::move(root));
    }
    // Every component goes onto its copy while the whole copy still counts as inactive; then the
    // copy comes to life at once, so no awake runs before the rest of the copy is in place.
    Assign::run(raw, scene, false);
    raw->transform_.setLocalPose(raw->transform_.localPosition(), raw->transform_.localRotation(), raw->transform_.localScale());
    for (auto& p : pending) {
        p.copy->attach(std::unique_ptr<Component>(p.component), p.cloner, p.mask);
    }
    raw->refreshActive(parent ? parent->activeInHierarchy_ : true);
    return raw;
}

SceneObject* World::find(std::string_view nameOrPath) const {
    if (nameOrPath.empty()) return nullptr;
    const bool isPath = nameOrPath.find('/') != std::string_view::npos;
    std::string_view trimmed = nameOrPath.front() == '/' ? nameOrPath.substr(1) : nameOrPath;
    // "/Canvas" counts as a path and matches root objects alone, while plain "Canvas" matches at
    // any depth. "Canvas/Panel/Button" splits into root "Canvas" and rest "Panel/Button". A root
    // without a fitting active object does not end the search, as a later root may share its name.
    if (isPath) {
        auto slash = trimmed.find('/');
        std::string_view rootName = trimmed.substr(0, slash);
        std::string_view rest = slash == std::string_view::npos ? std::string_view{} : trimmed.substr(slash + 1);
        for (const auto& scene : scenes_) {
            for (const auto& root : scene->roots_) {
                if (!root->isAlive() || root->name_ != rootName) continue;
                SceneObject* o = rest.empty() ? root.get() : root->find(rest);
                if (o && o->activeInHierarchy()) return o;
            }
        }
        return nullptr;
    }
    struct Search {
        static SceneObject* run(SceneObject* o, std::string_view name) {
            // An inactive object ends its branch, since nothing below it can be active in the
            // hierarchy. Otherwise the search is depth first, with a parent tested before its
            // children.
            if (!o->isAlive() || !o->activeInHierarchy()) return nullptr;
            if (o->name_ == name) return o;
            for (auto& c : o->children_)
                if (SceneObject* f = run(c.get(), name)) return f;
            return nullptr;
        }
    };
    for (const auto& scene : scenes_)
        for (const auto& root : scene->roots_)
            if (SceneObject* f = Search::run(root.get(), trimmed)) return f;
    return nullptr;
}

std::size_t World::objectCount() const {
    struct Count {
        static std::size_t run(const SceneObject* o) {
            // A dead object is left out together with its children; inactive ones are counted.
            if (!o->isAlive()) return 0;
            std::size_t n = 1;
            for (std::size_t i = 0; i < o->childCount(); ++i) n += run(o->child(i));
            return n;
        }
    };
    std::size_t n = 0;
    for (const auto& scene : scenes_)
        for (const auto& root : scene->roots_) n += Count::run(root.get());
    return n;
}

// --- frames ---

void World::runStarts() {
    if (pendingStart_.empty()) return;
    // start() may create components whose start runs in the same pass.
    for (std::size_t i = 0; i < pendingStart_.size(); ++i) {
        Component* c = pendingStart_[i];
        if (!c) continue;
        if (!c->callbacksEnabled_) continue;  // starts when it is next enabled
        c->startPending_ = false;
        c->started_ = true;
        // Emptied before start(), so the component is no longer in the queue if it destroys itself
        // there.
        pendingStart_[i] = nullptr;
        c->start();
    }
    std::size_t kept = 0;
    for (Component* c : pendingStart_) {
        if (!c) continue;
        if (!c->callbacksEnabled_) {
            // Dropped from the queue with its flag cleared, so that deliverEnable queues it again
            // when it is next enabled.
            c->startPending_ = false;
            continue;
        }
        // Reached by a component that was skipped as disabled and then enabled by a later start()
        // in this pass. It waits for the next runStarts, and its slot must follow the move for
        // forgetPendingStart to find it.
        c->startSlot_ = kept;
        pendingStart_[kept++] = c;
    }
    pendingStart_.resize(kept);
}

void World::runList(int list) {
    auto& v = lists_[list];
    const std::size_t n = v.size();  // components enabled during the pass run from the next frame
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = v[i];
        // A component first enabled during update is already in the lateUpdate list, but started_
        // holds it back until runStarts has called its start().
        if (!c || !c->started_) continue;
        switch (list) {
            case 0: c->fixedUpdate(); break;
            case 1: c->update(); break;
            default: c->lateUpdate(); break;
        }
    }
}

// Advances one frame by dt seconds; negative values count as zero. Scaled time feeds time_ and the
// fixed steps, so a time scale of 0 halts those while update and lateUpdate go on with a delta of
// 0.
void World::step(double dt) {
    if (dt < 0) dt = 0;
    ++frameCount_;
    unscaledDeltaTime_ = static_cast<float>(dt);
    deltaTime_ = static_cast<float>(dt) * timeScale_;
    unscaledTime_ += dt;
    realtime_ += dt;
    time_ += deltaTime_;

    FrameHooks::run(Phase::Input);

    accumulator_ += deltaTime_;
    int steps = 0;
    // With dt 0.05 at scale 1, two steps run and about 0.01 stays for the next frame. The small
    // tolerance keeps rounding in the sum from putting off a step that is due.
    while (accumulator_ >= kFixedStep - 1e-9 && steps < kMaxFixedStepsPerFrame) {
        accumulator_ -= kFixedStep;
        fixedTime_ += kFixedStep;
        ++steps;
        runStarts();
        // Switches deltaTime() to the fixed step for fixedUpdate and its hooks; the starts above
        // still see the frame's delta.
        inFixedStep_ = true;
        runList(0);
        FrameHooks::run(Phase::FixedStep);
        inFixedStep_ = false;
    }
    // Drops the backlog so a slow frame does not burden the next ones: a 3 second frame runs 100
    // steps for 2 seconds and forgets the remaining second.
    if (steps == kMaxFixedStepsPerFrame) accumulator_ = 0;

    // Runs again because a short frame may have had no fixed step, and fixed steps may have
    // created components.
    runStarts();
    runList(1);
    FrameHooks::run(Phase::Update);
    routines_->resume(RoutineScheduler::Pass::Normal);
    runList(2);
    FrameHooks::run(Phase::LateUpdate);
    FrameHooks::run(Phase::UI);
    FrameHooks::run(Phase::Render);
    routines_->resume(RoutineScheduler::Pass::EndOfFrame);
    FrameHooks::run(Phase::EndOfFrame);
    // Comes last, since the passes above may still hold pointers to things destroyed during this
    // frame.
    sweep();
}

void World::stepRealTime() {
    auto now = std::chrono::steady_clock::now();
    double dt = std::chrono::duration<double>(now - lastRealStep_).count();
    // Stored before the frame runs, so the time spent in step() counts towards the next dt. The
    // first call measures from the world's construction.
    lastRealStep_ = now;
    step(dt);
}

void World::sweep() {
    if (listsHaveHoles_) compactLists();
    if (!deadComponents_.empty()) {
        // Moved to a local list first, so anything queued while memory is being freed goes into
        // the emptied member and not into the list being walked.
        auto dead = std::move(deadComponents_);
        deadComponents_.clear();
        for (Component* c : dead) {
            SceneObject* owner = c->owner_;
            // Components are handled before objects because this check reads the owner, which must
            // still be allocated.
            if (owner->destroying_) continue;  // freed with its object
            auto& list = owner->components_;
            auto it = std::find_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; });
            if (it != list.end()) list.erase(it);
        }
    }
    if (!deadObjects_.empty()) {
        auto dead = std::move(deadObjects_);
        deadObjects_.clear();
        // One pass over each list that holds dead objects: erasing them one by one is quadratic.
        std::vector<std::vector<std::unique_ptr<SceneObject>>*> lists;
        for (SceneObject* o : dead) {
            // If a child and later its parent are destroyed in one frame, both are queued, but
            // freeing the parent frees the child too.
            if (o->parent_ && o->parent_->destroying_) continue;  // goes with its parent
            lists.push_back(o->parent_ ? &o->parent_->children_ : &o->scene_->roots_);
        }
        // Siblings that died together give the same list several times; sorting lets unique reduce
        // that to one pass per list.
        std::sort(lists.begin(), lists.end());
        lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
        std::vector<std::unique_ptr<SceneObject>> graveyard;
        for (auto* list : lists) {
            // The stable form keeps the surviving siblings in their order, which child indexes and
            // look-ups depend on.
            auto keep = std::stable_partition(list->begin(), list->end(), [](const auto& p) { return !p->destroying_; });
            for (auto it = keep; it != list->end(); ++it) graveyard.push_back(std::move(*it));
            list->erase(keep, list->end());
        }
        // The objects are freed after all the lists are in order again, so no destructor runs
        // while one is half rearranged.
        graveyard.clear();
    }
    // Must follow the object pass, which may have worked on the roots_ of these scenes.
    unloadedScenes_.clear();
}

// --- free functions ---

SceneObject* createObject(std::string name, SceneObject* parent) {
    // These shortcuts need an existing World, unlike the Time functions below, which have fallback
    // values.
    return World::current()->createObject(std::move(name), parent);
}
void destroy(SceneObject* object) { World::current()->destroy(object); }
void destroy(Component* component) { World::current()->destroy(component); }
SceneObject* instantiate(const SceneObject& original, SceneObject* parent, bool keepWorldPose) {
    return World::current()->instantiate(original, parent, keepWorldPose);
}
SceneObject* find(std::string_view nameOrPath) { return World::current()->find(nameOrPath); }

// --- Time ---

namespace Time {
float deltaTime() { return World::current() ? World::current()->deltaTime() : 0; }
float unscaledDeltaTime() { return World::current() ? World::current()->unscaledDeltaTime() : 0; }
// Independent of the time scale: at scale 0.5 a step still lasts 0.02, but half as many run per
// real second.
float fixedDeltaTime() { return kFixedStep; }
double time() { return World::current() ? World::current()->time() : 0; }
double unscaledTime() { return World::current() ? World::current()->unscaledTime() : 0; }
double realtimeSinceStartup() { return World::current() ? World::current()->realtime() : 0; }
std::uint64_t frameCount() { return World::current() ? World::current()->frameCount() : 0; }
// Without a world the scale reads as 1, the neutral factor, while the clocks and deltas above read
// as 0.
float timeScale() { return World::current() ? World::current()->timeScale() : 1.0f; }
void setTimeScale(float scale) {
    if (World::current()) World::current()->setTimeScale(scale);
}
bool inFixedStep() { return World::current() && World::current()->inFixedStep(); }
}  // namespace Time

}  // namespace Engine

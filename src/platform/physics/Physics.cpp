#include "platform/physics/Physics.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/physics/PhysicsWorld.h"

namespace Engine {

namespace {
// Colliders enabled since the last build are tested one by one until there are this many.
constexpr std::size_t kLooseLimit = 64;

struct State {
    std::vector<Collider*> tree;
    std::vector<Bounds> boxes;
    PhysicsDetail::Bvh bvh;
    std::vector<Collider*> loose;
    unsigned long long seenChanges = ~0ull;
    bool dirty = true;
    std::size_t removed = 0;
    std::size_t moved = 0;
    bool backfaces = false;
};
State& state() {
    static State s;
    return s;
}

void rebuild() {
    State& s = state();
    for (Collider* c : s.tree)
        if (c) PhysicsWorld::treeIndex(c) = 0;
    for (Collider* c : s.loose) PhysicsWorld::treeIndex(c) = 0;
    s.tree.clear();
    s.boxes.clear();
    s.loose.clear();
    for (Collider* c : PhysicsWorld::all()) {
        PhysicsWorld::refresh(c);
        s.tree.push_back(c);
        s.boxes.push_back(PhysicsWorld::cachedBounds(c));
        PhysicsWorld::treeIndex(c) = static_cast<int>(s.tree.size());
    }
    s.bvh.build(s.boxes);
    s.removed = s.moved = 0;
}
}  // namespace

std::vector<Collider*>& PhysicsWorld::treeColliders() { return state().tree; }
std::vector<Collider*>& PhysicsWorld::loose() { return state().loose; }
PhysicsDetail::Bvh& PhysicsWorld::bvh() { return state().bvh; }

void PhysicsWorld::added(Collider* c) {
    State& s = state();
    s.loose.push_back(c);
    treeIndex(c) = -static_cast<int>(s.loose.size());
    s.dirty = true;
}

void PhysicsWorld::removed(Collider* c) {
    State& s = state();
    int& index = treeIndex(c);
    if (index > 0) {
        s.tree[static_cast<std::size_t>(index - 1)] = nullptr;
        ++s.removed;
    } else if (index < 0) {
        // Swap with the last loose collider, which takes over the freed place.
        const auto at = static_cast<std::size_t>(-index - 1);
        Collider* last = s.loose.back();
        s.loose[at] = last;
        treeIndex(last) = index;
        s.loose.pop_back();
    }
    index = 0;
}

void PhysicsWorld::markDirty() { state().dirty = true; }

void PhysicsWorld::sync(bool force) {
    State& s = state();
    const unsigned long long changes = Transform::changeCount();
    const std::size_t live = s.tree.size() - s.removed;
    if (s.loose.size() > kLooseLimit || (s.removed > 64 && s.removed > live / 4)) {
        rebuild();
    } else if (force || s.dirty || changes != s.seenChanges) {
        bool any = false;
        for (std::size_t i = 0; i < s.tree.size(); ++i) {
            Collider* c = s.tree[i];
            if (!c || !refresh(c)) continue;
            s.boxes[i] = cachedBounds(c);
            any = true;
            ++s.moved;
        }
        for (Collider* c : s.loose) refresh(c);
        if (any) {
            // Far-moved boxes loosen the tree; rebuild once many have moved.
            if (s.moved > live / 8 + 64)
                rebuild();
            else
                s.bvh.refit(s.boxes);
        }
    }
    s.seenChanges = changes;
    s.dirty = false;
}

namespace Physics {

namespace {
bool valid(const Ray& ray, float maxDistance) {
    return maxDistance >= 0 && !std::isnan(maxDistance) && !std::isnan(ray.origin.x + ray.origin.y + ray.origin.z) &&
           !std::isnan(ray.direction.x + ray.direction.y + ray.direction.z);
}
bool onLayer(const Collider* c, std::uint32_t mask) {
    const int layer = c->sceneObject().layer();
    return layer >= 0 && layer < 32 && (mask & (1u << layer));
}
}  // namespace

bool raycast(const Ray& ray, RaycastHit& hit, float maxDistance, std::uint32_t layerMask) {
    if (!valid(ray, maxDistance)) return false;
    bool found = false;
    float best = maxDistance;
    PhysicsWorld::query(ray, maxDistance, [&](Collider* c, float& limit) {
        if (!onLayer(c, layerMask)) return;
        RaycastHit h;
        if (c->raycast(ray, h, std::min(limit, best))) {
            hit = h;
            best = h.distance;
            limit = h.distance;
            found = true;
        }
    });
    return found;
}

bool raycast(const Ray& ray, float maxDistance, std::uint32_t layerMask) {
    RaycastHit hit;
    return raycast(ray, hit, maxDistance, layerMask);
}

int raycastAll(const Ray& ray, std::vector<RaycastHit>& out, float maxDistance, std::uint32_t layerMask) {
    out.clear();
    if (!valid(ray, maxDistance)) return 0;
    PhysicsWorld::query(ray, maxDistance, [&](Collider* c, float&) {
        if (!onLayer(c, layerMask)) return;
        RaycastHit h;
        if (c->raycast(ray, h, maxDistance)) out.push_back(h);
    });
    std::stable_sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return static_cast<int>(out.size());
}

std::vector<RaycastHit> raycastAll(const Ray& ray, float maxDistance, std::uint32_t layerMask) {
    std::vector<RaycastHit> out;
    raycastAll(ray, out, maxDistance, layerMask);
    return out;
}

bool raycastBruteForce(const Ray& ray, RaycastHit& hit, float maxDistance, std::uint32_t layerMask) {
    if (!valid(ray, maxDistance)) return false;
    bool found = false;
    float best = maxDistance;
    for (Collider* c : PhysicsWorld::all()) {
        if (!onLayer(c, layerMask)) continue;
        RaycastHit h;
        if (c->raycast(ray, h, best)) {
            hit = h;
            best = h.distance;
            found = true;
        }
    }
    return found;
}

bool queriesHitBackfaces() { return state().backfaces; }
void setQueriesHitBackfaces(bool hit) { state().backfaces = hit; }
void syncTransforms() { PhysicsWorld::sync(true); }
std::size_t colliderCount() { return PhysicsWorld::all().size(); }

}  // namespace Physics
}  // namespace Engine

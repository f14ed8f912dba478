// Ray casts against many box colliders: the broad phase against the plain reference, a flat array
// of the same oriented boxes tested one after the other (no scene, no components), in the same
// run. Prints casts per second of both and their ratio (goal: at least 50x). Then tears down a
// world of as many colliders that no ray query has seen (no broad-phase tree) against setting it
// up (goal: teardown no slower than set-up, which is linear).
//   ardentix_bench_physics                 50,000 colliders
//   ARDENTIX_BENCH_FULL=1 ...              100,000 colliders
// ARDENTIX_BENCH_COLLIDERS sets the collider count, ARDENTIX_BENCH_RAYS the casts through the broad
// phase (default 20000; one in 500 of them, at least 10, go through the flat array).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "../support/BenchSize.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Physics.h"

namespace {
long envOr(const char* name, long fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    long n = std::strtol(v, nullptr, 10);
    return n > 0 ? n : fallback;
}

template <class F>
double seconds(F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One box of the flat reference: centre, turn about Y (as sine and cosine) and half extents.
struct FlatBox {
    glm::vec3 centre;
    float sin, cos;
    glm::vec3 half;
};

// Nearest hit distance along the ray (direction normalised) within maxDistance; false: none.
bool flatRaycast(const std::vector<FlatBox>& boxes, const Engine::Ray& ray, float maxDistance, float& best) {
    bool found = false;
    best = maxDistance;
    for (const FlatBox& b : boxes) {
        // Into the box's frame: undo the turn about Y.
        const glm::vec3 o = ray.origin - b.centre;
        const glm::vec3 lo(b.cos * o.x - b.sin * o.z, o.y, b.sin * o.x + b.cos * o.z);
        const glm::vec3 d = ray.direction;
        const glm::vec3 ld(b.cos * d.x - b.sin * d.z, d.y, b.sin * d.x + b.cos * d.z);
        float t0 = 0, t1 = best;
        bool miss = false;
        for (int a = 0; a < 3 && !miss; ++a) {
            if (std::abs(ld[a]) < 1e-12f) {
                miss = std::abs(lo[a]) > b.half[a];
                continue;
            }
            float n = (-b.half[a] - lo[a]) / ld[a], f = (b.half[a] - lo[a]) / ld[a];
            if (n > f) std::swap(n, f);
            t0 = std::max(t0, n);
            t1 = std::min(t1, f);
            miss = t0 > t1;
        }
        if (!miss && t0 < best) {
            best = t0;
            found = true;
        }
    }
    return found;
}
}  // namespace

int main() {
    using namespace Engine;
    Log::setConsoleOutput(false);
    const bool full = BenchSupport::fullSize();
    const long colliders = envOr("ARDENTIX_BENCH_COLLIDERS", full ? 100000 : 50000);
    const long rays = envOr("ARDENTIX_BENCH_RAYS", 20000);
    const long flatRays = std::max(10L, rays / 500);

    std::mt19937 rng(42);
    // A city-like field: boxes spread over a square, a few units each.
    const float side = std::sqrt(static_cast<float>(colliders)) * 4.0f;
    std::uniform_real_distribution<float> xz(-side / 2, side / 2), h(0, 20), size(0.5f, 3.0f), turn(0, 360);
    // Grouped under parents as a loaded model would be.
    auto populate = [&](World& world, std::vector<FlatBox>* flat) {
        std::vector<SceneObject*> groups;
        for (long g = 0; g < (colliders + 999) / 1000; ++g) groups.push_back(world.createObject("group"));
        for (long i = 0; i < colliders; ++i) {
            SceneObject* o = world.createObject("box", groups[static_cast<std::size_t>(i / 1000)]);
            const glm::vec3 centre(xz(rng), h(rng), xz(rng));
            const float yaw = turn(rng);
            const glm::vec3 extent(size(rng), size(rng), size(rng));
            o->transform().setPositionAndRotation(centre, Math::euler({0, yaw, 0}));
            o->addComponent<BoxCollider>()->setSize(extent);
            if (flat) {
                const float r = glm::radians(yaw);
                flat->push_back({centre, std::sin(r), std::cos(r), extent * 0.5f});
            }
        }
    };

    // Teardown of colliders no query has put in a tree, against their set-up.
    double teardownSetup = 0, teardown = 0;
    {
        auto doomed = std::make_unique<World>();
        teardownSetup = seconds([&] { populate(*doomed, nullptr); });
        teardown = seconds([&] { doomed.reset(); });
    }

    World world;
    std::vector<FlatBox> flat;
    flat.reserve(static_cast<std::size_t>(colliders));
    double setup = seconds([&] { populate(world, &flat); });
    std::vector<Ray> queries;
    std::uniform_real_distribution<float> dir(-1, 1);
    for (long i = 0; i < rays; ++i)
        queries.emplace_back(glm::vec3(xz(rng), h(rng) + 5, xz(rng)), glm::vec3(dir(rng), dir(rng) * 0.3f, dir(rng)));

    double build = seconds([] { Physics::syncTransforms(); });
    long hitsTree = 0, hitsFlat = 0, mismatches = 0, flatDisagree = 0;
    double tree = seconds([&] {
        RaycastHit hit;
        for (const Ray& r : queries) hitsTree += Physics::raycast(r, hit, 200.0f);
    });
    double reference = seconds([&] {
        float d = 0;
        for (long i = 0; i < flatRays; ++i) hitsFlat += flatRaycast(flat, queries[static_cast<std::size_t>(i)], 200.0f, d);
    });
    // The broad phase must agree with testing every collider, and (for information) with the flat
    // array's own box test.
    for (long i = 0; i < flatRays; ++i) {
        RaycastHit a, b;
        const Ray& r = queries[static_cast<std::size_t>(i)];
        bool ha = Physics::raycast(r, a, 200.0f), hb = Physics::raycastBruteForce(r, b, 200.0f);
        if (ha != hb || (ha && a.collider != b.collider)) ++mismatches;
        float d = 0;
        const bool hf = flatRaycast(flat, r, 200.0f, d);
        if (hf != ha || (ha && std::abs(d - a.distance) > 1e-2f * std::max(1.0f, d))) ++flatDisagree;
    }

    const double treeRate = static_cast<double>(rays) / tree;
    const double flatRate = static_cast<double>(flatRays) / reference;
    std::printf("colliders %ld (set-up %.2f s, broad phase build %.3f s)\n", colliders, setup, build);
    std::printf("broad phase: %ld casts, %.0f casts/s, %.1f%% hit\n", rays, treeRate, 100.0 * static_cast<double>(hitsTree) / static_cast<double>(rays));
    std::printf("flat array of boxes: %ld casts, %.1f casts/s, %ld hits (%ld casts disagree with the colliders)\n", flatRays,
                flatRate, hitsFlat, flatDisagree);
    std::printf("broad phase against testing every collider: %ld mismatches\n", mismatches);
    std::printf("teardown of %ld colliders never queried: %.3f s, their set-up %.3f s\n", colliders, teardown, teardownSetup);
    std::printf("ratio: broad-phase casts per second / flat array of boxes = %.1f (goal >= 50)\n", treeRate / flatRate);
    std::printf("ratio: collider teardown time / set-up time = %.2f (goal <= 1)\n", teardown / teardownSetup);
    return mismatches == 0 ? 0 : 1;
}

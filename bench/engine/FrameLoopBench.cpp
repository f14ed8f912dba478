// Frame loop cost and heap allocations per frame in steady state: objects with one updating
// component each, and routines waiting on the next frame.
//   ardentix_bench_engine                 10,000 objects, 1,000 routines
//   ARDENTIX_BENCH_FULL=1 ...             100,000 objects, 10,000 routines
// Google Benchmark's series first, then the ratio lines: a frame of the updating objects against a
// plain loop that calls the same update of every component through a vector of base-class pointers
// (what a frame must do at least), and allocations per frame. Times are the best of alternating rounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "../support/BenchSize.h"
#include "platform/engine/Engine.h"
#include "support/GlobalNew.h"

namespace {
std::atomic<long long> allocations{0};
}

void* replacedAllocate(std::size_t n, std::size_t alignment) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return GlobalNew::systemAllocate(n, alignment);
}
// Not inlined into the replaced operator delete: GCC would then see free() on what the replaced
// operator new returned and warn of a mismatch (-Wmismatched-new-delete), though that new mallocs.
[[gnu::noinline]] void replacedRelease(void* p) noexcept { std::free(p); }

namespace {
struct Spinner : Engine::Component {
    float angle = 0;
    void update() override {
        angle += Engine::Time::deltaTime();
        if (angle > 360.0f) angle -= 360.0f;
    }
};

struct Host : Engine::Component {};

Engine::Routine waitForever(long long& counter) {
    for (;;) {
        co_await Engine::nextFrame();
        ++counter;
    }
}

int objectCount() { return BenchSupport::fullSize() ? 100000 : 10000; }
int routineCount() { return BenchSupport::fullSize() ? 10000 : 1000; }

void BM_FrameWithUpdatingObjects(benchmark::State& state) {
    Engine::Log::setConsoleOutput(false);
    Engine::World world;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) Engine::createObject("o")->addComponent<Spinner>();
    world.step(0.016);
    world.step(0.016);
    long long before = allocations.load();
    long long frames = 0;
    for (auto _ : state) {
        world.step(0.016);
        ++frames;
    }
    state.counters["allocs/frame"] = static_cast<double>(allocations.load() - before) / static_cast<double>(frames);
    state.counters["objects"] = n;
}

void BM_FrameWithWaitingRoutines(benchmark::State& state) {
    Engine::Log::setConsoleOutput(false);
    Engine::World world;
    Host* host = Engine::createObject("host")->addComponent<Host>();
    long long counter = 0;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) host->startRoutine(waitForever(counter));
    world.step(0.016);
    world.step(0.016);
    long long before = allocations.load();
    long long frames = 0;
    for (auto _ : state) {
        world.step(0.016);
        ++frames;
    }
    state.counters["allocs/frame"] = static_cast<double>(allocations.load() - before) / static_cast<double>(frames);
    state.counters["resumes/frame"] = static_cast<double>(counter) / static_cast<double>(frames + 2);
}

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Steady frames: the best frame time and the heap allocations made during the frames.
struct SteadyFrames {
    double best = 1e30;
    long long allocated = 0, frames = 0;
    void step(Engine::World& world) {
        const long long before = allocations.load();
        const auto t0 = Clock::now();
        world.step(0.016);
        best = std::min(best, since(t0));
        allocated += allocations.load() - before;
        ++frames;
    }
    double allocationsPerFrame() const { return static_cast<double>(allocated) / static_cast<double>(frames); }
};

// Frames against the plain loop over the same components, and allocations per frame: objects
// first, then routines.
void ratios() {
    Engine::Log::setConsoleOutput(false);
    constexpr int kRounds = 10, kFrames = 10;
    const int n = objectCount();
    {
        Engine::World world;
        // Called through the base class, as a frame must: a Spinner* would let the compiler call
        // Spinner::update directly, without the dispatch every component type needs.
        std::vector<Engine::Component*> spinners;
        spinners.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) spinners.push_back(Engine::createObject("o")->addComponent<Spinner>());
        world.step(0.016);
        world.step(0.016);
        SteadyFrames steady;
        double loop = 1e30;
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < kFrames; ++i) {
                steady.step(world);
            }
            for (int i = 0; i < kFrames; ++i) {
                const auto t0 = Clock::now();
                for (Engine::Component* s : spinners) s->update();
                loop = std::min(loop, since(t0));
            }
        }
        std::printf("frame with %d updating objects: %.3f ms; plain loop over their updates: %.3f ms\n", n,
                    steady.best * 1000.0, loop * 1000.0);
        std::printf("ratio: frame / plain loop over the same updates = %.2f (goal <= 2)\n", steady.best / loop);
        std::printf("ratio: heap allocations per steady frame with updating objects = %.2f (goal <= 0)\n",
                    steady.allocationsPerFrame());
    }
    {
        Engine::World world;
        Host* host = Engine::createObject("host")->addComponent<Host>();
        long long counter = 0;
        for (int i = 0; i < routineCount(); ++i) host->startRoutine(waitForever(counter));
        world.step(0.016);
        world.step(0.016);
        SteadyFrames steady;
        for (int i = 0; i < kRounds * kFrames; ++i) {
            steady.step(world);
        }
        std::printf("frame with %d routines waiting for the next frame: %.3f ms\n", routineCount(), steady.best * 1000.0);
        std::printf("ratio: heap allocations per steady frame with waiting routines = %.2f (goal <= 0)\n",
                    steady.allocationsPerFrame());
    }
}
}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("BM_FrameWithUpdatingObjects", BM_FrameWithUpdatingObjects)
        ->Arg(objectCount())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FrameWithWaitingRoutines", BM_FrameWithWaitingRoutines)
        ->Arg(routineCount())
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ratios();
    return 0;
}

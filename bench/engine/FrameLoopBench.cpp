// Frame loop cost and heap allocations per frame in steady state: 100,000 objects with one updating
// component each, and 10,000 routines waiting on the next frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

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
BENCHMARK(BM_FrameWithUpdatingObjects)->Arg(100000)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_FrameWithWaitingRoutines)->Arg(10000)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();

// Content bundles from the network or the cache: parsing, then loading the first scene into a world
// with the model service's component readers registered, then unloading it.
#include "FuzzSupport.h"
#include "lumeo/LumeoComponentReaders.h"
#include "platform/bundle/ComponentReaders.h"
#include "platform/bundle/ContentBundle.h"
#include "platform/engine/Engine.h"

ARDENTIX_FUZZ_QUIET_LOG

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Engine::World* world = [] {
        auto* w = new Engine::World();
        Engine::Bundle::registerBuiltInReaders();
        Ardentix::Lumeo::registerLumeoComponentReaders();
        return w;
    }();
    auto loaded = Engine::Bundle::ContentBundle::loadFromMemory(fuzzBytes(data, size), "fuzz");
    if (!loaded.bundle) return 0;
    (void)loaded.bundle->assetNames();
    if (loaded.bundle->isSceneBundle()) {
        auto op = loaded.bundle->loadSceneAsync(loaded.bundle->scenePaths().front());
        for (int i = 0; i < 200 && !op->isDone(); ++i) world->step(0.02);
        if (op->succeeded()) {
            auto unload = Engine::Bundle::ContentBundle::unloadSceneAsync(op->scene());
            for (int i = 0; i < 20 && unload && !unload->isDone(); ++i) world->step(0.02);
        }
    }
    loaded.bundle->unload(true);
    world->step(0.02);
    return 0;
}

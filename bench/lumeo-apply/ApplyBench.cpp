// Putting the model service's materials on a model: MaterialManager's application (find each
// material's reference, then every renderer through its MaterialBehaviour, with the shadow rule)
// against a plain loop that assigns the same materials to the same renderers: the same walk over
// the model's references and objects, setting each renderer's material directly. A loop over
// renderer pointers collected beforehand is printed for information.
//
//   ardentix_bench_lumeo_apply                 10,000 renderers, 500 materials
//   ARDENTIX_BENCH_FULL=1 ardentix_bench_lumeo_apply   100,000 renderers
//
// Prints the times, the time per renderer (constant when the cost grows linearly) and the ratios
// (goal: at most 2 against the plain loop over the objects, the median of the rounds' ratios).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../support/BenchSize.h"
#include "../support/Rounds.h"
#include "lumeo/MaterialBehaviour.h"
#include "lumeo/MaterialManager.h"
#include "lumeo/Model.h"
#include "platform/engine/Engine.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/render/Shader.h"

using namespace Ardentix::Lumeo;
using Clock = std::chrono::steady_clock;

namespace {

template <class F>
double timeOf(int repeat, F&& f) {
    const auto t0 = Clock::now();
    for (int i = 0; i < repeat; ++i) f();
    return std::chrono::duration<double>(Clock::now() - t0).count() / repeat;
}

}  // namespace

int main() {
    const bool full = BenchSupport::fullSize();
    const int renderers = full ? 100000 : 10000;
    const int materialCount = 500;
    Engine::Log::setConsoleOutput(false);
    Engine::World world;
    MaterialManager::install();

    // Two material sets, applied in turn so every pass really changes each renderer's material.
    const char* shaders[] = {"Orlanthe/ColorTexture", "Orlanthe/ColorTransparency", "Orlanthe/TextureBump", "Standard"};
    std::vector<std::shared_ptr<Engine::Material>> sets[2];
    for (int s = 0; s < 2; ++s)
        for (int m = 0; m < materialCount; ++m)
            sets[s].push_back(Engine::Material::create(Engine::Shader::find(shaders[(m + s) % 4]), "Material_" + std::to_string(m)));

    // The model: a root with the model component; renderer i carries material i % 500.
    auto* root = world.createObject("Model");
    root->setActive(false);
    auto* lumeo = root->addComponent<Model::LumeoBehaviourv2>();
    lumeo->materialRefs.resize(materialCount);
    for (int m = 0; m < materialCount; ++m) lumeo->materialRefs[m].key = "Material_" + std::to_string(m);
    std::vector<Engine::MeshRenderer*> plain(renderers);
    for (int i = 0; i < renderers; ++i) {
        auto* o = world.createObject("Part_" + std::to_string(i), root);
        auto* r = o->addComponent<Engine::MeshRenderer>();
        r->setSharedMaterial(sets[1][i % materialCount]);
        o->addComponent<MaterialBehaviour>();
        lumeo->materialRefs[i % materialCount].objects.emplace_back(o);
        plain[i] = r;
    }
    root->setActive(true);
    world.step(0.02);

    // The same renderers in reference order, for the plain loop.
    std::vector<Engine::MeshRenderer*> ordered;
    for (const auto& ref : lumeo->materialRefs)
        for (const auto& o : ref.objects) ordered.push_back(o->getComponent<Engine::MeshRenderer>());

    // The manager's cache holds one set or the other; a pass applies every cached material.
    std::map<std::string, std::shared_ptr<Engine::Material>> caches[2];
    for (int s = 0; s < 2; ++s)
        for (const auto& material : sets[s]) caches[s][material->name()] = material;
    int turn = 0;
    auto managerPass = [&] {
        MaterialManager::processedMaterials = caches[turn++ & 1];
        MaterialManager::ApplyCachedMaterials(lumeo);
    };
    // The reference: the same walk over the model's references and objects, assigning each
    // renderer its material directly.
    int walkTurn = 0;
    auto walkPass = [&] {
        const auto& set = sets[walkTurn++ & 1];
        for (int m = 0; m < materialCount; ++m) {
            const auto& material = set[m];
            for (const auto& ref : lumeo->materialRefs[m].objects)
                if (Engine::SceneObject* o = ref.get())
                    if (auto* r = o->getComponent<Engine::MeshRenderer>()) r->setSharedMaterial(material);
        }
    };
    // For information: renderer pointers collected beforehand, no scene look-up at all.
    int plainTurn = 0;
    auto plainPass = [&] {
        const auto& set = sets[plainTurn++ & 1];
        std::size_t k = 0;
        for (int m = 0; m < materialCount; ++m) {
            const auto& material = set[m];
            const std::size_t n = lumeo->materialRefs[m].objects.size();
            for (std::size_t j = 0; j < n; ++j, ++k) ordered[k]->setSharedMaterial(material);
        }
    };

    // Interleaved rounds, so load on the machine hits all three alike; the goal is the median of the
    // rounds' ratios, the times printed are the best of each.
    const int rounds = 15;
    const int repeat = full ? 2 : 10;
    std::vector<double> walks, raws, managers;
    managerPass();
    walkPass();
    plainPass();
    for (int r = 0; r < rounds; ++r) {
        walks.push_back(timeOf(repeat, walkPass));
        raws.push_back(timeOf(repeat, plainPass));
        managers.push_back(timeOf(repeat, managerPass));
    }
    const double walk = BenchSupport::best(walks), raw = BenchSupport::best(raws), manager = BenchSupport::best(managers);

    // Sanity: the last manager pass left its set on every renderer.
    const auto& last = sets[(turn - 1) & 1];
    for (int i = 0; i < renderers; ++i)
        if (plain[i]->sharedMaterial() != last[i % materialCount]) {
            std::fprintf(stderr, "renderer %d has the wrong material\n", i);
            return 1;
        }

    std::printf("renderers %d, materials %d\n", renderers, materialCount);
    std::printf("plain assignment loop over the model's objects  %9.3f ms\n", walk * 1e3);
    std::printf("plain loop over collected renderer pointers     %9.3f ms\n", raw * 1e3);
    std::printf("MaterialManager apply                           %9.3f ms\n", manager * 1e3);
    std::printf("time per renderer: apply %.1f ns, plain loop %.1f ns, collected pointers %.1f ns\n", manager * 1e9 / renderers,
                walk * 1e9 / renderers, raw * 1e9 / renderers);
    std::printf("ratio: material apply time / plain loop over the objects = %.2f (goal <= 2)\n",
                BenchSupport::medianRatio(managers, walks));
    std::printf("ratio: material apply time / loop over collected renderer pointers = %.2f (information)\n",
                BenchSupport::medianRatio(managers, raws));
    return 0;
}

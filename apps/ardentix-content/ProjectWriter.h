#pragma once
// Writing one project of the demo content, and the bundles of every model.
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Catalog.h"
#include "Items.h"
#include "Output.h"
#include "Random.h"
#include "Records.h"
#include "platform/bundle/BundleWriter.h"

namespace Ardentix::Content {

struct ProjectResult {
    int bundles = 0;
    std::size_t largestModel = 0;
};

// Runs fn(0..n-1) on a few threads; stops handing out work once one call returns false.
template <class Fn>
void parallelFor(std::size_t n, Fn fn) {
    const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto run = [&] {
        for (std::size_t i; !failed && (i = next++) < n;)
            if (!fn(i)) failed = true;
    };
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < std::min(workers, n); ++t) threads.emplace_back(run);
    run();
    for (std::thread& t : threads) t.join();
}

// Encodes the model as a bundle and writes it; false with the reason in `error`.
bool writeBundle(Output& out, const std::string& path, const Engine::Bundle::BundleModel& model, std::string* error);

// Everything of one project: its version bundles and models, screenshots, documents, floors,
// team and the project record. Projects are independent, so they are written in parallel.
bool writeProject(const Project& p, const Catalog& catalog, const std::vector<ItemSpec>& items, const Random& root, Output& out,
                  ProjectResult& result, std::string* error);

}  // namespace Ardentix::Content

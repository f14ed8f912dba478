#pragma once
// Generates the demo content folder served by the stand-in portal (docs/content-layout.md),
// deterministically from a seed: the same options always give byte-identical files.
#include <cstdint>
#include <string>

namespace Ardentix::Content {

struct Options {
    std::uint64_t seed = 1;
    std::string outDir;
    int projects = 26;           // at least 3
    bool large = false;          // add the benchmark model: `largeObjects` objects, `largeTextures` textures
    int largeObjects = 100000;
    int largeTextures = 500;
    // Demo values; config/settings.json ships the same ones.
    std::string demoEmail = "demo@ardentix.test";
    std::string demoPassword = "demo-password-1";
    std::string identityKey = "Qm7TzR2vLk9PwXa4HcJ8NsYd3FgUe6Bt";
    std::string outdatedIdentityKey = "Zx0dLq8RwT3mYb6VnK1sPc9HfJ4gUe2A";
    std::string companyApiKey = "company-key-7f3a9c2e";
    int companyId = 7;
    // The printed AR marker; config/settings.json ("ar") ships the same values.
    std::string markerFamily = "tag36h11";
    int markerId = 0;
    double markerSize = 0.12;
};

struct Summary {
    int projects = 0;
    int bundles = 0;
    int textures = 0;
    int materials = 0;
    int libraryItems = 0;
    std::size_t files = 0;
    std::uint64_t bytes = 0;
    std::size_t largestModelObjects = 0;
};

// Writes the content folder. Returns false with the reason in `error`; a folder that holds other
// files than a previous run's is refused rather than overwritten.
bool generate(const Options& options, Summary* summary, std::string* error);

}  // namespace Ardentix::Content

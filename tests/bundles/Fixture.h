#pragma once
// A world with a temporary data folder, the scripted transport and the cache cipher set up.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bundles/Bundle.h"
#include "bundles/BundleCache.h"
#include "foundation/BundleBehaviour.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/engine/Engine.h"
#include "platform/files/Files.h"
#include "platform/http/ScriptedTransport.h"
#include "support/Frames.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace BundleTests {

inline const std::string kKey = "0123456789abcdef";
inline const std::string kOtherKey = "fedcba9876543210fedcba98";

class CacheFixture : public ::testing::Test {
protected:
    TestSupport::LogCapture log;
    TestSupport::TempDir dir;
    Engine::World world;

    CacheFixture() {
        Engine::DataFolder::setPath(dir.path());
        Ardentix::BundleCache::resetCacheDirectory();
        cipher(true, kKey);
    }
    ~CacheFixture() override { Ardentix::Bundle::clearProcessedBundles(); }

    void cipher(bool enabled, const std::string& key) {
        Ardentix::BundleBehaviour* b = Ardentix::BundleBehaviour::Instance();
        ASSERT_NE(b, nullptr);
        b->enableEncryption = enabled;
        b->encryptionKey = key;
    }

    void frames(int n) { TestSupport::frames(world, n); }
    // Steps until the condition holds (bundle parses finish on a worker thread, so real time passes too).
    bool stepUntil(const std::function<bool()>& done, int maxFrames = 2000) {
        return TestSupport::stepUntil(world, done, maxFrames, TestSupport::RealTime::sleep(std::chrono::milliseconds(1), 51));
    }
};

// GLB bytes of a bundle with the given scene names (none: an asset-only bundle).
inline std::vector<std::uint8_t> glb(const std::vector<std::string>& scenes, int extraNodes = 0) {
    Engine::Bundle::BundleModel model;
    for (const auto& name : scenes) {
        int s = model.addScene(name);
        int root = model.addRoot(s, {.name = name + "_Root"});
        for (int i = 0; i < extraNodes; ++i) model.addChild(root, {.name = "Part" + std::to_string(i)});
    }
    if (scenes.empty()) model.addNode({.name = "Loose"});
    return Engine::Bundle::BundleWriter::write(model);
}

inline std::string text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

}  // namespace BundleTests

#pragma once
// A world with the scripted transport, the model service at https://lumeo.test/api/, the model
// description readers registered, and every static store of the client emptied before and after.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lumeo/LumeoAuthentication.h"
#include "lumeo/LumeoCommunication.h"
#include "lumeo/LumeoComponentReaders.h"
#include "lumeo/LumeoManager.h"
#include "lumeo/LumeoTextureDownloader.h"
#include "lumeo/MaterialBehaviour.h"
#include "lumeo/Model.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/bundle/ContentBundle.h"
#include "platform/engine/Engine.h"
#include "platform/http/ScriptedTransport.h"
#include "support/Frames.h"
#include "support/LogCapture.h"
#include "support/SceneLookup.h"
#include "support/client/ClientState.h"

namespace LumeoTests {

inline const std::string kService = "https://lumeo.test/api/";

using TestSupport::findIn;

class LumeoFixture : public ::testing::Test {
protected:
    TestSupport::LogCapture log;
    Engine::World world;
    Engine::Http::ScriptedTransport http;

    LumeoFixture() {
        Ardentix::Lumeo::LumeoCommunication::setDomain(kService);
        Ardentix::Lumeo::registerLumeoComponentReaders();
        TestSupport::resetModelServiceClient();
        // The client runs without the material manager here; fixtures that test it install it.
        Ardentix::Lumeo::LumeoManager::materialLoader = nullptr;
        MaterialBehaviour::cachedMaterialLookup = nullptr;
    }
    ~LumeoFixture() override { TestSupport::resetModelServiceClient(); }

    // Virtual time only: everything these tests wait for runs on the main thread.
    void frames(int n, double dt = TestSupport::kFrameSeconds) { TestSupport::frames(world, n, dt); }
    bool stepUntil(const std::function<bool()>& done, int maxFrames = 2000, double dt = TestSupport::kFrameSeconds) {
        return TestSupport::stepUntil(world, done, maxFrames, TestSupport::RealTime::none(), dt);
    }

    // Writes the model as a bundle and loads its first scene, as the bundle lifecycle does.
    Engine::Scene* load(const Engine::Bundle::BundleModel& model) {
        std::string error;
        auto bytes = Engine::Bundle::BundleWriter::write(model, &error);
        EXPECT_FALSE(bytes.empty()) << error;
        auto loaded = Engine::Bundle::ContentBundle::loadFromMemory(bytes, "fixture");
        EXPECT_TRUE(loaded) << loaded.error;
        if (!loaded) return nullptr;
        bundles_.push_back(loaded.bundle);
        auto op = loaded.bundle->loadSceneAsync(loaded.bundle->scenePaths().at(0));
        stepUntil([&] { return op->isDone(); });
        EXPECT_TRUE(op->succeeded()) << op->error();
        return op->scene();
    }

private:
    std::vector<std::shared_ptr<Engine::Bundle::ContentBundle>> bundles_;
};

// A JSON object text from fields already written as JSON ("\"a\": 1, ...").
inline std::string obj(const std::string& inner) { return "{" + inner + "}"; }

}  // namespace LumeoTests

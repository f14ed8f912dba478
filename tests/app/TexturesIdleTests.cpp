// "textures-idle" holds only when every texture that arrived is on its material and no saved
// changes (which may bring materials of their own) are still on the way.
#include <gtest/gtest.h>

#include "lumeo/LumeoTexture.h"
#include "lumeo/LumeoTextureDownloader.h"
#include "lumeo/MaterialManager.h"
#include "lumeo/MaterialProperty.h"
#include "lumeo/ModelChangesManager.h"
#include "platform/engine/Engine.h"
#include "platform/json/JsonFull.h"
#include "platform/render/Material.h"
#include "platform/render/Shader.h"
#include "platform/render/Texture2D.h"
#include "support/LogCapture.h"
#include "viewer/AppScript.h"

using namespace Ardentix::Lumeo;

namespace {

TEST(TexturesIdle, WaitsForTexturesOnTheirMaterialsAndForSavedChanges) {
    TestSupport::LogCapture log;
    Engine::World world;
    world.step(0.02);

    auto property = std::make_shared<MaterialProperty>(Engine::Json::Value::array());
    property->GeneratedMaterial = Engine::Material::create(Engine::Shader::find("Standard"), "Roof_Tiles");
    auto texture = std::make_shared<LumeoTexture>();
    texture->valid = true;
    texture->State = LumeoTexture::DownloadState::Waiting;
    property->albedoTexture = texture;
    MaterialManager::materialProperties.push_back(property);
    LumeoTextureDownloader::registeredTextures.push_back(texture);
    EXPECT_FALSE(Ardentix::App::texturesIdle()) << "still to be downloaded";

    // Decoded and out of the queue, but not on the material yet.
    texture->texture = std::make_shared<Engine::Texture2D>(4, 4);
    texture->State = LumeoTexture::DownloadState::Finished;
    LumeoTextureDownloader::registeredTextures.clear();
    EXPECT_FALSE(Ardentix::App::texturesIdle());
    property->AddTexturesToMaterial();
    EXPECT_TRUE(property->albedoTextureApplied);
    EXPECT_TRUE(Ardentix::App::texturesIdle());

    // A texture the queue gave up on does not hold the condition back.
    auto dropped = std::make_shared<LumeoTexture>();
    dropped->valid = true;
    property->normalTexture = dropped;
    EXPECT_TRUE(Ardentix::App::texturesIdle());

    ModelChangesManager* changes = ModelChangesManager::Instance();
    ASSERT_NE(changes, nullptr);
    changes->changesPending = true;
    EXPECT_FALSE(Ardentix::App::texturesIdle());
    changes->ClearSaves();
    EXPECT_TRUE(Ardentix::App::texturesIdle());

    MaterialManager::materialProperties.clear();
}

}  // namespace

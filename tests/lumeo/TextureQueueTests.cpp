// The texture download queue against the scripted transport, driven frame by frame.
#include "Fixture.h"

#include "lumeo/LumeoTexture.h"
#include "platform/image/Image.h"
#include "platform/json/JsonFull.h"
#include "platform/render/Texture2D.h"

using namespace Ardentix::Lumeo;
using Engine::Json::Value;
using Engine::Http::ScriptedReply;
using TexturePtr = std::shared_ptr<LumeoTexture>;

namespace LumeoTests {
namespace {

Value textureJson(int id, const std::string& extension, int size, const std::vector<std::string>& compressions, bool mipmaps = false,
                  int width = 8, int height = 8) {
    Value c = Value::array();
    for (const auto& s : compressions) c.push_back(s);
    return Value{{"name", "albedotexture"},
                 {"value", id},
                 {"media", Value::array({Value{{"size", size},
                                               {"extension", extension},
                                               {"mipmaps", mipmaps ? 1 : 0},
                                               {"width", width},
                                               {"height", height},
                                               {"compressions", c}}})}};
}

std::string url(int id, const std::string& compression) {
    return kService + "v2/material/textures?id[]=" + std::to_string(id) + "&compression=" + compression;
}

std::string png(int width, int height, std::uint8_t shade) {
    Engine::Image::Pixels p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 4), shade)};
    auto bytes = Engine::Image::encodePng(p);
    return std::string(bytes.begin(), bytes.end());
}

class TextureQueueTest : public LumeoFixture {
protected:
    int finished = 0;
    std::vector<float> progress;
    Engine::Scene* finishedScene = nullptr;
    Engine::SceneObject* finishedInfluence = nullptr;
    bool callbackSuccess = false;

    void listen() {
        LumeoTextureDownloader::OnTextureProgress.add([this](float p) { progress.push_back(p); });
        LumeoTextureDownloader::OnTexturesDownloadFinished.add(
            [this](Engine::Scene* s, const MaterialsObtainedCallback& cb, Engine::SceneObject* influence) {
                ++finished;
                if (cb) cb(s, true, influence);
            });
    }
    void start(Engine::SceneObject* influence = nullptr) {
        LumeoTextureDownloader::StartDownload(0, "model-key-1", world.activeScene(),
                                              [this](Engine::Scene* s, bool ok, Engine::SceneObject* i) {
                                                  finishedScene = s;
                                                  callbackSuccess = ok;
                                                  finishedInfluence = i;
                                              },
                                              Engine::AsyncOperation::Priority::Low, 10, influence);
    }
    bool runToEnd(int maxFrames = 3000) {
        return stepUntil([&] { return finished > 0; }, maxFrames, 0.1);
    }
};

TEST_F(TextureQueueTest, ValidationMessages) {
    struct Case {
        std::string json, message;
    };
    const std::string goodMedia = R"("size":10,"extension":"png","mipmaps":1,"width":4,"height":4,"compressions":["ETC2"])";
    auto with = [&](const std::string& media) { return R"({"value":5,"media":[{)" + media + "}]}"; };
    const std::vector<Case> cases = {
        {R"({"media":[]})", R"(Invalid material creation with data {"media":[]})"},
        {R"({"value":"x5","media":[]})", R"(Invalid material creation with data {"value":"x5","media":[]})"},
        {R"({"value":5})", R"(No media instance linked to texture data {"value":5})"},
        {R"({"value":5,"media":{"size":1}})", "Invalid media array type, must be array Objectgiven."},
        {R"({"value":5,"media":[]})", R"(No media textures linked to the texture set!{"value":5,"media":[]})"},
        {R"({"value":5,"media":[3]})", R"(Invalid media json object!{"value":5,"media":[3]})"},
        {with(R"("extension":"png")"), "A byte size component is required in the media instance!"},
        {with(R"("size":"10")"), "The byte size component in the media is not of type integer!"},
        {with(R"("size":10)"), "The extension component is required in the media instance!"},
        {with(R"("size":10,"extension":"png")"), "The mipmaps component is required in the media instance"},
        {with(R"("size":10,"extension":"png","mipmaps":"yes")"),
         "The mipmaps component must be given as an integer or boolean value, given: String"},
        {with(R"("size":10,"extension":"png","mipmaps":1)"), "The width component is required in the media instance!"},
        {with(R"("size":10,"extension":"png","mipmaps":1,"width":4.5)"),
         "The width component received from the media instance must be an integer, given: Float"},
        {with(R"("size":10,"extension":"png","mipmaps":1,"width":4)"), "The height component is required in the media instance!"},
        {with(R"("size":10,"extension":"png","mipmaps":1,"width":4,"height":true)"),
         "The height component received from the media instance must be an integer, given: Boolean"},
        {with(R"("size":10,"extension":"png","mipmaps":1,"width":4,"height":4)"),
         "The compressions component is required in the media instance and must be an array!"},
        {with(R"("size":10,"extension":"png","mipmaps":1,"width":4,"height":4,"compressions":"etc2")"),
         "The compressions component is not an array! given type: String"},
    };
    for (const auto& c : cases) {
        log.clear();
        auto t = LumeoTexture::create(Value::parse(c.json), LumeoTexture::DownloadPriority::High);
        EXPECT_FALSE(t->valid) << c.json;
        EXPECT_TRUE(log.contains(Engine::LogKind::Warning, c.message)) << c.json << "\nexpected: " << c.message;
    }
    EXPECT_TRUE(LumeoTextureDownloader::registeredTextures.empty());

    // Valid forms: keys ignore case, the id may be text, mipmaps as a boolean, compressions lower-cased.
    auto t = LumeoTexture::create(Value::parse(R"({"VALUE":"77","Media":[{"Size":10,"EXTENSION":"PNG","mipmaps":false,
        "width":4,"height":2,"compressions":["ETC2","Etc"]}]})"), LumeoTexture::DownloadPriority::Low);
    ASSERT_TRUE(t->valid);
    EXPECT_EQ(t->texId, 77);
    EXPECT_FALSE(t->MipMaps);
    EXPECT_EQ(t->TextureDimensions, glm::ivec2(4, 2));
    EXPECT_EQ(t->compressions, (std::vector<std::string>{"etc2", "etc"}));
    EXPECT_EQ(t->GetExtension(), ".png");
    EXPECT_EQ(LumeoTextureDownloader::registeredTextures.size(), 1u);
}

TEST_F(TextureQueueTest, CompressionChoice) {
    struct Case {
        std::string extension;
        std::vector<std::string> compressions;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"png", {"etc2", "etc"}, "etc2"}, {"PNG", {"etc2"}, "etc2"}, {"png", {"etc"}, "png"},
        {"jpg", {"etc2"}, "jpg"},         {"jpg", {"etc", "etc2"}, "etc"}, {"jpg", {}, "jpg"},
        {"jpeg", {"etc"}, "etc"},
    };
    for (const auto& c : cases) {
        LumeoTexture t;
        t.extension = c.extension;
        t.compressions = c.compressions;
        EXPECT_EQ(LumeoTextureDownloader::chooseCompression(t), c.expected) << c.extension;
    }
    EXPECT_EQ(LumeoTextureDownloader::formatForCompression("etc2"), Engine::TextureFormat::ETC2_RGBA1);
    EXPECT_EQ(LumeoTextureDownloader::formatForCompression("etc"), Engine::TextureFormat::ETC_RGB4);
    EXPECT_EQ(LumeoTextureDownloader::formatForCompression("astc"), Engine::TextureFormat::Alpha8);
}

TEST_F(TextureQueueTest, RunOrdersDecodesAndFinishes) {
    listen();
    const auto etcSize = Engine::textureDataSize(Engine::TextureFormat::ETC2_RGBA1, 8, 8, Engine::fullMipCount(8, 8));
    // Twelve textures: ids 100.. with falling sizes, plus two of lower priority that are smaller still.
    std::vector<TexturePtr> textures;
    for (int i = 0; i < 10; ++i)
        textures.push_back(LumeoTexture::create(textureJson(100 + i, "jpg", 1000 - i, {"etc2"}), LumeoTexture::DownloadPriority::High));
    textures.push_back(LumeoTexture::create(textureJson(200, "png", 5, {"etc2"}, true), LumeoTexture::DownloadPriority::Low));
    textures.push_back(LumeoTexture::create(textureJson(201, "png", 6, {}), LumeoTexture::DownloadPriority::Medium));
    for (int i = 0; i < 10; ++i) http.on("GET", url(100 + i, "JPG"), ScriptedReply::ok(png(2, 2, static_cast<std::uint8_t>(i))));
    http.on("GET", url(200, "ETC2"), ScriptedReply::ok(std::string(etcSize, '\x2A')));
    http.on("GET", url(201, "PNG"), ScriptedReply::ok(png(3, 5, 9)));

    auto* influence = Engine::createObject("ModelRoot");
    start(influence);
    // Ten requests at once: the High ones, smallest first.
    ASSERT_EQ(http.requests().size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(http.requests()[static_cast<std::size_t>(i)].url, url(109 - i, "JPG"));
    const auto* auth = http.requests()[0].header("Authorization");
    ASSERT_NE(auth, nullptr);
    EXPECT_EQ(*auth, "Bearer model-key-1");
    EXPECT_EQ(http.requests()[0].headers.size(), 1u);

    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(http.requests().size(), 12u);
    EXPECT_EQ(http.requests()[10].url, url(201, "PNG")) << "Medium before Low";
    EXPECT_EQ(http.requests()[11].url, url(200, "ETC2"));
    for (const auto& t : textures) ASSERT_TRUE(t->texture) << t->texId;
    EXPECT_EQ(textures[0]->texture->format(), Engine::TextureFormat::RGBA32);
    EXPECT_EQ(textures[0]->texture->width(), 2);
    EXPECT_EQ(textures[10]->texture->format(), Engine::TextureFormat::ETC2_RGBA1);
    EXPECT_EQ(textures[10]->texture->mipmapCount(), Engine::fullMipCount(8, 8));
    EXPECT_EQ(textures[10]->texture->rawTextureData().size(), etcSize);
    EXPECT_EQ(textures[11]->texture->width(), 3);
    EXPECT_EQ(textures[11]->texture->height(), 5);

    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(callbackSuccess);
    EXPECT_EQ(finishedInfluence, influence);
    EXPECT_EQ(finishedScene, world.activeScene());
    EXPECT_FALSE(LumeoTextureDownloader::DownloadStarted());
    ASSERT_FALSE(progress.empty());
    EXPECT_FLOAT_EQ(progress.back(), 100.0f);
    for (float p : progress) EXPECT_LE(p, 100.0f);
    EXPECT_TRUE(LumeoTextureDownloader::registeredTextures.empty());
    EXPECT_EQ(LumeoTextureDownloader::processedObjects.size(), 12u);
    frames(5);
    EXPECT_EQ(finished, 1);
}

TEST_F(TextureQueueTest, DuplicatesDownloadedOnceAndIdenticalBytesDecodedOnce) {
    listen();
    auto first = LumeoTexture::create(textureJson(7, "png", 50, {}), LumeoTexture::DownloadPriority::High);
    auto again = LumeoTexture::create(textureJson(7, "png", 50, {}), LumeoTexture::DownloadPriority::High);
    auto twin = LumeoTexture::create(textureJson(8, "png", 60, {}), LumeoTexture::DownloadPriority::High);
    EXPECT_EQ(LumeoTextureDownloader::registeredTextures.size(), 2u);
    EXPECT_EQ(LumeoTextureDownloader::TotalTextureBytes, 110u);
    const std::string same = png(4, 4, 77);
    http.on("GET", url(7, "PNG"), ScriptedReply::ok(same));
    http.on("GET", url(8, "PNG"), ScriptedReply::ok(same));
    start();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(http.count(url(7, "PNG")), 1u);
    ASSERT_TRUE(first->texture);
    EXPECT_FALSE(again->texture) << "a second registration of the same id never gets the texture";
    EXPECT_EQ(twin->texture, first->texture) << "identical bytes are decoded once";
    EXPECT_EQ(LumeoTextureDownloader::processedObjects.size(), 1u);

    // A processed id is not registered again.
    LumeoTexture::create(textureJson(7, "png", 50, {}), LumeoTexture::DownloadPriority::High);
    EXPECT_TRUE(LumeoTextureDownloader::registeredTextures.empty());
}

TEST_F(TextureQueueTest, RetriesThenDropsAfterTheSixthAttempt) {
    listen();
    auto flaky = LumeoTexture::create(textureJson(1, "png", 10, {}), LumeoTexture::DownloadPriority::High);
    auto broken = LumeoTexture::create(textureJson(2, "png", 20, {}), LumeoTexture::DownloadPriority::High);
    auto garbage = LumeoTexture::create(textureJson(3, "png", 30, {"etc2"}), LumeoTexture::DownloadPriority::High);
    http.on("GET", url(1, "PNG"), ScriptedReply::code(503, "busy"), 2);
    http.on("GET", url(1, "PNG"), ScriptedReply::ok(png(2, 2, 1)));
    http.on("GET", url(2, "PNG"), ScriptedReply::failure("Connection refused"));
    http.on("GET", url(3, "ETC2"), ScriptedReply::ok(std::string(40, '\x01')));  // not 8x8 block data
    start();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(http.count(url(1, "PNG")), 3u);
    EXPECT_TRUE(flaky->texture);
    EXPECT_EQ(http.count(url(2, "PNG")), 6u);
    EXPECT_EQ(http.count(url(3, "ETC2")), 6u);
    EXPECT_FALSE(broken->texture);
    EXPECT_FALSE(garbage->texture);
    EXPECT_EQ(broken->downloadAttempts, 6);
    EXPECT_TRUE(log.contains(Engine::LogKind::Warning, "Network retrieval error, code: 503"));
    EXPECT_TRUE(log.contains(Engine::LogKind::Warning, "Network retrieval error, code: 0"));
    int drops = 0;
    for (const auto& m : log.messages()) drops += m.text == "Removing texture with more than 5 attempts from download service...";
    EXPECT_EQ(drops, 2);
    EXPECT_TRUE(log.containsText("Texture 3.png could not be decoded"));
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(callbackSuccess);
}

TEST_F(TextureQueueTest, EmptyQueueStartRaisesItsEventsDuringTheStart) {
    std::vector<std::string> events;
    LumeoTextureDownloader::OnTextureProgress.add([&](float p) { events.push_back("progress " + std::to_string(int(p))); });
    LumeoTextureDownloader::OnTexturesDownloaded.add(
        [&](const std::vector<TexturePtr>& batch) { events.push_back("downloaded " + std::to_string(batch.size())); });
    LumeoTextureDownloader::OnTexturesDownloadFinished.add(
        [&](Engine::Scene*, const MaterialsObtainedCallback& cb, Engine::SceneObject* influence) {
            events.push_back("finished");
            cb(nullptr, true, influence);
        });
    auto* influence = Engine::createObject("Item");
    Engine::SceneObject* got = nullptr;
    LumeoTextureDownloader::StartDownload(0, "k", nullptr, [&](Engine::Scene*, bool, Engine::SceneObject* i) { got = i; },
                                          Engine::AsyncOperation::Priority::Low, 10, influence);
    EXPECT_EQ(events, (std::vector<std::string>{"progress 100", "downloaded 0", "finished"}));
    EXPECT_EQ(got, influence);
    EXPECT_FALSE(LumeoTextureDownloader::DownloadStarted());
    frames(3);
    EXPECT_EQ(events.size(), 3u);
}

TEST_F(TextureQueueTest, AStartWhileRunningIsReportedWhenThatRunFinishes) {
    listen();
    LumeoTexture::create(textureJson(1, "png", 10, {}), LumeoTexture::DownloadPriority::High);
    http.on("GET", url(1, "PNG"), ScriptedReply::ok(png(2, 2, 5)).after(3));
    std::vector<std::string> reported;
    auto* first = Engine::createObject("Model");
    auto* second = Engine::createObject("Item");
    auto report = [&](Engine::Scene*, bool ok, Engine::SceneObject* i) { reported.push_back(i->name() + (ok ? " ok" : " failed")); };
    LumeoTextureDownloader::StartDownload(0, "k", nullptr, report, Engine::AsyncOperation::Priority::Low, 10, first);
    LumeoTextureDownloader::StartDownload(0, "other", nullptr, report, Engine::AsyncOperation::Priority::Low, 10, second);
    EXPECT_TRUE(reported.empty());
    ASSERT_TRUE(stepUntil([&] { return !LumeoTextureDownloader::DownloadStarted(); }));
    frames(2);
    EXPECT_EQ(reported, (std::vector<std::string>{"Model ok", "Item ok"}));
    EXPECT_EQ(http.requests().size(), 1u);
}

TEST_F(TextureQueueTest, StartWhileRunningIsIgnoredAndClearStopsTheRun) {
    listen();
    LumeoTexture::create(textureJson(1, "png", 10, {}), LumeoTexture::DownloadPriority::High);
    http.on("GET", url(1, "PNG"), ScriptedReply::noAnswer());
    start();
    ASSERT_TRUE(LumeoTextureDownloader::DownloadStarted());
    bool secondCalled = false;
    LumeoTextureDownloader::StartDownload(0, "other", nullptr, [&](Engine::Scene*, bool, Engine::SceneObject*) { secondCalled = true; });
    EXPECT_EQ(http.requests().size(), 1u);
    frames(10);
    LumeoTextureDownloader::ClearAndStopDownload();
    EXPECT_FALSE(LumeoTextureDownloader::DownloadStarted());
    EXPECT_EQ(Engine::Http::activeTransfers(), 0u) << "stopping the routines aborts their requests";
    frames(10);
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(secondCalled);
    EXPECT_EQ(LumeoTextureDownloader::TotalTextureBytes, 0u);
}

}  // namespace
}  // namespace LumeoTests

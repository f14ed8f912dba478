// The state message a finished download leaves: any download that brings no usable bundle says so
// instead of staying at "Downloading bundle".
#include "Fixture.h"

using Ardentix::Bundle;
using Ardentix::BundleCache;
using Ardentix::BundleInformation;
using Engine::Http::ScriptedReply;
using namespace BundleTests;

namespace {

const std::string kUrl = "https://portal.test/api/v2/project/12/download?platform=android&version=3.2";

TEST_F(CacheFixture, DownloadMessages) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        std::string message;
    };
    const Case cases[] = {
        {"body that is not a bundle", ScriptedReply::ok("PK\x03\x04 not a bundle"),
         "Assetbundle downloaded is not found or is invalid."},
        {"truncated bundle", ScriptedReply::ok(text(glb({"Model_12"})).substr(0, 40)),
         "Assetbundle downloaded is not found or is invalid."},
        {"json answer", ScriptedReply::ok(R"({"status":403,"message":"No"})"),
         "Assetbundle downloaded is not found or is invalid."},
        {"http error", ScriptedReply::code(404, "<html>gone</html>"),
         "Assetbundle downloaded is not found or is invalid."},
    };
    Engine::Http::ScriptedTransport http;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bundle::clearProcessedBundles();
        http.clearRules();
        std::vector<std::string> events;
        http.on("GET", kUrl, c.reply);
        BundleInformation info;
        info.url = kUrl;
        info.name = "Villa";
        info.onAssetbundleLoaded += [&](const Ardentix::BundleState& s) {
            events.push_back((s.success() ? "1:" : "0:") + s.message());
        };
        Bundle* b = Bundle::create(info);
        ASSERT_TRUE(stepUntil([&] { return !b->bundleState()->buzzy(); }));
        EXPECT_EQ(events, std::vector<std::string>{"0:" + c.message});
        EXPECT_EQ(b->bundleState()->message(), c.message);
        EXPECT_FALSE(BundleCache::isCached(kUrl, "1.0.0")) << "nothing is written";
    }
}

}  // namespace

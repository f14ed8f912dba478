// The request pipeline and the named operations, against the scripted transport and the virtual clock.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "config/WWWExtension.h"
#include "networking/APIManager.h"
#include "networking/ServerAPI.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/bundle/ContentBundle.h"
#include "platform/engine/Engine.h"
#include "platform/http/ScriptedTransport.h"
#include "support/Frames.h"
#include "support/LogCapture.h"

using namespace Ardentix::Networking;
using Engine::Http::ScriptedReply;
using Engine::LogKind;

namespace {

class Pipeline : public ::testing::Test {
protected:
    static constexpr TestSupport::RealTime kWorker = TestSupport::RealTime::sleep(std::chrono::milliseconds(2), 5);

    TestSupport::LogCapture log;
    Engine::World world;
    Engine::Http::ScriptedTransport http;

    void frames(int n, double dt = TestSupport::kFrameSeconds) { TestSupport::frames(world, n, dt); }
    // Calls and steps until the response arrives (at most `limit` frames; bundle bodies are parsed
    // on a worker thread, so real time passes after the first frames).
    std::optional<ServerResponse> call(const std::string& url, HTTPMethod method,
                                       std::shared_ptr<const Payload> body = nullptr,
                                       const Headers* headers = nullptr, bool bundle = false, bool saved = false,
                                       int limit = 50) {
        std::optional<ServerResponse> out;
        ServerRequest::CallAPI(url, method, std::move(body), [&](ServerResponse r) { out = std::move(r); }, headers, {},
                               bundle, saved);
        TestSupport::stepUntil(world, [&] { return out.has_value(); }, limit, kWorker);
        return out;
    }
};

Headers signedIn() {
    return {{"Authorization", "Bearer tok-1"}, {"Accept", "application/json"}, {"x-identity-key", "KEY"}};
}

std::vector<std::uint8_t> sceneGlb(int scenes) {
    Engine::Bundle::BundleModel model;
    for (int i = 0; i < scenes; ++i) {
        int s = model.addScene("Model_" + std::to_string(i + 1));
        model.addRoot(s, {.name = "Root"});
    }
    if (scenes == 0) model.addNode({.name = "Loose"});
    auto bytes = Engine::Bundle::BundleWriter::write(model);
    EXPECT_FALSE(bytes.empty());
    return bytes;
}

std::string asText(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

TEST_F(Pipeline, TimesOutAfterSixtySecondsOfRealTime) {
    http.on("GET", "https://portal.test/slow", ScriptedReply::noAnswer());
    std::optional<ServerResponse> response;
    int progressCalls = 0;
    ServerRequest::CallAPI("https://portal.test/slow", HTTPMethod::GET, nullptr,
                           [&](ServerResponse r) { response = std::move(r); }, nullptr, [&](float) { ++progressCalls; });
    const double start = Engine::Time::realtimeSinceStartup();
    while (!response && Engine::Time::realtimeSinceStartup() - start < 120) frames(1, 0.25);
    ASSERT_TRUE(response);
    const double waited = Engine::Time::realtimeSinceStartup() - start;
    EXPECT_GE(waited, 60.0);
    EXPECT_LE(waited, 60.75);
    EXPECT_TRUE(response->hasError);
    EXPECT_EQ(response->text(), "https://portal.test/slowTimed out.");
    EXPECT_EQ(response->data, nullptr);
    EXPECT_TRUE(log.contains(LogKind::Error, "ERROR: Exceeded maxTimeOut waiting for a response from GET https://portal.test/slow"));
    EXPECT_EQ(http.active(), 0u) << "the transfer is aborted";
    EXPECT_GT(progressCalls, 200);
}

// The answer arrives in the very frame the 60 seconds run out: it is delivered, not dropped.
TEST_F(Pipeline, AnswerInTheFrameTheLimitPassesIsKept) {
    http.on("GET", "https://portal.test/late", ScriptedReply::ok(R"({"status":200})"));
    std::optional<ServerResponse> response;
    ServerRequest::CallAPI("https://portal.test/late", HTTPMethod::GET, nullptr,
                           [&](ServerResponse r) { response = std::move(r); });
    frames(1);  // sent
    ASSERT_EQ(http.count("https://portal.test/late"), 1u);
    ASSERT_FALSE(response);
    frames(1, ServerAPI::maxTimeOut);  // answered by this frame's poll, at the limit
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->hasError);
    EXPECT_EQ(response->text(), R"({"status":200})");
    EXPECT_FALSE(log.contains(LogKind::Error, "ERROR: Exceeded maxTimeOut"));
}

TEST_F(Pipeline, ClassifiesOutcomes) {
    http.on("GET", "https://portal.test/missing", ScriptedReply::code(404, "<html><body>Not here</body></html>"));
    http.on("GET", "https://portal.test/down", ScriptedReply::failure("Connection refused"));
    http.on("GET", "https://portal.test/ok", ScriptedReply::ok(R"({"status":200})"));
    struct Case {
        std::string url;
        bool hasError;
        std::string text;
        std::string error;  // the "Error" entry, empty for none
    };
    const Case cases[] = {
        {"https://portal.test/missing", true, "<html><body>Not here</body></html>",
         "ERROR: An error was encountered in the server response -- isHttpError=True isNetworkError=False  error "
         "message = HTTP/1.1 404 Not Found"},
        {"https://portal.test/down", true, "",
         "ERROR: An error was encountered in the server response -- isHttpError=False isNetworkError=True  error "
         "message = Connection refused"},
        {"https://portal.test/ok", false, R"({"status":200})", ""},
    };
    const Headers headers = signedIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        log.clear();
        auto r = call(c.url, HTTPMethod::GET, nullptr, &headers);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->hasError, c.hasError);
        EXPECT_EQ(r->text(), c.text);
        EXPECT_EQ(r->errorMessage(), c.error);
        if (c.hasError) {
            EXPECT_TRUE(log.contains(LogKind::Warning, c.error));
            EXPECT_TRUE(r->serverBytes().empty());
            EXPECT_TRUE(r->headers.empty());
        } else {
            EXPECT_EQ(r->data, nullptr);
            EXPECT_EQ(std::string(r->serverBytes().begin(), r->serverBytes().end()), c.text);
            EXPECT_EQ(r->headers, headers);
        }
    }
}

TEST_F(Pipeline, MethodsBodiesAndHeaders) {
    http.otherwise(ScriptedReply::ok("{}"));
    const Headers headers = signedIn();
    auto payload = makePayload(R"({"b":1,"a":"ü"})");

    ASSERT_TRUE(call("https://portal.test/get", HTTPMethod::GET, payload, &headers));
    EXPECT_TRUE(log.contains(LogKind::Warning,
                             "WARNING: Payloads should not be sent in GET, HEAD, OPTIONS, requests. Attempted to send a "
                             "payload to: GET https://portal.test/get"));
    const auto& get = *http.last();
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.body, "");
    // The base headers, with the portal's Accept replacing the base one, then the caller's.
    std::vector<std::pair<std::string, std::string>> sent;
    for (const auto& h : get.headers) sent.emplace_back(h.name, h.value);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Accept", "application/json"},
        {"Content-Type", "application/json; charset=UTF-8"},
        {"Access-Control-Allow-Credentials", "true"},
        {"Access-Control-Allow-Headers", "Accept, X-Access-Token, X-Application-Name, X-Request-Sent-Time"},
        {"Access-Control-Allow-Methods", "GET, POST, DELETE, PUT, OPTIONS, HEAD"},
        {"Access-Control-Allow-Origin", "*"},
        {"Authorization", "Bearer tok-1"},
        {"x-identity-key", "KEY"},
    };
    EXPECT_EQ(sent, expected);

    struct Case {
        HTTPMethod method;
        std::shared_ptr<const Payload> payload;
        std::string wire;
        std::string body;
    };
    const Case cases[] = {
        {HTTPMethod::POST, nullptr, "POST", "null"},
        {HTTPMethod::PUT, payload, "PUT", "{\"b\":1,\"a\":\"\xC3\xBC\"}"},
        {HTTPMethod::PATCH, payload, "PATCH", "{\"b\":1,\"a\":\"\xC3\xBC\"}"},
        {HTTPMethod::DELETE, nullptr, "DELETE", ""},
        {HTTPMethod::HEAD, nullptr, "HEAD", ""},
        {HTTPMethod::OPTIONS, nullptr, "OPTIONS", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wire);
        ASSERT_TRUE(call("https://portal.test/m", c.method, c.payload, &headers));
        EXPECT_EQ(http.last()->method, c.wire);
        EXPECT_EQ(http.last()->body, c.body);
    }

    // Saved headers: the previous call's set is sent again, whatever is passed now.
    const Headers other = {{"x-api-key", "company"}};
    ASSERT_TRUE(call("https://portal.test/saved", HTTPMethod::GET, nullptr, &other, false, true));
    EXPECT_EQ(*http.last()->header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(http.last()->header("x-api-key"), nullptr);

    // CREATE is refused inside the routine: nothing sent, no callback, the exception logged.
    const std::size_t before = http.requests().size();
    log.clear();
    EXPECT_FALSE(call("https://portal.test/create", HTTPMethod::CREATE, nullptr, &headers, false, false, 5));
    EXPECT_EQ(http.requests().size(), before);
    EXPECT_EQ(log.count(LogKind::Exception), 1);
}

TEST_F(Pipeline, ProgressEachFrameWhileRunningOnly) {
    http.on("GET", "https://portal.test/big", ScriptedReply::ok(std::string(400, 'x')).after(2).inSteps(4));
    std::vector<float> progress;
    bool done = false;
    ServerRequest::CallAPI("https://portal.test/big", HTTPMethod::GET, nullptr, [&](ServerResponse) { done = true; },
                           nullptr, [&](float p) { progress.push_back(p); });
    std::vector<std::size_t> perFrame;
    for (int i = 0; i < 20 && !done; ++i) {
        std::size_t n = progress.size();
        frames(1);
        perFrame.push_back(progress.size() - n);
    }
    ASSERT_TRUE(done);
    const std::size_t calls = progress.size();
    frames(3);
    EXPECT_EQ(progress.size(), calls) << "no progress after completion";
    for (std::size_t i = 1; i + 1 < perFrame.size(); ++i) EXPECT_EQ(perFrame[i], 1u) << "frame " << i;
    EXPECT_EQ(progress.front(), 0.0f);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LT(progress.back(), 1.0f);
    EXPECT_GT(progress.back(), 0.0f);
}

TEST_F(Pipeline, BundleRequests) {
    http.on("GET", "https://portal.test/bundle", ScriptedReply::ok(asText(sceneGlb(1))));
    http.on("GET", "https://portal.test/json", ScriptedReply::ok(R"({"status":403,"message":"No access"})"));
    http.on("GET", "https://portal.test/garbage", ScriptedReply::ok("glTF but not really"));
    const Headers headers = signedIn();

    auto ok = call("https://portal.test/bundle", HTTPMethod::GET, nullptr, &headers, true);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok->hasError);
    ASSERT_TRUE(ok->hasAssetbundle());
    EXPECT_EQ(ok->assetBundle->scenePaths(), (std::vector<std::string>{"scenes/Model_1"}));
    EXPECT_EQ(ok->serverBytes().size(), sceneGlb(1).size());

    auto json = call("https://portal.test/json", HTTPMethod::GET, nullptr, &headers, true);
    ASSERT_TRUE(json);
    EXPECT_FALSE(json->hasError);
    EXPECT_FALSE(json->hasAssetbundle());
    EXPECT_TRUE(log.contains(LogKind::Warning, "Could not get bundle from data"));

    log.clear();
    auto garbage = call("https://portal.test/garbage", HTTPMethod::GET, nullptr, &headers, true);
    ASSERT_TRUE(garbage);
    EXPECT_FALSE(garbage->hasError);
    EXPECT_FALSE(garbage->hasAssetbundle());
    EXPECT_TRUE(log.containsText("Could not get bundle from data: "));
}

TEST_F(Pipeline, ApiOperationsAndTheSharedHeaderSet) {
    http.on("GET", "https://portal.test/bundle", ScriptedReply::ok(asText(sceneGlb(1))));
    http.otherwise(ScriptedReply::ok("{}"));
    std::vector<ServerResponse> responses;
    auto keep = [&](ServerResponse r) { responses.push_back(std::move(r)); };
    auto settle = [&](std::size_t n) {
        TestSupport::stepUntil(world, [&] { return responses.size() >= n; }, 200, kWorker);
        ASSERT_EQ(responses.size(), n);
    };

    // The portal's signed-in header set.
    Ardentix::HeaderDictionary portal;
    Ardentix::WWWExtension::setAuthorizationHeader(portal, std::string_view("tok-1"));
    APIManager::DownloadBundle("https://portal.test/bundle", portal, {}, keep);
    settle(1);
    EXPECT_TRUE(responses[0].hasAssetbundle());
    EXPECT_EQ(*http.last()->header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(*http.last()->header("Accept"), "application/json");
    ASSERT_NE(http.last()->header("x-identity-key"), nullptr);
    EXPECT_EQ(*http.last()->header("x-identity-key"), portal.at("x-identity-key"));
    EXPECT_EQ(*http.last()->header("Access-Control-Allow-Origin"), "*");

    APIManager::LoadCacheBundle("https://portal.test/local", {}, keep);
    settle(2);
    EXPECT_EQ(http.last()->header("Authorization"), nullptr);
    EXPECT_EQ(*http.last()->header("Accept"), "application/json; charset=UTF-8");

    APIManager::GetProjectInfo("https://portal.test/info", signedIn(), {}, keep);
    settle(3);
    APIManager::DownloadLibraries("https://portal.test/libraries", {{"x-api-key", "k"}}, {}, keep, true);
    settle(4);
    EXPECT_EQ(*http.last()->header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(http.last()->header("x-api-key"), nullptr);
    APIManager::DownloadLibraries("https://portal.test/libraries", {{"x-api-key", "k"}}, {}, keep, false);
    settle(5);
    EXPECT_EQ(*http.last()->header("x-api-key"), "k");
    EXPECT_EQ(http.last()->header("Authorization"), nullptr);
}

}  // namespace

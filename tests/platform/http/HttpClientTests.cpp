// The libcurl transport against real loopback servers.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TestServer.h"
#include "platform/engine/FrameHooks.h"
#include "platform/http/Http.h"
#include "platform/http/Internal.h"
#include "support/LogCapture.h"

using Engine::Http::Form;
using Engine::Http::Request;
using Engine::Http::Result;

namespace {

HttpTest::Server& server() {
    static HttpTest::Server s;
    return s;
}

struct OutcomeCase {
    const char* name;
    std::string url;
    Result result;
    long code;
    std::string body;          // exact body expected (when not empty)
    std::string errorFragment; // part of the error text (empty: error must be empty)
};

TEST(HttpClient, ClassifiesTransportOutcomes) {
    HttpTest::RawServer truncating(HttpTest::RawMode::Truncate);
    HttpTest::RawServer closing(HttpTest::RawMode::CloseEarly);
    const std::vector<OutcomeCase> cases = {
        {"200 body", server().url("/ok"), Result::Success, 200, "hello", ""},
        {"404 HTML", server().url("/notfound"), Result::HttpError, 404, "<html><body>Not here</body></html>", "HTTP/1.1 404 Not Found"},
        {"500 HTML", server().url("/fail"), Result::HttpError, 500, "<html><body>Broken</body></html>", "HTTP/1.1 500 Internal Server Error"},
        {"redirect followed", server().url("/redirect"), Result::Success, 200, "hello", ""},
        {"redirect loop", server().url("/loop"), Result::NetworkError, 302, "", "redirect"},
        {"redirect to a file URL", server().url("/to-file"), Result::NetworkError, 302, "", "file"},
        {"connection refused", "http://127.0.0.1:" + std::to_string(HttpTest::closedPort()) + "/", Result::NetworkError, 0, "", "onnect"},
        {"truncated body", truncating.url(), Result::NetworkError, 200, "", "transfer closed"},
        {"closed before answering", closing.url(), Result::NetworkError, 0, "", "server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Request req = Request::get(c.url);
        req.send();
        ASSERT_TRUE(HttpTest::drive(req));
        EXPECT_EQ(req.result(), c.result) << Engine::Http::resultName(req.result()) << " " << req.error();
        EXPECT_EQ(req.responseCode(), c.code);
        if (!c.body.empty()) {
            EXPECT_EQ(req.text(), c.body);
        }
        if (c.errorFragment.empty()) {
            EXPECT_EQ(req.error(), "");
        } else {
            EXPECT_NE(req.error().find(c.errorFragment), std::string::npos) << req.error();
        }
        if (c.result != Result::NetworkError) {
            EXPECT_FLOAT_EQ(req.downloadProgress(), 1.0f);
        }
    }
    EXPECT_EQ(Engine::Http::activeTransfers(), 0u);
}

TEST(HttpClient, NeverAnsweringServerStaysRunningUntilReleased) {
    HttpTest::RawServer silent(HttpTest::RawMode::NeverAnswer);
    {
        auto req = std::make_shared<Request>(Request::get(silent.url()));
        req->send();
        for (int frame = 0; frame < 50; ++frame) {
            Engine::FrameHooks::run(Engine::Phase::Input);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(req->isDone());
        EXPECT_EQ(req->result(), Result::InProgress);
        EXPECT_EQ(Engine::Http::activeTransfers(), 1u);
    }  // released: the transfer is aborted
    EXPECT_EQ(Engine::Http::activeTransfers(), 0u);
    for (int i = 0; i < 200 && !silent.peerClosed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(silent.peerClosed());
}

TEST(HttpClient, AbortEndsAsNetworkError) {
    HttpTest::RawServer silent(HttpTest::RawMode::NeverAnswer);
    Request req = Request::get(silent.url());
    req.send();
    Engine::FrameHooks::run(Engine::Phase::Input);
    req.abort();
    EXPECT_TRUE(req.isDone());
    EXPECT_EQ(req.result(), Result::NetworkError);
    EXPECT_EQ(req.error(), "Request aborted");
    EXPECT_EQ(Engine::Http::activeTransfers(), 0u);
}

TEST(HttpClient, SendsEveryMethodWithItsBody) {
    struct Case {
        Request req;
        std::string method;
        std::string body;
    };
    std::vector<Case> cases;
    cases.push_back({Request::get(server().url("/echo")), "GET", ""});
    cases.push_back({Request::del(server().url("/echo")), "DELETE", ""});
    cases.push_back({Request::options(server().url("/echo")), "OPTIONS", ""});
    cases.push_back({Request::post(server().url("/echo"), "{\"a\":1}", "application/json"), "POST", "{\"a\":1}"});
    cases.push_back({Request::put(server().url("/echo"), "put-body", "text/plain"), "PUT", "put-body"});
    cases.push_back({Request::patch(server().url("/echo"), "patch-body", "text/plain"), "PATCH", "patch-body"});
    cases.push_back({Request::post(server().url("/echo"), "", "application/json"), "POST", ""});
    for (auto& c : cases) c.req.send();
    for (auto& c : cases) {
        SCOPED_TRACE(c.method);
        ASSERT_TRUE(HttpTest::drive(c.req));
        ASSERT_EQ(c.req.result(), Result::Success) << c.req.error();
        const std::string& text = c.req.text();
        EXPECT_TRUE(text.starts_with("METHOD " + c.method + "\n")) << text;
        EXPECT_TRUE(text.ends_with("BODY " + c.body)) << text;
    }
}

TEST(HttpClient, HeadReturnsHeadersWithoutBody) {
    Request req = Request::head(server().url("/bytes?n=1234"));
    req.send();
    ASSERT_TRUE(HttpTest::drive(req));
    EXPECT_EQ(req.result(), Result::Success);
    EXPECT_EQ(req.text(), "");
    EXPECT_EQ(req.responseHeader("content-length"), "1234");
}

TEST(HttpClient, FormPostSendsFieldsInOrderWithRepeatedNames) {
    Form form;
    form.add("email", "a+b@example.com").add("elements[]", "1").add("elements[]", "two words").add("note", "x&y=z");
    Request req = Request::post(server().url("/echo"), form);
    req.send();
    ASSERT_TRUE(HttpTest::drive(req));
    ASSERT_EQ(req.result(), Result::Success);
    EXPECT_NE(req.text().find("H Content-Type: application/x-www-form-urlencoded\n"), std::string::npos) << req.text();
    EXPECT_TRUE(req.text().ends_with("BODY email=a%2Bb%40example.com&elements%5B%5D=1&elements%5B%5D=two+words&note=x%26y%3Dz"))
        << req.text();
}

TEST(HttpClient, HeadersReplaceByExactNameAndRefuseLineBreaks) {
    TestSupport::LogCapture log;
    Request req = Request::get(server().url("/echo"));
    req.setHeader("Accept", "application/json; charset=UTF-8");
    req.setHeader("x-identity-key", "k1");
    req.setHeader("Accept", "application/json");
    req.setHeader("X-Evil", "a\r\nInjected: yes");
    ASSERT_EQ(req.headers().size(), 2u);
    EXPECT_EQ(req.headers()[0].name, "Accept");
    EXPECT_EQ(*req.header("Accept"), "application/json");
    EXPECT_EQ(req.header("accept"), nullptr);
    EXPECT_EQ(log.count(Engine::LogKind::Error), 1);
    req.send();
    ASSERT_TRUE(HttpTest::drive(req));
    const std::string& text = req.text();
    EXPECT_NE(text.find("H Accept: application/json\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("charset=UTF-8"), std::string::npos) << text;
    EXPECT_NE(text.find("H x-identity-key: k1\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Injected"), std::string::npos) << text;
}

TEST(HttpClient, LargeUploadAndDownloadWithRisingProgress) {
    std::string body(24u << 20, 'u');
    Request up = Request::put(server().url("/size"), body, "application/octet-stream");
    up.send();
    ASSERT_TRUE(HttpTest::drive(up, 30000));
    EXPECT_EQ(up.result(), Result::Success) << up.error();
    EXPECT_EQ(up.text(), "size=" + std::to_string(body.size()));

    const std::size_t n = 16u << 20;
    Request down = Request::get(server().url("/bytes?n=" + std::to_string(n)));
    down.send();
    ASSERT_TRUE(HttpTest::drive(down, 30000));
    ASSERT_EQ(down.result(), Result::Success);
    ASSERT_EQ(down.bytes().size(), n);
    EXPECT_EQ(down.bytes()[27], static_cast<std::uint8_t>('b'));

    // A body arriving over many frames shows rising progress.
    Request paced = Request::get(server().url("/paced?n=" + std::to_string(1u << 20)));
    paced.send();
    std::vector<float> seen;
    while (!paced.isDone()) {
        Engine::FrameHooks::run(Engine::Phase::Input);
        seen.push_back(paced.downloadProgress());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(paced.result(), Result::Success);
    EXPECT_EQ(paced.bytes().size(), 1u << 20);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_FLOAT_EQ(seen.back(), 1.0f);
    EXPECT_GE(std::count_if(seen.begin(), seen.end(), [](float p) { return p > 0.0f && p < 1.0f; }), 4);
    std::string taken = down.takeBody();
    EXPECT_EQ(taken.size(), n);
    EXPECT_TRUE(down.text().empty());
}

TEST(HttpClient, TransfersRunBetweenFramesAndShowAtTheNextPoll) {
    // The network thread carries the whole transfer while no frame polls; the request changes only
    // when a frame's poll hands it over.
    const std::size_t n = 4u << 20;
    Request req = Request::get(server().url("/bytes?n=" + std::to_string(n)));
    req.send();
    for (int i = 0; i < 200 && !Engine::Http::Internal::curlFinishedWaiting(); ++i) {
        EXPECT_TRUE(Engine::Http::waitForNetwork(std::chrono::milliseconds(50)));
    }
    ASSERT_TRUE(Engine::Http::Internal::curlFinishedWaiting());
    EXPECT_FALSE(req.isDone());
    EXPECT_EQ(req.result(), Result::InProgress);
    EXPECT_EQ(req.downloadedBytes(), 0u);
    Engine::FrameHooks::run(Engine::Phase::Input);
    ASSERT_TRUE(req.isDone());
    EXPECT_EQ(req.result(), Result::Success);
    EXPECT_EQ(req.bytes().size(), n);
    EXPECT_EQ(req.downloadedBytes(), n);
    // Nothing running: a frame loop's wait for the network returns at once.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(Engine::Http::waitForNetwork(std::chrono::seconds(10)));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

TEST(HttpClient, RequestsSentOneAfterAnotherEachCompleteAtOnce) {
    // The pattern of opening a model: a request is sent the moment the one before has been seen
    // to finish, on the connection it left. A new transfer must never wait for the network
    // thread's idle sleep to end: every one of these completes well within the drive limit.
    for (int i = 0; i < 150; ++i) {
        SCOPED_TRACE(i);
        Request req = Request::get(server().url(i % 2 ? "/ok" : "/bytes?n=" + std::to_string(1000 + i)));
        req.send();
        ASSERT_TRUE(HttpTest::drive(req, 20000));
        ASSERT_EQ(req.result(), Result::Success) << req.error();
    }
}

TEST(HttpClient, TlsToPlainServerFailsAsNetworkError) {
    // An https URL against a plain-text port: the handshake fails and is reported, not ignored.
    Request req = Request::get("https://127.0.0.1:" + std::to_string(server().port()) + "/ok");
    req.send();
    ASSERT_TRUE(HttpTest::drive(req));
    EXPECT_EQ(req.result(), Result::NetworkError);
    EXPECT_FALSE(req.error().empty());
}

TEST(HttpClient, RequestMovesWhileRunning) {
    Request a = Request::get(server().url("/ok"));
    a.send();
    Request b = std::move(a);
    EXPECT_FALSE(a.isValid());
    ASSERT_TRUE(HttpTest::drive(b));
    EXPECT_EQ(b.text(), "hello");
}

}  // namespace

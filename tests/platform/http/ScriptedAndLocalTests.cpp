// The scripted transport, form escaping and file:// reads.
#include <gtest/gtest.h>

#include <fstream>

#include "TestServer.h"
#include "platform/engine/FrameHooks.h"
#include "platform/http/Http.h"
#include "platform/http/ScriptedTransport.h"
#include "support/TempDir.h"

using Engine::Http::Form;
using Engine::Http::Request;
using Engine::Http::Result;
using Engine::Http::ScriptedReply;
using Engine::Http::ScriptedTransport;

namespace {

void frames(int n) {
    for (int i = 0; i < n; ++i) Engine::FrameHooks::run(Engine::Phase::Input);
}

TEST(ScriptedTransport, RecordsRequestsAndClassifiesScriptedOutcomes) {
    ScriptedTransport http;
    http.on("GET", "https://portal.test/ok", ScriptedReply::ok("{\"status\":200}").header("X-Trace", "7"));
    http.on("GET", "https://portal.test/missing", ScriptedReply::code(404, "<html>nope</html>"));
    http.on("*", "https://portal.test/broken/*", ScriptedReply::code(500, "<html>err</html>"));
    http.on("GET", "https://portal.test/down", ScriptedReply::failure());
    struct Case {
        std::string url;
        Result result;
        long code;
        std::string body;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"https://portal.test/ok", Result::Success, 200, "{\"status\":200}", ""},
        {"https://portal.test/missing", Result::HttpError, 404, "<html>nope</html>", "HTTP/1.1 404 Not Found"},
        {"https://portal.test/broken/deep?x=1", Result::HttpError, 500, "<html>err</html>", "HTTP/1.1 500 Internal Server Error"},
        {"https://portal.test/down", Result::NetworkError, 0, "", "Cannot connect to destination host"},
        {"https://portal.test/unscripted", Result::NetworkError, 0, "", "No scripted reply for GET https://portal.test/unscripted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Request req = Request::get(c.url);
        req.setHeader("Authorization", "Bearer t");
        req.send();
        EXPECT_FALSE(req.isDone());  // never answered inside send
        frames(1);
        ASSERT_TRUE(req.isDone());
        EXPECT_EQ(req.result(), c.result);
        EXPECT_EQ(req.responseCode(), c.code);
        EXPECT_EQ(req.text(), c.body);
        EXPECT_EQ(req.error(), c.error);
    }
    ASSERT_EQ(http.requests().size(), cases.size());
    EXPECT_EQ(*http.requests()[0].header("Authorization"), "Bearer t");
    EXPECT_EQ(http.count("https://portal.test/broken/"), 1u);
}

TEST(ScriptedTransport, RecordsMethodBodyAndFormOrder) {
    ScriptedTransport http;
    http.otherwise(ScriptedReply::ok(""));
    Form form;
    form.add("email", "me@x.test").add("password", "p w");
    Request a = Request::post("https://portal.test/authorize", form);
    Request b("CUSTOM", "https://portal.test/thing");
    b.setBody("raw");
    a.send();
    b.send();
    frames(1);
    ASSERT_EQ(http.requests().size(), 2u);
    const auto& ra = http.requests()[0];
    EXPECT_EQ(ra.method, "POST");
    EXPECT_EQ(ra.body, "email=me%40x.test&password=p+w");
    EXPECT_EQ(*ra.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(http.requests()[1].method, "CUSTOM");
    EXPECT_EQ(http.requests()[1].body, "raw");
}

TEST(ScriptedTransport, DelaysProgressAndNeverAnswering) {
    ScriptedTransport http;
    http.on("GET", "https://x.test/slow", ScriptedReply::ok(std::string(100, 'z')).after(3).inSteps(4));
    http.on("GET", "https://x.test/hang", ScriptedReply::noAnswer());
    http.on("GET", "https://x.test/once", ScriptedReply::ok("first"), 1);
    http.on("GET", "https://x.test/once", ScriptedReply::ok("second"));

    Request slow = Request::get("https://x.test/slow");
    slow.send();
    frames(3);
    EXPECT_FALSE(slow.isDone());
    EXPECT_FLOAT_EQ(slow.downloadProgress(), 0.0f);
    std::vector<float> progress;
    while (!slow.isDone()) {
        frames(1);
        progress.push_back(slow.downloadProgress());
    }
    EXPECT_EQ(progress, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(slow.text().size(), 100u);

    {
        Request hang = Request::get("https://x.test/hang");
        hang.send();
        frames(100);
        EXPECT_FALSE(hang.isDone());
        EXPECT_EQ(http.active(), 1u);
    }
    EXPECT_EQ(http.active(), 0u);

    Request one = Request::get("https://x.test/once");
    Request two = Request::get("https://x.test/once");
    one.send();
    two.send();
    frames(1);
    EXPECT_EQ(one.text(), "first");
    EXPECT_EQ(two.text(), "second");
}

TEST(ScriptedTransport, RemovingTransportEndsItsRequests) {
    auto http = std::make_unique<ScriptedTransport>();
    http->otherwise(ScriptedReply::noAnswer());
    Request req = Request::get("https://x.test/a");
    req.send();
    http.reset();
    EXPECT_TRUE(req.isDone());
    EXPECT_EQ(req.result(), Result::NetworkError);
    EXPECT_EQ(Engine::Http::installedTransport(), nullptr);
}

TEST(FormEncoding, EscapesReservedBlankAndNonAscii) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"abcXYZ019", "abcXYZ019"},
        {"-_.*", "-_.*"},
        {"a b", "a+b"},
        {"a&b=c+d", "a%26b%3Dc%2Bd"},
        {"About Villa Zon", "About+Villa+Zon"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {"~/%?#", "%7E%2F%25%3F%23"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Engine::Http::formEscape(c.in), c.out) << c.in;
        EXPECT_EQ(Engine::Http::unescape(c.out, true), c.in);
    }
    Form form;
    form.add("elements[]", "1").add("elements[]", "2").add("", "");
    EXPECT_EQ(form.encode(), "elements%5B%5D=1&elements%5B%5D=2&=");
}

TEST(FileUrl, ReadsLocalFilesInChunksAndReportsMissingOnes) {
    TestSupport::TempDir dir;
    ScriptedTransport http;  // file URLs bypass the installed transport
    const std::string small = dir.file("with space.txt");
    std::ofstream(small) << "cached bytes";
    const std::string big = dir.file("big.bin");
    {
        std::ofstream out(big, std::ios::binary);
        std::string block(1 << 20, 'b');
        for (int i = 0; i < 5; ++i) out << block;
        out << "tail";
    }
    // No time left in the poll (as on a loaded machine, or after other transfers used it up): a
    // file that fits in one chunk still ends in the frame it was read in, and a large one gets
    // one chunk per frame.
    struct Budget {
        Budget() { Engine::Http::setPollBudget(std::chrono::microseconds(0)); }
        ~Budget() { Engine::Http::setPollBudget(std::chrono::microseconds(2000)); }
    } noTimeLeft;
    Request a = Request::get(Engine::Http::fileUrl(small));
    EXPECT_NE(a.url().find("with%20space.txt"), std::string::npos);
    a.send();
    frames(1);
    ASSERT_TRUE(a.isDone());
    EXPECT_EQ(a.result(), Result::Success);
    EXPECT_EQ(a.text(), "cached bytes");

    Request b = Request::get("file://" + big);
    b.send();
    std::vector<float> progress;
    while (!b.isDone()) {
        frames(1);
        progress.push_back(b.downloadProgress());
    }
    EXPECT_EQ(b.result(), Result::Success);
    EXPECT_EQ(b.bytes().size(), (5u << 20) + 4);
    EXPECT_GE(progress.size(), 5u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GT(progress[1], 0.0f);
    EXPECT_LT(progress[1], 1.0f);

    struct Bad {
        std::string url;
        std::string method;
        std::string error;
    };
    const std::vector<Bad> bad = {
        {Engine::Http::fileUrl(dir.file("absent.bundle")), "GET", "No such file or directory"},
        {"file://" + dir.path(), "GET", "not a regular file"},
        {"file://otherhost/etc/hostname", "GET", "Unsupported file URL"},
        {Engine::Http::fileUrl(small), "PUT", "Unsupported method"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.url);
        Request r(c.method, c.url);
        r.send();
        frames(1);
        ASSERT_TRUE(r.isDone());
        EXPECT_EQ(r.result(), Result::NetworkError);
        EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
    }
    EXPECT_EQ(http.requests().size(), 0u);
}

}  // namespace

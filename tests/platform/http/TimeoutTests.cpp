// Time-outs of requests on the frame clock.
#include <gtest/gtest.h>

#include "platform/engine/World.h"
#include "platform/http/Http.h"
#include "platform/http/ScriptedTransport.h"
#include "support/LogCapture.h"

using namespace Engine;
using Engine::Http::Request;
using Engine::Http::ScriptedReply;

namespace {

TEST(HttpTimeout, ARequestWithoutAnAnswerEndsWhenItsTimeIsUpAndOnlyThen) {
    TestSupport::LogCapture log;
    World world;
    Http::ScriptedTransport http;
    http.on("GET", "https://silent.test/*", ScriptedReply::noAnswer());

    Request timed = Request::get("https://silent.test/a");
    timed.setTimeout(2.0);
    Request patient = Request::get("https://silent.test/b");  // no time-out: waits as long as it takes
    Request dropped = Request::get("https://silent.test/c");
    dropped.setTimeout(1.0);
    timed.send();
    patient.send();
    dropped.send();
    dropped = Request();  // destroyed while timed: must not be touched again

    for (int i = 0; i < 9; ++i) world.step(0.2);  // 1.8 s
    EXPECT_FALSE(timed.isDone());
    for (int i = 0; i < 2; ++i) world.step(0.2);
    ASSERT_TRUE(timed.isDone());
    EXPECT_EQ(timed.result(), Http::Result::NetworkError);
    EXPECT_TRUE(timed.timedOut());
    EXPECT_EQ(timed.error(), "No answer within 2 s");
    EXPECT_EQ(http.active(), 1u);

    for (int i = 0; i < 50; ++i) world.step(0.2);
    EXPECT_FALSE(patient.isDone());
    EXPECT_FALSE(patient.timedOut());
}

TEST(HttpTimeout, AnAnswerInTimeIsKept) {
    World world;
    Http::ScriptedTransport http;
    http.on("GET", "https://slow.test/", ScriptedReply::ok("late but in time").after(5));
    Request request = Request::get("https://slow.test/");
    request.setTimeout(1.0);
    request.send();
    for (int i = 0; i < 20 && !request.isDone(); ++i) world.step(0.1);
    ASSERT_TRUE(request.isDone());
    EXPECT_EQ(request.result(), Http::Result::Success);
    EXPECT_EQ(request.text(), "late but in time");
    EXPECT_FALSE(request.timedOut());
}

}  // namespace

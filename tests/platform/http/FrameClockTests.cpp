// Back-to-back frames on the virtual clock and time-outs on that clock: the benchmarks' frame
// clock keeps the virtual clock from running far ahead of the wall clock while transfers run.
#include <gtest/gtest.h>

#include "../../../bench/support/FrameClock.h"
#include "TestServer.h"
#include "platform/engine/World.h"
#include "platform/http/Http.h"

using Engine::Http::Request;

namespace {

// The app's big-model download in the full-size app benchmark ended with its 60 s time-out about
// one run in three: frames of a tenth of a millisecond, counted 1/60 s each, reached the time-out
// after some 0.3 s of real time, as the download (0.22-0.29 s) arrived. Here the transfer is paced
// by the server (sixteen 64 KiB pieces, 2 ms apart), and the time-out is one second of frame time;
// the clock may run 0.1 s ahead.
TEST(BenchFrameClock, ATransferOutlastingItsFramesIsNotTimedOutOnTheFrameClock) {
    HttpTest::Server server;
    for (const bool followTheWall : {false, true}) {
        SCOPED_TRACE(followTheWall ? "frames paced to the wall clock while transfers run" : "frames back to back");
        Engine::World world;
        Request request = Request::get(server.url("/paced?n=1048576"));
        request.setTimeout(1.0);
        request.setHeader("Connection", "close");  // the server stops without waiting out a kept connection
        request.send();
        BenchSupport::FrameClock clock(0.1);
        for (int frame = 0; frame < 10'000'000 && !request.isDone(); ++frame) {
            if (followTheWall) clock.beforeFrame(1.0 / 60.0);
            world.step(1.0 / 60.0);
        }
        ASSERT_TRUE(request.isDone());
        if (followTheWall) {
            EXPECT_EQ(request.result(), Engine::Http::Result::Success) << request.error();
            EXPECT_EQ(request.bytes().size(), 1048576u);
            EXPECT_GT(clock.slept(), 0.0);
        } else {
            // The fault, shown: the transfer is dropped after 60 frames, long before it could end.
            EXPECT_TRUE(request.timedOut());
            EXPECT_EQ(request.error(), "No answer within 1 s");
        }
    }
    // Without transfers, frames are never held back (the benchmarks' steady frames stay as fast).
    BenchSupport::FrameClock idle(0.0);
    for (int frame = 0; frame < 100; ++frame) idle.beforeFrame(1.0);
    EXPECT_EQ(idle.slept(), 0.0);
}

}  // namespace

// The HTTP client against libcurl in the same process (bodies kept in memory, as the client
// keeps them), fetching the same bytes from the same loopback server in the same run. The client
// is driven by frames on the main thread: a frame polls (Engine::Http::pollOnce, as the engine's
// Input phase does), then
//  - back to back: the next frame starts as soon as the network thread has finished a transfer,
//    and at the latest after 0.1 ms (Engine::Http::waitForNetwork), so the time shows the client's
//    own cost rather than the frame clock, and the main thread gives its processor back between
//    frames as a headless frame loop does;
//  - spinning: the next frame starts at once. The main thread then keeps a processor busy beside
//    the network thread and the server; on a machine with fewer free processors than busy threads
//    that share comes out of the transfer's time, so this figure is information only;
//  - at 60 frames per second: sleeps to the next 1/60 s boundary (the app's pace).
// The longest poll of the main thread at 60 frames per second is reported against 1 ms (its CPU
// time; its wall time beside it).
//   ardentix_bench_http            quick sizes (32 MiB)
//   ARDENTIX_BENCH_FULL=1 ...      full sizes (256 MiB)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <httplib.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/BenchServer.h"
#include "../support/BenchSize.h"
#include "../support/CurlReference.h"
#include "../support/Rounds.h"
#include "platform/http/Http.h"

using Clock = std::chrono::steady_clock;
using Engine::Http::Request;

namespace {

constexpr auto kFrame = std::chrono::microseconds(16667);

struct Server {
    httplib::Server http;
    std::thread thread;
    int port = 0;
    std::shared_ptr<std::string> data;

    explicit Server(std::size_t maxBytes) : data(std::make_shared<std::string>(maxBytes, '\0')) {
        for (std::size_t i = 0; i < maxBytes; ++i) (*data)[i] = static_cast<char>(i * 131);
        http.new_task_queue = [] { return new httplib::ThreadPool(32); };
        http.set_keep_alive_timeout(1);  // the clients keep idle connections; stop() waits for them
        http.set_tcp_nodelay(true);  // else a small answer's body waits for the client's delayed acknowledgement
        auto payload = data;
        http.Get(R"(/bytes/(\d+))", [payload](const httplib::Request& req, httplib::Response& res) {
            std::size_t n = std::min<std::size_t>(std::stoull(req.matches[1]), payload->size());
            res.set_content_provider(n, "application/octet-stream", [payload](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                sink.write(payload->data() + offset, std::min<std::size_t>(length, 4u << 20));
                return true;
            });
        });
        // The same bytes paced to 200 MiB/s, like a fast real link.
        http.Get(R"(/paced/(\d+))", [payload](const httplib::Request& req, httplib::Response& res) {
            std::size_t n = std::min<std::size_t>(std::stoull(req.matches[1]), payload->size());
            auto start = std::make_shared<Clock::time_point>(Clock::now());
            res.set_content_provider(n, "application/octet-stream", [payload, start](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                std::this_thread::sleep_until(*start + std::chrono::microseconds(static_cast<long long>(static_cast<double>(offset) * 1e6 / (200.0 * (1 << 20)))));
                sink.write(payload->data() + offset, std::min<std::size_t>(length, 1u << 20));
                return true;
            });
        });
        // 1 KiB every 20 ms for about a minute: a transfer that stays in flight.
        http.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
                if (offset > 3000 * 1024) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                std::string block(1024, 't');
                return sink.write(block.data(), block.size());
            });
        });
        port = BenchSupport::listenLong(http);
        thread = std::thread([this] { http.listen_after_bind(); });
        BenchSupport::waitUntilRunning(http);
    }
    ~Server() {
        http.stop();
        thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

enum class Frames { BackToBack, Spinning, Paced };

struct FrameRun {
    double seconds = 0;
    int frames = 0;
    double worstPollMs = 0;     // wall time, preemption by other processes included
    double worstPollCpuMs = 0;  // CPU time of the main thread
};

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// Runs frames until every request is done: a poll, then the wait of `frames` before the next.
// The poll's CPU time is read only at 60 frames per second, where its goal is: the clock of the
// thread's CPU time is a system call, too dear for frames back to back.
FrameRun runFrames(std::vector<Request>& requests, Frames frames) {
    FrameRun run;
    const auto start = Clock::now();
    for (auto& r : requests) r.send();
    auto frameStart = start;
    const bool paced = frames == Frames::Paced;
    for (;;) {
        const auto t0 = Clock::now();
        const double c0 = paced ? threadCpuMs() : 0;
        Engine::Http::pollOnce();
        if (paced) run.worstPollCpuMs = std::max(run.worstPollCpuMs, threadCpuMs() - c0);
        run.worstPollMs = std::max(run.worstPollMs, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        ++run.frames;
        bool all = true;
        for (auto& r : requests) all = all && r.isDone();
        if (all) break;
        switch (frames) {
            case Frames::Paced:
                frameStart += kFrame;
                std::this_thread::sleep_until(frameStart);
                break;
            case Frames::BackToBack: Engine::Http::waitForNetwork(std::chrono::microseconds(100)); break;
            case Frames::Spinning: std::this_thread::yield(); break;
        }
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return run;
}

// The reference: the same URLs fetched by in-process libcurl with the same parallelism.
double reference(const std::vector<std::string>& urls, std::size_t bytes, bool& ok) {
    std::vector<BenchSupport::CurlFetch> fetches(urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i) fetches[i].url = urls[i];
    const double s = BenchSupport::curlFetchAll(fetches, static_cast<int>(urls.size()));
    if (!BenchSupport::allFetched(fetches, bytes)) {
        std::fprintf(stderr, "the reference fetch failed\n");
        ok = false;
    }
    return s;
}

bool check(const std::vector<Request>& requests, std::size_t bytes) {
    for (const auto& r : requests) {
        if (r.result() != Engine::Http::Result::Success || r.bytes().size() != bytes) {
            std::fprintf(stderr, "request failed: %s %s (%zu bytes)\n", Engine::Http::resultName(r.result()), r.error().c_str(), r.bytes().size());
            return false;
        }
    }
    return true;
}

}  // namespace

int main() {
    const bool isFull = BenchSupport::fullSize();
    const std::size_t large = (isFull ? 256u : 32u) << 20;
    const std::size_t small = 1u << 20;
    const int rounds = 5;
    std::printf("%s size: large GET %zu MiB\n", isFull ? "goal" : "default", large >> 20);
    Server server(large);
    bool ok = true;
    double worstPoll = 0, worstPollCpu = 0, worstBackToBack = 0;

    // 1. One large GET, at loopback speed and paced like a fast link; rounds interleaved with the
    // reference so that load on the machine hits both alike.
    for (const char* route : {"/bytes/", "/paced/"}) {
        const bool paced = std::string(route) == "/paced/";
        const std::string url = server.url(route + std::to_string(large));
        std::vector<double> ours, spinning, atPace, theirs;
        for (int round = 0; round < rounds; ++round) {
            for (Frames frames : {Frames::BackToBack, Frames::Spinning, Frames::Paced}) {
                std::vector<Request> reqs;
                reqs.push_back(Request::get(url));
                const FrameRun run = runFrames(reqs, frames);
                ok = check(reqs, large) && ok;
                (frames == Frames::BackToBack ? ours : frames == Frames::Spinning ? spinning : atPace).push_back(run.seconds);
                if (frames == Frames::Paced) {
                    worstPoll = std::max(worstPoll, run.worstPollMs);
                    worstPollCpu = std::max(worstPollCpu, run.worstPollCpuMs);
                } else {
                    worstBackToBack = std::max(worstBackToBack, run.worstPollMs);
                }
            }
            theirs.push_back(reference({url}, large, ok));
        }
        using BenchSupport::best;
        using BenchSupport::medianRatio;
        const double mib = static_cast<double>(large) / (1 << 20);
        std::printf("large GET %.0f MiB%s, best of %d: client %.3f s (%.0f MiB/s) frames back to back, %.3f s frames spinning, "
                    "%.3f s at 60 frames per second; in-process libcurl %.3f s (%.0f MiB/s)\n",
                    mib, paced ? " paced to 200 MiB/s" : " at loopback speed", rounds, best(ours), mib / best(ours), best(spinning),
                    best(atPace), best(theirs), mib / best(theirs));
        std::printf("ratio: large GET%s throughput client/libcurl = %.2f (goal >= 0.90)\n", paced ? " (paced)" : "",
                    medianRatio(theirs, ours));
        std::printf("ratio: large GET%s throughput client with frames spinning/libcurl = %.2f (information)\n",
                    paced ? " (paced)" : "", medianRatio(theirs, spinning));
        std::printf("ratio: large GET%s throughput client at 60 frames per second/libcurl = %.2f (information)\n",
                    paced ? " (paced)" : "", medianRatio(theirs, atPace));
    }
    std::printf("worst main-thread poll during the large GETs at 60 frames per second: %.3f ms wall, %.3f ms CPU of the "
                "main thread; frames back to back or spinning: %.3f ms wall\n", worstPoll, worstPollCpu, worstBackToBack);
    // The goal is on the poll's own cost, the CPU time of the main thread: its wall time also holds
    // the times the main thread was preempted by other processes (on a busy machine, milliseconds).
    std::printf("ratio: worst main-thread poll during the large GET (CPU time) / 1 ms = %.3f (goal < 1)\n", worstPollCpu);
    std::printf("ratio: worst main-thread poll during the large GET (wall time) / 1 ms = %.3f (information)\n", worstPoll);

    // 2. Ten parallel 1 MiB GETs, against the reference with ten transfers in flight.
    {
        std::vector<double> ours, theirs;
        std::vector<std::string> urls;
        for (int i = 0; i < 10; ++i) urls.push_back(server.url("/bytes/" + std::to_string(small) + "?i=" + std::to_string(i)));
        for (int round = 0; round < rounds * 2; ++round) {
            std::vector<Request> reqs;
            for (const auto& url : urls) reqs.push_back(Request::get(url));
            const FrameRun run = runFrames(reqs, Frames::BackToBack);
            ours.push_back(run.seconds);
            ok = check(reqs, small) && ok;
            theirs.push_back(reference(urls, small, ok));
        }
        std::printf("ten parallel 1 MiB GETs, best of %d: client %.4f s (frames back to back), in-process libcurl multi %.4f s\n",
                    rounds * 2, BenchSupport::best(ours), BenchSupport::best(theirs));
        std::printf("ratio: parallel GET time client/libcurl = %.2f (goal <= 1.25)\n", BenchSupport::medianRatio(ours, theirs));
    }

    // 3. Small GETs one after another: the cost of a request's round trip through the network
    // thread (handed over, then collected by the next frame), which bounds request chains such as
    // the texture queue's routines.
    {
        const int count = isFull ? 200 : 50;
        std::vector<std::string> urls;
        for (int i = 0; i < count; ++i) urls.push_back(server.url("/bytes/16384?s=" + std::to_string(i)));
        double ours = 1e9, theirs = 1e9;
        for (int round = 0; round < rounds; ++round) {
            const auto t0 = Clock::now();
            for (const auto& url : urls) {
                std::vector<Request> one;
                one.push_back(Request::get(url));
                runFrames(one, Frames::BackToBack);
                ok = check(one, 16384) && ok;
            }
            ours = std::min(ours, std::chrono::duration<double>(Clock::now() - t0).count());
            std::vector<BenchSupport::CurlFetch> fetches(urls.size());
            for (std::size_t i = 0; i < urls.size(); ++i) fetches[i].url = urls[i];
            theirs = std::min(theirs, BenchSupport::curlFetchAll(fetches, 1));
            if (!BenchSupport::allFetched(fetches, 16384)) ok = false;
        }
        std::printf("%d sequential 16 KiB GETs: client %.1f us each (frames back to back), in-process libcurl %.1f us each\n", count,
                    ours * 1e6 / count, theirs * 1e6 / count);
        std::printf("ratio: sequential GET time client/libcurl = %.2f (information)\n", ours / theirs);
    }

    // 4. Poll cost with ten transfers in flight.
    {
        std::vector<Request> reqs;
        for (int i = 0; i < 10; ++i) reqs.push_back(Request::get(server.url("/trickle")));
        for (auto& r : reqs) r.send();
        for (int i = 0; i < 10; ++i) {  // connections up
            Engine::Http::pollOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const int polls = isFull ? 600 : 120;
        double total = 0, worst = 0;
        for (int i = 0; i < polls; ++i) {
            auto t0 = Clock::now();
            Engine::Http::pollOnce();
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            total += ms;
            worst = std::max(worst, ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(isFull ? 16 : 4));
        }
        std::size_t running = Engine::Http::activeTransfers();
        std::printf("poll with %zu transfers in flight: mean %.4f ms, worst %.4f ms over %d polls\n", running, total / polls, worst, polls);
        std::printf("ratio: poll cost mean / 0.2 ms budget = %.3f (goal < 1)\n", total / polls / 0.2);
        reqs.clear();  // aborts
    }
    return ok ? 0 : 1;
}

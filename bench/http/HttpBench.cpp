// The HTTP client against libcurl in the same process (bodies kept in memory, as the client
// keeps them), fetching the same bytes from the same loopback server in the same run. The client
// is driven by frames on the main thread: a frame polls (Engine::Http::pollOnce, as the engine's
// Input phase does), then either sleeps to the next 1/60 s boundary (paced, the app's pace) or
// starts the next frame at once (back to back, so the time shows the client's own cost rather than
// the frame clock). The longest poll of the main thread is reported against 1 ms.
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

// Runs frames until every request is done: a poll, then (paced) a sleep to the frame boundary.
FrameRun runFrames(std::vector<Request>& requests, bool paced) {
    FrameRun run;
    const auto start = Clock::now();
    for (auto& r : requests) r.send();
    auto frameStart = start;
    for (;;) {
        const auto t0 = Clock::now();
        const double c0 = threadCpuMs();
        Engine::Http::pollOnce();
        run.worstPollCpuMs = std::max(run.worstPollCpuMs, threadCpuMs() - c0);
        run.worstPollMs = std::max(run.worstPollMs, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        ++run.frames;
        bool all = true;
        for (auto& r : requests) all = all && r.isDone();
        if (all) break;
        if (paced) {
            frameStart += kFrame;
            std::this_thread::sleep_until(frameStart);
        } else {
            std::this_thread::yield();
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
    const int rounds = isFull ? 3 : 5;
    std::printf("%s size: large GET %zu MiB\n", isFull ? "goal" : "default", large >> 20);
    Server server(large);
    bool ok = true;
    double worstPoll = 0, worstPollCpu = 0, worstBackToBack = 0;

    // 1. One large GET, at loopback speed and paced like a fast link; rounds interleaved with the
    // reference so that load on the machine hits both alike, the best of each.
    for (const char* route : {"/bytes/", "/paced/"}) {
        const bool paced = std::string(route) == "/paced/";
        const std::string url = server.url(route + std::to_string(large));
        double ours = 1e9, atPace = 1e9, theirs = 1e9;
        for (int round = 0; round < rounds; ++round) {
            for (bool pacedFrames : {false, true}) {
                std::vector<Request> reqs;
                reqs.push_back(Request::get(url));
                const FrameRun run = runFrames(reqs, pacedFrames);
                ok = check(reqs, large) && ok;
                if (pacedFrames) {
                    worstPoll = std::max(worstPoll, run.worstPollMs);
                    worstPollCpu = std::max(worstPollCpu, run.worstPollCpuMs);
                } else {
                    worstBackToBack = std::max(worstBackToBack, run.worstPollMs);
                }
                (pacedFrames ? atPace : ours) = std::min(pacedFrames ? atPace : ours, run.seconds);
            }
            theirs = std::min(theirs, reference({url}, large, ok));
        }
        const double mib = static_cast<double>(large) / (1 << 20);
        std::printf("large GET %.0f MiB%s: client %.3f s (%.0f MiB/s) frames back to back, %.3f s at 60 frames per second; "
                    "in-process libcurl %.3f s (%.0f MiB/s)\n",
                    mib, paced ? " paced to 200 MiB/s" : " at loopback speed", ours, mib / ours, atPace, theirs, mib / theirs);
        std::printf("ratio: large GET%s throughput client/libcurl = %.2f (goal >= 0.90)\n", paced ? " (paced)" : "", theirs / ours);
        std::printf("ratio: large GET%s throughput client at 60 frames per second/libcurl = %.2f (information)\n",
                    paced ? " (paced)" : "", theirs / atPace);
    }
    std::printf("worst main-thread poll during the large GETs at 60 frames per second: %.3f ms wall, %.3f ms CPU of the "
                "main thread; frames back to back: %.3f ms wall\n", worstPoll, worstPollCpu, worstBackToBack);
    std::printf("ratio: worst main-thread poll during the large GET / 1 ms = %.3f (goal < 1)\n", worstPoll);

    // 2. Ten parallel 1 MiB GETs, against the reference with ten transfers in flight.
    {
        double ours = 1e9, theirs = 1e9;
        std::vector<std::string> urls;
        for (int i = 0; i < 10; ++i) urls.push_back(server.url("/bytes/" + std::to_string(small) + "?i=" + std::to_string(i)));
        for (int round = 0; round < rounds * 2; ++round) {
            std::vector<Request> reqs;
            for (const auto& url : urls) reqs.push_back(Request::get(url));
            const FrameRun run = runFrames(reqs, false);
            ours = std::min(ours, run.seconds);
            worstPoll = std::max(worstPoll, run.worstPollMs);
            ok = check(reqs, small) && ok;
            theirs = std::min(theirs, reference(urls, small, ok));
        }
        std::printf("ten parallel 1 MiB GETs: client %.4f s (frames back to back), in-process libcurl multi %.4f s\n", ours, theirs);
        std::printf("ratio: parallel GET time client/libcurl = %.2f (goal <= 1.25)\n", ours / theirs);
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
                runFrames(one, false);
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

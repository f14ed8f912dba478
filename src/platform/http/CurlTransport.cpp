// http(s) over one libcurl multi handle driven by a network thread of its own. The frame poll on
// the main thread only takes what the network thread has finished (status, headers, body) and
// reads the byte counts of the transfers still running, so it never waits on a socket and never
// copies a body.
//
// Ownership: a Job is made by start() and handed to the network thread through `incoming_`. The
// network thread owns it (and its easy handle) until the transfer ends; it then moves the job to
// `finished_`, where the main thread collects and deletes it. A job cancelled while running goes
// to `cancelled_`, and the network thread deletes it. All lists and every job's `state` are
// guarded by `mutex_`; the byte counters are atomics read without it.
#include <curl/curl.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

#include "platform/http/Internal.h"

namespace Engine::Http::Internal {
namespace {

// Largest read per socket wake-up; small enough that other transfers are served in between.
constexpr long kReceiveBuffer = 256L * 1024L;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

enum class JobState { Queued, Running, Finished, Cancelled };

struct Job {
    // Copied from the transfer at start (the network thread never touches the Transfer).
    std::string method;
    std::string url;
    std::vector<Header> headers;
    std::string caBundle;
    long maxRedirects = 10;
    bool freshConnection = false;  // the transfer's second try, after a reused connection gave nothing back
    // The request body stays in the Transfer; read under `uploadMutex`, and dropped by cancel.
    std::mutex uploadMutex;
    const std::string* upload = nullptr;
    std::size_t uploadSize = 0;
    std::size_t uploadOffset = 0;

    // Network thread only while running; read by the main thread once finished.
    CURL* curl = nullptr;
    curl_slist* headerList = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    bool reserved = false;
    std::string statusLine;
    std::vector<Header> responseHeaders;
    std::string body;
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string failure;  // set when the transfer could not even start

    // Read by the main thread at any time.
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> expected{0};

    JobState state = JobState::Queued;  // guarded by the transport's mutex
    Transfer* transfer = nullptr;       // main thread only
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* job = static_cast<Job*>(user);
    size_t n = size * count;
    if (!job->reserved) {
        job->reserved = true;
        curl_off_t length = -1;
        if (curl_easy_getinfo(job->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
            job->expected.store(static_cast<std::uint64_t>(length), std::memory_order_relaxed);
            // Reserve up to 1 GiB up front so large bodies are not copied while growing.
            if (length <= (curl_off_t(1) << 30)) job->body.reserve(static_cast<size_t>(length));
        }
    }
    job->body.append(data, n);
    job->received.store(job->body.size(), std::memory_order_relaxed);
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* job = static_cast<Job*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // A new response (the first, or the next after a redirect or a 100 Continue).
        job->statusLine = std::string(trim(line));
        job->responseHeaders.clear();
        job->expected.store(0, std::memory_order_relaxed);
        job->reserved = false;
        return n;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        job->responseHeaders.push_back(Header{std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
    }
    return n;
}

size_t onUpload(char* buffer, size_t size, size_t count, void* user) {
    auto* job = static_cast<Job*>(user);
    std::lock_guard lock(job->uploadMutex);
    if (!job->upload) return CURL_READFUNC_ABORT;
    size_t n = std::min(size * count, job->uploadSize - job->uploadOffset);
    std::memcpy(buffer, job->upload->data() + job->uploadOffset, n);
    job->uploadOffset += n;
    return n;
}

// Rewinds the body for a redirect that keeps the method or a retry on a fresh connection.
int onSeek(void* user, curl_off_t offset, int origin) {
    auto* job = static_cast<Job*>(user);
    if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > job->uploadSize) return CURL_SEEKFUNC_CANTSEEK;
    std::lock_guard lock(job->uploadMutex);
    job->uploadOffset = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

class CurlTransport final : public Transport {
public:
    CurlTransport() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, 16L);
        // Keep idle connections for reuse between bursts of requests to the same servers.
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 32L);
        registerTransport(this);
        // Reserved so that steady polls allocate nothing.
        finished_.reserve(64);
        collected_.reserve(64);
        incoming_.reserve(64);
        cancelled_.reserve(64);
    }

    void start(Transfer& t) override {
        auto* job = new Job();
        job->method = t.method;
        job->url = t.url;
        job->headers = t.headers;
        job->caBundle = caBundle();
        job->maxRedirects = maxRedirects();
        job->freshConnection = t.staleRetried;
        job->upload = &t.body;
        job->uploadSize = t.body.size();
        job->transfer = &t;
        t.handle = job;
        t.transport = this;
        running_.push_back(&t);
        {
            std::lock_guard lock(mutex_);
            incoming_.push_back(job);
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        }
        wake();
    }

    void cancel(Transfer& t) override {
        auto* job = static_cast<Job*>(t.handle);
        std::erase(running_, &t);
        t.handle = nullptr;
        t.transport = nullptr;
        if (!job) return;
        {
            // From now on the transfer may be destroyed: the job lets go of its body.
            std::lock_guard uploadLock(job->uploadMutex);
            job->upload = nullptr;
        }
        bool ownedHere = false;
        {
            std::lock_guard lock(mutex_);
            if (job->state == JobState::Finished) {
                std::erase(finished_, job);
                ownedHere = true;
            } else {
                job->state = JobState::Cancelled;
                cancelled_.push_back(job);
            }
        }
        if (ownedHere) {
            delete job;
        } else {
            wake();
        }
    }

    void poll(std::chrono::steady_clock::time_point) override {
        if (running_.empty()) return;
        // Never waits for the network thread: when it holds the lock (it only ever does so briefly,
        // but it may be preempted meanwhile), what it finished is collected by the next frame. The
        // lock is not touched at all while nothing has finished, so frames in quick succession do
        // not pull its cache line away from the network thread.
        if (finishedPending_.load(std::memory_order_acquire)) {
            if (std::unique_lock lock(mutex_, std::try_to_lock); lock.owns_lock()) {
                collected_.swap(finished_);
                finishedPending_.store(false, std::memory_order_relaxed);
            }
        }
        for (Job* job : collected_) {
            Transfer* t = job->transfer;
            std::erase(running_, t);
            if (droppedUnanswered(*t, *job)) {
                // Sent once more on a fresh connection; the request sees nothing of the first try.
                t->handle = nullptr;
                t->transport = nullptr;
                t->staleRetried = true;
                delete job;
                start(*t);
                continue;
            }
            complete(*t, *job);
            delete job;
        }
        collected_.clear();
        for (Transfer* t : running_) {
            auto* job = static_cast<Job*>(t->handle);
            t->receivedBytes = job->received.load(std::memory_order_relaxed);
            t->expectedBytes = job->expected.load(std::memory_order_relaxed);
            t->updateProgress();
        }
    }

    std::size_t active() const override { return running_.size(); }

    // Waits until the network thread finishes a transfer or the timeout passes.
    bool wait(std::chrono::microseconds timeout) {
        if (running_.empty()) return false;
        std::unique_lock lock(mutex_);
        finishedSignal_.wait_for(lock, timeout, [this] { return !finished_.empty(); });
        return true;
    }

    bool finishedWaiting() {
        std::lock_guard lock(mutex_);
        return !finished_.empty();
    }

private:
    // A server that closes the connection without a byte of answer (its keep-alive ran out, or it
    // ended the connection after its request limit, while the request was on the way) has not
    // answered the request: an idempotent one is sent once more on a fresh connection.
    static bool droppedUnanswered(const Transfer& t, const Job& job) {
        if (job.code != CURLE_GOT_NOTHING || !job.failure.empty()) return false;
        if (t.staleRetried || !job.body.empty() || !job.responseHeaders.empty()) return false;
        return t.method == "GET" || t.method == "HEAD" || t.method == "OPTIONS";
    }

    // Main thread: the finished job's outcome goes into its transfer.
    static void complete(Transfer& t, Job& job) {
        t.handle = nullptr;
        t.transport = nullptr;
        t.statusLine = std::move(job.statusLine);
        t.responseHeaders = std::move(job.responseHeaders);
        t.responseBody = std::move(job.body);
        t.receivedBytes = t.responseBody.size();
        t.expectedBytes = job.expected.load(std::memory_order_relaxed);
        t.status = job.status;
        if (!job.failure.empty()) {
            t.finishNetworkError(std::move(job.failure));
        } else if (job.code == CURLE_OK) {
            t.finishResponse(job.status);
        } else {
            t.finishNetworkError(job.errorText[0] ? std::string(job.errorText) : std::string(curl_easy_strerror(job.code)));
        }
    }

    // ---- network thread ----

    void run() {
        std::vector<Job*> adding, dropping;
        adding.reserve(64);
        dropping.reserve(64);
        curl_waitfd wakeFd{wake_, CURL_WAIT_POLLIN, 0};
        bool woken = true;  // the first job is waiting
        for (;;) {
            // The lists are read only after a wake-up: while a transfer streams in, a socket wake-up
            // costs no lock and no extra system call. The wake-up descriptor is emptied before the
            // lists are read, so work handed over after that always finds it set again.
            if (woken) {
                std::uint64_t wakes = 0;
                [[maybe_unused]] const auto drained = ::read(wake_, &wakes, sizeof wakes);
                std::lock_guard lock(mutex_);
                adding.swap(incoming_);
                dropping.swap(cancelled_);
            }
            // New jobs first: one cancelled before it was attached is in both lists, and attach
            // skips it before the drop below deletes it.
            for (Job* job : adding) attach(*job);
            adding.clear();
            for (Job* job : dropping) {
                if (job->curl) curl_multi_remove_handle(multi_, job->curl);
                release(*job);
                delete job;
            }
            dropping.clear();

            int stillRunning = 0;
            curl_multi_perform(multi_, &stillRunning);
            collectFinished();
            // Sleeps until a socket is ready, curl's next timeout, or the main thread hands over work.
            wakeFd.revents = 0;
            woken = curl_multi_poll(multi_, &wakeFd, 1, 1000, nullptr) != CURLM_OK || (wakeFd.revents & CURL_WAIT_POLLIN) != 0;
        }
    }

    // Main thread: the network thread leaves its wait.
    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);  // full counter: already set
    }

    void attach(Job& job) {
        {
            std::lock_guard lock(mutex_);
            if (job.state == JobState::Cancelled) return;  // deleted with the cancelled list
            job.state = JobState::Running;
        }
        if (!setUp(job)) {
            finish(job);
            return;
        }
        if (curl_multi_add_handle(multi_, job.curl) != CURLM_OK) {
            job.failure = "Could not start the transfer";
            finish(job);
            return;
        }
    }

    static bool setUp(Job& job) {
        job.curl = curl_easy_init();
        if (!job.curl) {
            job.failure = "Could not create a transfer";
            return false;
        }
        CURL* c = job.curl;
        curl_easy_setopt(c, CURLOPT_URL, job.url.c_str());
        curl_easy_setopt(c, CURLOPT_PRIVATE, &job);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, job.errorText);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, job.maxRedirects);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!job.caBundle.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, job.caBundle.c_str());
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kReceiveBuffer);
        curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
        if (job.freshConnection) curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &job);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &onHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &job);

        const std::string& m = job.method;
        bool hasBody = job.uploadSize > 0 || m == "POST" || m == "PUT" || m == "PATCH";
        if (m == "HEAD") {
            curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        } else if (hasBody) {
            // The body is read from the transfer as curl sends it, so it is never copied whole.
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.uploadSize));
            curl_easy_setopt(c, CURLOPT_READFUNCTION, &onUpload);
            curl_easy_setopt(c, CURLOPT_READDATA, &job);
            curl_easy_setopt(c, CURLOPT_SEEKFUNCTION, &onSeek);
            curl_easy_setopt(c, CURLOPT_SEEKDATA, &job);
            if (m != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, m.c_str());
        } else if (m != "GET") {
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, m.c_str());
        }

        bool hasContentType = false;
        for (const Header& h : job.headers) {
            std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
            job.headerList = curl_slist_append(job.headerList, line.c_str());
            if (strcasecmp(h.name.c_str(), "Content-Type") == 0) hasContentType = true;
        }
        if (hasBody && !hasContentType) job.headerList = curl_slist_append(job.headerList, "Content-Type: application/octet-stream");
        // No 100-continue round trip before large bodies.
        job.headerList = curl_slist_append(job.headerList, "Expect:");
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, job.headerList);
        return true;
    }

    static void release(Job& job) {
        if (job.curl) curl_easy_cleanup(job.curl);
        curl_slist_free_all(job.headerList);
        job.curl = nullptr;
        job.headerList = nullptr;
    }

    // Hands a job that has ended to the main thread (or deletes it when it was cancelled meanwhile).
    void finish(Job& job) {
        release(job);
        bool cancelled;
        {
            std::lock_guard lock(mutex_);
            cancelled = job.state == JobState::Cancelled;
            if (!cancelled) {
                job.state = JobState::Finished;
                finished_.push_back(&job);
                finishedPending_.store(true, std::memory_order_release);
            }
        }
        // A cancelled job is in the cancelled list too and is deleted from there.
        if (!cancelled) finishedSignal_.notify_all();
    }

    void collectFinished() {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Job* job = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&job));
            if (!job) continue;
            job->code = msg->data.result;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &job->status);
            curl_multi_remove_handle(multi_, job->curl);
            finish(*job);
        }
    }

    CURLM* multi_ = nullptr;
    int wake_ = -1;  // eventfd: set by the main thread when it hands over work
    std::thread thread_;

    std::mutex mutex_;
    std::condition_variable finishedSignal_;
    std::vector<Job*> incoming_;
    std::vector<Job*> cancelled_;
    std::vector<Job*> finished_;
    std::atomic<bool> finishedPending_{false};  // finished_ is not empty (set under the lock)

    // Main thread only.
    std::vector<Job*> collected_;
    std::vector<Transfer*> running_;
};

CurlTransport& curl() {
    // Lives for the whole process: requests held in static storage may end after main returns.
    static auto* transport = new CurlTransport();
    return *transport;
}
}  // namespace

Transport& curlTransport() { return curl(); }

bool waitForCurl(std::chrono::microseconds timeout) { return curl().wait(timeout); }

bool curlFinishedWaiting() { return curl().finishedWaiting(); }

}  // namespace Engine::Http::Internal

// http(s) over one libcurl multi handle, polled from the frame loop without waiting.
#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <mutex>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/http/Internal.h"

namespace Engine::Http::Internal {
namespace {

struct Easy {
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    bool reserved = false;
};

std::uint64_t g_bytesThisPoll = 0;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    auto* easy = static_cast<Easy*>(t->handle);
    if (easy && !easy->reserved) {
        easy->reserved = true;
        curl_off_t length = -1;
        if (curl_easy_getinfo(easy->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
            t->expectedBytes = static_cast<std::uint64_t>(length);
            // Reserve up to 1 GiB up front so large bodies are not copied while growing.
            if (length <= (curl_off_t(1) << 30)) t->responseBody.reserve(static_cast<size_t>(length));
        }
    }
    t->responseBody.append(data, n);
    g_bytesThisPoll += n;
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // A new response (the first, or the next after a redirect or a 100 Continue).
        t->statusLine = std::string(trim(line));
        t->responseHeaders.clear();
        t->expectedBytes = 0;
        if (auto* easy = static_cast<Easy*>(t->handle)) easy->reserved = false;
        return n;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        t->responseHeaders.push_back(Header{std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
    }
    return n;
}

class CurlTransport final : public Transport {
public:
    CurlTransport() {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi_ = curl_multi_init();
        curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, 16L);
        // Keep idle connections for reuse between bursts of requests to the same servers.
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 32L);
        registerTransport(this);
    }

    void start(Transfer& t) override {
        auto* easy = new Easy();
        easy->curl = curl_easy_init();
        if (!easy->curl) {
            delete easy;
            t.finishNetworkError("Could not create a transfer");
            return;
        }
        CURL* c = easy->curl;
        t.handle = easy;
        t.transport = this;
        curl_easy_setopt(c, CURLOPT_URL, t.url.c_str());
        curl_easy_setopt(c, CURLOPT_PRIVATE, &t);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, easy->errorText);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, maxRedirects());
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caBundle().empty()) curl_easy_setopt(c, CURLOPT_CAINFO, caBundle().c_str());
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024L);
        curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
        if (t.staleRetried) curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &onHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);

        const std::string& m = t.method;
        bool hasBody = !t.body.empty() || m == "POST" || m == "PUT" || m == "PATCH";
        if (m == "HEAD") {
            curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        } else if (hasBody) {
            // The body stays owned by the transfer for the whole run, so curl need not copy it.
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, t.body.data());
            if (m != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, m.c_str());
        } else if (m != "GET") {
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, m.c_str());
        }

        bool hasContentType = false;
        for (const Header& h : t.headers) {
            std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
            easy->headers = curl_slist_append(easy->headers, line.c_str());
            if (strcasecmp(h.name.c_str(), "Content-Type") == 0) hasContentType = true;
        }
        if (hasBody && !hasContentType) easy->headers = curl_slist_append(easy->headers, "Content-Type: application/octet-stream");
        // No 100-continue round trip before large bodies.
        easy->headers = curl_slist_append(easy->headers, "Expect:");
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, easy->headers);

        if (curl_multi_add_handle(multi_, c) != CURLM_OK) {
            release(t);
            t.finishNetworkError("Could not start the transfer");
            return;
        }
        running_.push_back(&t);
        // Put the request on the wire now rather than at the next frame's poll; completions are
        // still collected by poll().
        int stillRunning = 0;
        curl_multi_perform(multi_, &stillRunning);
    }

    void cancel(Transfer& t) override {
        std::erase(running_, &t);
        release(t);
    }

    void poll(std::chrono::steady_clock::time_point deadline) override {
        if (running_.empty()) return;
        // Drain what has already arrived, without waiting, while data keeps coming and the frame's
        // budget lasts.
        for (;;) {
            g_bytesThisPoll = 0;
            int stillRunning = 0;
            curl_multi_perform(multi_, &stillRunning);
            collectFinished();
            if (running_.empty() || g_bytesThisPoll == 0 || std::chrono::steady_clock::now() >= deadline) break;
        }
        for (Transfer* t : running_) t->updateProgress();
    }

    std::size_t active() const override { return running_.size(); }

    bool wait(std::chrono::milliseconds timeout) {
        if (running_.empty()) return false;
        int events = 0;
        curl_multi_poll(multi_, nullptr, 0, static_cast<int>(timeout.count()), &events);
        return true;
    }

private:
    void release(Transfer& t) {
        auto* easy = static_cast<Easy*>(t.handle);
        if (!easy) return;
        curl_multi_remove_handle(multi_, easy->curl);
        curl_easy_cleanup(easy->curl);
        curl_slist_free_all(easy->headers);
        delete easy;
        t.handle = nullptr;
        t.transport = nullptr;
    }

    // A server that closes the connection without a byte of answer (its keep-alive ran out, or it
    // ended the connection after its request limit, while the request was on the way) has not
    // answered the request: an idempotent one is sent once more on a fresh connection.
    static bool droppedUnanswered(CURLcode code, const Transfer& t) {
        if (code != CURLE_GOT_NOTHING) return false;
        if (t.staleRetried || !t.responseBody.empty() || !t.responseHeaders.empty()) return false;
        return t.method == "GET" || t.method == "HEAD" || t.method == "OPTIONS";
    }

    void collectFinished() {
        int left = 0;
        retry_.clear();
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
            if (!t) continue;
            CURLcode code = msg->data.result;
            long status = 0;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &status);
            auto* easy = static_cast<Easy*>(t->handle);
            std::string message = easy && easy->errorText[0] ? std::string(easy->errorText) : std::string(curl_easy_strerror(code));
            const bool stale = droppedUnanswered(code, *t);
            std::erase(running_, t);
            release(*t);
            if (stale) {
                t->staleRetried = true;
                t->statusLine.clear();
                retry_.push_back(t);
                continue;
            }
            t->status = status;
            if (code == CURLE_OK) {
                t->finishResponse(status);
            } else {
                t->finishNetworkError(message);
            }
        }
        for (Transfer* t : retry_) start(*t);
    }

    CURLM* multi_ = nullptr;
    std::vector<Transfer*> running_;
    std::vector<Transfer*> retry_;
};

CurlTransport& curl() {
    // Lives for the whole process: requests held in static storage may end after main returns.
    static auto* transport = new CurlTransport();
    return *transport;
}
}  // namespace

Transport& curlTransport() { return curl(); }

bool waitForCurl(std::chrono::milliseconds timeout) { return curl().wait(timeout); }

}  // namespace Engine::Http::Internal

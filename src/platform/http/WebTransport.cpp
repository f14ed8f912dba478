// http(s) in the browser build: the browser's fetch through emscripten's Fetch API, behind the same
// Transport seam as libcurl on the desktop. The browser calls back between frames; what arrives is
// kept with the transfer and made visible at the next frame's poll, as with libcurl. Same-origin
// requests only need no CORS set-up (the stand-in serves the app and both services).
#include <emscripten/fetch.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/http/Internal.h"

namespace Engine::Http::Internal {

namespace {

// Headers a page may not set (the browser refuses them with a console error).
bool forbiddenHeader(const std::string& name) {
    static const char* const kForbidden[] = {"accept-charset", "accept-encoding", "connection", "content-length",
                                             "cookie", "date", "expect", "host", "keep-alive", "referer", "te",
                                             "trailer", "transfer-encoding", "upgrade", "user-agent", "origin"};
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* f : kForbidden)
        if (lower == f) return true;
    return lower.rfind("proxy-", 0) == 0 || lower.rfind("sec-", 0) == 0;
}

struct WebFetch {
    Transfer* transfer = nullptr;
    emscripten_fetch_t* fetch = nullptr;
    std::vector<std::string> headerText;  // name, value, ... (the fetch keeps pointers into it)
    std::vector<const char*> headerList;
    // Set by the browser's callbacks, read at the poll.
    bool ended = false;
    bool complete = false;  // a whole response (any status) rather than a network failure
    long status = 0;
    std::string statusText;
    std::string body;
    std::vector<Header> headers;
    std::uint64_t arrived = 0, total = 0;
};

void readHeaders(emscripten_fetch_t* fetch, std::vector<Header>& out) {
    const std::size_t length = emscripten_fetch_get_response_headers_length(fetch);
    if (length == 0) return;
    std::string text(length + 1, '\0');
    emscripten_fetch_get_response_headers(fetch, text.data(), text.size());
    text.resize(std::strlen(text.c_str()));
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
            std::size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ') ++v;
            out.push_back(Header{line.substr(0, colon), line.substr(v)});
        }
        at = end + 1;
    }
}

void ended(emscripten_fetch_t* fetch, bool success) {
    auto* w = static_cast<WebFetch*>(fetch->userData);
    if (!w) {  // cancelled: the fetch is ours alone now
        emscripten_fetch_close(fetch);
        return;
    }
    w->ended = true;
    w->status = fetch->status;
    w->statusText = fetch->statusText;
    // Status 0 is the browser's word for "no response" (refused, reset, blocked or aborted).
    w->complete = success || fetch->status > 0;
    if (fetch->data && fetch->numBytes > 0) w->body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
    readHeaders(fetch, w->headers);
    w->fetch = nullptr;
    emscripten_fetch_close(fetch);
}

void onSuccess(emscripten_fetch_t* fetch) { ended(fetch, true); }
void onError(emscripten_fetch_t* fetch) { ended(fetch, false); }
void onProgress(emscripten_fetch_t* fetch) {
    auto* w = static_cast<WebFetch*>(fetch->userData);
    if (!w) return;
    w->arrived = fetch->dataOffset + fetch->numBytes;
    w->total = fetch->totalBytes;
}

class WebTransport final : public Transport {
public:
    WebTransport() { registerTransport(this); }

    void start(Transfer& t) override {
        auto* w = new WebFetch();
        w->transfer = &t;
        t.handle = w;
        t.transport = this;
        running_.push_back(&t);

        emscripten_fetch_attr_t attr;
        emscripten_fetch_attr_init(&attr);
        std::strncpy(attr.requestMethod, t.method.c_str(), sizeof attr.requestMethod - 1);
        attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
        attr.userData = w;
        attr.onsuccess = onSuccess;
        attr.onerror = onError;
        attr.onprogress = onProgress;
        for (const Header& h : t.headers) {
            if (forbiddenHeader(h.name)) continue;
            w->headerText.push_back(h.name);
            w->headerText.push_back(h.value);
        }
        for (const std::string& s : w->headerText) w->headerList.push_back(s.c_str());
        w->headerList.push_back(nullptr);
        attr.requestHeaders = w->headerList.data();
        if (!t.body.empty()) {
            attr.requestData = t.body.data();
            attr.requestDataSize = t.body.size();
        }
        w->fetch = emscripten_fetch(&attr, t.url.c_str());
        if (!w->fetch) {
            w->ended = true;
            w->complete = false;
        }
    }

    void cancel(Transfer& t) override {
        std::erase(running_, &t);
        auto* w = static_cast<WebFetch*>(t.handle);
        if (!w) return;
        if (w->fetch) {
            // The browser may still call back: the callback then only closes the fetch.
            w->fetch->userData = nullptr;
            emscripten_fetch_close(w->fetch);
        }
        delete w;
        t.handle = nullptr;
        t.transport = nullptr;
    }

    void poll(std::chrono::steady_clock::time_point) override {
        std::vector<Transfer*> list = running_;
        for (Transfer* t : list) {
            auto* w = static_cast<WebFetch*>(t->handle);
            if (!w->ended) {
                t->receivedBytes = w->arrived;
                if (w->total > 0) t->expectedBytes = w->total;
                t->updateProgress();
                continue;
            }
            std::erase(running_, t);
            t->handle = nullptr;
            if (!w->complete) {
                delete w;
                t->finishNetworkError("Cannot reach " + t->url);
                continue;
            }
            t->responseBody = std::move(w->body);
            t->responseHeaders = std::move(w->headers);
            t->receivedBytes = t->responseBody.size();
            t->statusLine = w->statusText.empty() ? std::string() : "HTTP/1.1 " + std::to_string(w->status) + " " + w->statusText;
            const long status = w->status;
            delete w;
            t->finishResponse(status);
        }
    }

    std::size_t active() const override { return running_.size(); }

private:
    std::vector<Transfer*> running_;
};

}  // namespace

// The network transport of this build (the desktop's is libcurl).
Transport& curlTransport() {
    static WebTransport transport;
    return transport;
}

// The browser delivers between frames, never while C++ code waits.
bool waitForCurl(std::chrono::microseconds) { return false; }
bool curlFinishedWaiting() { return false; }

}  // namespace Engine::Http::Internal

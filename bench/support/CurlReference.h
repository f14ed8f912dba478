#pragma once
// The reference client of the HTTP benchmarks: libcurl in the same process, bodies kept in memory
// (reserved from Content-Length, as the client does), one multi handle driving up to `parallel`
// transfers at a time and waiting on the sockets between steps.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace BenchSupport {

struct CurlFetch {
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;
    long status = 0;
    CURLcode result = CURLE_OK;
};

namespace detail {
struct Slot {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    CurlFetch* fetch = nullptr;
    bool reserved = false;
};

inline size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* slot = static_cast<Slot*>(user);
    if (!slot->reserved) {
        slot->reserved = true;
        curl_off_t length = -1;
        if (curl_easy_getinfo(slot->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
            slot->fetch->body.reserve(static_cast<size_t>(length));
    }
    slot->fetch->body.append(data, size * count);
    return size * count;
}
}  // namespace detail

// Fetches every URL with at most `parallel` transfers in flight; seconds from the first request to
// the last body. Connections are reused between transfers and between calls, as the client's are
// (one multi handle for the process, like the client's).
inline double curlFetchAll(std::vector<CurlFetch>& fetches, int parallel) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
    static CURLM* const multi = [] {
        CURLM* m = curl_multi_init();
        curl_multi_setopt(m, CURLMOPT_MAXCONNECTS, 32L);  // idle connections kept, as the client keeps them
        return m;
    }();
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(parallel));
    std::vector<detail::Slot> slots(fetches.size());
    std::size_t next = 0, done = 0;
    auto add = [&] {
        detail::Slot& s = slots[next];
        s.fetch = &fetches[next++];
        s.fetch->body.clear();
        s.easy = curl_easy_init();
        curl_easy_setopt(s.easy, CURLOPT_URL, s.fetch->url.c_str());
        curl_easy_setopt(s.easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(s.easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
        curl_easy_setopt(s.easy, CURLOPT_WRITEFUNCTION, &detail::onBody);
        curl_easy_setopt(s.easy, CURLOPT_WRITEDATA, &s);
        curl_easy_setopt(s.easy, CURLOPT_PRIVATE, &s);
        for (const auto& h : s.fetch->headers) s.headers = curl_slist_append(s.headers, h.c_str());
        curl_easy_setopt(s.easy, CURLOPT_HTTPHEADER, s.headers);
        curl_multi_add_handle(multi, s.easy);
    };
    const auto start = std::chrono::steady_clock::now();
    while (next < fetches.size() && next < static_cast<std::size_t>(parallel)) add();
    while (done < fetches.size()) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            detail::Slot* s = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&s));
            s->fetch->result = msg->data.result;
            curl_easy_getinfo(s->easy, CURLINFO_RESPONSE_CODE, &s->fetch->status);
            curl_multi_remove_handle(multi, s->easy);
            curl_easy_cleanup(s->easy);
            curl_slist_free_all(s->headers);
            s->easy = nullptr;
            s->headers = nullptr;
            ++done;
            if (next < fetches.size()) add();
        }
        if (done < fetches.size()) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Whether every fetch ended with status 200 and a body of `bytes` (any size when 0).
inline bool allFetched(const std::vector<CurlFetch>& fetches, std::size_t bytes = 0) {
    return std::all_of(fetches.begin(), fetches.end(), [&](const CurlFetch& f) {
        return f.result == CURLE_OK && f.status == 200 && (bytes == 0 || f.body.size() == bytes);
    });
}

}  // namespace BenchSupport

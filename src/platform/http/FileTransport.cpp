// file:// URLs: the file is read in chunks from the frame poll, so large files show progress and
// never hold up a frame for long.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/http/Internal.h"

namespace Engine::Http::Internal {

bool isFileUrl(std::string_view url) {
    return url.size() >= 5 && (url.substr(0, 5) == "file:" || url.substr(0, 5) == "FILE:");
}

namespace {

constexpr std::size_t kChunk = 1 << 20;
// At most this much per file per poll, even when the time budget would allow more.
constexpr std::size_t kMaxPerPoll = 64u << 20;

struct OpenFile {
    int fd = -1;
    std::uint64_t size = 0;
    bool headOnly = false;
    std::string failure;  // reported at the first poll
};

// The local path of a file URL: "file:///a/b", "file://localhost/a/b" or "file:/a/b", with
// percent escapes decoded. Empty when the URL names another host or is relative.
std::string pathOf(std::string_view url) {
    std::string_view rest = url.substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        if (rest.starts_with("localhost/")) rest.remove_prefix(9);
        if (!rest.starts_with("/")) return {};
    } else if (!rest.starts_with("/")) {
        return {};
    }
    if (auto q = rest.find_first_of("?#"); q != std::string_view::npos) rest = rest.substr(0, q);
    std::string path = unescape(rest);
    if (path.find('\0') != std::string::npos) return {};
    return path;
}

class FileTransport final : public Transport {
public:
    FileTransport() { registerTransport(this); }

    void start(Transfer& t) override {
        auto* f = new OpenFile();
        t.handle = f;
        t.transport = this;
        running_.push_back(&t);
        if (t.method != "GET" && t.method != "HEAD") {
            f->failure = "Unsupported method for a file URL: " + t.method;
            return;
        }
        f->headOnly = t.method == "HEAD";
        std::string path = pathOf(t.url);
        if (path.empty()) {
            f->failure = "Unsupported file URL";
            return;
        }
        f->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (f->fd < 0) {
            f->failure = "Cannot read file " + path + ": " + std::strerror(errno);
            return;
        }
        struct stat st {};
        if (::fstat(f->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            f->failure = "Cannot read file " + path + ": not a regular file";
            return;
        }
        f->size = static_cast<std::uint64_t>(st.st_size);
        t.expectedBytes = f->size;
        if (!f->headOnly) t.responseBody.reserve(f->size);
    }

    void cancel(Transfer& t) override {
        std::erase(running_, &t);
        close(t);
    }

    void poll(std::chrono::steady_clock::time_point deadline) override {
        // Each running file gets at least one chunk per poll; then more while the budget lasts.
        std::vector<Transfer*> list = running_;
        for (Transfer* t : list) {
            auto* f = static_cast<OpenFile*>(t->handle);
            if (!f->failure.empty()) {
                std::string message = f->failure;
                finish(*t);
                t->finishNetworkError(std::move(message));
                continue;
            }
            if (f->headOnly) {
                t->responseHeaders.push_back(Header{"Content-Length", std::to_string(f->size)});
                finish(*t);
                t->finishResponse(200);
                continue;
            }
            std::size_t readThisPoll = 0;
            // The first read of a poll always happens, and so does the probe right after a read
            // that reached the known size: a file that fits in one chunk ends in one poll however
            // little of the budget is left.
            bool mustRead = true;
            for (;;) {
                if (!mustRead && (std::chrono::steady_clock::now() >= deadline || readThisPoll >= kMaxPerPoll)) break;
                mustRead = false;
                std::size_t old = t->responseBody.size();
                ssize_t n;
                if (f->size > old) {
                    // Read no further than the known size, so the body never outgrows its reserve.
                    std::size_t want = std::min(kChunk, static_cast<std::size_t>(f->size) - old);
                    t->responseBody.resize(old + want);
                    n = ::read(f->fd, t->responseBody.data() + old, want);
                    t->responseBody.resize(old + (n > 0 ? static_cast<std::size_t>(n) : 0));
                    mustRead = n > 0 && t->responseBody.size() == f->size;
                } else {
                    // At the expected end: probe for growth or the end of the file.
                    char probe[4096];
                    n = ::read(f->fd, probe, sizeof probe);
                    if (n > 0) t->responseBody.insert(t->responseBody.end(), probe, probe + n);
                }
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    std::string message = std::string("Cannot read file: ") + std::strerror(errno);
                    finish(*t);
                    t->finishNetworkError(std::move(message));
                    break;
                }
                if (n == 0) {
                    t->responseHeaders.push_back(Header{"Content-Length", std::to_string(t->responseBody.size())});
                    finish(*t);
                    t->finishResponse(200);
                    break;
                }
                readThisPoll += static_cast<std::size_t>(n);
            }
            if (!t->done) t->updateProgress();
        }
    }

    std::size_t active() const override { return running_.size(); }

private:
    void finish(Transfer& t) {
        std::erase(running_, &t);
        close(t);
    }
    static void close(Transfer& t) {
        auto* f = static_cast<OpenFile*>(t.handle);
        if (!f) return;
        if (f->fd >= 0) ::close(f->fd);
        delete f;
        t.handle = nullptr;
        t.transport = nullptr;
    }

    std::vector<Transfer*> running_;
};
}  // namespace

Transport& fileTransport() {
    static auto* transport = new FileTransport();
    return *transport;
}

}  // namespace Engine::Http::Internal

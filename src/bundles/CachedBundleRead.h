#pragma once
// Reading one cached bundle file: an asynchronous read through its file:// URL (awaitable, with
// progress), then the stored bytes deciphered when encryption is on.
//
//     CachedBundleRead read(BundleCache::getCacheFile(url, version));
//     while (!read.isDone()) { report(read.progress()); co_await Engine::nextFrame(); }
//     if (read.ok()) { auto plain = read.take(); ... }   // empty: did not decipher
//     // or, deciphered on a worker: read.startDecipher(); while (!read.deciphered()) co_await ...;
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace Engine::Http {
class Request;
}

namespace Ardentix {

class CachedBundleRead {
public:
    explicit CachedBundleRead(const std::string& path);
    ~CachedBundleRead();
    CachedBundleRead(const CachedBundleRead&) = delete;
    CachedBundleRead& operator=(const CachedBundleRead&) = delete;

    bool isDone() const;
    float progress() const;
    // The file was read completely.
    bool ok() const;
    // The plain bytes (deciphered when encryption is on; empty when they do not decipher or the
    // read failed). The stored form is released before the plain bytes are returned. Once only.
    std::vector<std::uint8_t> take();

    // Once the read is ok: deciphers the bytes on a worker thread, so that a large bundle holds up
    // no frame; take() gives them once deciphered() holds.
    void startDecipher();
    bool deciphered() const;

private:
    std::unique_ptr<Engine::Http::Request> request_;
    std::future<std::vector<std::uint8_t>> plain_;
    bool deciphering_ = false;
};

}  // namespace Ardentix

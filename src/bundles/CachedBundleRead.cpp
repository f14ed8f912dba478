#include "bundles/CachedBundleRead.h"

#include "bundles/CacheCipher.h"
#include "platform/http/Http.h"
#include "platform/http/Transport.h"  // Request() needs the complete Transfer type

namespace Ardentix {

CachedBundleRead::CachedBundleRead(const std::string& path)
    : request_(std::make_unique<Engine::Http::Request>(Engine::Http::Request::get(Engine::Http::fileUrl(path)))) {
    request_->send();
}

CachedBundleRead::~CachedBundleRead() = default;

bool CachedBundleRead::isDone() const { return request_->isDone(); }
float CachedBundleRead::progress() const { return request_->downloadProgress(); }
bool CachedBundleRead::ok() const { return request_->isDone() && request_->result() == Engine::Http::Result::Success; }

namespace {
std::vector<std::uint8_t> plainOf(const std::string& stored, const CacheCipher::Settings& settings) {
    const auto* begin = reinterpret_cast<const std::uint8_t*>(stored.data());
    if (!settings.enabled) return std::vector<std::uint8_t>(begin, begin + stored.size());
    return CacheCipher::decrypt({begin, stored.size()}, settings.key);
}
}  // namespace

void CachedBundleRead::startDecipher() {
    if (deciphering_ || !ok()) return;
    deciphering_ = true;
#ifdef __EMSCRIPTEN__
    constexpr auto launch = std::launch::deferred;  // no threads in the browser build
#else
    constexpr auto launch = std::launch::async;
#endif
    plain_ = std::async(launch, [stored = request_->takeBody(), settings = CacheCipher::settings()]() mutable {
        auto plain = plainOf(stored, settings);
        std::string().swap(stored);  // the stored form goes before the plain bytes are handed on
        return plain;
    });
    *request_ = Engine::Http::Request();
}

bool CachedBundleRead::deciphered() const {
    return !deciphering_ || plain_.wait_for(std::chrono::seconds(0)) != std::future_status::timeout;
}

std::vector<std::uint8_t> CachedBundleRead::take() {
    if (deciphering_) return plain_.valid() ? plain_.get() : std::vector<std::uint8_t>{};
    if (!ok()) return {};
    std::string stored = request_->takeBody();
    *request_ = Engine::Http::Request();
    return plainOf(stored, CacheCipher::settings());
}

}  // namespace Ardentix

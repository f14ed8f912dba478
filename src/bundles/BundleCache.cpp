#include "bundles/BundleCache.h"

#include <algorithm>
#include <charconv>
#include <future>
#include <optional>
#include <set>

#include "bundles/CacheCipher.h"
#include "platform/crypto/Crypto.h"
#include "platform/engine/DataFolder.h"
#include "platform/engine/FrameHooks.h"
#include "platform/engine/Log.h"
#include "platform/files/Files.h"
#include "platform/json/JsonFull.h"

namespace Ardentix {

namespace {

std::optional<std::string>& customDirectory() {
    static std::optional<std::string> dir;
    return dir;
}

// Decodes one UTF-8 sequence at `i`; returns the code point, or -1 for an invalid byte (one byte
// consumed).
long nextCodePoint(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return -1;
    }
    long cp = b0 & (0xFF >> (len + 1));
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return -1;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    static const long minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return -1;
    }
    i += len;
    return cp;
}

std::vector<char16_t> utf16Units(std::string_view text) {
    std::vector<char16_t> units;
    units.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        long cp = nextCodePoint(text, i);
        if (cp < 0) cp = 0xFFFD;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    return units;
}

// Every character outside ASCII (and every byte that is no valid UTF-8) becomes "?".
std::string toAscii(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        long cp = nextCodePoint(text, i);
        out.push_back(cp >= 0 && cp < 0x80 ? static_cast<char>(cp) : '?');
    }
    return out;
}

std::span<const std::uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void fail(std::string* error, const std::string& message) {
    Engine::Log::error(message);
    if (error) *error = message;
}

// The bytes as stored: enciphered when encryption is on. Empty optional with `error` on failure.
std::optional<std::vector<std::uint8_t>> storedForm(std::span<const std::uint8_t> data, std::string& error) {
    const auto s = CacheCipher::settings();
    if (!s.enabled) return std::vector<std::uint8_t>(data.begin(), data.end());
    std::vector<std::uint8_t> out = CacheCipher::encrypt(data, s.key, error);
    if (!error.empty()) return std::nullopt;
    return out;
}

std::optional<std::int32_t> parseHash(std::string_view text) {
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Cache writes running on worker threads. Each ends with its failure text (empty on success),
// logged on the main thread: by the frame hook once it has ended, or by settle().
struct BackgroundWrites {
    std::vector<std::future<std::string>> running;
    bool hooked = false;

    static BackgroundWrites& get() {
        static BackgroundWrites writes;
        return writes;
    }
    void collect(bool wait) {
        if (running.empty()) return;
        // Taken out first: a failure's log line may reach code that uses the cache again.
        std::vector<std::future<std::string>> ended;
        for (auto& w : running)
            if (wait || w.wait_for(std::chrono::seconds(0)) == std::future_status::ready) ended.push_back(std::move(w));
        std::erase_if(running, [](const std::future<std::string>& w) { return !w.valid(); });
        for (auto& w : ended)
            if (std::string failure = w.get(); !failure.empty()) Engine::Log::error(failure);
    }
};

}  // namespace

void BundleCache::settle() { BackgroundWrites::get().collect(true); }

std::size_t BundleCache::pendingWrites() { return BackgroundWrites::get().running.size(); }

std::string BundleCache::cacheDirectory() {
    settle();
    std::string dir = customDirectory() ? *customDirectory() : Engine::DataFolder::path() + "/Ardentix/Bundle";
    static std::set<std::string> opened;
    if (opened.insert(dir).second) removeLeftovers(dir);
    return dir;
}

void BundleCache::open() { removeLeftovers(cacheDirectory()); }

void BundleCache::removeLeftovers(const std::string& dir) {
    // An atomic write goes through "<file>.tmp-XXXXXX" and renames it; a process killed before the
    // rename leaves the temporary file behind.
    int removed = 0;
    for (const std::string& file : Engine::Files::list(dir, "*.tmp-??????", Engine::Files::Entries::Files)) {
        if (auto st = Engine::Files::removeFile(dir + "/" + file); st) {
            ++removed;
        } else {
            Engine::Log::warning("Cannot remove the unfinished cache file " + file + ": " + st.error);
        }
    }
    if (removed > 0)
        Engine::Log::info("Removed " + std::to_string(removed) + " unfinished file(s) of an interrupted cache write.");
}

void BundleCache::setCacheDirectory(const std::string& folder) {
    settle();
    if (auto st = Engine::Files::createFolder(folder); !st) Engine::Log::error(st.error);
    customDirectory() = Engine::Files::resolve(folder);
}

void BundleCache::resetCacheDirectory() {
    settle();
    customDirectory().reset();
}

std::int32_t BundleCache::hash(std::string_view text) {
    const std::vector<char16_t> units = utf16Units(text);
    std::uint32_t h1 = 5381, h2 = 5381;
    for (std::size_t i = 0; i < units.size(); i += 2) {
        if (units[i] == 0) break;
        h1 = (h1 * 33u) ^ units[i];
        if (i + 1 >= units.size() || units[i + 1] == 0) break;
        h2 = (h2 * 33u) ^ units[i + 1];
    }
    return static_cast<std::int32_t>(h1 + h2 * 1566083941u);
}

std::string BundleCache::cacheKey(std::string_view url, std::string_view version) {
    std::string key(url);
    key += "-version=";
    key += version;
    return key;
}

std::string BundleCache::getCacheFile(std::int32_t hashCode) {
    return cacheDirectory() + "/" + std::to_string(hashCode) + ".bndl";
}
std::string BundleCache::getCacheFile(std::string_view url, std::string_view version) {
    return getCacheFile(hash(cacheKey(url, version)));
}
std::string BundleCache::getCacheFile(std::string_view url) { return getCacheFile(hash(url)); }
std::string BundleCache::getRecordFile(std::int32_t hashCode) {
    return cacheDirectory() + "/" + std::to_string(hashCode) + ".abc";
}

bool BundleCache::isCached(std::int32_t hashCode) { return Engine::Files::isFile(getCacheFile(hashCode)); }
bool BundleCache::isCached(std::string_view url, std::string_view version) {
    return isCached(hash(cacheKey(url, version)));
}
bool BundleCache::isCached(std::string_view url) { return isCached(hash(url)); }

bool BundleCache::writeBundleFile(std::int32_t hashCode, std::span<const std::uint8_t> data, std::string* error) {
    if (auto st = Engine::Files::createFolder(cacheDirectory()); !st) {
        fail(error, "Cannot create the bundle cache folder: " + st.error);
        return false;
    }
    std::string cipherError;
    auto stored = storedForm(data, cipherError);
    if (!stored) {  // already logged by the cipher
        if (error) *error = "Cannot encrypt bundle " + std::to_string(hashCode) + ": " + cipherError;
        return false;
    }
    if (auto st = Engine::Files::writeAll(getCacheFile(hashCode), *stored); !st) {
        fail(error, "Cannot write bundle " + std::to_string(hashCode) + " to the cache: " + st.error);
        return false;
    }
    return true;
}

BundleCache BundleCache::write(std::string_view url, std::string_view version, std::string_view name,
                               std::span<const std::uint8_t> data, std::string* error) {
    BundleCache record;
    record.hashCode = hash(cacheKey(url, version));
    record.url = std::string(url);
    record.version = std::string(version);
    record.name = std::string(name);
    if (!writeBundleFile(record.hashCode, data, error)) return record;
    std::string cipherError;
    const std::string text = record.toJson();
    auto stored = storedForm(bytesOf(text), cipherError);
    if (!stored) {  // already logged by the cipher
        if (error) *error = "Cannot encrypt the record of bundle " + std::to_string(record.hashCode) + ": " + cipherError;
        return record;
    }
    if (auto st = Engine::Files::writeAll(getRecordFile(record.hashCode), *stored); !st) {
        fail(error, "Cannot write the record of bundle " + std::to_string(record.hashCode) + ": " + st.error);
    }
    return record;
}

void BundleCache::writeInBackground(std::string_view url, std::string_view version, std::string_view name,
                                    std::shared_ptr<const void> owner, std::span<const std::uint8_t> data) {
#ifdef __EMSCRIPTEN__
    // No threads in the browser build.
    (void)owner;
    write(url, version, name, data);
    return;
#endif
    BundleCache record;
    record.hashCode = hash(cacheKey(url, version));
    record.url = std::string(url);
    record.version = std::string(version);
    record.name = std::string(name);
    const std::string bundlePath = getCacheFile(record.hashCode);
    const std::string recordPath = getRecordFile(record.hashCode);
    // The folder, the key and the record are settled here, where a failure is reported as write()
    // reports it; what is left for the worker fails only with the disk.
    const auto settings = CacheCipher::settings();
    const std::string text = record.toJson();
    std::vector<std::uint8_t> storedRecord(bytesOf(text).begin(), bytesOf(text).end());
    bool usable = static_cast<bool>(Engine::Files::createFolder(cacheDirectory()));
    if (usable && settings.enabled) {
        const bool asciiKey = std::all_of(settings.key.begin(), settings.key.end(),
                                          [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        auto r = Engine::Crypto::aesEcbEncrypt(storedRecord, Engine::Crypto::asBytes(settings.key));
        usable = asciiKey && r.ok;
        storedRecord = std::move(r.data);
    }
    if (!usable) {
        write(url, version, name, data);  // fails as it would have, with its messages
        return;
    }
    const auto hashText = std::to_string(record.hashCode);
    auto job = [owner = std::move(owner), data, settings, bundlePath, recordPath, hashText,
                storedRecord = std::move(storedRecord)]() -> std::string {
        std::vector<std::uint8_t> enciphered;
        std::span<const std::uint8_t> stored = data;
        if (settings.enabled) {
            auto r = Engine::Crypto::aesEcbEncrypt(data, Engine::Crypto::asBytes(settings.key));
            if (!r.ok) return "Cannot encrypt bundle " + hashText + ": " + r.error;
            enciphered = std::move(r.data);
            stored = enciphered;
        }
        if (auto st = Engine::Files::writeAll(bundlePath, stored); !st)
            return "Cannot write bundle " + hashText + " to the cache: " + st.error;
        if (auto st = Engine::Files::writeAll(recordPath, storedRecord); !st)
            return "Cannot write the record of bundle " + hashText + ": " + st.error;
        return {};
    };
    BackgroundWrites& writes = BackgroundWrites::get();
    if (!writes.hooked) {
        writes.hooked = true;
        Engine::FrameHooks::add(Engine::Phase::EndOfFrame, [] { BackgroundWrites::get().collect(false); });
    }
    writes.running.push_back(std::async(std::launch::async, std::move(job)));
}

BundleCache BundleCache::write(std::string_view url, std::string_view version, std::span<const std::uint8_t> data,
                               std::string* error) {
    BundleCache record;
    record.hashCode = hash(cacheKey(url, version));
    record.url = std::string(url);
    record.version = std::string(version);
    writeBundleFile(record.hashCode, data, error);
    return record;
}

BundleCache BundleCache::write(std::string_view url, std::span<const std::uint8_t> data, std::string* error) {
    BundleCache record;
    record.hashCode = hash(url);
    record.url = std::string(url);
    writeBundleFile(record.hashCode, data, error);
    return record;
}

BundleCache BundleCache::write(std::int32_t hashCode, std::span<const std::uint8_t> data, std::string* error) {
    BundleCache record;
    record.hashCode = hashCode;
    writeBundleFile(hashCode, data, error);
    return record;
}

bool BundleCache::del(std::int32_t hashCode) {
    const std::string path = getCacheFile(hashCode);
    if (!Engine::Files::isFile(path)) return false;
    if (auto st = Engine::Files::removeFile(path); !st) {
        Engine::Log::error(st.error);
        return false;
    }
    return true;
}
bool BundleCache::del(std::string_view url, std::string_view version) { return del(hash(cacheKey(url, version))); }
bool BundleCache::del(std::string_view url) { return del(hash(url)); }

void BundleCache::deleteAll() {
    const std::string dir = cacheDirectory();
    if (auto st = Engine::Files::removeFolder(dir); !st) Engine::Log::error(st.error);
    if (auto st = Engine::Files::createFolder(dir); !st) Engine::Log::error(st.error);
}

std::vector<BundleCache> BundleCache::getAllCacheData() {
    std::vector<BundleCache> list;
    const std::string dir = cacheDirectory();
    const auto settings = CacheCipher::settings();
    for (const std::string& file : Engine::Files::list(dir, "*.bndl", Engine::Files::Entries::Files)) {
        const std::string hashText = file.substr(0, file.size() - 5);
        const std::string recordPath = dir + "/" + hashText + ".abc";
        BundleCache bare;
        bare.hashCode = parseHash(hashText).value_or(0);
        if (!Engine::Files::isFile(recordPath)) {
            list.push_back(bare);
            continue;
        }
        Engine::Files::Bytes stored = Engine::Files::readAll(recordPath);
        if (!stored.ok()) {
            // Unreadable is not undecipherable: keep both files.
            Engine::Log::warning("Cannot read the record of bundle " + hashText + ": " + stored.error);
            list.push_back(bare);
            continue;
        }
        std::vector<std::uint8_t> plain =
            settings.enabled ? CacheCipher::decrypt(stored.data, settings.key) : std::move(stored.data);
        if (plain.empty()) {
            Engine::Files::removeFile(dir + "/" + file);
            Engine::Files::removeFile(recordPath);
            Engine::Log::warning("Invalid encryption key. Delete file " + hashText + " from cache.");
            continue;
        }
        const std::string_view text(reinterpret_cast<const char*>(plain.data()), plain.size());
        if (!Engine::Json::isObjectText(text)) {
            Engine::Log::warning("The record of bundle " + hashText + " is no JSON object.");
            list.push_back(bare);
            continue;
        }
        list.push_back(parse(text));
    }
    return list;
}

BundleCache BundleCache::parse(std::string_view json) {
    BundleCache record;
    auto doc = Engine::Json::parse(json);
    if (!doc.isObject()) return record;
    Engine::Json::Record r(doc.value());
    std::int64_t hashValue = 0;
    if (r.get("hashCode", hashValue)) record.hashCode = static_cast<std::int32_t>(hashValue);
    r.get("name", record.name);
    r.get("url", record.url);
    r.get("version", record.version);
    return record;
}

std::string BundleCache::toJson() const {
    Engine::Json::Value v = Engine::Json::Value::object();
    v["hashCode"] = hashCode;
    v["name"] = name;
    v["url"] = url;
    v["version"] = version;
    return toAscii(Engine::Json::write(v));
}

}  // namespace Ardentix

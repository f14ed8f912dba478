/*
 * Lists a folder of cached bundles and reads single ones back as plain bytes. A bundle is
 * "<hash>.bndl"; an optional "<hash>.abc" beside it is its record, which supplies name, URL and
 * version. Listing deciphers the records but not the bundles, then cacheListText turns the entries
 * into text. Reading checks the hash, then deciphers that one bundle. Both share one decipher step
 * and take an empty result as failure, so a file of no bytes is reported like one the key does not
 * fit.
 */
#include "CacheCommand.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

#include "ToolSupport.h"
#include "bundles/BundleCache.h"
#include "foundation/BundleEncryption.h"
#include "platform/files/Files.h"

namespace Ardentix::BundleTool {

using Support::absolute;
using Support::fail;

namespace {
std::vector<std::uint8_t> decipher(const std::vector<std::uint8_t>& bytes, const std::string& key) {
    if (key.empty()) return bytes;
    return Ardentix::BundleEncryption::DecryptAssetBundle(bytes, key);
}
// Eleven characters is the length of "-2147483648", the longest 32-bit decimal. As digits and one
// leading minus are all that pass, no slash or dot can reach the path built from the hash.
bool isHashText(const std::string& s) {
    if (s.empty() || s.size() > 11) return false;
    std::size_t i = s[0] == '-' ? 1 : 0;
    // A lone "-" has no digit and is refused here, since the loop below would not run for it.
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}
}  // namespace

std::vector<CacheEntry> listCache(const std::string& folder, const std::string& key) {
    std::vector<CacheEntry> out;
    std::string dir = absolute(folder);
    for (const std::string& file : Engine::Files::list(dir, "*.bndl")) {
        CacheEntry e;
        // Drops the five characters of ".bndl": "-12.bndl" gives "-12".
        e.hash = file.substr(0, file.size() - 5);
        e.size = Engine::Files::size(dir + "/" + file);
        std::string record = dir + "/" + e.hash + ".abc";
        if (Engine::Files::isFile(record)) {
            auto bytes = Engine::Files::readAll(record);
            auto plain = bytes.ok() ? decipher(bytes.data, key) : std::vector<std::uint8_t>{};
            if (plain.empty()) {
                e.record = CacheEntry::Record::Undecipherable;
            } else {
                auto r = Ardentix::BundleCache::parse(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
                e.record = CacheEntry::Record::Present;
                e.name = r.name;
                e.url = r.url;
                e.version = r.version;
                e.hashCode = r.hashCode;
            }
        }
        // Without a readable record the hash code comes from the file name, which must be a 32-bit
        // decimal from end to end. "-12" gives -12; "12a" stops at the "a" and gives 0, as does a
        // number out of range.
        if (e.record != CacheEntry::Record::Present) {
            std::int64_t v = 0;
            auto [p, ec] = std::from_chars(e.hash.data(), e.hash.data() + e.hash.size(), v);
            e.hashCode = ec == std::errc() && p == e.hash.data() + e.hash.size() && v >= INT32_MIN && v <= INT32_MAX
                             ? static_cast<std::int32_t>(v) : 0;
        }
        out.push_back(std::move(e));
    }
    return out;
}

std::string cacheListText(const std::vector<CacheEntry>& entries) {
    std::ostringstream out;
    for (const CacheEntry& e : entries) {
        out << e.hash << "  " << e.size << " bytes";
        switch (e.record) {
            case CacheEntry::Record::Present:
                out << "  name \"" << e.name << "\"  url " << e.url << "  version " << e.version;
                // The record's own hash code is printed when it differs from the file name, which
                // shows a record that belongs to another bundle.
                if (std::to_string(e.hashCode) != e.hash) out << "  (record hashCode " << e.hashCode << ")";
                break;
            case CacheEntry::Record::Missing: out << "  (no record)"; break;
            case CacheEntry::Record::Undecipherable: out << "  (record does not decipher with this key)"; break;
        }
        out << "\n";
    }
    out << entries.size() << " bundle(s)\n";
    return out.str();
}

bool readCachedBundle(const std::string& folder, const std::string& hash, const std::string& key,
                      std::vector<std::uint8_t>& out, std::string& error) {
    // The hash names a file inside the folder: only a decimal number is accepted.
    if (!isHashText(hash)) return fail(error, "'" + hash + "' is not a cache hash (a decimal number)");
    std::string path = absolute(folder) + "/" + hash + ".bndl";
    auto bytes = Engine::Files::readAll(path);
    if (!bytes.ok()) return fail(error, bytes.error);
    out = decipher(bytes.data, key);
    if (out.empty()) return fail(error, hash + ".bndl does not decipher with this key");
    return true;
}

bool readKeyFile(const std::string& path, std::string& key, std::string& error) {
    auto text = Engine::Files::readText(absolute(path));
    if (!text.ok()) return fail(error, text.error);
    key = text.data;
    // Takes unsigned char because std::isspace is undefined for negative values, which a plain
    // char can hold.
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    key.erase(key.begin(), std::find_if(key.begin(), key.end(), notSpace));
    // base() of the reverse iterator points just past the last character kept, so the erase
    // removes the trailing white space alone.
    key.erase(std::find_if(key.rbegin(), key.rend(), notSpace).base(), key.end());
    if (key.empty()) return fail(error, path + ": no key in the file");
    return true;
}

}  // namespace Ardentix::BundleTool

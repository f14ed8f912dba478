#pragma once
// `ardentix-bundle cache`: reading an on-device bundle cache (listing, deciphering one entry).
#include <cstdint>
#include <string>
#include <vector>

namespace Ardentix::BundleTool {

// One entry of a bundle cache folder as `cache ls` shows it.
struct CacheEntry {
    std::string hash;          // the file name without ".bndl"
    std::int64_t size = 0;     // of the bundle file
    enum class Record { Present, Missing, Undecipherable } record = Record::Missing;
    std::string name, url, version;
    std::int32_t hashCode = 0;
};

// The entries of a cache folder, sorted by file name. Read only: nothing is deleted, also not an
// entry that does not decipher. An empty key reads the files as plain (encryption disabled).
std::vector<CacheEntry> listCache(const std::string& folder, const std::string& key);
std::string cacheListText(const std::vector<CacheEntry>& entries);
// The deciphered bytes of one cached bundle ("<hash>.bndl" in `folder`); false with the reason.
bool readCachedBundle(const std::string& folder, const std::string& hash, const std::string& key,
                      std::vector<std::uint8_t>& out, std::string& error);
// A key file's key: its text without surrounding white space.
bool readKeyFile(const std::string& path, std::string& key, std::string& error);

}  // namespace Ardentix::BundleTool

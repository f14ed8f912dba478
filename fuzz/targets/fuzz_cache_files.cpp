// Files of the on-device cache: the record file's JSON, and deciphering stored bytes with each key
// size the settings allow (a wrong key or a cut file must read as "does not decipher").
#include <string>

#include "FuzzSupport.h"
#include "bundles/BundleCache.h"
#include "bundles/CacheCipher.h"

ARDENTIX_FUZZ_QUIET_LOG

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Ardentix::BundleCache;
    const auto text = fuzzText(data, size);
    const BundleCache record = BundleCache::parse(text);
    (void)BundleCache::parse(record.toJson());
    (void)BundleCache::hash(text);
    static const std::string keys[] = {"0123456789abcdef", "0123456789abcdef01234567", "0123456789abcdef0123456789abcdef"};
    for (const std::string& key : keys) {
        const auto plain = Ardentix::CacheCipher::decrypt(fuzzBytes(data, size), key);
        if (!plain.empty()) (void)BundleCache::parse(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
    }
    return 0;
}

#pragma once
// The on-device cache of content bundles: one folder under the persistent data folder holding, per
// bundle, a bundle file ("<hash>.bndl") with its bytes and a record file ("<hash>.abc") with this
// record as compact JSON. The hash is taken over the cache key url + "-version=" + version. With
// encryption enabled (BundleBehaviour) both files are enciphered with the cache cipher; a file that
// does not decipher counts as written under another key.
//
// Files are written atomically (temporary file, flush, rename), so a crash leaves either the old
// file or the new one; the temporary files of a write that never finished are removed when the
// cache folder is first used in a process.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Ardentix {

class BundleCache {
public:
    std::int32_t hashCode = 0;
    std::string name;
    std::string url;
    std::string version = "1.0.0";

    // The cache folder's full path; by default the persistent data folder + "/Ardentix/Bundle".
    static std::string cacheDirectory();
    // Creates the folder (and missing parents) and uses it from now on.
    static void setCacheDirectory(const std::string& folder);
    // Back to the default under the persistent data folder.
    static void resetCacheDirectory();
    // Removes what interrupted writes left in the cache folder (temporary "*.tmp-XXXXXX" files).
    // Done by itself the first time a folder is used in a process.
    static void open();

    // The string hash over the UTF-16 code units of a UTF-8 text (two accumulators from 5381,
    // h1 + h2 * 1566083941), as a signed 32-bit integer.
    static std::int32_t hash(std::string_view text);
    static std::string cacheKey(std::string_view url, std::string_view version);

    static bool isCached(std::string_view url, std::string_view version);
    static bool isCached(std::string_view url);
    static bool isCached(std::int32_t hashCode);
    // The bundle file's path, whether or not it exists.
    static std::string getCacheFile(std::string_view url, std::string_view version);
    static std::string getCacheFile(std::string_view url);
    static std::string getCacheFile(std::int32_t hashCode);
    static std::string getRecordFile(std::int32_t hashCode);

    // Writes the bundle file and the record file and returns the record. On a failure (no usable
    // key, folder not writable, disk full) `error` receives the reason, it is logged as an error,
    // and the files already there are left as they were.
    static BundleCache write(std::string_view url, std::string_view version, std::string_view name,
                             std::span<const std::uint8_t> data, std::string* error = nullptr);
    // As write(url, version, name, data), but the bundle is enciphered and both files are written
    // on a worker thread, so a large bundle holds up no frame; `data` stays valid while `owner`
    // lives (the write keeps it). Any other operation of the cache first waits for such writes to
    // end, so the cache reads as if they had been made at once. A key that cannot encipher fails at
    // once, as in write(); a failure of the write itself is logged as an error when it ends.
    static void writeInBackground(std::string_view url, std::string_view version, std::string_view name,
                                  std::shared_ptr<const void> owner, std::span<const std::uint8_t> data);
    // Waits until the background writes have ended (their failures logged).
    static void settle();
    // Writes still running.
    static std::size_t pendingWrites();

    // The bundle file only.
    static BundleCache write(std::string_view url, std::string_view version, std::span<const std::uint8_t> data,
                             std::string* error = nullptr);
    static BundleCache write(std::string_view url, std::span<const std::uint8_t> data, std::string* error = nullptr);
    static BundleCache write(std::int32_t hashCode, std::span<const std::uint8_t> data, std::string* error = nullptr);

    // Deletes the bundle file (not the record); false when there was none.
    static bool del(std::string_view url, std::string_view version);
    static bool del(std::string_view url);
    static bool del(std::int32_t hashCode);
    // Empties the cache folder (creating it when missing).
    static void deleteAll();

    // One record per bundle file. A bundle without a record file lists with only its hash; a record
    // that does not decipher (or is empty) is deleted with its bundle file and a warning.
    static std::vector<BundleCache> getAllCacheData();

    // A record from JSON text; absent keys keep the defaults.
    static BundleCache parse(std::string_view json);
    // The record file's plain text: {"hashCode":..,"name":"..","url":"..","version":".."} with
    // every non-ASCII character as "?".
    std::string toJson() const;

private:
    static void removeLeftovers(const std::string& folder);
    static bool writeBundleFile(std::int32_t hashCode, std::span<const std::uint8_t> data, std::string* error);
};

}  // namespace Ardentix

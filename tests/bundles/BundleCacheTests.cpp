// The bundle cache: hash, file names, record format, listing and its clean-up.
#include "Fixture.h"

#include "platform/crypto/Crypto.h"

using Ardentix::BundleCache;
using Engine::LogKind;
using namespace BundleTests;

namespace {

using Cache = CacheFixture;

std::string fileText(const std::string& path) {
    auto r = Engine::Files::readAll(path);
    EXPECT_TRUE(r.ok()) << r.error;
    return text(r.data);
}

// Reads the file directly instead of through BundleCache, so the tests see the bytes as they are
// stored under the cipher.
std::vector<std::uint8_t> decipher(const std::string& path, const std::string& key) {
    return Engine::Crypto::aesEcbDecrypt(Engine::Files::readAll(path).data, Engine::Crypto::asBytes(key));
}

TEST(BundleCacheHash, MatchesTheStringHash) {
    // Units taken in pairs: h1 over even units, h2 over odd units, h1 + h2 * 1566083941.
    auto twoUnits = [](std::uint32_t a, std::uint32_t b) {
        // Both halves start at 5381 and take one unit each: 5381 * 33 = 177573, xor the unit. The
        // sum wraps in unsigned arithmetic and is read as signed only at the end, which is why a
        // hash can be negative.
        return static_cast<std::int32_t>(((5381u * 33u) ^ a) + ((5381u * 33u) ^ b) * 1566083941u);
    };
    struct Case {
        std::string text;
        std::int32_t hash;
    };
    // The empty text leaves both halves at 5381: 5381 + 5381 * 1566083941, modulo 2^32, is
    // 371857150. The units are UTF-16, not bytes, so the two bytes C3 A9 count as the single unit
    // 0xE9. The explicit length 5 keeps the zero inside the last text.
    const Case cases[] = {
        {"", 371857150},
        {"abc", 1099313834},
        {"\xF0\x9F\x98\x80", twoUnits(0xD83D, 0xDE00)},  // one character outside the BMP: a surrogate pair
        {"\xC3\xA9x", twoUnits(0xE9, 'x')},
        {std::string("ab\0cd", 5), BundleCache::hash("ab")},  // a zero unit ends the text
    };
    for (const auto& c : cases) EXPECT_EQ(BundleCache::hash(c.text), c.hash) << c.text;
}

TEST_F(Cache, FileNamesFollowTheHashOfTheKey) {
    const std::string folder = dir.path() + "/Ardentix/Bundle";
    EXPECT_EQ(BundleCache::cacheDirectory(), folder);
    const std::string url = "https://portal.test/api/v2/project/12/download?platform=android&version=3";
    // The version is part of the hashed key, joined to the url by "-version=", even when the url
    // itself already names a version.
    const std::int32_t h = BundleCache::hash(url + "-version=3");
    EXPECT_EQ(BundleCache::getCacheFile(url, "3"), folder + "/" + std::to_string(h) + ".bndl");
    EXPECT_EQ(BundleCache::getRecordFile(h), folder + "/" + std::to_string(h) + ".abc");

    // A key with a negative hash names files with a leading minus sign.
    std::string negativeUrl;
    // Tries numbered urls until one hashes below zero, so the test does not depend on a
    // hand-picked url.
    for (int i = 0; negativeUrl.empty(); ++i) {
        std::string u = "https://portal.test/p/" + std::to_string(i);
        if (BundleCache::hash(BundleCache::cacheKey(u, "1.0.0")) < 0) negativeUrl = u;
    }
    auto record = BundleCache::write(negativeUrl, "1.0.0", "Negative", std::vector<std::uint8_t>{1, 2, 3});
    ASSERT_LT(record.hashCode, 0);
    // Widened before the negation, because the lowest 32-bit value has no positive counterpart in
    // 32 bits.
    EXPECT_TRUE(Engine::Files::isFile(folder + "/-" + std::to_string(-static_cast<std::int64_t>(record.hashCode)) + ".bndl"));
    EXPECT_TRUE(BundleCache::isCached(negativeUrl, "1.0.0"));
    EXPECT_FALSE(BundleCache::isCached(negativeUrl)) << "the url alone hashes differently";
    auto listed = BundleCache::getAllCacheData();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].hashCode, record.hashCode);
    EXPECT_EQ(listed[0].name, "Negative");
}

TEST_F(Cache, RecordFileByteForByte) {
    const std::string url = "https://portal.test/p/\"7\"";
    const std::vector<std::uint8_t> data = {'G', 'L', 'B', 0, 0xFF};
    cipher(false, kKey);
    // Each character outside ASCII is stored as one question mark, however many bytes it takes:
    // the two-byte letters and the four-byte house each give a single "?". The line break and the
    // quotes in the url are escaped instead.
    auto record = BundleCache::write(url, "2", "Villa \xC3\x86r\xC3\xB8 \xF0\x9F\x8F\xA0\n", data);
    const std::string expected = "{\"hashCode\":" + std::to_string(record.hashCode) +
                                 ",\"name\":\"Villa ?r? ?\\n\",\"url\":\"https://portal.test/p/\\\"7\\\"\",\"version\":\"2\"}";
    EXPECT_EQ(fileText(BundleCache::getRecordFile(record.hashCode)), expected);
    EXPECT_EQ(Engine::Files::readAll(BundleCache::getCacheFile(url, "2")).data, data);

    // Enciphered, the same bytes under the cipher.
    cipher(true, kKey);
    // The same url and version give the same hash, so this replaces the plain pair of files; that
    // is why two files, not four, are expected at the end.
    record = BundleCache::write(url, "2", "Villa \xC3\x86r\xC3\xB8 \xF0\x9F\x8F\xA0\n", data);
    EXPECT_EQ(text(decipher(BundleCache::getRecordFile(record.hashCode), kKey)), expected);
    EXPECT_EQ(decipher(BundleCache::getCacheFile(url, "2"), kKey), data);
    auto listed = BundleCache::getAllCacheData();
    ASSERT_EQ(listed.size(), 1u);
    // The replacement is final: the listing gives back the question marks, not the characters
    // passed to write().
    EXPECT_EQ(listed[0].name, "Villa ?r? ?\n");
    EXPECT_EQ(listed[0].url, url);
    EXPECT_EQ(listed[0].version, "2");
    // No temporary files are left next to them.
    EXPECT_EQ(Engine::Files::list(BundleCache::cacheDirectory(), "*").size(), 2u);
}

TEST_F(Cache, ListingCleansUpInvalidRecords) {
    const std::vector<std::uint8_t> data(100, 7);
    auto good = BundleCache::write("https://portal.test/good", "1", "Good", data);
    // Called on the spot: the other key is active for this one write, and kKey is back before the
    // remaining entries are written.
    auto foreign = [&] {
        cipher(true, kOtherKey);
        auto r = BundleCache::write("https://portal.test/foreign", "1", "Foreign", data);
        cipher(true, kKey);
        return r;
    }();
    auto bare = BundleCache::write("https://portal.test/bare", "1", data);  // no record file
    auto empty = BundleCache::write("https://portal.test/empty", "1", "Empty", data);
    ASSERT_TRUE(Engine::Files::writeAll(BundleCache::getRecordFile(empty.hashCode), std::vector<std::uint8_t>{}));
    // A stray file that is no bundle file is not listed.
    ASSERT_TRUE(Engine::Files::writeText(BundleCache::cacheDirectory() + "/notes.txt", "x"));

    auto listed = BundleCache::getAllCacheData();
    // Looked up by hash, so the checks do not depend on the order of the listing.
    std::map<std::int32_t, BundleCache> byHash;
    for (const auto& r : listed) byHash[r.hashCode] = r;
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(byHash[good.hashCode].name, "Good");
    EXPECT_EQ(byHash[good.hashCode].url, "https://portal.test/good");
    ASSERT_TRUE(byHash.count(bare.hashCode));
    EXPECT_EQ(byHash[bare.hashCode].name, "");
    EXPECT_EQ(byHash[bare.hashCode].url, "");
    // Written as version "1", but without a record the url, name and version are unknown; the
    // listing falls back to empty texts and "1.0.0".
    EXPECT_EQ(byHash[bare.hashCode].version, "1.0.0");

    // A record under another key and an empty one are treated alike: the bundle file goes together
    // with its record, and the same warning is logged.
    for (std::int32_t h : {foreign.hashCode, empty.hashCode}) {
        EXPECT_FALSE(Engine::Files::exists(BundleCache::getCacheFile(h))) << h;
        EXPECT_FALSE(Engine::Files::exists(BundleCache::getRecordFile(h))) << h;
        EXPECT_TRUE(log.contains(LogKind::Warning, "Invalid encryption key. Delete file " + std::to_string(h) + " from cache."));
    }
    EXPECT_TRUE(BundleCache::isCached(good.hashCode));

    // With encryption off, an empty record is invalid as well.
    cipher(false, kKey);
    auto plainEmpty = BundleCache::write("https://portal.test/plain", "1", "Plain", data);
    ASSERT_TRUE(Engine::Files::writeAll(BundleCache::getRecordFile(plainEmpty.hashCode), std::vector<std::uint8_t>{}));
    // Called for its clean-up alone. The earlier entries are still enciphered while the cipher is
    // off, and what becomes of them is not checked here.
    BundleCache::getAllCacheData();
    EXPECT_FALSE(BundleCache::isCached(plainEmpty.hashCode));
}

TEST_F(Cache, DeleteWriteAgainAndDeleteAll) {
    const std::string url = "https://portal.test/x";
    // Deleting an entry that was never written returns false.
    EXPECT_FALSE(BundleCache::del(url, "1"));
    BundleCache::write(url, "1", "First", std::vector<std::uint8_t>{1});
    auto second = BundleCache::write(url, "1", "Second", std::vector<std::uint8_t>{2, 2});
    EXPECT_EQ(decipher(BundleCache::getCacheFile(url, "1"), kKey), (std::vector<std::uint8_t>{2, 2}));
    EXPECT_EQ(BundleCache::getAllCacheData().at(0).name, "Second");

    EXPECT_TRUE(BundleCache::del(url, "1"));
    EXPECT_FALSE(BundleCache::isCached(url, "1"));
    EXPECT_TRUE(Engine::Files::isFile(BundleCache::getRecordFile(second.hashCode))) << "the record stays";
    // The listing goes by the bundle files, so the record left behind by del() does not bring the
    // entry back.
    EXPECT_TRUE(BundleCache::getAllCacheData().empty());

    BundleCache::write(url, "2", "Two", std::vector<std::uint8_t>{3});
    BundleCache::deleteAll();
    EXPECT_TRUE(Engine::Files::isFolder(BundleCache::cacheDirectory()));
    // Version "1" still had its record on disk, so deleteAll() clears more than complete entries;
    // the folder itself remains.
    EXPECT_TRUE(Engine::Files::list(BundleCache::cacheDirectory(), "*").empty());
}

TEST_F(Cache, WriteWithoutUsableKeyFailsAndKeepsTheOldFiles) {
    const std::string url = "https://portal.test/keep";
    BundleCache::write(url, "1", "Old", std::vector<std::uint8_t>{9, 9});
    cipher(true, "short");
    std::string error;
    BundleCache::write(url, "1", "New", std::vector<std::uint8_t>{1}, &error);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(log.count(LogKind::Error), 1);
    // The old files were written under kKey, so it has to be active again before the listing;
    // otherwise the listing would delete them as invalid.
    cipher(true, kKey);
    EXPECT_EQ(decipher(BundleCache::getCacheFile(url, "1"), kKey), (std::vector<std::uint8_t>{9, 9}));
    EXPECT_EQ(BundleCache::getAllCacheData().at(0).name, "Old");
}

TEST_F(Cache, BackgroundWriteReadsAsIfMadeAtOnce) {
    const std::string url = "https://portal.test/late";
    auto data = std::make_shared<std::vector<std::uint8_t>>(3u << 20);
    // The pattern runs through all 256 byte values before it repeats, so lost or shifted bytes
    // show up in the comparison.
    for (std::size_t i = 0; i < data->size(); ++i) (*data)[i] = static_cast<std::uint8_t>(i * 7);
    const std::vector<std::uint8_t> expected = *data;
    // Made before the pointer is moved away. The move leaves the vector where it is on the heap,
    // so the view stays valid as long as the write holds the owner.
    const std::span<const std::uint8_t> view(*data);
    BundleCache::writeInBackground(url, "1", "Late", std::move(data), view);  // the write keeps the bytes
    // The query waits for the write, so the entry is found without a call to settle() and nothing
    // is pending afterwards.
    EXPECT_TRUE(BundleCache::isCached(url, "1"));
    EXPECT_EQ(BundleCache::pendingWrites(), 0u);
    EXPECT_EQ(decipher(BundleCache::getCacheFile(url, "1"), kKey), expected);
    EXPECT_EQ(BundleCache::getAllCacheData().at(0).name, "Late");

    // Clearing the cache right after a write leaves it empty: the write lands first.
    auto again = std::make_shared<std::vector<std::uint8_t>>(expected);
    BundleCache::writeInBackground(url, "2", "Gone", again, *again);
    BundleCache::deleteAll();
    EXPECT_TRUE(Engine::Files::list(BundleCache::cacheDirectory(), "*").empty());
    EXPECT_EQ(log.count(LogKind::Error), 0);
}

TEST_F(Cache, BackgroundWriteFailuresAreLoggedOnceAndKeepTheOldFiles) {
    const std::string url = "https://portal.test/keep";
    BundleCache::write(url, "1", "Old", std::vector<std::uint8_t>{9, 9});
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1});

    // A key that cannot encipher fails at once, as write() does.
    cipher(true, "short");
    BundleCache::writeInBackground(url, "1", "New", bytes, *bytes);
    // Nothing was queued: the key is checked in the call itself, before any work goes to the
    // worker.
    EXPECT_EQ(BundleCache::pendingWrites(), 0u);
    EXPECT_EQ(log.count(LogKind::Error), 1);

    // A disk that refuses the file fails on the worker; the error is logged on this thread.
    cipher(true, kKey);
    const std::string blocked = "https://portal.test/blocked";
    // A folder with something in it stands at the bundle file's path, so no file can be put in its
    // place.
    ASSERT_TRUE(Engine::Files::createFolder(BundleCache::getCacheFile(blocked, "1") + "/in-the-way"));
    BundleCache::writeInBackground(blocked, "1", "Blocked", bytes, *bytes);
    // Waits for the worker and brings its error over to this thread; the count below includes the
    // one from the short key.
    BundleCache::settle();
    EXPECT_EQ(log.count(LogKind::Error), 2);
    EXPECT_TRUE(log.containsText("Cannot write bundle"));
    EXPECT_EQ(decipher(BundleCache::getCacheFile(url, "1"), kKey), (std::vector<std::uint8_t>{9, 9}));
}

}  // namespace

// Reading a cached bundle: our path (file:// read polled frame by frame, then deciphered) against
// reading the same file with read(2) and deciphering it with OpenSSL directly, plus the peak heap
// use of our path relative to the bundle size.
//
//   ardentix_bench_bundles                  # 32 MiB bundle
//   ARDENTIX_BENCH_FULL=1 ardentix_bench_bundles   # 200 MiB
//   ARDENTIX_BENCH_MIB=64 ardentix_bench_bundles
#include <fcntl.h>
#include <malloc.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "../support/BenchSize.h"
#include "bundles/BundleCache.h"
#include "foundation/BundleBehaviour.h"
#include "bundles/CachedBundleRead.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/engine/Engine.h"
#include "platform/files/Files.h"
#include "support/GlobalNew.h"

// --- a counting allocator: current and peak bytes handed out by operator new ---
namespace {
std::atomic<std::size_t> g_current{0};
std::atomic<std::size_t> g_peak{0};
// fetch_add returns the old value, so adding n gives the total right after this allocation. The
// weak exchange reloads peak when it fails, so the loop ends once this thread has stored its total
// or another has stored one at least as high.
void counted(std::size_t n) {
    std::size_t now = g_current.fetch_add(n) + n;
    std::size_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}
}  // namespace

void* replacedAllocate(std::size_t n, std::size_t alignment) {
    void* p = GlobalNew::systemAllocate(n, alignment);
    // Counts the block's usable size, which can exceed n. The release below knows only the pointer
    // and can ask for the same figure, so the two cancel out exactly.
    if (p) counted(malloc_usable_size(p));
    return p;
}
void replacedRelease(void* p) noexcept {
    if (!p) return;
    // The size must be read before free, after which the block may no longer be queried.
    g_current.fetch_sub(malloc_usable_size(p));
    std::free(p);
}

namespace {

using Clock = std::chrono::steady_clock;
// 32 characters, the 256 bits that AES-256 needs. The cache and referenceRead must use the same
// key.
const std::string kKey = "0123456789abcdef0123456789abcdef";

// A real bundle of about `bytes`: one scene whose mesh carries the bulk.
std::vector<std::uint8_t> makeBundle(std::size_t target) {
    Engine::Bundle::BundleModel model;
    Engine::Bundle::Primitive prim;
    // 36 bytes is one triangle: three vertices of three 4-byte floats. Dividing first keeps the
    // vertex count a multiple of 3: 32 MiB gives 932,067 triangles, or 2,796,201 vertices.
    const std::size_t vertices = target / 36 * 3;
    prim.positions.resize(vertices * 3);
    // Repeats every 1021 floats with values from 0 to 510, so the positions stay small and finite
    // at any size.
    for (std::size_t i = 0; i < prim.positions.size(); ++i) prim.positions[i] = static_cast<float>(i % 1021) * 0.5f;
    Engine::Bundle::MeshDesc mesh{"Bulk", {std::move(prim)}};
    int m = model.addMesh(std::move(mesh));
    int s = model.addScene("Bench");
    model.addRoot(s, {.name = "Root", .mesh = m});
    std::string error;
    auto bytes = Engine::Bundle::BundleWriter::write(model, &error);
    if (bytes.empty()) std::fprintf(stderr, "bundle writer: %s\n", error.c_str());
    return bytes;
}

// The reference: read(2) into one buffer, then EVP AES-256-ECB decipher into another.
std::size_t referenceRead(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    off_t size = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, 0, SEEK_SET);
    std::vector<unsigned char> in(static_cast<std::size_t>(size));
    std::size_t got = 0;
    // read may return fewer bytes than asked, so it continues at the offset reached, and stops on
    // end of file or an error.
    while (got < in.size()) {
        ssize_t n = ::read(fd, in.data() + got, in.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // One spare AES block, since EVP_DecryptUpdate may need room for up to a block beyond its
    // input.
    std::vector<unsigned char> out(in.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char*>(kKey.data()), nullptr);
    int len1 = 0, len2 = 0;
    EVP_DecryptUpdate(ctx, out.data(), &len1, in.data(), static_cast<int>(in.size()));
    // With padding on, the default, the update holds back the last block and this call writes it
    // without its padding. 32 stored bytes holding 20 of plaintext give len1 = 16 and len2 = 4.
    EVP_DecryptFinal_ex(ctx, out.data() + len1, &len2);
    EVP_CIPHER_CTX_free(ctx);
    return static_cast<std::size_t>(len1 + len2);
}

std::size_t ourRead(Engine::World& world, const std::string& path) {
    Ardentix::CachedBundleRead read(path);
    while (!read.isDone()) world.step(0.016);
    // take comes only after isDone. main measures the heap separately on each side of this
    // boundary, counting what take does as the decipher step.
    return read.take().size();
}

template <class F>
double bestSeconds(int runs, F&& f) {
    // Starts above any real time, so the first run replaces it. The minimum is the run least
    // disturbed by other work.
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

}  // namespace

int main() {
    std::size_t mib = 32;
    if (BenchSupport::fullSize()) mib = 200;
    if (const char* m = std::getenv("ARDENTIX_BENCH_MIB")) mib = std::max<std::size_t>(1, std::strtoul(m, nullptr, 10));

    Engine::Log::setConsoleOutput(false);
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/ardentix-bench-bundles-XXXXXX";
    const std::string folder = ::mkdtemp(tmpl);
    Engine::DataFolder::setPath(folder);
    int rc = 0;
    {
        // The inner block destroys the world before the folder is removed at the end.
        Engine::World world;
        // Key and switch are set before the cache write, so the stored file is enciphered with the
        // key referenceRead uses.
        Ardentix::BundleBehaviour::Instance()->encryptionKey = kKey;
        Ardentix::BundleBehaviour::Instance()->enableEncryption = true;

        const std::vector<std::uint8_t> bundle = makeBundle(mib << 20);
        const std::string url = "https://portal.test/bench";
        Ardentix::BundleCache::write(url, "1", "Bench", bundle);
        const std::string path = Ardentix::BundleCache::getCacheFile(url, "1");
        const double size = static_cast<double>(bundle.size());

        // Warm the page cache, check both paths agree.
        const std::size_t refBytes = referenceRead(path);
        const std::size_t ourBytes = ourRead(world, path);
        // Each path must return the plaintext's full length. A mismatch makes the exit code 1, but
        // the timings still run.
        if (refBytes != bundle.size() || ourBytes != bundle.size()) {
            std::fprintf(stderr, "size mismatch: bundle %zu, reference %zu, ours %zu\n", bundle.size(), refBytes, ourBytes);
            rc = 1;
        }
        const int runs = mib > 64 ? 3 : 5;
        const double tRef = bestSeconds(runs, [&] { referenceRead(path); });
        const double tOurs = bestSeconds(runs, [&] { ourRead(world, path); });

        // The bundle and other live objects are already counted here, so subtracting base leaves
        // only what the read adds. Resetting the peak discards the higher marks of earlier steps.
        const std::size_t base = g_current.load();
        g_peak.store(base);
        double readPeak = 0;
        {
            Ardentix::CachedBundleRead read(path);
            while (!read.isDone()) world.step(0.016);
            readPeak = static_cast<double>(g_peak.load() - base);
            // Lowers the mark to the current use so that take's own peak shows up, having saved
            // the read's peak just above.
            g_peak.store(g_current.load());
            auto plain = read.take();
        }
        // Both phases are measured above the same base, so the overall peak is the larger one and
        // not their sum: 1x for the read and 2x for the decipher step give 2x.
        const double peak = std::max(readPeak, static_cast<double>(g_peak.load() - base));

        std::printf("cached bundle: %.1f MiB\n", size / (1 << 20));
        std::printf("reference read+decipher: %8.1f ms  (%.2f GB/s)\n", tRef * 1e3, size / tRef / 1e9);
        std::printf("cache read+decipher:     %8.1f ms  (%.2f GB/s)\n", tOurs * 1e3, size / tOurs / 1e9);
        std::printf("peak heap while reading: %.1f MiB\n", peak / (1 << 20));
        // The bundle size cancels out of the two throughputs, leaving the inverse ratio of the
        // times: 20 ms against 25 ms gives 0.80.
        std::printf("ratio: cache read throughput ours/reference = %.2f (goal >= 0.70)\n", tRef / tOurs);
        std::printf("ratio: peak heap while reading / bundle size = %.2f (goal < 3)\n", peak / size);
        std::printf("  of which the file read: %.2fx, the decipher step: %.2fx\n", readPeak / size,
                    static_cast<double>(g_peak.load() - base) / size);
    }
    Engine::Files::removeFolder(folder);
    return rc;
}

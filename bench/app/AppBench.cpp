// The whole app, headless, against the stand-in portal in the same process:
//  1. time from pressing "Open in 3D" to the model being ready for a demo project, uncached and
//     then cached, against lower bounds measured in the same run, round by round: libcurl in this
//     process fetching the same bundle bytes into memory, and reading plus deciphering the cached
//     file with OpenSSL, each plus tinygltf's parse of the bundle (the least any viewer of the
//     model must do); the model service's round trips (material records, changes) are part of our
//     side only;
//  2. frame time and heap allocations per frame (main thread) in steady viewing of a big model,
//     without rendering, against the 60 fps frame budget (the catalogue's frames, with no model
//     open, are shown beside them).
//   ardentix_bench_app                 big model of 10,000 objects, 50 textures
//   ARDENTIX_BENCH_FULL=1 ...          100,000 objects, 500 textures
// Frames run back to back (no pacing; between two frames the main thread waits for a running bundle
// parse or transfer to finish, see stepFrame), so the times show the app's own cost; only while transfers
// run is the frame clock kept from getting more than 5 s ahead of the wall clock, so the
// app's time-outs keep pace with the network (the time held back is shown).
#include "session/Company.h"
#include "session/Project.h"
#include "session/SaaS.h"
#include "session/User.h"

#include <openssl/evp.h>
#include <tiny_gltf.h>
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "../support/BenchSize.h"
#include "../support/CurlReference.h"
#include "../support/Rounds.h"
#include "../support/FrameClock.h"
#include "AppDriver.h"
#include "Frontend.h"
#include "UiScript.h"
#include "app/MainScene.h"
#include "ardentix-content/ContentGenerator.h"
#include "ardentix-portal/PortalServer.h"
#include "bundles/Bundle.h"
#include "bundles/BundleCache.h"
#include "bundles/CacheCipher.h"
#include "config/Settings.h"
#include "modes/AppMode.h"
#include "platform/bundle/ContentBundle.h"
#include "platform/engine/Engine.h"
#include "platform/http/Http.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "session/ProjectManager.h"
#include "ui/PanelManager.h"
#include "viewer/AppScript.h"
#include "viewer/StateDump.h"
#include "support/GlobalNew.h"

// --- heap allocations of the main thread while counting ---
// ARDENTIX_BENCH_TRACE_ALLOCATIONS=N prints the call stacks of the first N counted allocations
// (symbols with -rdynamic or through addr2line).
namespace {
std::atomic<long long> allocations{0};
thread_local bool counting = false;
thread_local bool tracing = false;
long long traceLimit = 0;
long long traced = 0;  // in this counting window
}  // namespace

void* replacedAllocate(std::size_t n, std::size_t alignment) {
    if (counting) {
        allocations.fetch_add(1, std::memory_order_relaxed);
        if (traced < traceLimit && !tracing) {
            tracing = true;
            ++traced;
            void* frames[24];
            const int depth = backtrace(frames, 24);
            std::fprintf(stderr, "allocation of %zu bytes in a steady frame:\n", n);
            backtrace_symbols_fd(frames, depth, 2);
            tracing = false;
        }
    }
    return GlobalNew::systemAllocate(n, alignment);
}
void replacedRelease(void* p) noexcept { std::free(p); }

using Clock = std::chrono::steady_clock;
using namespace Ardentix;
using namespace Ardentix::App;

namespace {

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string workFolder;  // removed when the run ends, also on failure

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "ardentix_bench_app: %s\n", why.c_str());
    std::error_code ec;
    if (!workFolder.empty()) std::filesystem::remove_all(workFolder, ec);
    std::fflush(stdout);
    std::_Exit(1);
}

void check(const std::string& error, const char* what) {
    if (!error.empty()) fail(std::string(what) + ": " + error);
}

BenchSupport::FrameClock frameClock;

// Between frames the main thread waits for a bundle parse or a transfer to finish rather than
// spin, as a headless frame loop does, so it takes no processor (nor memory bandwidth) from the
// parse worker and the network thread while they have work: the next frame starts as soon as one
// has finished, and at the latest after the app's own frame time (a parse) or 0.1 ms (a transfer).
void stepFrame(AppDriver& driver) {
    frameClock.beforeFrame(driver.frameDelta);
    if (!Engine::Bundle::Loading::waitForParse(std::chrono::microseconds(16667)))
        Engine::Http::waitForNetwork(std::chrono::microseconds(100));
    driver.stepFrame();
}

// Frames back to back until the condition holds; the timeout is in real seconds. A time-out
// prints the app's state (panels, bundles, scenes, transfers) to say where it stopped.
void waitFor(AppDriver& driver, const std::function<bool()>& condition, double timeout, const char* what) {
    const auto t0 = Clock::now();
    while (!condition()) {
        if (since(t0) > timeout) {
            DumpOptions options;
            options.maxRenderers = 4;
            std::fprintf(stderr, "state after %.0f s (%llu frames, %zu transfers running):\n%s\n", since(t0),
                         static_cast<unsigned long long>(driver.framesStepped()), Engine::Http::activeTransfers(),
                         dumpState(options).c_str());
            fail(std::string("timed out waiting for ") + what);
        }
        stepFrame(driver);
    }
}

int panelIndex() {
    auto* p = Util::PanelManager::instance();
    return p && !p->isTransitioning ? p->currentPanelIndex : -1;
}

std::shared_ptr<Project> projectNamed(const std::string& name) {
    if (!SaaS::user || !SaaS::user->company) return nullptr;
    for (const auto& p : SaaS::user->company->projects)
        if (p && p->name == name) return p;
    return nullptr;
}

// Seconds from "Open in 3D" to the scene being loaded, in the last openIn3D.
double lastSceneLoaded = 0;

// Where the wall time of one open goes, phase by phase, as seen between frames: each frame's time
// counts for the phase the open was in when the frame began.
enum Phase { BeforeTransfer, Transfer, AfterTransfer, SceneBuild, ModelService, PhaseCount };
const char* const phaseNames[PhaseCount] = {
    "press until the bundle's transfer runs (request hand-over, cache check)",
    "transfer running (download on the network thread, or the cached file read over frames)",
    "transfer done until the bundle is parsed (decipher, parse on a worker)",
    "scene build over frames",
    "model service round trips and applying their answers",
};
struct Timeline {
    double seconds[PhaseCount] = {};
    int frames[PhaseCount] = {};
    // The frame that took the finished transfer and handled it (collect, parse or hand to a worker,
    // encipher and write the cache file).
    double responseFrame = 0;
};
Timeline lastTimeline;

Phase phaseOf(const Project& project, bool transferSeen) {
    const BundleState* s = project.bundle ? project.bundle->bundleState() : nullptr;
    if (s && s->loaded()) return ModelService;
    if (s && s->assetBundle()) return SceneBuild;
    if (Engine::Http::activeTransfers() > 0) return Transfer;
    return transferSeen ? AfterTransfer : BeforeTransfer;
}

// Opens the project panel of a tile (unless it is open) and returns the seconds from pressing "Open in 3D" to
// model-ready. The benchmark model has no screenshots, so its panel hides the 3D option: `force`
// shows it.
double openIn3D(AppDriver& driver, Project& project, bool force = false) {
    if (panelIndex() != ProjectPanel) {
        Engine::SceneObject* tile = project.referencedObject.get();
        if (!tile) fail("no tile for " + project.name);
        Engine::SceneObject* select = tile->find("SelectButton");
        if (!select) fail("the tile has no SelectButton");
        // Scroll the tile into view (the list may hold more tiles than the screen).
        if (auto* list = ProjectManager::instance()->projectListScrollRect.get()) {
            Engine::UI::RectTransform& content = *list->content;
            const float listHeight = Engine::UI::rectTransformOf(list->sceneObject()).rect().height;
            const float tileTop = -Engine::UI::rectTransformOf(*tile).anchoredPosition().y;
            content.setAnchoredPosition({content.anchoredPosition().x, std::max(0.0f, tileTop - listHeight * 0.25f)});
            stepFrame(driver);
        }
        check(clickObject(driver, *select), "select the tile");
    }
    if (force) Util::PanelManager::instance()->setProjectOptionsVisible(true);
    // The app refuses a mode request, silently, for a second of frame time after the last one was
    // taken (its click lock); frames back to back may close a model and come back well within it,
    // and a press in that second would leave the wait below without an open to wait for.
    waitFor(driver, [] {
        const AppMode* mode = AppMode::instance();
        return panelIndex() == ProjectPanel && lookUpObject("ThreeDButton").object && mode && mode->canLoad;
    }, 10, "the project panel, ready for a new open");
    const auto t0 = Clock::now();
    check(clickObject(driver, "ThreeDButton"), "open in 3D");
    if (AppMode::instance()->canLoad) fail("the app did not take the press of \"Open in 3D\"");
    // The scene is in memory once the bundle says loaded; the rest is the model service's round
    // trips (model record, materials, changes) and putting their answers on the model.
    double sceneLoaded = -1;
    Timeline timeline;
    Phase phase = phaseOf(project, false);
    bool transferSeen = phase == Transfer;
    auto last = t0;
    waitFor(driver, [&] {
        const auto now = Clock::now();
        const double frame = std::chrono::duration<double>(now - last).count();
        last = now;
        timeline.seconds[phase] += frame;
        ++timeline.frames[phase];
        const Phase next = phaseOf(project, transferSeen);
        if (phase == Transfer && next != Transfer) timeline.responseFrame = frame;
        transferSeen = transferSeen || next == Transfer;
        phase = next;
        if (sceneLoaded < 0 && project.bundle && project.bundle->bundleState() && project.bundle->bundleState()->loaded())
            sceneLoaded = since(t0);
        return modelReady();
    }, 600, "the model");
    lastTimeline = timeline;
    lastSceneLoaded = sceneLoaded < 0 ? since(t0) : sceneLoaded;
    return since(t0);
}

// Back to the project panel, the model unloaded.
void closeModel(AppDriver& driver, Project& project) {
    check(clickObject(driver, "HeaderBackButton"), "back");
    waitFor(driver, [&] {
        const BundleState* s = project.bundle ? project.bundle->bundleState() : nullptr;
        return panelIndex() == ProjectPanel && s && !s->loaded() && !s->buzzy();
    }, 30, "the model to close");
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Lower bound of a cached open: read the enciphered file and decipher it with OpenSSL; seconds.
double readAndDecipher(const std::string& path, const std::string& key, std::vector<std::uint8_t>& plainOut) {
    const auto t0 = Clock::now();
    const std::vector<std::uint8_t> cipher = readFile(path);
    const EVP_CIPHER* type = key.size() == 16 ? EVP_aes_128_ecb() : key.size() == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::vector<std::uint8_t> plain(cipher.size() + 32);
    int n = 0, tail = 0;
    EVP_DecryptInit_ex(ctx, type, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
    const bool ok = EVP_DecryptUpdate(ctx, plain.data(), &n, cipher.data(), static_cast<int>(cipher.size())) == 1 &&
                    EVP_DecryptFinal_ex(ctx, plain.data() + n, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) fail("the cached bundle does not decipher with the settings' key");
    plain.resize(static_cast<std::size_t>(n + tail));
    const double s = since(t0);
    plainOut = std::move(plain);
    return s;
}

// Lower bound of an uncached open: libcurl in this process fetching the same bytes with the same
// headers into memory, as the client does; seconds.
double curlFetch(const BundleInformation& info, std::vector<std::uint8_t>& bodyOut) {
    std::vector<BenchSupport::CurlFetch> fetches(1);
    fetches[0].url = info.url;
    for (const auto& [name, value] : info.headers) fetches[0].headers.push_back(name + ": " + value);
    fetches[0].headers.push_back("x-identity-key: " + Settings::current().appIdentityKey);
    const double s = BenchSupport::curlFetchAll(fetches, 1);
    if (!BenchSupport::allFetched(fetches)) fail("libcurl could not fetch the bundle");
    bodyOut.assign(fetches[0].body.begin(), fetches[0].body.end());
    return s;
}

bool refuseExists(const std::string&, void*) { return false; }
std::string keepPath(const std::string& p, void*) { return p; }
bool refuseRead(std::vector<unsigned char>*, std::string*, const std::string&, void*) { return false; }
bool refuseWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

// The glTF parser alone on the bundle's bytes; seconds.
double parseBundle(const std::vector<std::uint8_t>& bytes) {
    const auto t0 = Clock::now();
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks({refuseExists, keepPath, refuseRead, refuseWrite, nullptr});
    tinygltf::Model model;
    std::string err, warn;
    if (!loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), static_cast<unsigned>(bytes.size())))
        fail("tinygltf cannot parse the bundle: " + err);
    return since(t0);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The median time and frame count of each phase over the rounds.
void printBreakdown(const char* which, const std::vector<Timeline>& timelines) {
    for (int p = 0; p < PhaseCount; ++p) {
        std::vector<double> seconds, frames;
        for (const Timeline& t : timelines) {
            seconds.push_back(t.seconds[p]);
            frames.push_back(t.frames[p]);
        }
        std::printf("  %s open, %s: %.2f ms over %.0f frames (median)\n", which, phaseNames[p], median(seconds) * 1e3,
                    median(frames));
    }
    std::vector<double> response;
    for (const Timeline& t : timelines) response.push_back(t.responseFrame);
    std::printf("  %s open, the frame that took the finished transfer: %.2f ms (median)\n", which, median(response) * 1e3);
}

// The steps of an open timed alone on the bundle's bytes (best of 5), to read the phases above by.
void printSteps(const std::vector<std::uint8_t>& plain) {
    double parse = 1e9, encipher = 1e9, write = 1e9, read = 1e9, decipher = 1e9;
    const std::string key = Settings::current().encryptionKey;
    const std::string url = "http://bench.invalid/steps";
    for (int i = 0; i < 5; ++i) {
        auto t0 = Clock::now();
        auto loaded = Engine::Bundle::ContentBundle::loadFromMemory(plain, "steps");
        parse = std::min(parse, since(t0));
        if (!loaded) fail("our parser refuses the bundle: " + loaded.error);
        std::string error;
        t0 = Clock::now();
        const auto cipher = CacheCipher::encrypt(plain, key, error);
        encipher = std::min(encipher, since(t0));
        t0 = Clock::now();
        BundleCache::write(url, "1.0.0", "steps", plain, &error);
        write = std::min(write, since(t0));
        check(error, "write the cache file");
        t0 = Clock::now();
        const auto stored = readFile(BundleCache::getCacheFile(url, "1.0.0"));
        read = std::min(read, since(t0));
        t0 = Clock::now();
        const auto back = CacheCipher::decrypt(stored, key);
        decipher = std::min(decipher, since(t0));
        if (back.size() != plain.size() || cipher.empty()) fail("the cache cipher does not round-trip");
    }
    BundleCache::del(url, "1.0.0");
    std::printf("  steps alone, best of 5: our parse %.2f ms, encipher %.2f ms, cache write (bundle and record, "
                "enciphered, each flushed to disk) %.2f ms, read %.2f ms, decipher %.2f ms\n",
                parse * 1e3, encipher * 1e3, write * 1e3, read * 1e3, decipher * 1e3);
}

struct FrameCost {
    double ms = 0;
    double allocations = 0;
};

FrameCost steadyFrames(AppDriver& driver, int frames) {
    driver.stepFrames(30);  // settle
    const long long before = allocations.load();
    traced = 0;
    counting = true;
    const auto t0 = Clock::now();
    driver.stepFrames(frames);
    const double s = since(t0);
    counting = false;
    return {s * 1000.0 / frames, static_cast<double>(allocations.load() - before) / frames};
}

}  // namespace

int main() {
    const bool full = BenchSupport::fullSize();
    if (const char* trace = std::getenv("ARDENTIX_BENCH_TRACE_ALLOCATIONS")) traceLimit = std::atoll(trace);
    char folderTemplate[] = "/tmp/ardentix-bench-appXXXXXX";
    if (!mkdtemp(folderTemplate)) fail("no temporary folder");
    const std::string folder = folderTemplate;
    workFolder = folder;
    Engine::DataFolder::setPath(folder + "/data");
    if (!Settings::load()) fail("the shipped settings are unusable");

    Content::Options content;
    content.outDir = folder + "/content";
    content.projects = 3;
    content.large = true;
    content.largeObjects = full ? 100000 : 10000;
    content.largeTextures = full ? 500 : 50;
    content.demoEmail = Settings::current().demoAccount.email;
    content.demoPassword = Settings::current().demoAccount.password;
    std::string error;
    auto t0 = Clock::now();
    if (!Content::generate(content, nullptr, &error)) fail("content: " + error);
    std::printf("content: %d projects and a big model of %d objects, generated in %.1f s\n", content.projects,
                content.largeObjects, since(t0));

    Portal::PortalOptions portalOptions;
    portalOptions.contentDir = content.outDir;
    portalOptions.statePath = folder + "/portal.sqlite";
    Portal::PortalServer server(portalOptions);
    if (server.start() < 0) fail("portal: " + server.lastError());
    {
        Settings settings = Settings::current();
        SettingsOverrides overrides;
        overrides.portalUrl = server.portalBaseUrl();
        overrides.modelServiceUrl = server.modelServiceBaseUrl();
        if (!settings.applyOverrides(overrides)) fail("settings");
        Settings::setCurrent(std::move(settings));
    }

    {
        Engine::World world;
        HeadlessFrontend frontend(1280, 720);
        AppDriver driver(world, frontend);
        driver.paceWhileNetworking = false;
        watchModelReady();
        MainScene::build();
        driver.stepFrames(5);
        SaaS* saas = SaaS::instance();
        saas->emailField->setText(Settings::current().demoAccount.email);
        saas->passwordField->setText(Settings::current().demoAccount.password);
        check(clickObject(driver, "SignInButton"), "sign in");
        waitFor(driver, [] { return panelIndex() == CataloguePanel && projectNamed("Benchmark Toren"); }, 60, "the catalogue");

        // 1. a demo project, uncached then cached
        std::shared_ptr<Project> demo;
        for (const auto& p : SaaS::user->company->projects)
            if (!demo && !p->screenshots.empty() && p->name != "Benchmark Toren") demo = p;
        if (!demo) fail("no demo project with a 3D option");
        // Rounds alternate our open and its lower bound, so that load on the machine hits both
        // alike; the goal is the median of the rounds' ratios. The first open (cold) is not counted.
        const int rounds = 5;
        openIn3D(driver, *demo);
        const BundleInformation info = demo->bundle->information();
        closeModel(driver, *demo);
        std::vector<Timeline> uncachedTimelines, cachedTimelines;
        std::vector<std::uint8_t> bundleBytes;
        std::vector<double> uncached, uncachedScene, uncachedHeld, uncachedBound, fetchTimes, parseTimes;
        std::size_t fetched = 0;
        for (int round = 0; round < rounds; ++round) {
            BundleCache::del(info.url, info.version);
            const double held = frameClock.slept();
            uncached.push_back(openIn3D(driver, *demo));
            uncachedScene.push_back(lastSceneLoaded);
            uncachedTimelines.push_back(lastTimeline);
            uncachedHeld.push_back(frameClock.slept() - held);
            if (demo->bundle->bundleState()->cached()) fail("an open after removing the cached file read a cache");
            closeModel(driver, *demo);
            std::vector<std::uint8_t> body;
            fetchTimes.push_back(curlFetch(info, body));
            parseTimes.push_back(parseBundle(body));
            uncachedBound.push_back(fetchTimes.back() + parseTimes.back());
            fetched = body.size();
            bundleBytes = body;
        }
        std::vector<double> cached, cachedScene, cachedBound, readTimes, cachedParseTimes;
        for (int round = 0; round < rounds; ++round) {
            cached.push_back(openIn3D(driver, *demo));
            cachedScene.push_back(lastSceneLoaded);
            cachedTimelines.push_back(lastTimeline);
            if (!demo->bundle->bundleState()->cached()) fail("an open of the cached project did not read the cache");
            closeModel(driver, *demo);
            std::vector<std::uint8_t> plain;
            readTimes.push_back(
                readAndDecipher(BundleCache::getCacheFile(info.url, info.version), Settings::current().encryptionKey, plain));
            if (plain.size() != fetched) fail("the cached bundle differs in size from the fetched one");
            cachedParseTimes.push_back(parseBundle(plain));
            cachedBound.push_back(readTimes.back() + cachedParseTimes.back());
        }
        using BenchSupport::best;
        // The model service's share of each open: from the scene loaded to the model ready.
        auto serviceShare = [](const std::vector<double>& open, const std::vector<double>& scene) {
            std::vector<double> share;
            for (std::size_t i = 0; i < open.size(); ++i) share.push_back((open[i] - scene[i]) / open[i]);
            std::sort(share.begin(), share.end());
            return share[share.size() / 2];
        };
        std::printf("open \"%s\" in 3D (%zu bytes), best of %d: uncached %.3f s (frames held to the wall clock at most %.3f s); "
                    "in-process libcurl fetch %.4f s + tinygltf parse %.4f s\n",
                    demo->name.c_str(), fetched, rounds, best(uncached),
                    *std::max_element(uncachedHeld.begin(), uncachedHeld.end()), best(fetchTimes), best(parseTimes));
        std::printf("open \"%s\" in 3D, cached, best of %d: %.3f s; read + decipher %.4f s + tinygltf parse %.4f s\n",
                    demo->name.c_str(), rounds, best(cached), best(readTimes), best(cachedParseTimes));
        std::printf("model service round trips and applying their answers (after the scene is loaded), median share: "
                    "uncached %.0f %%, cached %.0f %%\n",
                    100.0 * serviceShare(uncached, uncachedScene), 100.0 * serviceShare(cached, cachedScene));
        printBreakdown("uncached", uncachedTimelines);
        printBreakdown("cached", cachedTimelines);
        printSteps(bundleBytes);
        std::printf("ratio: uncached open / (libcurl fetch + parse) = %.2f (goal <= 2.5)\n",
                    BenchSupport::medianRatio(uncached, uncachedBound));
        std::printf("ratio: cached open / (read + decipher + parse) = %.2f (goal <= 2)\n",
                    BenchSupport::medianRatio(cached, cachedBound));
        check(clickObject(driver, "HeaderBackButton"), "back to the catalogue");
        waitFor(driver, [] { return panelIndex() == CataloguePanel; }, 10, "the catalogue");

        // 2. steady frames: no model, then the big model
        const int frames = full ? 300 : 120;
        const FrameCost empty = steadyFrames(driver, frames);  // the catalogue
        std::shared_ptr<Project> big = projectNamed("Benchmark Toren");
        t0 = Clock::now();
        const double held = frameClock.slept();
        const double open = openIn3D(driver, *big, true);
        const double openHeld = frameClock.slept() - held;
        waitFor(driver, texturesIdle, 600, "the textures");
        std::printf("big model ready in %.2f s, textures in %.2f s (frames held to the wall clock %.2f s and %.2f s)\n", open,
                    since(t0), openHeld, frameClock.slept() - held - openHeld);
        const FrameCost loaded = steadyFrames(driver, frames);
        std::printf("frame, catalogue without a model: %.3f ms, %.1f allocations\n", empty.ms, empty.allocations);
        std::printf("frame, big model (%d objects): %.3f ms, %.1f allocations (goal 0)\n", content.largeObjects, loaded.ms,
                    loaded.allocations);
        std::printf("ratio: frame time with the big model / 16.7 ms budget = %.3f (goal < 1)\n", loaded.ms / (1000.0 / 60.0));
        std::printf("ratio: heap allocations per steady frame with the big model = %.2f (goal <= 0)\n", loaded.allocations);
    }
    server.stop();
    std::filesystem::remove_all(folder);
    return 0;
}

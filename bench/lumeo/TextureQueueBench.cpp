// The texture queue (ten routines, one texture per request, frames stepped back to back, each
// counting the real time it took; between two frames the main thread waits for the network thread
// to finish a transfer, at most 0.1 ms, instead of spinning, as a headless frame loop does) against
// in-process libcurl fetching the same URLs with ten parallel transfers (bodies kept in memory),
// from the same loopback server in the same run, then hashing every body and making one texture of
// each distinct body with the engine's calls, as the queue does. Every fourth texture repeats the bytes of the one
// before: those must be decoded once.
//   ardentix_bench_lumeo             100 textures
//   ARDENTIX_BENCH_FULL=1 ...        1,000 textures
// With frames paced at 60 per second (the app's own pace) the queue is bound by its algorithm:
// each of the ten routines waits a frame after every texture, so at best a texture takes two
// frames per routine, textures / (10 x 60 / 2) seconds in all; that run is reported against this
// bound.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <httplib.h>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../support/BenchServer.h"
#include "../support/BenchSize.h"
#include "../support/CurlReference.h"
#include "../support/Rounds.h"

#include "lumeo/LumeoCommunication.h"
#include "lumeo/LumeoTexture.h"
#include "lumeo/LumeoTextureDownloader.h"
#include "platform/engine/Engine.h"
#include "platform/http/Http.h"
#include "platform/crypto/Crypto.h"
#include "platform/image/Image.h"
#include "platform/render/Texture2D.h"

using Clock = std::chrono::steady_clock;
using namespace Ardentix::Lumeo;

namespace {

const std::string kKey = "bench-model-key";

struct TextureSpec {
    int id;
    std::string extension;  // "png" (served as ETC2 block data) or "jpg" (served as the plain image)
    int size;               // edge in pixels
    std::string body;
};

std::vector<TextureSpec> makeTextures(int count) {
    std::vector<TextureSpec> out;
    for (int i = 0; i < count; ++i) {
        TextureSpec t;
        t.id = 1000 + i;
        if (i % 4 == 3) {  // same bytes as the texture before
            t.extension = out.back().extension;
            t.size = out.back().size;
            t.body = out.back().body;
        } else if (i % 10 == 5) {  // a small plain image
            t.extension = "jpg";
            t.size = 32;
            Engine::Image::Pixels p{32, 32, std::vector<std::uint8_t>(32 * 32 * 4)};
            for (std::size_t k = 0; k < p.rgba.size(); ++k) p.rgba[k] = static_cast<std::uint8_t>(k * 7 + i);
            p.rgba[0] = static_cast<std::uint8_t>(i);  // every body distinct
            p.rgba[1] = static_cast<std::uint8_t>(i >> 8);
            auto png = Engine::Image::encodePng(p);
            t.body.assign(png.begin(), png.end());
        } else {
            t.extension = "png";
            t.size = 64 << (i % 3);  // 64, 128, 256
            const auto bytes = Engine::textureDataSize(Engine::TextureFormat::ETC2_RGBA1, t.size, t.size, Engine::fullMipCount(t.size, t.size));
            t.body.resize(bytes);
            for (std::size_t k = 0; k < bytes; ++k) t.body[k] = static_cast<char>(k * 31 + i * 17);
            t.body[0] = static_cast<char>(i);  // every body distinct
            t.body[1] = static_cast<char>(i >> 8);
        }
        out.push_back(std::move(t));
    }
    return out;
}

struct Server {
    httplib::Server http;
    std::thread thread;
    int port = 0;
    std::map<std::string, std::string> bodies;  // "<id>.<COMPRESSION>" -> bytes

    explicit Server(const std::vector<TextureSpec>& textures) {
        for (const auto& t : textures) bodies[std::to_string(t.id) + (t.extension == "png" ? ".ETC2" : ".JPG")] = t.body;
        http.new_task_queue = [] { return new httplib::ThreadPool(32); };
        http.set_keep_alive_timeout(1);  // the client keeps idle connections; stop() waits for them
        http.set_tcp_nodelay(true);
        http.Get("/api/v2/material/textures", [this](const httplib::Request& req, httplib::Response& res) {
            if (req.get_header_value("Authorization") != "Bearer " + kKey) {
                res.status = 401;
                return;
            }
            auto it = bodies.find(req.get_param_value("id[]") + "." + req.get_param_value("compression"));
            if (it == bodies.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "application/octet-stream");
        });
        port = BenchSupport::listenLong(http);
        thread = std::thread([this] { http.listen_after_bind(); });
        BenchSupport::waitUntilRunning(http);
    }
    ~Server() {
        http.stop();
        thread.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port) + "/api/"; }
};

void registerAll(const std::vector<TextureSpec>& textures, std::vector<std::shared_ptr<LumeoTexture>>& out) {
    out.clear();
    for (const auto& t : textures) {
        nlohmann::ordered_json media = {{"size", static_cast<int>(t.body.size())},
                                        {"extension", t.extension},
                                        {"mipmaps", 1},
                                        {"width", t.size},
                                        {"height", t.size},
                                        {"compressions", t.extension == "png" ? nlohmann::ordered_json::array({"etc2", "etc"})
                                                                              : nlohmann::ordered_json::array({"etc2"})}};
        nlohmann::ordered_json property = {{"name", "albedotexture"}, {"value", t.id}, {"media", {media}}};
        out.push_back(LumeoTexture::create(property, LumeoTexture::DownloadPriority::High));
    }
}

struct Run {
    double seconds = 0;
    int frames = 0;
    bool ok = false;
};

// One run of the queue; paced runs sleep to 1/60 s frame boundaries.
Run runQueue(Engine::World& world, const std::vector<TextureSpec>& textures, bool paced) {
    LumeoTextureDownloader::ClearAndStopDownload();
    std::vector<std::shared_ptr<LumeoTexture>> registered;
    registerAll(textures, registered);
    bool done = false;
    LumeoTextureDownloader::OnTexturesDownloadFinished.removeAll();
    LumeoTextureDownloader::OnTexturesDownloadFinished.add(
        [&](Engine::Scene*, const MaterialsObtainedCallback&, Engine::SceneObject*) { done = true; });
    Run run;
    const auto start = Clock::now();
    auto frameStart = start;
    auto lastFrame = start;
    LumeoTextureDownloader::StartDownload(0, kKey, world.activeScene(), nullptr);
    while (!done) {
        // Back to back, a frame counts the real time since the frame before: the requests' time-outs
        // are on the frame clock, and 1/60 s a frame would end them after a few milliseconds.
        const auto now = Clock::now();
        world.step(paced ? 1.0 / 60.0 : std::chrono::duration<double>(now - lastFrame).count());
        lastFrame = now;
        ++run.frames;
        if (paced) {
            frameStart += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(frameStart);
        } else {
            Engine::Http::waitForNetwork(std::chrono::microseconds(100));
        }
        if (Clock::now() - start > std::chrono::seconds(120)) break;
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();

    // Every texture arrived; identical bytes share one decoded texture.
    run.ok = done;
    std::set<const Engine::Texture2D*> distinct;
    for (std::size_t i = 0; i < registered.size(); ++i) {
        const auto& t = registered[i];
        if (!t->texture) {
            std::fprintf(stderr, "texture %d did not arrive\n", t->texId);
            run.ok = false;
            continue;
        }
        distinct.insert(t->texture.get());
        if (i % 4 == 3 && t->texture != registered[i - 1]->texture) {
            std::fprintf(stderr, "texture %d was decoded again although its bytes repeat texture %d\n", t->texId, t->texId - 1);
            run.ok = false;
        }
    }
    const std::size_t expected = textures.size() - textures.size() / 4;
    if (distinct.size() != expected || LumeoTextureDownloader::processedObjects.size() != expected) {
        std::fprintf(stderr, "decoded %zu textures (%zu entries), expected %zu\n", distinct.size(),
                     LumeoTextureDownloader::processedObjects.size(), expected);
        run.ok = false;
    }
    return run;
}

// What the queue does with the bodies beyond fetching them: the hash of every body, and one texture
// for each distinct body (block data loaded as it is, a plain image decoded), with the engine's own
// calls; seconds.
double hashAndDecode(const std::vector<TextureSpec>& textures, const std::vector<BenchSupport::CurlFetch>& fetches) {
    const auto start = Clock::now();
    std::set<std::string> seen;
    std::vector<std::shared_ptr<Engine::Texture2D>> decoded;
    for (std::size_t i = 0; i < textures.size(); ++i) {
        const auto& body = fetches[i].body;
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
        if (!seen.insert(Engine::Crypto::md5Hex(bytes) + ":" + std::to_string(body.size())).second) continue;
        const auto& t = textures[i];
        bool ok;
        if (t.extension == "jpg") {
            auto texture = std::make_shared<Engine::Texture2D>(1, 1, Engine::TextureFormat::RGBA32, true);
            ok = static_cast<bool>(texture->loadImage(bytes));
            texture->apply(true);
            decoded.push_back(std::move(texture));
        } else {
            auto texture = std::make_shared<Engine::Texture2D>(t.size, t.size, LumeoTextureDownloader::formatForCompression("etc2"), true);
            ok = static_cast<bool>(texture->loadRawTextureData(bytes));
            texture->apply(false);
            decoded.push_back(std::move(texture));
        }
        if (!ok) {
            std::fprintf(stderr, "the reference could not decode texture %d\n", t.id);
            return -1;
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The reference: the same URLs and header through in-process libcurl, ten transfers at a time,
// then the same hashing and decoding; seconds of the fetch in `fetchSeconds`.
double runCurl(const std::vector<TextureSpec>& textures, const std::string& base, double& fetchSeconds) {
    std::vector<BenchSupport::CurlFetch> fetches(textures.size());
    for (std::size_t i = 0; i < textures.size(); ++i) {
        const auto& t = textures[i];
        fetches[i].url = base + "v2/material/textures?id[]=" + std::to_string(t.id) +
                         "&compression=" + (t.extension == "png" ? "ETC2" : "JPG");
        fetches[i].headers.push_back("Authorization: Bearer " + kKey);
    }
    fetchSeconds = BenchSupport::curlFetchAll(fetches, 10);
    for (std::size_t i = 0; i < textures.size(); ++i) {
        if (fetches[i].result != CURLE_OK || fetches[i].status != 200 || fetches[i].body != textures[i].body) {
            std::fprintf(stderr, "the reference fetch of texture %d failed\n", textures[i].id);
            return -1;
        }
    }
    const double work = hashAndDecode(textures, fetches);
    return work < 0 ? -1 : fetchSeconds + work;
}

}  // namespace

int main() {
    const bool isFull = BenchSupport::fullSize();
    const int count = isFull ? 1000 : 100;
    const int rounds = 5;
    Engine::Log::setConsoleOutput(false);

    const auto textures = makeTextures(count);
    std::size_t bytes = 0;
    for (const auto& t : textures) bytes += t.body.size();
    Server server(textures);
    LumeoCommunication::setDomain(server.base());
    Engine::World world;

    bool ok = true;
    std::vector<double> ours, theirs, fetchOnly;
    int frames = 0;
    for (int round = 0; round < rounds; ++round) {
        Run run = runQueue(world, textures, false);
        ok = ok && run.ok;
        if (ours.empty() || run.seconds < BenchSupport::best(ours)) frames = run.frames;
        ours.push_back(run.seconds);
        double fetch = 0;
        const double c = runCurl(textures, server.base(), fetch);
        if (c < 0) ok = false;
        theirs.push_back(c);
        fetchOnly.push_back(fetch);
    }
    Run paced = runQueue(world, textures, true);
    ok = ok && paced.ok;
    LumeoTextureDownloader::ClearAndStopDownload();

    const double bound = static_cast<double>(count) / (10.0 * 60.0 / 2.0);
    std::printf("%d textures, %.1f MiB, %d distinct bodies\n", count, static_cast<double>(bytes) / (1 << 20), count - count / 4);
    std::printf("texture queue, frames back to back, best of %d: %.3f s (%d frames); in-process libcurl, 10 in parallel, then "
                "hashing and decoding: %.3f s (the fetch alone %.3f s)\n", rounds, BenchSupport::best(ours), frames,
                BenchSupport::best(theirs), BenchSupport::best(fetchOnly));
    std::printf("texture queue, 60 frames per second: %.3f s (%d frames); the queue's own bound %.3f s\n", paced.seconds,
                paced.frames, bound);
    std::printf("identical bytes decoded once: %s\n", ok ? "yes" : "NO");
    std::printf("ratio: texture queue time / (libcurl fetch + hash + decode) = %.2f (goal <= 1.25)\n",
                BenchSupport::medianRatio(ours, theirs));
    std::printf("ratio: texture queue time / libcurl fetch alone = %.2f (information)\n", BenchSupport::medianRatio(ours, fetchOnly));
    std::printf("ratio: texture queue time at 60 frames per second / its bound = %.2f (goal <= 1.25)\n", paced.seconds / bound);
    return ok ? 0 : 1;
}

#include "lumeo/LumeoTextureDownloader.h"

#include <algorithm>
#include <cctype>

#include "foundation/Notice.h"
#include "lumeo/LumeoCommunication.h"
#include "lumeo/RoutineHosts.h"
#include "platform/bundle/ContentBundle.h"
#include "platform/crypto/Crypto.h"
#include "platform/engine/Log.h"
#include "platform/engine/RoutineScheduler.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/http/Http.h"

namespace Ardentix::Lumeo {

namespace {

// Every texture created from here on joins the queue.
[[maybe_unused]] const bool queueInstalled = [] {
    LumeoTexture::registerWithQueue = &LumeoTextureDownloader::RegisterTextureInstance;
    return true;
}();
using TexturePtr = std::shared_ptr<LumeoTexture>;

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

constexpr int kMaxAttempts = 6;

// Increases on every start and clear, so that a routine of an ended run stops at its next step.
std::uint64_t runGeneration = 0;

bool isRegistered(const TexturePtr& t) {
    return std::find(LumeoTextureDownloader::registeredTextures.begin(), LumeoTextureDownloader::registeredTextures.end(), t) !=
           LumeoTextureDownloader::registeredTextures.end();
}
void unregister(const TexturePtr& t) {
    auto& list = LumeoTextureDownloader::registeredTextures;
    list.erase(std::remove(list.begin(), list.end(), t), list.end());
}
float progressPercent() {
    const auto total = LumeoTextureDownloader::TotalTextureBytes;
    if (total == 0) return 100.0f;
    // Failed attempts count their bytes again; the percentage never passes 100.
    const double p = static_cast<double>(LumeoTextureDownloader::totalDownloadedTextureBytes) * 100.0 / static_cast<double>(total);
    return static_cast<float>(std::min(p, 100.0));
}
}  // namespace

bool LumeoTextureDownloader::TextureProcessedOrQueued(const LumeoTexture& ht) {
    for (const auto& t : registeredTextures)
        if (t && t->texId == ht.texId) return true;
    for (const auto& p : processedObjects)
        if (p.textureId == ht.texId) return true;
    return false;
}

void LumeoTextureDownloader::RegisterTextureInstance(const std::shared_ptr<LumeoTexture>& ht) {
    if (!ht || TextureProcessedOrQueued(*ht)) return;
    registeredTextures.push_back(ht);
    TotalTextureBytes += static_cast<std::uint64_t>(std::max<std::int32_t>(ht->byteSize, 0));
}

std::vector<std::shared_ptr<LumeoTexture>> LumeoTextureDownloader::GetNewTextureBundle() {
    const auto before = [](const TexturePtr& a, const TexturePtr& b) {
        if (a->Priority != b->Priority) return a->Priority < b->Priority;
        return a->byteSize < b->byteSize;
    };
    // Picks run many times per frame over a list that rarely changes order: sort only when needed.
    if (!std::is_sorted(registeredTextures.begin(), registeredTextures.end(), before))
        std::stable_sort(registeredTextures.begin(), registeredTextures.end(), before);
    for (const auto& t : registeredTextures) {
        if (t->State == LumeoTexture::DownloadState::Downloading) continue;
        // Routines run side by side: a texture whose six attempts have all started is not picked
        // again while the last of them is still settling.
        if (t->downloadAttempts >= kMaxAttempts) continue;
        t->State = LumeoTexture::DownloadState::Queued;
        return {t};
    }
    return {};
}

std::string LumeoTextureDownloader::chooseCompression(const LumeoTexture& texture) {
    const std::string candidate = lower(texture.extension) == "png" ? "etc2" : "etc";
    if (std::find(texture.compressions.begin(), texture.compressions.end(), candidate) != texture.compressions.end())
        return candidate;
    return texture.extension;
}

bool LumeoTextureDownloader::isPlainImage(std::string_view compression) {
    const std::string c = lower(compression);
    return c != "etc2" && c != "etc";
}

Engine::TextureFormat LumeoTextureDownloader::formatForCompression(std::string_view name) {
    using F = Engine::TextureFormat;
    const std::string n = lower(name);
    if (n == "dxt1") return F::DXT1;
    if (n == "dxt5") return F::DXT5;
    if (n == "bc7") return F::BC7;
    if (n == "pvrtc_rgb2") return F::PVRTC_RGB2;
    if (n == "pvrtc_rgba2") return F::PVRTC_RGBA2;
    if (n == "pvrtc_rgb4") return F::PVRTC_RGB4;
    if (n == "pvrtc_rgba4") return F::PVRTC_RGBA4;
    if (n == "etc" || n == "etc_rgb4") return F::ETC_RGB4;
    if (n == "etc2" || n == "etc2_rgba1") return F::ETC2_RGBA1;
    return F::Alpha8;
}

bool LumeoTextureDownloader::decode(LumeoTexture& texture, const std::string& compression, std::span<const std::uint8_t> bytes,
                                    std::string& error) {
    std::shared_ptr<Engine::Texture2D> decoded;
    if (isPlainImage(compression)) {
        decoded = std::make_shared<Engine::Texture2D>(1, 1, Engine::TextureFormat::RGBA32, true);
        if (auto r = decoded->loadImage(bytes); !r) {
            error = r.error;
            return false;
        }
        decoded->apply(true);
    } else {
        const auto size = texture.TextureDimensions;
        if (size.x <= 0 || size.y <= 0) {
            error = "the media record gives no size";
            return false;
        }
        decoded = std::make_shared<Engine::Texture2D>(size.x, size.y, formatForCompression(compression), texture.MipMaps);
        if (auto r = decoded->loadRawTextureData(bytes); !r) {
            error = r.error;
            return false;
        }
        decoded->apply(false);
    }
    decoded->setName(std::to_string(texture.texId) + texture.GetExtension());
    texture.SetTexture(decoded);
    return true;
}

Engine::Routine LumeoTextureDownloader::downloadRoutine(std::string auth, Engine::Ref<Engine::Scene> scene,
                                                        MaterialsObtainedCallback callback, int slot,
                                                        Engine::Ref<Engine::SceneObject> influence) {
    const std::uint64_t generation = runGeneration;
    auto batch = GetNewTextureBundle();
    if (!batch.empty()) {
        for (auto& t : batch) {
            t->incrementAttempt();
            t->State = LumeoTexture::DownloadState::Downloading;
        }
        const TexturePtr first = batch.front();
        const std::string compression = chooseCompression(*first);
        auto request = Engine::Http::Request::get(LumeoCommunication::GetDownloadTexturesURL(batch, compression));
        request.setTimeout(LumeoCommunication::requestTimeOut);
        request.setHeader("Authorization", "Bearer " + auth);
        co_await request.send();
        if (generation != runGeneration) co_return;

        if (request.result() != Engine::Http::Result::Success) {
            Engine::Log::warning("Network retrieval error, code: " + std::to_string(request.responseCode()) + " (" +
                                 request.error() + ")");
            first->State = LumeoTexture::DownloadState::Error;
            co_await Engine::waitSeconds(1.0);
            if (generation != runGeneration) co_return;
        } else if (first->texture) {
            Engine::Log::warning("The texture on object: " + std::to_string(first->texId) + first->GetExtension() + " is already set!");
            unregister(first);
        } else {
            const auto bytes = request.bytes();
            const std::string hash = Engine::Crypto::md5Hex(bytes);
            const auto length = static_cast<std::int32_t>(bytes.size());
            auto same = std::find_if(processedObjects.begin(), processedObjects.end(), [&](const LumeoTextureHash& p) {
                return p.byteHash == hash && p.byteSize == length;
            });
            std::string error;
            if (same != processedObjects.end()) {
                first->SetTexture(same->texture);
                first->State = LumeoTexture::DownloadState::Finished;
                unregister(first);
            } else if (decode(*first, compression, bytes, error)) {
                processedObjects.push_back({hash, length, first->texture, first->texId});
                first->State = LumeoTexture::DownloadState::Finished;
                unregister(first);
            } else {
                // A body that is not the texture asked for counts as a failed attempt.
                Engine::Log::warning("Texture " + std::to_string(first->texId) + first->GetExtension() +
                                     " could not be decoded: " + error);
                first->State = LumeoTexture::DownloadState::Error;
            }
        }
        totalDownloadedTextureBytes += static_cast<std::uint64_t>(std::max<std::int32_t>(first->byteSize, 0));
        OnTextureProgress.invoke(progressPercent());
        if (generation != runGeneration) co_return;
    }

    for (const auto& t : batch) {
        if (t->downloadAttempts >= kMaxAttempts && isRegistered(t)) {
            Engine::Log::warning("Removing texture with more than 5 attempts from download service...");
            unregister(t);
            ++droppedThisRun_;
        }
    }

    if (!registeredTextures.empty()) {
        co_await Engine::nextFrame();
        if (generation != runGeneration) co_return;
        OnTexturesDownloaded.invoke(batch);
        if (generation != runGeneration) co_return;
        if (auto* host = OnlyMaterialCouroutineStarter::Instance()) {
            auto handle = host->startRoutine(downloadRoutine(auth, scene, callback, slot, influence));
            if (slot >= 0 && static_cast<std::size_t>(slot) < downloaders.size()) downloaders[static_cast<std::size_t>(slot)] = handle;
        }
        co_return;
    }

    if (downloadStarted_ && generation == runGeneration) {
        downloadStarted_ = false;
        if (droppedThisRun_ > 0) {
            Engine::Log::warning(std::to_string(droppedThisRun_) +
                                 " texture(s) could not be downloaded; their materials are shown without them.");
            Notice::post("Some textures could not be loaded; the model is shown without them.");
            droppedThisRun_ = 0;
        }
        OnTextureProgress.invoke(100.0f);
        OnTexturesDownloaded.invoke(batch);
        std::vector<Joined> waiting = std::move(joined_);
        joined_.clear();
        const std::uint64_t clears = clears_;
        OnTexturesDownloadFinished.invoke(scene.get(), callback, influence.get());
        // Then the requests that joined this run, in order, unless a listener cleared the queue.
        for (const Joined& j : waiting) {
            if (clears != clears_) break;
            OnTexturesDownloadFinished.invoke(j.scene.get(), j.callback, j.influence.get());
        }
    }
}

void LumeoTextureDownloader::StartDownload(std::int32_t maxChunkSize, const std::string& auth, Engine::Scene* scene,
                                           MaterialsObtainedCallback callback, Engine::AsyncOperation::Priority threadPriority,
                                           int SimulationsTextureDownloads, Engine::SceneObject* influence) {
    if (downloadStarted_) {
        joined_.push_back({scene, std::move(callback), influence});
        return;
    }
    MaterialObtainer* host = MaterialObtainer::Instance();
    if (!host) {
        Engine::Log::error("The texture download needs a world to run in.");
        return;
    }
    downloadStarted_ = true;
    droppedThisRun_ = 0;
    ++runGeneration;
    chunkSize = maxChunkSize;
    Engine::Bundle::Loading::setBackgroundPriority(threadPriority);
    downloaders.assign(static_cast<std::size_t>(std::max(SimulationsTextureDownloads, 0)), Engine::RoutineHandle{});
    const Engine::Ref<Engine::Scene> sceneRef(scene);
    const Engine::Ref<Engine::SceneObject> influenceRef(influence);
    const std::uint64_t generation = runGeneration;
    for (int i = 0; i < SimulationsTextureDownloads; ++i) {
        auto handle = host->startRoutine(downloadRoutine(auth, sceneRef, callback, i, influenceRef));
        if (generation != runGeneration) return;  // cleared from inside a listener
        downloaders[static_cast<std::size_t>(i)] = handle;
    }
}

void LumeoTextureDownloader::ClearAndStopDownload() {
    ++runGeneration;
    ++clears_;
    if (Engine::World::current()) {
        auto& scheduler = Engine::World::current()->routines();
        for (auto handle : downloaders)
            if (handle) scheduler.stop(handle);
        if (auto* other = OnlyMaterialCouroutineStarter::Instance()) other->stopAllRoutines();
    }
    downloaders.clear();
    joined_.clear();
    processedObjects.clear();
    registeredTextures.clear();
    downloadStarted_ = false;
    droppedThisRun_ = 0;
    totalDownloadedTextureBytes = 0;
    TotalTextureBytes = 0;
}

}  // namespace Ardentix::Lumeo

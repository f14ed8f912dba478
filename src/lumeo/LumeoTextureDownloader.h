#pragma once
// The process-wide texture download queue: smallest and most important textures first, ten
// routines side by side, ETC2/ETC block data where the service offers it, identical bytes decoded
// once, up to six attempts per texture, and events when a texture arrives and when the queue runs dry.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lumeo/Callbacks.h"
#include "platform/engine/Event.h"
#include "lumeo/LumeoTexture.h"
#include "platform/engine/AsyncOperation.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"
#include "platform/render/Texture2D.h"

namespace Engine {
class Scene;
class SceneObject;
}  // namespace Engine

namespace Ardentix::Lumeo::LumeoTextureDownloaderEvents {
// The batch of a finished attempt (possibly empty).
using OnTexturesDownloaded = Engine::Event<const std::vector<std::shared_ptr<LumeoTexture>>&>;
// (scene, callback, influence object) of the start that began the run.
using OnTexturesDownloadFinished = Engine::Event<Engine::Scene*, const MaterialsObtainedCallback&, Engine::SceneObject*>;
// Percentage 0..100.
using onTextureDownloadProgress = Engine::Event<float>;
}  // namespace Ardentix::Lumeo::LumeoTextureDownloaderEvents

namespace Ardentix::Lumeo {

class LumeoTextureDownloader {
public:
    static inline std::vector<std::shared_ptr<LumeoTexture>> registeredTextures;
    static inline std::vector<LumeoTextureHash> processedObjects;
    static inline std::vector<Engine::RoutineHandle> downloaders;
    static inline std::int32_t chunkSize = 0;
    static inline std::uint64_t totalDownloadedTextureBytes = 0;
    static inline std::uint64_t TotalTextureBytes = 0;

    static inline LumeoTextureDownloaderEvents::OnTexturesDownloaded OnTexturesDownloaded;
    static inline LumeoTextureDownloaderEvents::OnTexturesDownloadFinished OnTexturesDownloadFinished;
    static inline LumeoTextureDownloaderEvents::onTextureDownloadProgress OnTextureProgress;

    // A download run is active.
    static bool DownloadStarted() { return downloadStarted_; }

    // Appends the texture unless its id is queued or processed already.
    static void RegisterTextureInstance(const std::shared_ptr<LumeoTexture>& ht);
    static bool TextureProcessedOrQueued(const LumeoTexture& ht);

    // Starts `SimulationsTextureDownloads` routines on the MaterialObtainer host. While a run is
    // active no second run starts: the request joins the running one (its textures are in the same
    // queue) and is reported through OnTexturesDownloadFinished, with its own scene, callback and
    // influence object, when that run finishes. `auth` is the model key (the bearer token; never
    // logged).
    static void StartDownload(std::int32_t maxChunkSize, const std::string& auth, Engine::Scene* scene,
                              MaterialsObtainedCallback callback,
                              Engine::AsyncOperation::Priority threadPriority = Engine::AsyncOperation::Priority::Low,
                              int SimulationsTextureDownloads = 10, Engine::SceneObject* influence = nullptr);
    // Stops every routine, forgets queued and processed textures, ends the run.
    static void ClearAndStopDownload();

    // Re-sorts the queue (priority, then size; stable) and takes the first texture that is not
    // downloading, as Queued. Empty when there is none.
    static std::vector<std::shared_ptr<LumeoTexture>> GetNewTextureBundle();

    // "etc2" for a PNG, else "etc", when the texture offers it; otherwise its own extension (the
    // plain image).
    static std::string chooseCompression(const LumeoTexture& texture);
    // GPU format of a compression name (Alpha8 for unknown names).
    static Engine::TextureFormat formatForCompression(std::string_view name);
    // True for the names the plain image is requested with (anything but "etc2"/"etc").
    static bool isPlainImage(std::string_view compression);

private:
    static Engine::Routine downloadRoutine(std::string auth, Engine::Ref<Engine::Scene> scene,
                                           MaterialsObtainedCallback callback, int slot,
                                           Engine::Ref<Engine::SceneObject> influence);
    static bool decode(LumeoTexture& texture, const std::string& compression, std::span<const std::uint8_t> bytes,
                       std::string& error);
    static inline bool downloadStarted_ = false;
    // Textures of this run dropped after their last attempt; the user is told when the run ends.
    static inline int droppedThisRun_ = 0;
    struct Joined {
        Engine::Ref<Engine::Scene> scene;
        MaterialsObtainedCallback callback;
        Engine::Ref<Engine::SceneObject> influence;
    };
    // Requests that joined the running run.
    static inline std::vector<Joined> joined_;
    static inline std::uint64_t clears_ = 0;
};

}  // namespace Ardentix::Lumeo

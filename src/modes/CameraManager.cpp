#include "modes/CameraManager.h"

#include <string>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

void CameraManager::start() {
    currentCameraIndex_ = 0;
#ifndef NDEBUG
    if (cameras.empty()) Engine::Log::error("No cameras in \"" + sceneObject().name() + "\"!", &sceneObject());
#endif
    startRoutine(switchOffOthersAtEndOfFrame());
}

Engine::Routine CameraManager::switchOffOthersAtEndOfFrame() {
    co_await Engine::endOfFrame();
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        if (static_cast<int>(i) == currentCameraIndex_) continue;
        if (Engine::SceneObject* rig = cameras[i].get()) rig->setActive(false);
    }
}

bool CameraManager::validIndex(int index, const char* operation) const {
    const bool ok = index >= 0 && index < static_cast<int>(cameras.size());
    ENGINE_ASSERT(ok, std::string("CameraManager.") + operation + ": camera index " + std::to_string(index) +
                          " outside the list of " + std::to_string(cameras.size()));
    return ok;
}

void CameraManager::enableCamera(int index) {
    if (!validIndex(index, "enableCamera")) return;
    if (Engine::SceneObject* rig = cameras[static_cast<std::size_t>(index)].get()) {
        rig->setActive(true);
        if (currentCameraIndex_ != index && currentCameraIndex_ >= 0 &&
            currentCameraIndex_ < static_cast<int>(cameras.size())) {
            if (Engine::SceneObject* previous = cameras[static_cast<std::size_t>(currentCameraIndex_)].get())
                previous->setActive(false);
        }
        Engine::Log::detail("turned on " + rig->name(), rig);
    }
    currentCameraIndex_ = index;
}

void CameraManager::disableCamera(int index) {
    if (!validIndex(index, "disableCamera")) return;
    if (Engine::SceneObject* rig = cameras[static_cast<std::size_t>(index)].get()) {
        rig->setActive(false);
        Engine::Log::detail("turned off " + rig->name(), rig);
    }
}

Engine::SceneObject* CameraManager::arCameraObject() const {
    Engine::Component* c = arCamera.get();
    return c ? &c->sceneObject() : nullptr;
}

void CameraManager::enableARCamera() {
    Engine::SceneObject* ar = arCameraObject();
    if (ar && ar->activeSelf()) return;
    enableCamera(arCameraRig);
    if (ar) ar->setActive(true);
}

void CameraManager::disableARCamera() {
    if (Engine::SceneObject* ar = arCameraObject(); ar && ar->activeSelf()) ar->setActive(false);
    enableCamera(defaultCamera);
}

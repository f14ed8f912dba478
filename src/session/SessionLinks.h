#pragma once
// What the session's records (Project, Company, User) ask of the controllers above them (SaaS,
// ProjectManager, DocumentManager) without knowing them, so the folder's files depend one way:
//
//     About → TeamManager, DocumentManager, ProjectManager → SaaS → User → Company → Project
//
// Each controller fills in its links when it wakes; SaaS.cpp fills in its own when the program
// starts, since the signed-in user is static state that exists with or without the controller. A
// link looks the controller up when it is called and does nothing without one, as a direct call
// would; a link not filled in yet does nothing either.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "session/Authentication.h"

namespace Engine {
class Component;
class SceneObject;
}  // namespace Engine

namespace Ardentix {

class Project;

struct SessionLinks {
    // --- SaaS and its signed-in user (SaaS.cpp) ---
    // The signed-in user's token, or an empty one.
    static inline std::function<Authentication()> userAuthentication;
    // The signed-in user's opened tile.
    static inline std::function<void(const std::shared_ptr<Project>&)> selectProject;
    // The project title texts of the panels.
    static inline std::function<void(const std::string&)> showProjectTitle;
    // The download percentage on the processing screen.
    static inline std::function<void(float)> bundlePercentage;
    static inline std::function<void()> hideProcessingScreen;
    // The session controller, which hosts the user's routines; null before it exists.
    static inline std::function<Engine::Component*()> sessionHost;
    static inline std::function<void()> stopSessionRoutines;

    // --- the catalogue view (ProjectManager.cpp) ---
    // Where tiles are made: the hosting component, the tile template and the list holder. The
    // host is null before the catalogue view exists.
    struct Tiles {
        Engine::Component* host = nullptr;
        Engine::SceneObject* tileTemplate = nullptr;
        Engine::SceneObject* listHolder = nullptr;
    };
    static inline std::function<Tiles()> catalogueTiles;
    static inline std::function<void()> closeOpenedProject;
    static inline std::function<void()> endRefresh;
    static inline std::function<void()> clearProjectList;
    static inline std::function<void()> stopCatalogueRoutines;
    static inline std::function<void()> scrollCatalogueToTop;

    // --- the document list (DocumentManager.cpp) ---
    static inline std::function<void(std::int32_t projectId, Authentication, std::function<void()> callback)>
        downloadDocuments;

    // Calls `link` when it is set.
    template <class Link, class... Args>
    static void call(const Link& link, Args&&... args) {
        if (link) link(std::forward<Args>(args)...);
    }
};

}  // namespace Ardentix

#pragma once
// The documents of the selected project: the list download, one entry per document, and opening a
// document in the system browser through a temporary link.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/SingletonComponent.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"
#include "platform/json/Json.h"
#include "session/Authentication.h"

namespace Engine {
class SceneObject;
}

namespace Ardentix {

class Document : public std::enable_shared_from_this<Document> {
public:
    Document(std::int32_t id, std::int32_t projectId, std::string name, std::string description, std::string fileName,
             std::string type);

    std::int32_t id = 0;
    std::int32_t projectId = 0;
    std::string name;
    std::string description;
    std::string fileName;
    // "floorplan", "pdf", ...
    std::string type;
    Engine::Ref<Engine::SceneObject> referencedObject;

    // The list entry under DocumentManager.documentListHolder.
    void renderToScreen();
    void onClickedView();
};

class DocumentManager : public Util::SingletonComponent<DocumentManager> {
public:
    Engine::Ref<Engine::SceneObject> documentListHolder;
    Engine::Ref<Engine::SceneObject> documentTemplate;
    Engine::Ref<Engine::SceneObject> noDocuments;
    Engine::Ref<Engine::SceneObject> openingDocumentPanel;

    std::vector<std::shared_ptr<Document>> documents;

    // Fills in the document list's SessionLinks.
    void onAwake() override;
    // Clears the list (stopping a download still running for an earlier selection) and downloads
    // the project's list; `callback` runs once the entries are built, also for an empty list.
    void startDownloadcontentList(std::int32_t projectId, Authentication authentication, std::function<void()> callback);
    void clearDocuments();
    Engine::Routine downloadContentList(std::int32_t projectId, Authentication authentication,
                                        std::function<void()> callback);
    // Held documents of exactly this type, in list order.
    std::vector<std::shared_ptr<Document>> getDocumentsOfType(const std::string& type) const;
    static std::shared_ptr<Document> processDocument(const Engine::Json::Value& documentData);
    void getAndOpenDocument(std::int32_t projectId, const std::string& fileName);
    Engine::Routine getAndOpenLink(std::int32_t projectId, std::string fileName);
    // Writes the bytes to `filename` in the project's folder under the data folder. A file name that
    // is empty, "." or "..", or holds a path separator or NUL is refused with an error.
    static bool writeDocumentBytesToFile(std::span<const std::uint8_t> bytes, std::int32_t projectId,
                                         const std::string& filename);

private:
    Engine::RoutineHandle listDownload_;
};

}  // namespace Ardentix

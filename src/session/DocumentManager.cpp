#include "session/DocumentManager.h"

#include "config/Config.h"
#include "config/WWWExtension.h"
#include "platform/engine/Engine.h"
#include "platform/files/Files.h"
#include "platform/json/JsonFull.h"
#include "platform/system/UrlOpener.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Graphic.h"
#include "session/PortalRequest.h"
#include "session/SaaS.h"
#include "session/SessionLinks.h"
#include "session/StyleManager.h"
#include "session/User.h"

namespace Ardentix {

namespace {

HeaderDictionary signedIn(const Authentication& authentication) {
    HeaderDictionary headers;
    WWWExtension::setAuthorizationHeader(headers, authentication);
    return headers;
}

bool styleFading() {
    StyleManager* style = StyleManager::instance();
    return style && style->isFading;
}

}  // namespace

// A selected tile asks for its document list through this link.
void DocumentManager::onAwake() {
    SessionLinks::downloadDocuments = [](std::int32_t projectId, Authentication authentication, std::function<void()> callback) {
        if (DocumentManager* documents = DocumentManager::instance())
            documents->startDownloadcontentList(projectId, std::move(authentication), std::move(callback));
    };
}

Document::Document(std::int32_t id_, std::int32_t projectId_, std::string name_, std::string description_,
                   std::string fileName_, std::string type_)
    : id(id_),
      projectId(projectId_),
      name(std::move(name_)),
      description(std::move(description_)),
      fileName(std::move(fileName_)),
      type(std::move(type_)) {}

void Document::renderToScreen() {
    DocumentManager* manager = DocumentManager::instance();
    if (!manager) {
        Engine::Log::error("documentManager not yet initialized. Please wait a frame..");
        return;
    }
    if (!manager->documentTemplate || !manager->documentListHolder) {
        Engine::Log::error("The document list has no entry template or list holder.");
        return;
    }
    Engine::SceneObject* entry = Engine::instantiate(*manager->documentTemplate, manager->documentListHolder.get());
    entry->setActive(true);
    referencedObject = entry;
    if (entry->childCount() > 1 && entry->child(1)->name() == "document_title")
        if (auto* title = entry->child(1)->getComponent<Engine::UI::Text>()) title->setText(name);
    for (std::size_t i = 0; i < entry->childCount(); ++i) {
        Engine::SceneObject* hitbox = entry->child(i);
        if (hitbox->name() != "ViewHitbox") continue;
        if (auto* button = hitbox->getComponent<Engine::UI::Button>()) {
            std::weak_ptr<Document> weak = weak_from_this();
            button->onClick.add([weak] {
                if (auto self = weak.lock()) self->onClickedView();
            });
            if (hitbox->childCount() > 0)
                if (auto* image = hitbox->child(0)->getComponent<Engine::UI::Image>())
                    image->color = StyleManager::currentColorOrClear();
        }
        break;
    }
}

void Document::onClickedView() {
    if (DocumentManager* manager = DocumentManager::instance()) manager->getAndOpenDocument(projectId, fileName);
}

void DocumentManager::startDownloadcontentList(std::int32_t projectId, Authentication authentication,
                                               std::function<void()> callback) {
    if (listDownload_) stopRoutine(listDownload_);
    clearDocuments();
    listDownload_ = startRoutine(downloadContentList(projectId, std::move(authentication), std::move(callback)));
}

void DocumentManager::clearDocuments() {
    if (noDocuments) noDocuments->setActive(false);
    if (documentListHolder) {
        for (std::size_t i = 0; i < documentListHolder->childCount(); ++i) Engine::destroy(documentListHolder->child(i));
    }
    documents.clear();
}

Engine::Routine DocumentManager::downloadContentList(std::int32_t projectId, Authentication authentication,
                                                     std::function<void()> callback) {
    auto request = Session::PortalRequest::get(
        replaceAll(Config::content_list(), "{id}", std::to_string(projectId)), signedIn(authentication));
    co_await request.send();
    Engine::Json::Document answer = Engine::Json::parse(request.succeeded() ? request.text() : std::string_view());
    const Engine::Json::Value* data = answer.isObject() ? Engine::Json::member(answer.value(), "data") : nullptr;
    if (!request.succeeded() || !data || !data->is_array()) {
        Engine::Log::warning("The document list of project " + std::to_string(projectId) + " could not be read" +
                             (request.succeeded() ? std::string(".") : ": " + request.error()));
        co_await Engine::nextFrame();
        co_return;
    }
    while (styleFading()) co_await Engine::nextFrame();
    if (data->empty()) {
        if (noDocuments) noDocuments->setActive(true);
        co_await Engine::nextFrame();
    }
    for (const Engine::Json::Value& documentData : *data) {
        std::shared_ptr<Document> document = processDocument(documentData);
        documents.push_back(document);
        document->renderToScreen();
    }
    listDownload_ = {};
    if (callback) callback();
    co_await Engine::nextFrame();
}

std::vector<std::shared_ptr<Document>> DocumentManager::getDocumentsOfType(const std::string& type) const {
    std::vector<std::shared_ptr<Document>> found;
    for (const auto& document : documents)
        if (document->type == type) found.push_back(document);
    return found;
}

std::shared_ptr<Document> DocumentManager::processDocument(const Engine::Json::Value& d) {
    using namespace Engine::Json;
    return std::make_shared<Document>(static_cast<std::int32_t>(readInt(d, "id")),
                                      static_cast<std::int32_t>(readInt(d, "project_id")), readString(d, "name"),
                                      readString(d, "description"), readString(d, "filename"), readString(d, "type"));
}

void DocumentManager::getAndOpenDocument(std::int32_t projectId, const std::string& fileName) {
    startRoutine(getAndOpenLink(projectId, fileName));
}

Engine::Routine DocumentManager::getAndOpenLink(std::int32_t projectId, std::string fileName) {
    Engine::Log::info("opening document");
    if (openingDocumentPanel) openingDocumentPanel->setActive(true);
    const std::string id = std::to_string(projectId);
    std::string url = replaceAll(Config::content_item_getlink(), "{id}", id);
    url = replaceAll(url, "{filename}", Session::segmentEscape(fileName));
    Authentication authentication =
        SaaS::user && SaaS::user->authentication ? *SaaS::user->authentication : Authentication(std::string());
    auto request = Session::PortalRequest::get(std::move(url), signedIn(authentication));
    co_await request.send();
    if (request.succeeded()) {
        Engine::Json::Document answer = Engine::Json::parse(request.text());
        const Engine::Json::Value* link = answer.isObject() ? Engine::Json::member(answer.value(), "data") : nullptr;
        if (link && link->is_string() && !link->get<std::string>().empty()) {
            std::string address = replaceAll(Config::content_item_templink(), "{id}", id);
            address = replaceAll(address, "{tmplink}", Session::segmentEscape(link->get<std::string>()));
            if (std::string refusal = Session::portalUrlRefusal(address); !refusal.empty()) Engine::Log::error(refusal);
            else Engine::System::openUrl(address);
        }
    }
    if (openingDocumentPanel) openingDocumentPanel->setActive(false);
    co_await Engine::nextFrame();
}

bool DocumentManager::writeDocumentBytesToFile(std::span<const std::uint8_t> bytes, std::int32_t projectId,
                                               const std::string& filename) {
    if (filename.empty() || filename == "." || filename == ".." ||
        filename.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
        Engine::Log::error("Refused to write the document \"" + filename +
                           "\": a document's file name may not leave the project's folder.");
        return false;
    }
    const std::string folder = Engine::DataFolder::path() + "/" + std::to_string(projectId);
    if (auto status = Engine::Files::writeAll(folder + "/" + filename, bytes, true); !status) {
        Engine::Log::error("Could not write the document " + filename + ": " + status.error);
        return false;
    }
    Engine::Log::info("Downloaded path = " + folder + "/" + filename);
    return true;
}

}  // namespace Ardentix

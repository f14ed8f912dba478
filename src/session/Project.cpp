#include "session/Project.h"

#include "bundles/Bundle.h"
#include "config/Config.h"
#include "config/WWWExtension.h"
#include "foundation/AnalyticsManager.h"
#include "platform/engine/Engine.h"
#include "platform/render/Sprite.h"
#include "platform/render/Texture2D.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Transition.h"
#include "session/PortalRequest.h"
#include "session/SessionHooks.h"
#include "session/SessionLinks.h"
#include "session/StyleManager.h"

namespace Ardentix {

namespace {

Engine::SceneObject* namedChild(Engine::SceneObject* parent, std::size_t index, std::string_view name) {
    if (!parent || index >= parent->childCount()) return nullptr;
    Engine::SceneObject* child = parent->child(index);
    return child->name() == name ? child : nullptr;
}

Authentication currentAuthentication() {
    if (SessionLinks::userAuthentication) return SessionLinks::userAuthentication();
    return Authentication(std::string());
}

}  // namespace

Project::Project(std::int32_t id_, std::string name_, std::string description_, std::vector<std::string> screenshots_,
                 std::optional<std::string> version_, std::optional<std::string> cloneHash_)
    : id(id_),
      version(std::move(version_)),
      name(std::move(name_)),
      description(std::move(description_)),
      screenshots(std::move(screenshots_)),
      cloneHash(std::move(cloneHash_)) {}

void Project::renderToScreen(bool pullToRefresh) {
    const SessionLinks::Tiles tiles = SessionLinks::catalogueTiles ? SessionLinks::catalogueTiles() : SessionLinks::Tiles{};
    if (!tiles.host) {
        hasFinishedRender = true;
        Engine::Log::error("projectManager not yet initialized. Please wait a frame..");
        return;
    }
    if (!tiles.tileTemplate || !tiles.listHolder) {
        hasFinishedRender = true;
        Engine::Log::error("The project list has no tile template or list holder.");
        return;
    }
    Engine::SceneObject* tile = Engine::instantiate(*tiles.tileTemplate, tiles.listHolder);
    tile->setActive(true);
    referencedObject = tile;

    if (Engine::SceneObject* image = namedChild(tile, 0, "project_image"); image && !screenshots.empty()) {
        tiles.host->startRoutine(retrieveScreenshot(screenshots.front()));
    } else {
        hasFinishedRender = true;
    }
    if (Engine::SceneObject* title = namedChild(tile, 1, "project_title"))
        if (auto* text = title->getComponent<Engine::UI::Text>()) text->setText(name);
    Engine::SceneObject* subtitle = namedChild(tile, 2, "project_subtitle");
    if (subtitle)
        if (auto* text = subtitle->getComponent<Engine::UI::Text>()) text->setText(description);
    if (Engine::SceneObject* versionObject = namedChild(subtitle, 0, "ModelVersion")) {
        if (auto* field = versionObject->getComponent<Engine::UI::InputField>()) {
            modelVersion = field;
            field->setText(version.value_or(std::string()));
            field->onValueChanged.removeAll();
            field->onValueChanged.add([](const std::string&) { SessionLinks::call(SessionLinks::closeOpenedProject); });
        }
    }
    if (auto* button = tile->getComponentInChildren<Engine::UI::Button>(true)) {
        std::weak_ptr<Project> weak = weak_from_this();
        button->onClick.add([weak] {
            if (auto self = weak.lock()) self->onClicked();
        });
        Engine::SceneObject& buttonObject = button->sceneObject();
        if (buttonObject.childCount() > 0)
            if (auto* image = buttonObject.child(0)->getComponent<Engine::UI::Image>())
                image->color = StyleManager::currentColorOrClear();
    }
    if (pullToRefresh) Engine::UI::UITransition::transitionIn(*tile);
}

Engine::Routine Project::retrieveScreenshot(std::string screenshotName) {
    auto self = shared_from_this();
    std::string url = replaceAll(Config::project_image(), "{id}", std::to_string(id));
    url = replaceAll(url, "{name}", Session::segmentEscape(screenshotName));
    HeaderDictionary headers;
    WWWExtension::setAuthorizationHeader(headers, currentAuthentication());
    auto request = Session::PortalRequest::get(std::move(url), headers);
    co_await request.send();
    auto texture = std::make_shared<Engine::Texture2D>(2, 2);
    texture->setName(screenshotName);
    if (auto decoded = texture->loadImage(request.bytes()); !decoded) {
        Engine::Log::warning("Could not show the screenshot of project " + std::to_string(id) + ": " +
                             (request.succeeded() ? decoded.error : request.error()));
    } else if (Engine::SceneObject* tile = referencedObject.get(); tile && tile->childCount() > 0) {
        if (auto* image = tile->child(0)->getComponent<Engine::UI::Image>())
            image->setSprite(Engine::Sprite::create(texture, {0.5f, 0.5f}, 100.0f));
    }
    hasFinishedRender = true;
}

void Project::onClicked() {
    AnalyticsManager::logEvent("project_clicked", "ID_name", std::to_string(id) + "_" + name);
    enableProjectOptions();
    if (SessionHooks::navigateToPanel) SessionHooks::navigateToPanel(2);
    SessionLinks::call(SessionLinks::selectProject, shared_from_this());
    SessionLinks::call(SessionLinks::downloadDocuments, id, currentAuthentication(), [] {
        if (SessionHooks::layoutRequirementCheck) SessionHooks::layoutRequirementCheck();
    });
    if (SessionHooks::setModelChangesValues) SessionHooks::setModelChangesValues(version, 0, cloneHash);
    SessionLinks::call(SessionLinks::showProjectTitle, name);
}

void Project::enableProjectOptions() {
    if (SessionHooks::setProjectOptionsVisible) SessionHooks::setProjectOptionsVisible(!screenshots.empty());
}

std::string Project::chosenVersion() const {
    if (modelVersion) return modelVersion->text();
    return version.value_or(std::string());
}

BundleInformation Project::bundleInformation() const {
    BundleInformation information;
    if (id == demoId) {
        information.url = Config::demo_download();
        information.name = "Demo model";
        information.allowCaching = false;
        WWWExtension::setCompanyKeyHeader(information.headers);
    } else {
        const std::string chosen = chosenVersion();
        std::string url = replaceAll(Config::project_download(), "{id}", std::to_string(id));
        // The URL carries the chosen version; the cache key's version stays at its default, so
        // cache files are named as on every other device.
        information.url = replaceAll(url, "{version}", Session::segmentEscape(chosen));
        information.name = name;
        information.allowCaching = true;
        WWWExtension::setAuthorizationHeader(information.headers, currentAuthentication());
    }
    information.processOnCreated = true;
    information.onAssetbundleLoaded += [](const BundleState& state) {
        if (SessionHooks::onAssetbundleLoaded) SessionHooks::onAssetbundleLoaded(state);
    };
    information.onAssetbundleProcessing += [](float percentage) {
        SessionLinks::call(SessionLinks::bundlePercentage, percentage);
    };
    return information;
}

void Project::load() {
    BundleInformation information = bundleInformation();
    if (std::string refusal = Session::portalUrlRefusal(information.url); !refusal.empty()) {
        // Nothing is sent; the app mode hears of the failure as of any failed load.
        Engine::Log::error(refusal);
        BundleState failed;
        failed.setMessage(refusal);
        information.onAssetbundleLoaded.invoke(failed);
        return;
    }
    bundle = Bundle::create(information);
}

void Project::unLoad() {
    if (bundle) bundle->unLoad();
}

}  // namespace Ardentix

// The viewer in the browser. Served by the stand-in (ardentix-portal --web-root), it talks to the
// portal and the model service of the page's own origin; the data folder lives in IndexedDB.
//
// The page's query:
//   script=TEXT   drive the app with a script (the desktop's script language, lines separated by
//                 newlines); it runs on the virtual clock, yielding to the browser between frames
//   report=1      send the files the script wrote (dump, screenshot) and its outcome back to the
//                 stand-in (POST /web-results/NAME)
// Without a script the app runs on the wall clock, one frame per browser animation frame.
//
// For tests driving the page from outside (touches, keys): Module.ardentixState() gives the state
// dump (as the script's `dump` writes it), Module.ardentixWidget(NAME) where a UI element is
// (CSS pixels from the top-left), whether it is active and focused, and the text it shows.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "AppDriver.h"
#include "ScriptDriver.h"
#include "app/MainScene.h"
#include "config/Settings.h"
#include "platform/engine/DataFolder.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/system/UrlOpener.h"
#include "platform/render/Geometry.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "UiScript.h"
#include "viewer/StateDump.h"
#include "platform/web/WebPage.h"
#include "session/SaaS.h"
#include "viewer/AppScript.h"
#include "viewer/Startup.h"
#include "web/WebFrontend.h"

namespace {

using namespace Ardentix;
using namespace Ardentix::App;

constexpr const char* kDataFolder = "/ardentix";
constexpr const char* kResults = "/results";
constexpr const char* kShippedSettings = "/app/settings.json";

struct Run {
    Engine::World world;
    std::unique_ptr<WebFrontend> frontend;
    std::unique_ptr<AppDriver> driver;
};
Run* run = nullptr;

EM_JS(void, reportOutcome, (int ok, const char* error), {
    Module.ardentixOutcome = { ok: !!ok, error: UTF8ToString(error) };
    if (typeof Module.onOutcome === "function") Module.onOutcome(Module.ardentixOutcome);
});

void fillDemoAccount() {
    const DemoAccount& demo = Settings::current().demoAccount;
    if (SaaS* saas = SaaS::instance()) {
        if (saas->emailField) saas->emailField->setText(demo.email);
        if (saas->passwordField) saas->passwordField->setText(demo.password);
    }
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\', out += c;
        else if (c == '\n') out += "\\n";
        else if (static_cast<unsigned char>(c) < 0x20) out += ' ';
        else out += c;
    }
    return out + "\"";
}

// The files a script wrote, then its outcome, to the stand-in.
void sendResults(bool ok, const std::string& error) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(kResults, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string name = entry.path().filename().string();
        const std::string type = name.ends_with(".png") ? "image/png" : "application/json";
        if (Engine::Web::postAndWait("/web-results/" + name, type, bytes.str()) != 200)
            Engine::Log::warning("Could not send " + name + " back to the server");
    }
    const std::string status = std::string("{\"ok\": ") + (ok ? "true" : "false") + ", \"error\": " + jsonString(error) +
                               ", \"frames\": " + std::to_string(run->driver->framesStepped()) + "}";
    Engine::Web::postAndWait("/web-results/outcome.json", "application/json", status);
}

void frame(void*) { run->driver->stepFrame(); }

EM_JS(void, installTestHooks, (), {
    Module.ardentixState = () => JSON.parse(UTF8ToString(_ardentixState()));
    Module.ardentixWidget = (name) => {
        const size = lengthBytesUTF8(name) + 1;
        const text = _malloc(size);
        stringToUTF8(name, text, size);
        return JSON.parse(UTF8ToString(_ardentixWidget(text)));
    };
});

std::string answer;  // the last hook's answer, valid until the next call

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* ardentixState() {
    answer = run ? App::dumpState() : std::string("{}");
    return answer.c_str();
}

// `name` is malloc'd by the page and taken over here.
extern "C" EMSCRIPTEN_KEEPALIVE const char* ardentixWidget(char* name) {
    const std::string wanted = name ? name : "";
    std::free(name);
    const App::ObjectLookup found = App::lookUpObject(wanted);
    Engine::SceneObject* object = found.object ? found.object : found.inactive;
    if (!run || !object) return (answer = "{\"found\": false}").c_str();
    Engine::Rect r;
    if (auto* rect = object->getComponent<Engine::UI::RectTransform>()) r = rect->screenRect();
    const Engine::Web::CanvasSize page = Engine::Web::updateCanvasSize();
    std::string text;
    App::textOf(*object, text);
    auto* field = object->getComponent<Engine::UI::InputField>();
    char box[160];
    std::snprintf(box, sizeof box, "{\"x\": %.1f, \"y\": %.1f, \"width\": %.1f, \"height\": %.1f}",
                  r.x / page.pixelRatio, page.cssHeight - (r.y + r.height) / page.pixelRatio, r.width / page.pixelRatio,
                  r.height / page.pixelRatio);
    answer = std::string("{\"found\": true, \"active\": ") + (object->activeInHierarchy() ? "true" : "false") +
             ", \"focused\": " + (field && field->isFocused() ? "true" : "false") + ", \"rect\": " + box +
             ", \"text\": " + jsonString(text) + "}";
    return answer.c_str();
}

namespace {

int fail(const std::string& why) {
    std::fprintf(stderr, "ardentix-app: %s\n", why.c_str());
    reportOutcome(0, why.c_str());
    return 2;
}

}  // namespace

int main() {
    std::string error;
    if (!Engine::Web::mountPersistentFolder(kDataFolder, &error)) Engine::Log::warning(error);
    else if (!error.empty()) Engine::Log::warning(error);
    if (std::string e = Engine::DataFolder::setPath(kDataFolder); !e.empty()) return fail(e);
    // Files a script names (dump, screenshot) are relative to the working folder.
    ::mkdir(kResults, 0755);
    if (::chdir(kResults) != 0) return fail("cannot enter the results folder");
    ::setenv("ARDENTIX_SETTINGS", kShippedSettings, 1);
    Engine::System::setUrlSink([](const std::string& url) { Engine::Web::openLink(url); });

    // The portal and the model service are the page's own origin.
    const std::string origin = Engine::Web::pageOrigin();
    SettingsOverrides overrides;
    overrides.portalUrl = origin;
    overrides.modelServiceUrl = origin + "/lumeo/api/";
    if (SettingsStatus status = Settings::load({}, overrides, false); !status) return fail(status.error);
    {
        // The demo edition's marker sheets are served at the same paths by the stand-in.
        Settings settings = Settings::current();
        for (std::string* link : {&settings.markerSheetUrl, &settings.markerSheetUrlWintorpe}) {
            const std::size_t scheme = link->find("://");
            const std::size_t path = scheme == std::string::npos ? std::string::npos : link->find('/', scheme + 3);
            if (path != std::string::npos) *link = origin + link->substr(path);
        }
        Settings::setCurrent(std::move(settings));
    }

    ScriptDriver scripts;
    registerAppScript(scripts);
    const std::string scriptText = Engine::Web::queryParameter("script");
    ScriptResult parsed;
    if (!scriptText.empty()) {
        parsed = scripts.parse(scriptText);
        if (!parsed.ok) return fail("script: " + parsed.error);
    }

    run = new Run();
    run->frontend = WebFrontend::create(&error);
    if (!run->frontend) return fail(error);
    run->frontend->setRealTime(scriptText.empty());
    run->driver = std::make_unique<AppDriver>(run->world, *run->frontend);
    MainScene::build();
    // The page is served by the stand-in with the demo content: its account is in the fields.
    fillDemoAccount();
    for (Engine::UI::Button* button : run->world.findObjectsOfType<Engine::UI::Button>(true))
        if (button->sceneObject().name() == "SignOutButton" || button->sceneObject().name() == "SignOutItem")
            button->onClick.add([] { fillDemoAccount(); });
    installTestHooks();
    Engine::Web::applicationReady();

    if (scriptText.empty()) {
        emscripten_set_main_loop_arg(frame, nullptr, 0, false);
        return 0;
    }
    const ScriptResult result = scripts.run(*run->driver, parsed.commands);
    if (!result.ok) std::fprintf(stderr, "ardentix-app: script: %s\n", result.error.c_str());
    Engine::Web::syncPersistentFolder(true);
    if (Engine::Web::hasQueryParameter("report")) sendResults(result.ok, result.error);
    reportOutcome(result.ok ? 1 : 0, result.error.c_str());
    // The page stays: the last frame on the canvas, the app still running for a person to use.
    run->frontend->setRealTime(true);
    emscripten_set_main_loop_arg(frame, nullptr, 0, false);
    return result.ok ? 0 : 1;
}

namespace Ardentix::App {
// The sign-out command of the scripts puts the demo account back, as on the desktop with its
// embedded stand-in: the page is always served by the stand-in.
void ViewerStartup::fillDemoAccount() { ::fillDemoAccount(); }
}  // namespace Ardentix::App

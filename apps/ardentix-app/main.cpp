// The viewer: a window by default, or the same frame loop headless; a script can drive either.
// With no portal configured it serves the demo content from an embedded stand-in portal.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "AppDriver.h"
#include "Frontend.h"
#include "ScriptDriver.h"
#include "WindowFrontend.h"
#include "modes/ARTracker.h"
#include "platform/engine/Engine.h"
#include "viewer/AppScript.h"
#include "viewer/Startup.h"
#include "viewer/TerminalProgress.h"

int main(int argc, char** argv) {
    CLI::App cli{"Ardentix Viewer"};
    bool headless = false;
    int frames = 0;
    int width = 1280, height = 720;
    std::string dataDir, script, screenshot, configFile, portalUrl, modelServiceUrl, camera;
    cli.add_flag("--headless", headless, "Run the frame loop without a window");
    cli.add_option("--frames", frames, "Frames to run (headless default 60; a window runs until closed)")
        ->check(CLI::PositiveNumber);
    cli.add_option("--data-dir", dataDir, "Persistent data folder");
    cli.add_option("--script", script, "Drive the app with a script file");
    cli.add_option("--screenshot", screenshot, "Write a PNG of the last frame when the run ends");
    cli.add_option("--width", width, "Screen width in pixels")->check(CLI::Range(16, 16384));
    cli.add_option("--height", height, "Screen height in pixels")->check(CLI::Range(16, 16384));
    cli.add_option("--config", configFile, "Settings file laid over the shipped settings")->check(CLI::ExistingFile);
    cli.add_option("--portal-url", portalUrl, "Portal base URL (every branch); without one the demo portal runs inside the app");
    cli.add_option("--model-service-url", modelServiceUrl, "Model service base URL");
    cli.add_option("--camera", camera,
                   "AR camera: a video device (/dev/video0) or a folder of numbered PNG/JPEG frames or one image, "
                   "looped; replaces the \"ar.camera\" setting");
    CLI11_PARSE(cli, argc, argv);
    ARTracker::cameraOverride = camera;

    if (!dataDir.empty()) Engine::DataFolder::setPath(dataDir);

    // A script is checked before anything starts.
    Ardentix::App::ScriptDriver scripts;
    Ardentix::App::registerAppScript(scripts);
    Ardentix::App::ScriptResult parsed;
    if (!script.empty()) {
        parsed = scripts.parseFile(script);
        if (!parsed.ok) {
            std::fprintf(stderr, "ardentix-app: %s\n", parsed.error.c_str());
            return 2;
        }
    }

    Ardentix::App::StartupOptions options;
    options.configFile = configFile;
    if (!portalUrl.empty()) options.portalUrl = portalUrl;
    if (!modelServiceUrl.empty()) options.modelServiceUrl = modelServiceUrl;
    Ardentix::App::ViewerStartup startup;
    if (std::string error; !startup.configure(options, &error)) {
        std::fprintf(stderr, "ardentix-app: %s\n", error.c_str());
        return 2;
    }

    Engine::World world;

    std::unique_ptr<Ardentix::App::Frontend> frontend;
    if (headless) {
        frontend = std::make_unique<Ardentix::App::HeadlessFrontend>(width, height);
    } else {
        std::string error;
        auto window = Ardentix::App::WindowFrontend::create(width, height, "Ardentix Viewer", &error);
        if (!window) {
            std::fprintf(stderr, "ardentix-app: %s (use --headless without a display)\n", error.c_str());
            return 1;
        }
        // Scripts run on the virtual clock, so their waits mean the same in a window.
        window->setRealTime(script.empty());
        frontend = std::move(window);
    }
    Ardentix::App::AppDriver driver(world, *frontend);
    startup.buildScene();
    Ardentix::App::TerminalProgress progress;

    int status = 0;
    if (!script.empty()) {
        const Ardentix::App::ScriptResult result = scripts.run(driver, parsed.commands);
        if (!result.ok) {
            std::fprintf(stderr, "ardentix-app: %s: %s\n", script.c_str(), result.error.c_str());
            status = 1;
        }
    } else if (headless || frames > 0) {
        driver.stepFrames(frames > 0 ? frames : 60);
    } else {
        while (!driver.quitRequested()) driver.stepFrame();
    }
    if (!screenshot.empty()) {
        if (std::string error = driver.screenshot(screenshot); !error.empty()) {
            std::fprintf(stderr, "ardentix-app: screenshot %s: %s\n", screenshot.c_str(), error.c_str());
            status = 1;
        }
    }
    std::printf("ardentix-app: %llu frames %s (data folder %s%s)\n", static_cast<unsigned long long>(driver.framesStepped()),
                headless ? "headless" : "in a window", Engine::DataFolder::path().c_str(),
                startup.embedded() ? ", demo portal" : "");
    return status;
}

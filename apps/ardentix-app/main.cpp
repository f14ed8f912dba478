// The viewer: a window by default, or the same frame loop headless; a script can drive either.
// With no portal configured it serves the demo content from an embedded stand-in portal.
//
// Exit status: 0 when the run ends normally; 2 for unusable arguments, settings or data folder
// (one line naming what is wrong); 1 when a script step fails or the window cannot open; 128 + the
// signal's number after SIGINT or SIGTERM (the run still ends cleanly).
#include <CLI/CLI.hpp>

#include <csignal>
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

namespace {

constexpr int kUnusable = 2;

int unusable(const std::string& why) {
    std::fprintf(stderr, "ardentix-app: %s\n", why.c_str());
    return kUnusable;
}

void onSignal(int signal) { Ardentix::App::AppDriver::interrupt(signal); }

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Ardentix Viewer"};
    bool headless = false;
    long long frames = 0;
    int width = 1280, height = 720;
    std::string dataDir, script, screenshot, configFile, portalUrl, modelServiceUrl, camera;
    bool verbose = false;
    cli.add_flag("--headless", headless, "Run the frame loop without a window");
    cli.add_flag("--verbose", verbose, "Also log each material made, camera switched and layout step");
    CLI::Option* framesOption =
        cli.add_option("--frames", frames, "Frames to run (headless default 60; a window runs until closed)");
    cli.add_option("--data-dir", dataDir, "Persistent data folder (default $XDG_DATA_HOME/ardentix)");
    cli.add_option("--script", script, "Drive the app with a script file");
    cli.add_option("--screenshot", screenshot, "Write a PNG of the last frame when the run ends");
    cli.add_option("--width", width, "Screen width in pixels (16 to 16384)");
    cli.add_option("--height", height, "Screen height in pixels (16 to 16384)");
    cli.add_option("--config", configFile, "Settings file laid over the shipped settings");
    cli.add_option("--portal-url", portalUrl, "Portal base URL (every branch); without one the demo portal runs inside the app");
    cli.add_option("--model-service-url", modelServiceUrl,
                   "Model service base URL (the stand-in portal serves one at /lumeo/api/)");
    cli.add_option("--camera", camera,
                   "AR camera: a video device (/dev/video0) or a folder of numbered PNG/JPEG frames or one image, "
                   "looped; replaces the \"ar.camera\" setting");
    cli.footer("Exit status: 0 done, 1 a script step failed, 2 unusable arguments or settings.");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        return unusable(std::string(e.what()) + " (see --help)");
    }
    Engine::Log::setVerbose(verbose);
    if (framesOption->count() > 0 && (frames < 1 || frames > 1'000'000'000))
        return unusable("--frames must be a whole number from 1 to 1000000000, got " + std::to_string(frames));
    if (width < 16 || width > 16384) return unusable("--width must be from 16 to 16384 pixels, got " + std::to_string(width));
    if (height < 16 || height > 16384) return unusable("--height must be from 16 to 16384 pixels, got " + std::to_string(height));
    ARTracker::cameraOverride = camera;

    if (std::string error = Engine::DataFolder::setPath(dataDir.empty() ? Engine::DataFolder::defaultPath() : dataDir);
        !error.empty())
        return unusable((dataDir.empty() ? std::string() : "--data-dir: ") + error);

    // A script is checked before anything starts.
    Ardentix::App::ScriptDriver scripts;
    Ardentix::App::registerAppScript(scripts);
    Ardentix::App::ScriptResult parsed;
    if (!script.empty()) {
        parsed = scripts.parseFile(script);
        if (!parsed.ok) return unusable(parsed.error);
    }

    Ardentix::App::StartupOptions options;
    options.configFile = configFile;
    if (!portalUrl.empty()) options.portalUrl = portalUrl;
    if (!modelServiceUrl.empty()) options.modelServiceUrl = modelServiceUrl;
    Ardentix::App::ViewerStartup startup;
    if (std::string error; !startup.configure(options, &error)) return unusable(error);

    // From here on the run ends through the frame loop, which closes the embedded portal's files.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    int status = 0, stopSignal = 0;
    unsigned long long framesStepped = 0;
    {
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

        if (!script.empty()) {
            const Ardentix::App::ScriptResult result = scripts.run(driver, parsed.commands);
            if (!result.ok) {
                std::fprintf(stderr, "ardentix-app: %s: %s\n", script.c_str(), result.error.c_str());
                status = 1;
            }
        } else if (headless || frames > 0) {
            driver.stepFrames(frames > 0 ? static_cast<int>(frames) : 60);
        } else {
            while (!driver.quitRequested()) driver.stepFrame();
        }
        stopSignal = Ardentix::App::AppDriver::interruptedBy();
        if (stopSignal == 0 && !screenshot.empty()) {
            if (std::string error = driver.screenshot(screenshot); !error.empty()) {
                std::fprintf(stderr, "ardentix-app: screenshot %s: %s\n", screenshot.c_str(), error.c_str());
                status = 1;
            }
        }
        framesStepped = driver.framesStepped();
    }
    // The last line comes after the scene and the embedded portal's database are closed.
    const bool embedded = startup.embedded();
    startup.stop();
    if (stopSignal != 0) {
        std::fprintf(stderr, "ardentix-app: stopped by signal %d\n", stopSignal);
        return 128 + stopSignal;
    }
    std::printf("ardentix-app: %llu frames %s (data folder %s%s)\n", framesStepped, headless ? "headless" : "in a window",
                Engine::DataFolder::path().c_str(), embedded ? ", demo portal" : "");
    return status;
}

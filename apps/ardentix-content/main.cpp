// ardentix-content: writes the demo content folder from a seed.
#include <chrono>
#include <cstdio>

#include <CLI/CLI.hpp>

#include "ContentGenerator.h"
#include "MarkerSheet.h"

// Runs one of two jobs: with --camera-frames it writes the recorded camera and returns, otherwise
// it generates the content folder. The exit code is 0 on success, 1 when the job fails and 2 when
// no output folder was given. Errors found while parsing return the code chosen by CLI11.
int main(int argc, char** argv) {
    Ardentix::Content::Options options;
    CLI::App app{"Generate the demo content (projects, model bundles, library items, textures, documents) from a seed"};
    // CLI11 keeps references to the bound variables and writes them during the parse, so options
    // and frames must stay alive until then. capture_default_str stores the value held at this
    // moment as the default shown in the help, so a default has to be set before its option is
    // added.
    app.add_option("--seed", options.seed, "seed of the content; the same seed gives the same files")->capture_default_str();
    auto* out = app.add_option("--out", options.outDir,
                               "content folder to write (created, or replaced when written by an earlier run)");
    app.add_option("--projects", options.projects, "number of projects")->capture_default_str()->check(CLI::Range(3, 200));
    app.add_flag("--large", options.large, "add the benchmark model (100,000 objects, 500 textures)");
    app.add_option("--large-objects", options.largeObjects, "objects of the benchmark model")->capture_default_str()
        ->check(CLI::Range(1, 10000000));
    app.add_option("--large-textures", options.largeTextures, "textures of the benchmark model")->capture_default_str()
        ->check(CLI::Range(1, 100000));
    app.add_option("--demo-email", options.demoEmail, "e-mail of the demo account")->capture_default_str();
    // This option and the next two leave out capture_default_str, so the help text does not print
    // their preset values.
    app.add_option("--demo-password", options.demoPassword, "password of the demo account");
    app.add_option("--identity-key", options.identityKey, "application identity key the portal accepts");
    app.add_option("--company-api-key", options.companyApiKey, "company API key");
    app.add_option("--marker-family", options.markerFamily, "family of the printed AR marker")->capture_default_str();
    app.add_option("--marker-id", options.markerId, "number of the printed AR marker")->capture_default_str();
    // In metres, so the accepted edge runs from 1 to 15 centimetres.
    app.add_option("--marker-size", options.markerSize, "edge of the marker's black square, metres")->capture_default_str()
        ->check(CLI::Range(0.01, 0.15));
    Ardentix::Content::CameraFramesSpec frames;
    auto* framesOption = app.add_option("--camera-frames", frames.dir,
                                        "write a recorded camera looking at the marker sheet into this folder instead");
    app.add_option("--frame-count", frames.frames, "frames of the recorded camera")->capture_default_str()->check(CLI::Range(1, 2000));
    app.add_option("--frame-width", frames.width, "width of the recorded frames")->capture_default_str()->check(CLI::Range(64, 4096));
    app.add_option("--frame-height", frames.height, "height of the recorded frames")->capture_default_str()->check(CLI::Range(64, 4096));
    app.add_option("--frame-fov", frames.fieldOfView, "horizontal field of view of the recorded camera, degrees")
        ->capture_default_str()->check(CLI::Range(10.0, 150.0));
    // Giving both options is a parse error. Giving neither is not, so that case is caught by hand
    // further down.
    out->excludes(framesOption);
    // The macro returns from main on a parse error and also after --help, so the code below runs
    // only with values that passed their checks.
    CLI11_PARSE(app, argc, argv);

    if (!frames.dir.empty()) {
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        // The marker options apply here too. The other content options, such as the seed and the
        // number of projects, have no effect on this job.
        Ardentix::Content::MarkerSheetSpec sheet;
        sheet.family = options.markerFamily;
        sheet.id = options.markerId;
        sheet.sizeMetres = options.markerSize;
        if (!Ardentix::Content::writeCameraFrames(sheet, frames, &error)) {
            std::fprintf(stderr, "ardentix-content: %s\n", error.c_str());
            return 1;
        }
        std::printf("%d camera frames of %dx%d in %s (%.2f s)\n", frames.frames, frames.width, frames.height,
                    frames.dir.c_str(), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        return 0;
    }
    // --out cannot simply be marked as required, because a run with --camera-frames has to work
    // without it.
    if (options.outDir.empty()) {
        std::fprintf(stderr, "ardentix-content: --out is required (or --camera-frames)\n");
        return 2;
    }

    const auto start = std::chrono::steady_clock::now();
    Ardentix::Content::Summary summary;
    std::string error;
    if (!Ardentix::Content::generate(options, &summary, &error)) {
        std::fprintf(stderr, "ardentix-content: %s\n", error.c_str());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A megabyte is a million bytes here, so 2,500,000 bytes print as 2.5 MB. The %d and %zu
    // specifiers must match the types of the Summary fields, so changing a field's type means
    // changing the format as well.
    std::printf("%d projects, %d bundles, %d library items, %d materials, %d textures; %zu files, %.1f MB in %.2f s "
                "(largest model %zu objects)\n",
                summary.projects, summary.bundles, summary.libraryItems, summary.materials, summary.textures, summary.files,
                static_cast<double>(summary.bytes) / 1e6, seconds, summary.largestModelObjects);
    return 0;
}

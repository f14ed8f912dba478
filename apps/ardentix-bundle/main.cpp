// ardentix-bundle: packs a glTF/GLB model into a content bundle, prints what a bundle holds, and
// lists or deciphers an on-device bundle cache.
#include <iostream>

#include <CLI/CLI.hpp>

#include "BundleTool.h"
#include "platform/engine/Log.h"
#include "platform/files/Files.h"
#include "platform/json/Json.h"

namespace {
// The return value is always 1, so an error path in main can print its message and set the exit
// code in one statement. Messages go to stderr and leave stdout to the results, so piped JSON
// stays readable.
int failWith(const std::string& error) {
    std::cerr << "ardentix-bundle: " << error << "\n";
    return 1;
}
}  // namespace

int main(int argc, char** argv) {
    using namespace Ardentix::BundleTool;
    CLI::App cli{"Content bundle tool"};
    // Exactly one subcommand has to be given, so at most one of the command blocks further down
    // runs.
    cli.require_subcommand(1);

    PackOptions pack;
    bool engineCoordinates = false;
    auto* packCmd = cli.add_subcommand("pack", "pack a glTF/GLB model and its description into a bundle");
    packCmd->add_option("input", pack.input, "model (.gltf or .glb)")->required();
    packCmd->add_option("-d,--description", pack.description, "JSON description: layers, tags, components, metadata");
    packCmd->add_option("-o,--output", pack.output, "bundle file to write")->required();
    packCmd->add_flag("--engine-coordinates", engineCoordinates,
                      "the model already follows the bundle's conventions (left-handed, +Z forward, v = 0 at the "
                      "bottom of textures): nothing is converted");
    // The unit stays text here because it can be a name or a number; parseUnit turns it into
    // metres per unit once the arguments are parsed.
    std::string unit = "m";
    packCmd->add_option("--unit", unit, "the model's unit: m, cm, mm, in, ft, or metres per unit (written in metres)")
        ->default_val("m");
    packCmd->add_option("--root-name", pack.modelRoot,
                        "name of the model root that gathers several scene roots (default: the input's file name)");

    std::string inspectPath;
    bool inspectJson = false;
    auto* inspectCmd = cli.add_subcommand("inspect", "print the scenes, nodes, components, meshes and materials of a bundle");
    inspectCmd->add_option("bundle", inspectPath, "bundle file")->required();
    inspectCmd->add_flag("--json", inspectJson, "print JSON instead of text");

    auto* cacheCmd = cli.add_subcommand("cache", "read an on-device bundle cache");
    cacheCmd->require_subcommand(1);
    // keyFile is bound to the option of both ls and cat. They can share it because the cache
    // command accepts exactly one of them per run.
    std::string lsDir, keyFile, catDir = ".", catHash, catOutput;
    auto* lsCmd = cacheCmd->add_subcommand("ls", "list the cached bundles with their records");
    lsCmd->add_option("dir", lsDir, "cache folder")->required();
    lsCmd->add_option("--key-file", keyFile, "file holding the cache key (without: files are not enciphered)");
    auto* catCmd = cacheCmd->add_subcommand("cat", "decipher one cached bundle and print its record and contents");
    catCmd->add_option("hash", catHash, "the entry's hash (its file name without .bndl)")->required();
    catCmd->add_option("--dir", catDir, "cache folder")->default_val(".");
    catCmd->add_option("--key-file", keyFile, "file holding the cache key (without: files are not enciphered)");
    catCmd->add_option("-o,--output", catOutput, "write the deciphered bundle to this file");
    bool catJson = false;
    catCmd->add_flag("--json", catJson, "print the contents as JSON");

    // This macro returns from main by itself on a usage error or for --help, so nothing below runs
    // with half-filled options.
    CLI11_PARSE(cli, argc, argv);
    Engine::Log::setConsoleOutput(false);

    std::string error;
    if (*packCmd) {
        pack.convertCoordinates = !engineCoordinates;
        if (!parseUnit(unit, pack.metresPerUnit, error)) return failWith(error);
        std::vector<std::string> warnings;
        // The qualified name is needed: the local PackOptions variable called pack hides the
        // function of the same name.
        if (!Ardentix::BundleTool::pack(pack, error, &warnings)) return failWith(error);
        // Warnings are printed after a successful pack and leave the exit code at 0; a failed pack
        // reports its error alone.
        for (const auto& w : warnings) std::cerr << "warning: " << w << "\n";
        std::cout << "wrote " << pack.output << "\n";
        return 0;
    }
    if (*inspectCmd) {
        Engine::Bundle::BundleData data;
        if (!readBundle(inspectPath, data, error)) return failWith(error);
        if (inspectJson)
            std::cout << describeJsonText(data);
        else
            std::cout << describeText(data);
        return 0;
    }
    // Only the cache commands get this far. Without --key-file the key stays empty and is passed
    // on like that, which stands for files that are not enciphered.
    std::string key;
    if (!keyFile.empty() && !readKeyFile(keyFile, key, error)) return failWith(error);
    if (*lsCmd) {
        if (!Engine::Files::isFolder(lsDir)) return failWith(lsDir + ": not a folder");
        std::cout << cacheListText(listCache(lsDir, key));
        return 0;
    }
    if (*catCmd) {
        // The record is printed before the bundle is read, so it still appears when reading fails.
        // A hash that matches no entry prints nothing here and is left to readCachedBundle.
        for (const CacheEntry& e : listCache(catDir, key)) {
            if (e.hash != catHash) continue;
            if (e.record == CacheEntry::Record::Present)
                std::cout << "record: name \"" << e.name << "\"  url " << e.url << "  version " << e.version << "\n";
            else
                std::cout << "record: " << (e.record == CacheEntry::Record::Missing ? "none" : "does not decipher") << "\n";
        }
        std::vector<std::uint8_t> bytes;
        if (!readCachedBundle(catDir, catHash, key, bytes, error)) return failWith(error);
        // With an output file the bytes are written before any parsing and the command ends there.
        // Data that is not a valid bundle can therefore still be extracted, and --json has no
        // effect.
        if (!catOutput.empty()) {
            auto status = Engine::Files::writeAll(catOutput, bytes, true);
            if (!status) return failWith(status.error);
            std::cout << "wrote " << catOutput << " (" << bytes.size() << " bytes)\n";
            return 0;
        }
        Engine::Bundle::BundleData data;
        if (!Engine::Bundle::parseBundle(bytes.data(), bytes.size(), data, error))
            return failWith(catHash + ": deciphered, but not a bundle: " + error);
        if (catJson)
            std::cout << describeJsonText(data);
        else
            std::cout << describeText(data);
        return 0;
    }
    return 0;
}

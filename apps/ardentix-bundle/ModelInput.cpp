// Reading the model `pack` converts: a glTF or GLB file, with its buffers only from files inside
// its own folder. The JSON is checked first for what the glTF reader would pass silently (mistyped
// members, required extensions, missing files), and what the bundle does not carry is named.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>

#include <tiny_gltf.h>

#include "PackCommand.h"
#include "ToolSupport.h"
#include "platform/files/Files.h"
#include "platform/json/JsonFull.h"

namespace Ardentix::BundleTool {

using Engine::Bundle::BundleData;
using Engine::Json::Value;
using Support::absolute;
using Support::fail;
namespace fs = std::filesystem;

namespace {

// State behind the loader's file callbacks, which receive it as their user pointer. root must be
// canonical, since inside() compares it with canonical paths; refused gathers what inputRead
// turned down, for the warnings.
struct InputFolder {
    fs::path root;
    std::vector<std::string> refused;
    bool inside(const std::string& path) const {
        std::error_code ec;
        // Resolves symbolic links and "..", so a link in the folder that leads elsewhere counts as
        // outside. The weak form also accepts a path whose last parts do not exist, which leaves
        // missing files to be reported as missing.
        fs::path p = fs::weakly_canonical(path, ec);
        if (ec) return false;
        auto rel = p.lexically_relative(root);
        // With root /m/a, /m/a/b.bin gives "b.bin" and is inside, while /m/x.bin gives "../x.bin"
        // and is not. Whole path components are compared, so /m/ab is not taken for a part of
        // /m/a. An empty result means there is no relative path at all.
        return !rel.empty() && *rel.begin() != ".." && !rel.is_absolute();
    }
};

// To the loader, a file outside the folder looks the same as one that does not exist.
bool inputExists(const std::string& path, void* user) {
    auto* folder = static_cast<InputFolder*>(user);
    std::error_code ec;
    return folder->inside(path) && fs::is_regular_file(path, ec);
}
// Hands the path back unexpanded, so the path that was checked is the path that gets read.
std::string inputPath(const std::string& path, void*) { return path; }
// Tests the folder again instead of counting on inputExists having been called first. The loader
// may pass no err, hence the null checks.
bool inputRead(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    auto* folder = static_cast<InputFolder*>(user);
    if (!folder->inside(path)) {
        folder->refused.push_back(path);
        if (err) *err += "refusing to read a file outside the model's folder: " + path + "\n";
        return false;
    }
    auto bytes = Engine::Files::readAll(path);
    if (!bytes.ok()) {
        if (err) *err += bytes.error + "\n";
        return false;
    }
    out->assign(bytes.data.begin(), bytes.data.end());
    return true;
}
// Loading has no need to write; this fills the callback's place and fails if called.
bool inputWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err += "writing is not allowed\n";
    return false;
}
// Reports success without decoding, so an image in an unsupported format cannot make the model
// fail. The image entries stay in the model, where warnDropped finds them.
bool ignoreImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
    return true;
}

std::string trimNewline(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// The JSON text of a .gltf file or of a GLB's first chunk; empty with `error` set when there is none.
std::string jsonText(const std::vector<std::uint8_t>& bytes, std::string& error) {
    // A GLB starts with a 12-byte header; the first chunk's length is at byte 12, its type at 16
    // and its contents at 20. Anything without the "glTF" mark is taken as JSON text and left to
    // the parser to judge.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0) {
        std::uint32_t length = 0, type = 0;
        if (bytes.size() >= 20) {
            std::memcpy(&length, bytes.data() + 12, 4);
            std::memcpy(&type, bytes.data() + 16, 4);
        }
        // The size test must come first: below 20 bytes the unsigned subtraction would wrap to a
        // huge number and let any length pass. In a 100-byte file the chunk may be 80 bytes at
        // most.
        if (bytes.size() < 20 || type != 0x4E4F534Au || length > bytes.size() - 20) {
            error = "not a valid GLB file (no JSON chunk)";
            return {};
        }
        return std::string(reinterpret_cast<const char*>(bytes.data()) + 20, length);
    }
    return std::string(bytes.begin(), bytes.end());
}

// "my%20model.bin" becomes "my model.bin". A "%" without two hex digits after it, as in "50%.bin",
// stays as it is; the digit tests also keep std::stoi from throwing.
std::string percentDecoded(const std::string& uri) {
    std::string out;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
            out += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

// A number written as 1.0 is not an integer in JSON terms and is refused, as are negative ones.
bool isIndex(const Value& v) { return v.is_number_integer() && v.get<std::int64_t>() >= 0; }

// A member that must be an array of objects, when present.
bool checkArrayOfObjects(const Value& doc, const char* name, std::string& error) {
    // An absent member passes; callers that need it must test for it themselves, as checkJson does
    // for scenes.
    const Value* a = Engine::Json::member(doc, name);
    if (!a) return true;
    if (!a->is_array()) return fail(error, std::string("'") + name + "' must be an array, not " + Engine::Json::typeName(*a));
    for (std::size_t i = 0; i < a->size(); ++i)
        if (!(*a)[i].is_object())
            return fail(error, std::string(name) + "[" + std::to_string(i) + "] must be an object");
    return true;
}

// What the glTF reader would accept silently or report misleadingly.
bool checkJson(const Value& doc, const InputFolder& folder, std::string& error) {
    // The order matters: the root is proved an object, then the lists are proved arrays of
    // objects, and the checks after that use size() and member lookups without testing these types
    // again. The first problem found ends the check.
    if (!doc.is_object()) return fail(error, "not a glTF file (its JSON is not an object)");
    for (const char* name : {"scenes", "nodes", "meshes", "materials", "buffers", "images"})
        if (!checkArrayOfObjects(doc, name, error)) return false;

    // Even one required extension stops the pack, because the file itself says it cannot be shown
    // properly without it. Extensions that are merely used lead to a warning in warnDropped.
    if (const Value* required = Engine::Json::member(doc, "extensionsRequired"); required && required->is_array()) {
        std::string names;
        for (const Value& e : *required)
            if (e.is_string()) names += (names.empty() ? "" : ", ") + e.get<std::string>();
        if (!names.empty()) return fail(error, "requires the glTF extension(s) " + names + ", which pack does not support");
    }

    const Value* scenes = Engine::Json::member(doc, "scenes");
    const std::size_t sceneCount = scenes ? scenes->size() : 0;
    if (sceneCount == 0)
        return fail(error, "no scene: 'scenes' is missing or empty, so the model would show nothing; "
                           "add a scene that lists the root nodes");
    for (std::size_t s = 0; s < sceneCount; ++s) {
        const Value& scene = (*scenes)[s];
        const std::string where = "scenes[" + std::to_string(s) + "]";
        if (const Value* name = Engine::Json::member(scene, "name"); name && !name->is_string())
            return fail(error, where + ".name must be a string, not " + Engine::Json::typeName(*name));
        if (const Value* nodes = Engine::Json::member(scene, "nodes")) {
            if (!nodes->is_array()) return fail(error, where + ".nodes must be an array of node indices");
            for (const Value& n : *nodes)
                if (!isIndex(n)) return fail(error, where + ".nodes must hold node indices, not " + Engine::Json::typeName(n));
        }
    }
    if (const Value* scene = Engine::Json::member(doc, "scene")) {
        if (!isIndex(*scene))
            return fail(error, std::string("'scene' must be the index of a scene (an integer), not ") + Engine::Json::typeName(*scene));
        // isIndex has ruled out negative values, so reading it as unsigned is exact. With 2
        // scenes, 0 and 1 pass and 2 is refused.
        if (scene->get<std::uint64_t>() >= sceneCount)
            return fail(error, "'scene' is " + std::to_string(scene->get<std::uint64_t>()) + ", but there are only " +
                                   std::to_string(sceneCount) + " scene(s)");
    }

    if (const Value* materials = Engine::Json::member(doc, "materials")) {
        for (std::size_t i = 0; i < materials->size(); ++i) {
            const Value& m = (*materials)[i];
            const std::string where = "materials[" + std::to_string(i) + "]";
            if (const Value* name = Engine::Json::member(m, "name"); name && !name->is_string())
                return fail(error, where + ".name must be a string, not " + Engine::Json::typeName(*name));
            const Value* pbr = Engine::Json::member(m, "pbrMetallicRoughness");
            if (!pbr) continue;
            if (!pbr->is_object())
                return fail(error, where + ".pbrMetallicRoughness must be an object, not " + Engine::Json::typeName(*pbr));
            if (const Value* f = Engine::Json::member(*pbr, "baseColorFactor")) {
                // ok is part of the loop condition, so a value that is not an array of four is not
                // indexed, and the loop ends at the first entry that is not a number.
                bool ok = f->is_array() && f->size() == 4;
                for (std::size_t k = 0; ok && k < 4; ++k) ok = (*f)[k].is_number();
                if (!ok) return fail(error, where + ".pbrMetallicRoughness.baseColorFactor must be four numbers");
            }
            for (const char* factor : {"metallicFactor", "roughnessFactor"})
                if (const Value* f = Engine::Json::member(*pbr, factor); f && !f->is_number())
                    return fail(error, where + ".pbrMetallicRoughness." + factor + " must be a number");
            if (const Value* d = Engine::Json::member(m, "doubleSided"); d && !d->is_boolean())
                return fail(error, where + ".doubleSided must be true or false");
        }
    }

    // Buffer files: missing and outside the folder are told apart.
    if (const Value* buffers = Engine::Json::member(doc, "buffers")) {
        for (std::size_t i = 0; i < buffers->size(); ++i) {
            const Value* uri = Engine::Json::member((*buffers)[i], "uri");
            // A buffer without a uri names no file; in a GLB its bytes are in the binary chunk.
            if (!uri) continue;
            const std::string where = "buffers[" + std::to_string(i) + "]";
            if (!uri->is_string()) return fail(error, where + ".uri must be a string");
            const std::string text = uri->get<std::string>();
            // A data URI holds the bytes itself, so there is no file to look for.
            if (text.rfind("data:", 0) == 0) continue;
            // The uri is tried both as written and percent-decoded, since a file name may really
            // contain a "%". Both forms must stay inside: "%2E%2E/x.bin" looks harmless as written
            // but decodes to "../x.bin".
            const std::string path = (folder.root / text).lexically_normal().string();
            const std::string decoded = (folder.root / percentDecoded(text)).lexically_normal().string();
            if (!folder.inside(path) || !folder.inside(decoded))
                return fail(error, where + " refers to a file outside its folder: " + text);
            std::error_code ec;
            // One of the two forms is enough here, unlike in the folder test, because only one of
            // them names the real file.
            if (!fs::is_regular_file(path, ec) && !fs::is_regular_file(decoded, ec))
                return fail(error, where + " refers to '" + text + "', which is not in the model's folder");
        }
    }
    return true;
}

// Covers the modes checkModes refuses; the triangle modes are accepted before a name is needed.
const char* modeName(int mode) {
    switch (mode) {
        case TINYGLTF_MODE_POINTS: return "POINTS";
        case TINYGLTF_MODE_LINE: return "LINES";
        case TINYGLTF_MODE_LINE_LOOP: return "LINE_LOOP";
        case TINYGLTF_MODE_LINE_STRIP: return "LINE_STRIP";
        default: return "an unknown mode";
    }
}

// Primitives that are not made of triangles are refused; nothing of them could be shown.
bool checkModes(const tinygltf::Model& model, std::string& error) {
    for (std::size_t i = 0; i < model.meshes.size(); ++i)
        for (std::size_t p = 0; p < model.meshes[i].primitives.size(); ++p) {
            const int mode = model.meshes[i].primitives[p].mode;
            // -1 is the loader's value for a mode that was not set, and glTF's default is
            // triangles.
            if (mode == -1 || mode == TINYGLTF_MODE_TRIANGLES || mode == TINYGLTF_MODE_TRIANGLE_STRIP ||
                mode == TINYGLTF_MODE_TRIANGLE_FAN)
                continue;
            // One such primitive refuses the whole model, even when the rest is triangles, and the
            // message gives indices because mesh names may be empty or repeated.
            return fail(error, "mesh " + std::to_string(i) + " ('" + model.meshes[i].name + "') primitive " +
                                   std::to_string(p) + " is " + modeName(mode) + " (mode " + std::to_string(mode) +
                                   "); only triangles (lists, strips and fans) are packed");
        }
    return true;
}

// One warning per kind of content the bundle does not carry.
void warnDropped(const tinygltf::Model& model, std::vector<std::string>& warnings) {
    auto count = [](std::size_t n, const char* what) { return std::to_string(n) + " " + what; };
    if (!model.images.empty() || !model.textures.empty())
        warnings.push_back("images and textures are not packed (bundles carry none; textures come from the model service)");
    if (!model.skins.empty()) warnings.push_back(count(model.skins.size(), "skin(s) dropped: meshes are packed in their bind pose"));
    if (!model.animations.empty()) warnings.push_back(count(model.animations.size(), "animation(s) dropped"));
    std::size_t cameras = 0, morphs = 0, colours = 0, moreUvs = 0, emissive = 0;
    for (const auto& n : model.nodes) cameras += n.camera >= 0 ? 1 : 0;
    // Nodes may share a camera and a camera may be used by no node, so the larger count is
    // reported: three nodes with one camera give 3, one unused camera gives 1.
    if (cameras || !model.cameras.empty())
        warnings.push_back(count(std::max(cameras, model.cameras.size()), "camera(s) dropped"));
    for (const auto& m : model.meshes)
        for (const auto& p : m.primitives) {
            // Counts primitives, not targets: one primitive with five targets adds 1. The
            // attribute counts below work alike, as a map holds a key once or not at all.
            morphs += p.targets.empty() ? 0 : 1;
            colours += p.attributes.count("COLOR_0");
            moreUvs += p.attributes.count("TEXCOORD_1");
        }
    if (morphs) warnings.push_back(count(morphs, "primitive(s) with morph targets: the targets are dropped"));
    if (colours) warnings.push_back(count(colours, "primitive(s) with vertex colours: the colours are dropped"));
    if (moreUvs) warnings.push_back(count(moreUvs, "primitive(s) with a second texture coordinate set: only the first is kept"));
    for (const auto& m : model.materials) {
        // A material counts as emissive through a texture or through any factor other than 0, and
        // once even when it has both.
        bool glows = m.emissiveTexture.index >= 0;
        for (double f : m.emissiveFactor) glows = glows || f != 0.0;
        emissive += glows ? 1 : 0;
    }
    if (emissive) warnings.push_back(count(emissive, "material(s) with emission: the emission is dropped"));
    if (!model.extensionsUsed.empty()) {
        std::string names;
        for (const auto& e : model.extensionsUsed) names += (names.empty() ? "" : ", ") + e;
        warnings.push_back("glTF extensions not carried into the bundle: " + names);
    }
}

}  // namespace

// The file is read once, and the checks and the loader work on the same bytes, so they cannot see
// different versions of it. The steps go from JSON checks to loading, primitive modes, conversion
// and warnings; each relies on the one before. Errors carry the full path in front.
bool readModel(const std::string& path, BundleData& out, std::string& error) {
    std::string full = absolute(path);
    auto bytes = Engine::Files::readAll(full);
    if (!bytes.ok()) return fail(error, bytes.error);
    InputFolder folder;
    std::error_code ec;
    // Made canonical because inside() resolves links in the paths it tests; a root reached through
    // a link would otherwise seem to contain none of its own files.
    folder.root = fs::weakly_canonical(fs::path(full).parent_path(), ec);

    std::string jsonError;
    const std::string json = jsonText(bytes.data, jsonError);
    // The error text decides, not an empty result, because an empty file also gives empty JSON
    // text without an error.
    if (!jsonError.empty()) return fail(error, full + ": " + jsonError);
    Engine::Json::Document doc = Engine::Json::parse(json);
    if (!doc) return fail(error, full + ": not a glTF file: " + doc.error());
    // Runs before the loader so that mistyped members are named by their place in the file.
    if (!checkJson(doc.value(), folder, error)) return fail(error, full + ": " + error);

    tinygltf::TinyGLTF loader;
    // The loader keeps a pointer to folder, which must therefore outlive the load calls below.
    loader.SetFsCallbacks({inputExists, inputPath, inputRead, inputWrite, &folder});
    loader.SetImageLoader(ignoreImage, nullptr);
    // Keeps the raw JSON text of extras and extensions in the model, next to the parsed values.
    loader.SetStoreOriginalJSONForExtrasAndExtensions(true);
    tinygltf::Model model;
    std::string err, warn;
    // Relative buffer paths are resolved against the same canonical folder that checkJson tested
    // them with.
    std::string base = folder.root.string();
    bool ok;
    if (bytes.data.size() >= 4 && std::memcmp(bytes.data.data(), "glTF", 4) == 0) {
        // The loader takes the length as unsigned int; a larger size would be cut off by the cast
        // and only part of the file parsed.
        if (bytes.data.size() > std::numeric_limits<unsigned int>::max()) return fail(error, full + ": larger than 4 GB");
        ok = loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data.data(),
                                         static_cast<unsigned int>(bytes.data.size()), base);
    } else {
        ok = loader.LoadASCIIFromString(&model, &err, &warn, json.data(), static_cast<unsigned int>(json.size()), base);
    }
    // Falls back to the warning text when loading fails without an error message, so the reason is
    // not left blank if either exists.
    if (!ok) return fail(error, full + ": " + trimNewline(err.empty() ? warn : err));
    if (!checkModes(model, error)) return fail(error, full + ": " + error);
    if (!Engine::Bundle::convertModel(model, out, error)) return fail(error, full + ": " + error);
    // Warnings are added after convertModel has worked on out, so nothing it does there can lose
    // them. The loader's own come first, then refused files, then dropped content.
    if (!warn.empty()) out.warnings.push_back(trimNewline(warn));
    for (const auto& refused : folder.refused) out.warnings.push_back("not read (outside the model's folder): " + refused);
    warnDropped(model, out.warnings);
    return true;
}

}  // namespace Ardentix::BundleTool

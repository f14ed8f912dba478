/*
 * Generates demo content folders and checks them at three levels: the bytes are reproducible, the
 * JSON records, files and bundles refer to one another correctly, and the bundles load into engine
 * scenes. Most tests only read one folder, generated once with a fixed seed for the whole suite,
 * while the two tests of the generator itself make folders of their own. Bundles are read in
 * several ways: as raw JSON for their extras, through tinygltf as a check of the format, and
 * through the engine's own loader.
 */
#include "ardentix-content/ContentGenerator.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stb_image.h>
#include <tiny_gltf.h>

#include "platform/bundle/ComponentReaders.h"
#include "platform/bundle/ContentBundle.h"
#include "platform/engine/Engine.h"
#include "platform/texcodec/TexCodec.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#ifdef ARDENTIX_HAVE_PORTAL
#include "ardentix-portal/ContentCheck.h"
#endif

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Ardentix::Content::Options;

namespace {

// Binary mode keeps each byte as stored, which the byte comparisons and size checks need. A file
// that cannot be opened gives an empty string and no failure of its own.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Json readJson(const fs::path& path) {
    // Names the missing file. Parsing the empty text then throws, which ends the test.
    EXPECT_TRUE(fs::exists(path)) << path;
    return Json::parse(readText(path));
}

// Every file below `root`, relative path -> bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    // generic_string() writes forward slashes on every platform, which the layout patterns and the
    // comparison of two folders rely on.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).generic_string()] = readText(entry.path());
    return files;
}

// These callbacks cut tinygltf off from the disk. A bundle has to be complete in one file, so a
// reference to an outside buffer or image makes loading fail instead of being followed.
bool refuseExists(const std::string&, void*) { return false; }
std::string keepPath(const std::string& path, void*) { return path; }
bool refuseRead(std::vector<unsigned char>*, std::string*, const std::string&, void*) { return false; }
bool refuseWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

tinygltf::Model loadGlb(const fs::path& path) {
    const std::string bytes = readText(path);
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks({refuseExists, keepPath, refuseRead, refuseWrite, nullptr});
    tinygltf::Model model;
    std::string err, warn;
    EXPECT_TRUE(loader.LoadBinaryFromMemory(&model, &err, &warn, reinterpret_cast<const unsigned char*>(bytes.data()),
                                            static_cast<unsigned>(bytes.size())))
        << path << ": " << err;
    return model;
}

// Node extras as JSON, parsed from the glTF JSON chunk (tinygltf's Value is clumsy for deep checks).
Json glbJson(const fs::path& path) {
    const std::string bytes = readText(path);
    std::uint32_t length = 0;
    // A GLB file starts with a 12-byte header, then the length of the first chunk, its type and,
    // at byte 20, its content. That first chunk is the JSON. The length is copied because the text
    // buffer need not be aligned for an integer; it is stored little-endian and read as such.
    std::memcpy(&length, bytes.data() + 12, 4);
    return Json::parse(bytes.substr(20, length));
}

// Metadata is stored as nodes: each child is named after a key, and its only child is named after
// the value. A node "modelId" with a child "12" gives entries["modelId"] = "12". Values are
// therefore text, even when they are numbers.
std::map<std::string, std::string> metaEntries(const Json& doc, int metaNode) {
    std::map<std::string, std::string> entries;
    for (int child : doc["nodes"][metaNode]["children"]) {
        const Json& key = doc["nodes"][child];
        EXPECT_EQ(key["children"].size(), 1u) << key["name"];
        const Json& value = doc["nodes"][key["children"][0].get<int>()];
        // A value is a leaf; anything below it would be lost in this map.
        EXPECT_FALSE(value.contains("children"));
        entries[key["name"]] = value["name"];
    }
    return entries;
}

// Finds the first component of a type, or null when the node has none. The result points into the
// given node, so the JSON document has to outlive it.
const Json* component(const Json& node, const std::string& type) {
    if (!node.contains("extras") || !node["extras"].contains("components")) return nullptr;
    for (const Json& c : node["extras"]["components"])
        if (c["type"] == type) return &c;
    return nullptr;
}

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    const std::string text = readText(path);
    return {text.begin(), text.end()};
}

// Counts the object itself too, so a root with two leaves gives 3.
std::size_t countObjects(const Engine::SceneObject* o) {
    std::size_t n = 1;
    for (std::size_t i = 0; i < o->childCount(); ++i) n += countObjects(o->child(i));
    return n;
}

// Searches depth first, starting with the object itself, and returns the first match or null.
const Engine::SceneObject* findByName(const Engine::SceneObject* o, const std::string& name) {
    if (o->name() == name) return o;
    for (std::size_t i = 0; i < o->childCount(); ++i)
        if (const Engine::SceneObject* f = findByName(o->child(i), name)) return f;
    return nullptr;
}

// One record for each LumeoBehaviourv2 component read from a bundle. The two counts are equal when
// each reference led to an object.
struct Resolved {
    std::size_t references = 0;
    std::size_t resolved = 0;
    bool libraryItem = false;
};

// The folder is generated once for the suite, as that is costly compared with reading it. The
// tests share it, so they must leave it unchanged.
class GeneratedContent : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TestSupport::TempDir();
        Options options;
        // The tests below expect things this seed has to provide: a library item 55, projects with
        // and without floor plans, and both JPEG and PNG plans. Another seed may need other
        // expectations.
        options.seed = 5;
        // The record test expects this same number of project folders.
        options.projects = 8;
        options.outDir = dir_->file("content");
        std::string error;
        ASSERT_TRUE(Ardentix::Content::generate(options, nullptr, &error)) << error;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static fs::path root() { return dir_->file("content"); }
    static std::vector<Json> projects() {
        std::vector<Json> out;
        for (const auto& e : fs::directory_iterator(root() / "projects")) out.push_back(readJson(e.path() / "project.json"));
        // A directory lists its entries in no fixed order. Sorting by id makes front() and back()
        // the same projects on each run.
        std::sort(out.begin(), out.end(), [](const Json& a, const Json& b) { return a["id"] < b["id"]; });
        return out;
    }
    static TestSupport::TempDir* dir_;
};
TestSupport::TempDir* GeneratedContent::dir_ = nullptr;

}  // namespace

TEST(ContentGenerator, SameSeedGivesIdenticalFilesAndAnotherSeedDiffers) {
    TestSupport::TempDir dir;
    // Generates three projects into a folder of their own and returns all their bytes.
    auto run = [&](std::uint64_t seed, const std::string& name) {
        Options options;
        options.seed = seed;
        options.projects = 3;
        options.outDir = dir.file(name);
        std::string error;
        EXPECT_TRUE(Ardentix::Content::generate(options, nullptr, &error)) << error;
        return snapshot(options.outDir);
    };
    const auto a = run(11, "a"), b = run(11, "b"), c = run(12, "c");
    // Guards the comparison below, which two empty folders would pass as well.
    ASSERT_GT(a.size(), 50u);
    EXPECT_EQ(a, b);
    std::size_t differing = 0;
    // A file counts as different when the other run lacks it or has other bytes in it.
    for (const auto& [path, bytes] : a)
        if (!c.count(path) || c.at(path) != bytes) ++differing;
    EXPECT_GT(differing, 10u);

    // Regenerating into the same folder replaces the earlier run.
    Options again;
    again.seed = 11;
    again.projects = 3;
    // This folder holds the output of seed 12. Being equal to the first run with seed 11 therefore
    // also shows that no file of the earlier run is left over.
    again.outDir = dir.file("c");
    std::string error;
    ASSERT_TRUE(Ardentix::Content::generate(again, nullptr, &error)) << error;
    EXPECT_EQ(snapshot(dir.file("c")), a);
}

TEST(ContentGenerator, RefusesAFolderItDidNotWrite) {
    TestSupport::TempDir dir;
    // One foreign file is enough to make this a folder the generator must not replace.
    std::ofstream(dir.file("precious.txt")) << "keep me";
    Options options;
    options.projects = 3;
    options.outDir = dir.path();
    std::string error;
    EXPECT_FALSE(Ardentix::Content::generate(options, nullptr, &error));
    EXPECT_NE(error.find("not written by ardentix-content"), std::string::npos) << error;
    // The error alone is not enough: the file has to survive with its content.
    EXPECT_EQ(readText(dir.file("precious.txt")), "keep me");
}

// Every path the layout document lists exists: the top-level files once, the per-project files in
// one fully equipped project, and the per-texture variants in some texture.
TEST_F(GeneratedContent, FolderHasEveryFileTheLayoutDocumentNames) {
    const std::string doc = readText(fs::path(ARDENTIX_SOURCE_DIR) / "docs/content-layout.md");
    // The listing is the first fenced block opened without a language name. The fence and its line
    // break are 4 characters, so a fence at 100 with the closing one at 900 gives the 796
    // characters from 104 on.
    const auto block = doc.find("```\n");
    ASSERT_NE(block, std::string::npos);
    const std::string listing = doc.substr(block + 4, doc.find("```", block + 4) - block - 4);

    std::set<std::string> files;
    for (const auto& [path, bytes] : snapshot(root())) files.insert(path);
    // The first project has screenshots, floor plans, libraries and a team.
    const std::string project = std::to_string(projects().front()["id"].get<int>());

    std::istringstream lines(listing);
    std::string line;
    int patterns = 0;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string pattern, next;
        // The first word of a line is the path; what follows is description, apart from
        // alternatives behind a bar. Blank lines are skipped.
        words >> pattern;
        if (pattern.empty()) continue;
        // "textures/<textureId>.png | .jpg": alternatives of the extension.
        std::vector<std::string> alternatives = {pattern};
        // For "textures/<textureId>.png | .jpg" the part before the last dot is kept and ".jpg"
        // added, giving "textures/<textureId>.jpg". Any word other than a bar ends the list.
        while (words >> next && next == "|") {
            words >> next;
            alternatives.push_back(pattern.substr(0, pattern.rfind('.')) + next);
        }
        bool found = false;
        for (std::string alt : alternatives) {
            // Filled in before the general placeholders. Otherwise "<projectId>" would match any
            // project, and files spread over several projects would pass as one complete set.
            alt = std::regex_replace(alt, std::regex("<projectId>"), project);
            std::string re = std::regex_replace(alt, std::regex(R"([.])"), "\\.");
            // Other placeholders match one or more characters, but no slash, so a pattern cannot
            // reach into a deeper folder. "textures/<textureId>.png" becomes
            // "textures/[^/]+\.png", which has to match the whole path.
            re = std::regex_replace(re, std::regex("<[A-Za-z]+>"), "[^/]+");
            const std::regex matcher(re);
            for (const std::string& f : files)
                if (std::regex_match(f, matcher)) found = true;
        }
        EXPECT_TRUE(found) << "nothing matches " << line;
        ++patterns;
    }
    // Shows that a real listing was read; with an empty block the loop would pass without checking
    // anything.
    EXPECT_GE(patterns, 20);
}

// What the portal serves must agree with itself: ids, file names, keys and the bundles' contents.
TEST_F(GeneratedContent, RecordsReferToFilesAndBundlesThatExist) {
    const fs::path r = root();
    const Json company = readJson(r / "company.json");
    EXPECT_TRUE(fs::exists(r / "logo.png"));
    std::set<std::string> materialNames;
    // Saved changes refer to materials by name, so names are what is collected here.
    for (const Json& m : readJson(r / "materials/materials.json")) materialNames.insert(m["name"]);

    // Each flag records that a kind of project or file turned up. Without them a generator that
    // stopped making floor plans would pass, as the checks for those would simply not run.
    bool sawNoScreenshots = false, sawNoFloors = false, sawJpegPlan = false, sawPngPlan = false, sawPdf = false;
    int projectCount = 0;
    for (const Json& p : projects()) {
        ++projectCount;
        const fs::path dir = r / "projects" / std::to_string(p["id"].get<int>());
        EXPECT_EQ(p["company_id"], company["id"]);
        sawNoScreenshots |= p["screenshots"].empty();
        for (const Json& s : p["screenshots"]) EXPECT_TRUE(fs::exists(dir / "screenshots" / s.get<std::string>()));
        // Kept by id, so that the floors below can find their plan.
        std::map<int, Json> documents;
        for (const Json& d : readJson(dir / "documents.json")) {
            EXPECT_TRUE(fs::exists(dir / "documents" / d["filename"].get<std::string>())) << d;
            documents[d["id"]] = d;
            const std::string file = d["filename"];
            // The file has to start with a PDF header as well as carry the extension.
            sawPdf |= file.ends_with(".pdf") && readText(dir / "documents" / file).starts_with("%PDF-1.4");
        }
        if (!fs::exists(dir / "floors.json")) {
            sawNoFloors = true;
        } else {
            for (const Json& f : readJson(dir / "floors.json")) {
                // A floor may have no plan, which is stored as null.
                if (f["content_id"].is_null()) continue;
                // Asserted before the lookup, because operator[] on the map would add an empty
                // record for an unknown id.
                ASSERT_TRUE(documents.count(f["content_id"])) << f;
                const Json& plan = documents[f["content_id"]];
                EXPECT_EQ(plan["type"], "floorplan");
                const std::string file = plan["filename"];
                sawJpegPlan |= file.ends_with(".jpg");
                sawPngPlan |= file.ends_with(".png");
                int w = 0, h = 0, n = 0;
                const std::string bytes = readText(dir / "documents" / file);
                // Reads the size from the image header without decoding the picture. The record's
                // width and height have to agree with it.
                ASSERT_TRUE(stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                                                  &w, &h, &n));
                EXPECT_EQ(w, f["plan_width"].get<int>());
                EXPECT_EQ(h, f["plan_height"].get<int>());
            }
        }
        // Follows the chain from the project to its libraries and on to their items: each step is
        // an id that has to lead to a folder.
        for (const Json& id : readJson(dir / "libraries.json")) {
            const Json library = readJson(r / "libraries" / std::to_string(id.get<int>()) / "library.json");
            for (const Json& item : library["item_ids"]) {
                const fs::path itemDir = r / "library-items" / std::to_string(item.get<int>());
                EXPECT_TRUE(fs::exists(itemDir / "bundle.glb"));
                EXPECT_EQ(readJson(itemDir / "item.json")["id"], item);
            }
        }
        for (const Json& v : p["versions"]) {
            const fs::path bundle = dir / "versions" / v["version"].get<std::string>() / "bundle.glb";
            ASSERT_TRUE(fs::exists(bundle));
            const Json doc = glbJson(bundle);
            // A bundle's scene has two roots in a fixed order: the model first, then the metadata.
            const auto roots = doc["scenes"][0]["nodes"];
            ASSERT_EQ(roots.size(), 2u);
            EXPECT_EQ(doc["nodes"][roots[0].get<int>()]["name"], p["name"]);
            const auto meta = metaEntries(doc, roots[1]);
            // The metadata leads from the bundle to its model record, and the key stored in both
            // places ties them together.
            const fs::path modelDir = r / "models" / meta.at("modelId");
            const Json model = readJson(modelDir / "model.json");
            EXPECT_EQ(model["key"], meta.at("key"));
            EXPECT_EQ(model["kind"], "project");
            // Metadata values are node names, so the number is compared as text.
            EXPECT_EQ(meta.at("projectId"), std::to_string(p["id"].get<int>()));
            EXPECT_EQ(meta.at("projectversion"), v["version"]);

            // Saved changes name objects, sets, options, materials and items that exist.
            std::set<std::string> nodeNames;
            for (const Json& n : doc["nodes"]) nodeNames.insert(n["name"]);
            std::set<std::string> setIds, optionIds;
            const Json* lumeo = component(doc["nodes"][roots[0].get<int>()], "LumeoBehaviourv2");
            ASSERT_NE(lumeo, nullptr);
            // Collects the ids that saved design choices may name. An id missing here would be a
            // choice the bundle does not offer.
            for (const Json& set : (*lumeo)["designOptionSets"]) {
                setIds.insert(set["id"]);
                for (const Json& o : set["designOptions"]) optionIds.insert(o["id"]);
            }
            const Json changes = readJson(modelDir / "changes.json");
            // The default set, the set of each named version and, for a cloned project, the set of
            // its clone all have to pass the same checks.
            std::vector<Json> sets = {changes["default"]};
            for (const auto& [name, set] : changes["versions"].items()) sets.push_back(set);
            if (p.contains("clone_hash")) sets.push_back(changes["clones"][p["clone_hash"].get<std::string>()]);
            for (const Json& set : sets) {
                for (const Json& c : set["model_changes"]) EXPECT_TRUE(nodeNames.count(c["name"])) << c["name"];
                for (const Json& d : set["design_options"]) {
                    EXPECT_TRUE(setIds.count(d["set_id"])) << d;
                    EXPECT_TRUE(optionIds.count(d["active_id"])) << d;
                }
                for (const Json& m : set["materials"]) {
                    EXPECT_TRUE(materialNames.count(m["Id"])) << m;
                    // Both the object and the mesh of a material change are found by node name in
                    // this bundle.
                    EXPECT_TRUE(nodeNames.count(m["gameObjectid"])) << m;
                    EXPECT_TRUE(nodeNames.count(m["mainMeshId"])) << m;
                }
                for (const Json& f : set["family_instances"]) {
                    // The item id is stored as text here, so it goes into the path as it is. The
                    // hash next to it has to be the item's key.
                    const Json item = readJson(r / "library-items" / f["libraryItem"]["id"].get<std::string>() / "item.json");
                    EXPECT_EQ(item["key"], f["libraryItem"]["hash"]);
                }
            }
        }
    }
    EXPECT_EQ(projectCount, 8);
    EXPECT_TRUE(sawNoScreenshots);
    EXPECT_TRUE(sawNoFloors);
    EXPECT_TRUE(sawJpegPlan && sawPngPlan);
    EXPECT_TRUE(sawPdf);

    // Library items: the item's key is its model's key and the bundle's; the metadata has a pivot.
    int items = 0;
    for (const auto& e : fs::directory_iterator(r / "library-items")) {
        ++items;
        const Json item = readJson(e.path() / "item.json");
        const Json doc = glbJson(e.path() / "bundle.glb");
        // Items use the same two roots as project bundles, but the component marks them as library
        // items and the model kind is "library".
        const auto roots = doc["scenes"][0]["nodes"];
        const Json& rootNode = doc["nodes"][roots[0].get<int>()];
        EXPECT_EQ(rootNode["name"], item["name"]);
        const Json* lumeo = component(rootNode, "LumeoBehaviourv2");
        ASSERT_NE(lumeo, nullptr);
        EXPECT_TRUE((*lumeo)["libraryItem"].get<bool>());
        const auto meta = metaEntries(doc, roots[1]);
        EXPECT_EQ(meta.at("key"), item["key"]);
        const Json model = readJson(r / "models" / meta.at("modelId") / "model.json");
        EXPECT_EQ(model["key"], item["key"]);
        EXPECT_EQ(model["kind"], "library");
        const Json metadata = readJson(r / "models" / meta.at("modelId") / "metadata.json");
        // The pivot is one string holding three numbers with spaces between them. The chained read
        // fails when one is missing or is not a number.
        std::istringstream pivot(metadata["LibraryItem"]["Pivot"].get<std::string>());
        float x = -1, y = -1, z = -1;
        EXPECT_TRUE(pivot >> x >> y >> z) << metadata;
    }
    EXPECT_GE(items, 8);

    // The demo values match the settings the app ships with.
    const Json settings = readJson(fs::path(ARDENTIX_SOURCE_DIR) / "config/settings.json");
    // These values are kept both in the generated folder and in the app's settings, so a change on
    // one side alone would break the demo sign-in.
    const Json accounts = readJson(r / "accounts.json");
    EXPECT_EQ(accounts[0]["email"], settings["demoAccount"]["email"]);
    EXPECT_EQ(accounts[0]["password"], settings["demoAccount"]["password"]);
    EXPECT_EQ(readJson(r / "portal.json")["identity_keys"]["accepted"][0], settings["appIdentityKey"]);
    bool companyPreset = false;
    for (const Json& c : settings["companies"])
        if (c["companyID"] == company["id"]) companyPreset = c["companyApiKey"] == company["apikey"];
    EXPECT_TRUE(companyPreset);
}

TEST_F(GeneratedContent, ModelBundleCarriesComponentsWhoseReferencesResolve) {
    // A copy, since projects() returns a temporary list.
    const Json p = projects().front();
    const fs::path bundle = root() / "projects" / std::to_string(p["id"].get<int>()) / "versions" /
                            p["versions"][0]["version"].get<std::string>() / "bundle.glb";
    // Besides giving access to scenes and nodes, this shows that tinygltf accepts the bundle
    // without any outside file.
    tinygltf::Model model = loadGlb(bundle);
    ASSERT_EQ(model.scenes.size(), 1u);
    // rfind with start 0 can only match at the front, so this tests for the prefix.
    EXPECT_EQ(model.scenes[0].name.rfind("Model_", 0), 0u);
    EXPECT_GE(model.nodes.size(), 250u);

    const Json doc = glbJson(bundle);
    const Json& nodes = doc["nodes"];
    const int rootIndex = doc["scenes"][0]["nodes"][0];
    const Json* lumeo = component(nodes[rootIndex], "LumeoBehaviourv2");
    ASSERT_NE(lumeo, nullptr);
    // Looks up a reference and reports one that is not a number or is past the last node. The
    // reference return type matters: without it the lambda would return a copy, and the pointers
    // component() takes from the result would be left dangling.
    auto node = [&](const Json& ref) -> const Json& {
        EXPECT_TRUE(ref.is_number_integer()) << ref;
        EXPECT_LT(ref.get<std::size_t>(), nodes.size());
        return nodes[ref.get<std::size_t>()];
    };
    // Material references: every object draws a primitive with that material.
    const std::size_t materials = (*lumeo)["materialRefs"].size();
    EXPECT_GE(materials, 20u);
    EXPECT_LE(materials, 40u);
    for (const Json& ref : (*lumeo)["materialRefs"]) {
        ASSERT_FALSE(ref["objects"].empty()) << ref["key"];
        for (const Json& o : ref["objects"]) {
            const Json& n = node(o);
            ASSERT_TRUE(n.contains("mesh")) << n["name"];
            // Objects that share a material reference are checked by their first primitive. Its
            // material must bear the name used as the reference's key.
            const int material = doc["meshes"][n["mesh"].get<int>()]["primitives"][0]["material"];
            EXPECT_EQ(doc["materials"][material]["name"], ref["key"]);
        }
    }
    for (const Json& ref : (*lumeo)["objectInformationComponents"])
        EXPECT_NE(component(node(ref), "ObjectInformationBehaviour"), nullptr);
    EXPECT_FALSE((*lumeo)["familyInstances"].empty());
    for (const Json& ref : (*lumeo)["familyInstances"]) {
        const Json* fi = component(node(ref), "FamilyInstance");
        ASSERT_NE(fi, nullptr);
        for (const Json& t : (*fi)["types"]) EXPECT_NE(component(node(t), "FamilyInstanceType"), nullptr);
        // The active type has to be one of the instance's own types, compared by node index.
        EXPECT_NE(std::find((*fi)["types"].begin(), (*fi)["types"].end(), (*fi)["active"]), (*fi)["types"].end());
    }
    ASSERT_GE((*lumeo)["designOptionSets"].size(), 2u);
    for (const Json& set : (*lumeo)["designOptionSets"]) {
        // Each set needs exactly one primary option, as that is the one shown at first. A true
        // counts as 1 in the sum.
        int primaries = 0;
        for (const Json& option : set["designOptions"]) {
            primaries += option["isPrimary"].get<bool>();
            for (const Json& e : option["elements"]) {
                // A node is active unless its extras say otherwise, so a missing "extras" or
                // "active" counts as true.
                const Json& target = node(e["sceneObject"]);
                // Only the primary option is shown when the scene loads.
                EXPECT_EQ(target.value("extras", Json::object()).value("active", true), option["isPrimary"].get<bool>())
                    << target["name"];
            }
        }
        EXPECT_EQ(primaries, 1) << set["name"];
    }
    std::set<std::string> categories;
    for (const Json& c : (*lumeo)["category"]["objects"]) {
        categories.insert(c["key"]);
        // Called for its checks alone; the node itself is not needed.
        for (const Json& item : c["items"]) node(item);
    }
    for (const char* expected : {"Walls", "Windows", "Doors", "Floors", "Furniture", "Site"})
        EXPECT_TRUE(categories.count(expected)) << expected;
    // Walkable surfaces for the VR walker.
    int walkers = 0;
    for (const Json& n : nodes)
        if (n.contains("extras") && n["extras"].value("tag", "") == "Walker") {
            ++walkers;
            // Tag, layer and collider are checked together, so a walkable surface that lost one of
            // them is found.
            EXPECT_EQ(n["extras"]["layer"], 8);
            EXPECT_NE(component(n, "BoxCollider"), nullptr);
        }
    EXPECT_GE(walkers, 2);
    // Object names are unique: saved changes find objects by name.
    std::set<std::string> names;
    for (const Json& n : nodes) {
        // Metadata nodes may repeat a name, for instance when two keys have the same value, so the
        // check stops there. This needs the model's nodes to be stored first.
        if (n["name"] == "lumeo::meta") break;  // the metadata nodes follow the model
        EXPECT_TRUE(names.insert(n["name"]).second) << n["name"];
    }
}

TEST_F(GeneratedContent, EveryShaderNumberIsUsedAndTexturesMatchTheirMediaRecords) {
    const Json records = readJson(root() / "materials/materials.json");
    std::set<int> shaders;
    bool withoutShader = false;
    std::map<int, Json> media;
    std::map<int, int> textureUsers;
    for (const Json& m : records) {
        bool hasShader = false;
        for (const Json& prop : m["properties"]) {
            std::string name = prop["name"];
            // The property name is compared in lower case, so any capitals in it are accepted.
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            if (name == "shader") shaders.insert(prop["value"].get<int>()), hasShader = true;
            if (prop.contains("media")) {
                // The property's value is the texture id. Media records are kept by that id, and
                // each use is counted to show below that textures are shared.
                media[prop["value"]] = prop["media"][0];
                ++textureUsers[prop["value"]];
            }
        }
        withoutShader |= !hasShader;
    }
    for (int s = 0; s <= 17; ++s) EXPECT_TRUE(shaders.count(s)) << "shader " << s;
    // Numbers outside 0 to 17 and records without a shader have to occur too, so that the demo
    // content also covers those cases.
    EXPECT_TRUE(std::any_of(shaders.begin(), shaders.end(), [](int s) { return s < 0 || s > 17; }));
    EXPECT_TRUE(withoutShader);
    EXPECT_TRUE(std::any_of(textureUsers.begin(), textureUsers.end(), [](const auto& u) { return u.second > 1; }));

    // Each project model draws materials of every shader of the family.
    const Json p = projects().back();
    const Json doc = glbJson(root() / "projects" / std::to_string(p["id"].get<int>()) / "versions" /
                             p["versions"][0]["version"].get<std::string>() / "bundle.glb");
    std::set<std::string> used;
    for (const Json& m : doc["materials"]) used.insert(m["extras"]["shader"]);
    EXPECT_EQ(used.size(), 19u);  // 18 "Orlanthe/..." and "Standard"

    namespace Tex = Engine::TexCodec;
    bool sawEtc = false, sawEtc2 = false, sawJpeg = false;
    for (const auto& [id, m] : media) {
        const fs::path base = root() / "textures" / std::to_string(id);
        const std::string ext = m["extension"];
        const std::string plain = readText(base.string() + "." + ext);
        ASSERT_FALSE(plain.empty()) << id;
        sawJpeg |= ext == "jpg";
        EXPECT_EQ(m["size"].get<std::size_t>(), plain.size());
        const int w = m["width"], h = m["height"];
        // The record may hold this flag as a boolean or as a number, where 1 means yes.
        const bool mips = m["mipmaps"].is_boolean() ? m["mipmaps"].get<bool>() : m["mipmaps"].get<int>() == 1;
        std::set<std::string> listed(m["compressions"].begin(), m["compressions"].end());
        for (const char* c : {"etc", "etc2"}) {
            const fs::path file = base.string() + "." + c;
            // Checks both ways: a listed variant needs its file, and a file needs its entry in the
            // list.
            ASSERT_EQ(fs::exists(file), listed.count(c) == 1) << file;
            if (!fs::exists(file)) continue;
            const Tex::Format format = std::string(c) == "etc2" ? Tex::Format::Etc2Rgb8A1 : Tex::Format::Etc1Rgb8;
            const std::string blocks = readText(file);
            // Block formats have a size fixed by width, height and the number of levels, so a
            // missing level or wrong dimensions show here. The last argument is 1 for a lone top
            // level and 0 for a texture with mipmaps.
            ASSERT_EQ(blocks.size(), Tex::expectedSize(format, w, h, mips ? 0 : 1)) << file;
            sawEtc |= std::string(c) == "etc";
            sawEtc2 |= std::string(c) == "etc2";
            // The top level shows the plain image.
            int pw = 0, ph = 0, n = 0;
            // Four channels are asked for whatever the file holds, so the pixels line up with the
            // decoded RGBA bytes.
            stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(plain.data()), static_cast<int>(plain.size()),
                                                    &pw, &ph, &n, 4);
            ASSERT_NE(pixels, nullptr);
            EXPECT_EQ(pw, w);
            std::vector<std::uint8_t> decoded =
                Tex::decode(format, reinterpret_cast<const std::uint8_t*>(blocks.data()), blocks.size(), w, h);
            ASSERT_EQ(decoded.size(), static_cast<std::size_t>(w * h * 4));
            // Compare opaque pixels only: transparent ones decode as black.
            for (std::size_t i = 0; i < decoded.size(); i += 4)
                if (pixels[i + 3] < 128) std::fill(decoded.begin() + i, decoded.begin() + i + 4, 0), std::fill(pixels + i, pixels + i + 4, 0);
            // Block compression loses detail, so the pictures are compared by signal-to-noise
            // ratio in decibels instead of byte by byte.
            EXPECT_GT(Tex::psnr(decoded.data(), pixels, w, h), 25.0) << file;
            stbi_image_free(pixels);
        }
    }
    // Shows that the loop met each of these formats; the checks inside it are skipped for variants
    // that are not there.
    EXPECT_TRUE(sawEtc && sawEtc2 && sawJpeg);
}

TEST_F(GeneratedContent, BundlesLoadIntoScenesWithEveryReferenceResolved) {
    TestSupport::LogCapture log;
    Engine::World world;
    std::vector<Resolved> seen;
    // Stand-in for the model service client's reader: resolves every object reference it carries.
    Engine::Bundle::ComponentReaders::add("LumeoBehaviourv2", [&](Engine::Bundle::ComponentReadContext& ctx) {
        Resolved r;
        const auto& f = ctx.fields();
        // Counts each reference and, separately, those that lead to an object, so a failure shows
        // how many are broken.
        auto count = [&](const auto& ref) {
            ++r.references;
            if (ctx.resolve(ref)) ++r.resolved;
        };
        // Material objects, information components, family instances, design option elements and
        // category items: each list whose entries point at scene objects is walked.
        for (const auto& ref : f.at("materialRefs"))
            for (const auto& o : ref.at("objects")) count(o);
        for (const auto& o : f.at("objectInformationComponents")) count(o);
        for (const auto& o : f.at("familyInstances")) count(o);
        for (const auto& set : f.at("designOptionSets"))
            for (const auto& option : set.at("designOptions"))
                for (const auto& e : option.at("elements")) count(e.at("sceneObject"));
        for (const auto& c : f.at("category").at("objects"))
            for (const auto& o : c.at("items")) count(o);
        r.libraryItem = ctx.readBool("libraryItem", false);
        seen.push_back(r);
    });

    struct Case {
        std::string bundle, root;
        bool libraryItem;
    };
    // One project model and one library item, as the two kinds differ in the libraryItem flag and
    // in what their scenes hold.
    const Case cases[] = {{"demo/bundle.glb", "Demowoning", false}, {"library-items/55/bundle.glb", "Chair_Oak", true}};
    for (const Case& c : cases) {
        // Emptied for each bundle, so that the count below speaks for this bundle alone.
        seen.clear();
        auto loaded = Engine::Bundle::ContentBundle::loadFromMemory(readBytes(root() / c.bundle), c.bundle);
        ASSERT_TRUE(loaded) << c.bundle << ": " << loaded.error;
        ASSERT_TRUE(loaded.bundle->isSceneBundle());
        auto op = loaded.bundle->loadSceneAsync(loaded.bundle->scenePaths()[0]);
        // Loading is spread over frames. The limit keeps a stuck load from hanging the test.
        for (int frame = 0; frame < 200 && !op->isDone(); ++frame) world.step(0.016);
        ASSERT_TRUE(op->succeeded()) << c.bundle << ": " << op->error();
        Engine::Scene* scene = op->scene();
        ASSERT_EQ(scene->rootCount(), 2u);
        EXPECT_EQ(scene->root(0)->name(), c.root);
        EXPECT_EQ(scene->root(1)->name(), "lumeo::meta");
        // Each node of the bundle has to become exactly one object, so neither a lost nor a
        // doubled node goes unnoticed.
        EXPECT_EQ(countObjects(scene->root(0)) + countObjects(scene->root(1)), op->nodeCount()) << c.bundle;
        ASSERT_EQ(seen.size(), 1u) << c.bundle;
        // Without this, a bundle with no references at all would pass the next check as 0 equal to
        // 0.
        EXPECT_GT(seen[0].references, 0u);
        EXPECT_EQ(seen[0].resolved, seen[0].references) << c.bundle;
        EXPECT_EQ(seen[0].libraryItem, c.libraryItem);
        if (!c.libraryItem) {
            const Engine::SceneObject* slab = findByName(scene->root(0), "Slab_0");
            ASSERT_NE(slab, nullptr);
            // Layer, tag and active state come from the node's extras, so these values show that
            // the loader carries them over to the objects.
            EXPECT_EQ(slab->layer(), 8);
            EXPECT_EQ(slab->tag(), "Walker");
            const Engine::SceneObject* corner = findByName(scene->root(0), "Kitchen_Corner");
            ASSERT_NE(corner, nullptr);
            EXPECT_FALSE(corner->activeSelf());
        }
    }
    // Readers are registered for the whole process, and this one refers to a local of this test,
    // so it has to be gone before the test ends.
    Engine::Bundle::ComponentReaders::remove("LumeoBehaviourv2");
    // Types whose readers live in other modules are skipped here; nothing else is reported.
    for (const auto& m : log.messages())
        if (m.kind != Engine::LogKind::Info && m.text.rfind("Unknown component type", 0) != 0) ADD_FAILURE() << m.text;
}

#ifdef ARDENTIX_HAVE_PORTAL
TEST_F(GeneratedContent, PassesThePortalsConsistencyCheck) {
    const std::vector<std::string> problems = Ardentix::Portal::checkContent(root().string());
    // Each problem becomes a failure of its own, so one run lists them all.
    for (const std::string& p : problems) ADD_FAILURE() << p;
}
#endif

// The model-service client end to end: demo content generated into a temporary folder, served by
// the in-process stand-in portal on a free loopback port, a real sign-in, and one project version
// opened the way the app opens it, brought up, opened again from the cache and closed. Long on
// purpose: the cases share one stand-in portal and its generated content, set up once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "ardentix-content/ContentGenerator.h"
#include "ardentix-portal/PortalServer.h"
#include "bundles/Bundle.h"
#include "bundles/BundleCache.h"
#include "config/Config.h"
#include "config/Settings.h"
#include "config/WWWExtension.h"
#include "foundation/BundleBehaviour.h"
#include "lumeo/ChangesLoaders.h"
#include "lumeo/LibraryItemReference.h"
#include "lumeo/LoadedItems.h"
#include "lumeo/LumeoAuthentication.h"
#include "lumeo/LumeoCommunication.h"
#include "lumeo/LumeoComponentReaders.h"
#include "lumeo/LumeoManager.h"
#include "lumeo/LumeoTexture.h"
#include "lumeo/LumeoTextureDownloader.h"
#include "lumeo/Manager.h"
#include "lumeo/MaterialBehaviour.h"
#include "lumeo/MaterialChangesLoader.h"
#include "lumeo/MaterialManager.h"
#include "lumeo/MaterialProperty.h"
#include "lumeo/Model.h"
#include "lumeo/ModelChangesManager.h"
#include "platform/engine/DataFolder.h"
#include "platform/engine/Engine.h"
#include "platform/http/Http.h"
#include "platform/json/Json.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/render/Shader.h"
#include "platform/render/Texture2D.h"
#include "support/Frames.h"
#include "support/LogCapture.h"
#include "support/SceneLookup.h"
#include "support/TempDir.h"
#include "support/client/ClientState.h"

namespace {

using Json = nlohmann::json;
using namespace Ardentix::Lumeo;

// Parsing without exceptions: a missing file or malformed text gives a discarded value, for which
// is_object() is false. Callers test for that, and the walk over the projects ends on it.
Json readJson(const std::string& path) {
    std::ifstream in(path);
    return Json::parse(in, nullptr, false);
}

// Binary mode keeps the bytes as stored, which matters for comparing texture blocks and for
// reading a GLB. A missing file gives an empty vector.
std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Colours are compared in 8-bit channels, so that small float differences do not count.
Engine::Color32 color32(const Engine::Color& c) { return Engine::Color32(c); }

// Takes an array of three or four numbers from 0 to 255. Without a fourth the alpha is 255, so
// [10, 100, 200] becomes (10, 100, 200, 255).
Engine::Color32 recordColour(const Json& value) {
    const auto a = value.size() == 4 ? value[3].get<int>() : 255;
    return Engine::Color32(static_cast<std::uint8_t>(value[0].get<int>()), static_cast<std::uint8_t>(value[1].get<int>()),
                           static_cast<std::uint8_t>(value[2].get<int>()), static_cast<std::uint8_t>(a));
}

std::string lower(std::string s) {
    // The unsigned char parameter is needed because std::tolower is undefined for negative values,
    // which a plain char can hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A property of a material record (names ignore case), or null.
const Json* property(const Json& record, const std::string& name) {
    // The record's names are lowered but the name asked for is not, so callers must pass it in
    // lower case. The result points into the record and is valid as long as the record is.
    for (const auto& p : record["properties"])
        if (lower(p.value("name", "")) == name) return &p;
    return nullptr;
}
std::string shaderOf(const Json& record) {
    // A record without a shader property is expected to end up on "Standard".
    const Json* p = property(record, "shader");
    return std::string(p ? Ardentix::Lumeo::MaterialProperty::ShaderName((*p)["value"].get<int>()) : "Standard");
}

using TestSupport::allObjects;  // inactive objects too

using TestSupport::findIn;

// The JSON chunk of a GLB file.
Json glbJson(const std::vector<std::uint8_t>& glb) {
    // A GLB starts with a 12-byte header, then the first chunk's length at 12, its type at 16 and
    // its data at 20. Anything shorter than 20 bytes has no chunk to read.
    if (glb.size() < 20) return {};
    const auto u32 = [&](std::size_t at) {
        // GLB numbers are little-endian and are put together byte by byte, so the host's byte
        // order does not matter: 10 01 00 00 in hex gives 0x110, which is 272.
        return std::uint32_t(glb[at]) | std::uint32_t(glb[at + 1]) << 8 | std::uint32_t(glb[at + 2]) << 16 | std::uint32_t(glb[at + 3]) << 24;
    };
    const std::uint32_t length = u32(12);
    // A chunk of 100 bytes needs a file of at least 120. This check keeps the parse range below
    // inside the buffer.
    if (20 + std::size_t(length) > glb.size()) return {};
    return Json::parse(glb.begin() + 20, glb.begin() + 20 + length, nullptr, false);
}

// The stored design option sets of the bundle's model component.
Json designOptionSetsOf(const Json& gltf) {
    // The first component of the matching type decides. An empty array stands for no component or
    // no sets, and the caller asserts that it did not get one.
    for (const auto& node : gltf["nodes"])
        if (node.contains("extras") && node["extras"].contains("components"))
            for (const auto& c : node["extras"]["components"])
                if (c.value("type", "") == "LumeoBehaviourv2") return c.value("designOptionSets", Json::array());
    return Json::array();
}

glm::vec3 vec(const Json& c) { return {c["x"].get<float>(), c["y"].get<float>(), c["z"].get<float>()}; }

// Whether every object change of a change set shows on the scene.
bool positionChangesApplied(Engine::Scene* scene, const Json& changes) {
    // Without a change set the answer is false, not trivially true, so a wait on this function
    // cannot end before the expected changes are known.
    if (!changes.is_object()) return false;
    for (const auto& change : changes["model_changes"]) {
        auto* o = findIn(scene, change["name"]);
        if (!o) return false;
        // For a hidden object the active flag is enough and its place is not compared. A visible
        // object without a new position is passed over here; the first test checks those
        // separately.
        if (!change["isVisible"].get<bool>()) {
            if (o->activeSelf()) return false;
        } else if (change["position"].contains("new_position")) {
            const auto& p = change["position"];
            // The pivot is taken off and the height offset, divided by 1000, is added on y. With
            // new position (4, 0, 2), pivot (1, 0, 1) and offset 500 the object belongs at (3,
            // 0.5, 1).
            const glm::vec3 at = vec(p["new_position"]) - vec(p["pivot"]) + glm::vec3(0, change["heightOffset"].get<float>() / 1000.0f, 0);
            if (glm::length(o->transform().position() - at) > 1e-3f) return false;
        }
    }
    return true;
}

// The change set the service answers for a model: by clone hash when there is one, else by
// version, else the default; null for none.
Json changeSetFor(const std::string& content, int modelId, const std::string& version, const std::string& cloneHash) {
    const Json all = readJson(content + "/models/" + std::to_string(modelId) + "/changes.json");
    if (!all.is_object()) return nullptr;
    // A clone hash settles the answer: when it is not listed the result is null, with no fall back
    // to the version or the default. Those two are tried only for an empty hash.
    if (!cloneHash.empty()) return all.contains("clones") && all["clones"].contains(cloneHash) ? all["clones"][cloneHash] : Json();
    if (all.contains("versions") && all["versions"].contains(version)) return all["versions"][version];
    return all.contains("default") ? all["default"] : Json();
}

// The content generated once for every test of this file, and the portal serving it.
struct StandIn {
    // Declared first so that it is destroyed last: the generated content stays on disk until the
    // server is gone.
    TestSupport::TempDir dir;
    std::string content;
    std::unique_ptr<Ardentix::Portal::PortalServer> server;
    std::string error;
    mutable std::mutex mutex;
    std::vector<std::string> requests;  // one line per request the portal answered

    // A constructor cannot use fatal assertions, so failures are kept in error. If generation
    // fails, server stays null; if the start fails, server exists but is not running. That is why
    // the tests check both before going on.
    StandIn() {
        // The identity key and demo account come from the settings in force at the first call, so
        // that the client's own values fit the content. The tests call standIn() before buildApp()
        // points the settings elsewhere.
        const Ardentix::Settings& shipped = Ardentix::Settings::current();
        content = dir.path() + "/content";
        Ardentix::Content::Options options;
        options.outDir = content;
        options.projects = 3;
        options.identityKey = shipped.appIdentityKey;
        options.demoEmail = shipped.demoAccount.email;
        options.demoPassword = shipped.demoAccount.password;
        if (!Ardentix::Content::generate(options, nullptr, &error)) return;
        Ardentix::Portal::PortalOptions portal;
        portal.contentDir = content;
        // The portal calls this from its own threads, hence the lock. The lambda keeps this, so
        // the object has to stay where it was built, which the static in standIn() ensures.
        portal.log = [this](const std::string& line) {
            std::lock_guard lock(mutex);
            requests.push_back(line);
        };
        server = std::make_unique<Ardentix::Portal::PortalServer>(portal);
        if (server->start() < 0) error = server->lastError();
    }
    // The spaces around the route make it match as a whole word: "service.changes" does not count
    // a longer name that starts the same. The count runs from the portal's start and across tests,
    // so compare it with an earlier count, or use an absolute number only before other tests have
    // caused such requests.
    std::size_t count(const std::string& route) const {
        std::lock_guard lock(mutex);
        return static_cast<std::size_t>(
            std::count_if(requests.begin(), requests.end(), [&](const std::string& l) { return l.find(" " + route + " ") != std::string::npos; }));
    }
};

StandIn& standIn() {
    // Built on the first call and kept until the process ends, so the slow content generation runs
    // once however many tests use it.
    static StandIn s;
    return s;
}

// These stores belong to the process and not to a world, so the fixture resets them before a test
// and again after it.
void resetStores() {
    TestSupport::resetModelServiceClient();
    Ardentix::Bundle::clearProcessedBundles();
    LumeoCommunication::setDomain("");
}

// The portal and its content are shared, while the data folder, log, world and journal are new for
// each test. The world is null until buildApp() has run, so the helpers that step frames can be
// used only after it.
class ModelServiceEndToEnd : public ::testing::Test {
protected:
    TestSupport::LogCapture log;
    TestSupport::TempDir data;
    // Copied before buildApp() changes the settings, and put back by the destructor for the tests
    // that follow.
    Ardentix::Settings saved = Ardentix::Settings::current();
    std::unique_ptr<Engine::World> world;
    Engine::SceneObject* managers = nullptr;
    std::vector<std::string> journal;
    std::vector<float> progress;

    ModelServiceEndToEnd() {
        resetStores();
        // The folder is set before the cache directory is reset, so that the cache starts over
        // against this test's folder and the first open has to download.
        Engine::DataFolder::setPath(data.path());
        Ardentix::BundleCache::resetCacheDirectory();
    }
    ~ModelServiceEndToEnd() override {
        // The stores are reset while the world still exists, because they can refer to its scenes
        // and objects. The settings go back once nothing in the world can read them.
        resetStores();
        world.reset();
        Ardentix::Settings::setCurrent(saved);
        MaterialManager::install();
    }

    // The settings pointed at the stand-in, and the main scene's part the model road needs: the
    // configuration, the bundle cipher and the model service client's managers.
    void buildApp() {
        const Ardentix::SettingsStatus applied = TestSupport::SettingsBuilder()
                                                     .portal(standIn().server->portalBaseUrl())
                                                     .modelService(standIn().server->modelServiceBaseUrl())
                                                     .apply();
        ASSERT_TRUE(applied) << applied.error;

        world = std::make_unique<Engine::World>();
        world->createObject("Config")->addComponent<Ardentix::Config>();
        Ardentix::BundleBehaviour::Instance();
        // The readers have to be in place before a bundle is opened, since its nodes carry
        // components such as LumeoBehaviourv2 as data.
        registerLumeoComponentReaders();
        MaterialManager::install();
        managers = world->createObject("LumeoManager");
        managers->addComponent<LumeoManager>();
        managers->addComponent<ModelChangesManager>();
        managers->addComponent<MaterialChangesLoader>();
        managers->addComponent<DesignOptionsChangesLoader>();
        managers->addComponent<ProjectChangesLoader>();
        world->step(0.02);  // starts the managers
    }

    void frames(int n) { TestSupport::frames(*world, n); }
    std::string logText() const {
        std::string out;
        for (const auto& m : log.messages()) out += m.text + "\n";
        return out;
    }
    // The stand-in answers on its own threads: real time passes between frames.
    bool stepUntil(const std::function<bool()>& done, int maxFrames = 6000) {
        // The frame limit bounds the wait: if done() does not come true the result is false and
        // the test fails instead of hanging.
        return TestSupport::stepUntil(*world, done, maxFrames, TestSupport::RealTime::sleep(std::chrono::milliseconds(2)));
    }

    // The request of a project version's bundle, as the project tile builds it for 3D.
    static Ardentix::BundleInformation projectRequest(int projectId, const std::string& version, const std::string& token) {
        // The address comes from Config, so buildApp() must have run. allowCaching is left at its
        // default here, while the first test sets it itself.
        Ardentix::BundleInformation information;
        const std::string url = Ardentix::replaceAll(Ardentix::Config::project_download(), "{id}", std::to_string(projectId));
        information.url = Ardentix::replaceAll(url, "{version}", version);
        information.version = version;
        information.name = "Project " + std::to_string(projectId);
        Ardentix::WWWExtension::setAuthorizationHeader(information.headers, token);
        return information;
    }
    void closeProject(Ardentix::Bundle* bundle) {
        // Unloading takes several frames, so the stores are cleared at once and the wait then
        // lasts until the bundle is neither loaded nor busy. Opening again before that would meet
        // a bundle still at work. The last two frames give delayed callbacks a chance to show up
        // inside the closing test step.
        bundle->unLoad();
        MaterialManager::Clear();
        Manager::ResetAllLists();
        ASSERT_TRUE(stepUntil([&] { return !bundle->bundleState()->loaded() && !bundle->bundleState()->buzzy(); }));
        frames(2);
    }
    // Real time passes while frames run.
    void waitReal(int milliseconds) {
        // Unlike stepUntil() this has no condition to end on. It is meant for showing that
        // something does not happen, so the time must exceed the delay of the answer that is
        // feared.
        TestSupport::stepForReal(*world, std::chrono::milliseconds(milliseconds), std::chrono::milliseconds(2));
    }

    // Signs in with the demo account over HTTP; the access token.
    std::string signIn() {
        const auto& s = Ardentix::Settings::current();
        Engine::Http::Form form;
        form.add("email", s.demoAccount.email);
        form.add("password", s.demoAccount.password);
        Ardentix::HeaderDictionary headers;
        Ardentix::WWWExtension::setApiHeader(headers);
        auto request = Engine::Http::Request::post(Ardentix::Config::authentication_url(), form);
        for (const auto& [name, value] : headers) request.setHeader(name, value);
        request.send();
        stepUntil([&] { return request.isDone(); });
        const auto answer = Json::parse(request.text(), nullptr, false);
        // A non-fatal check, because a function that returns a value cannot use ASSERT_. An answer
        // without a text in "data" gives an empty token, and the callers stop on that.
        EXPECT_EQ(answer.value("status", 0), 200) << request.text();
        return answer.is_object() && answer.contains("data") && answer["data"].is_string() ? answer["data"].get<std::string>()
                                                                                         : std::string();
    }
};

// The one model of a project version, as the content describes it.
struct ContentModel {
    // Filled in two stages: the test reads the records at its start, while model and changes wait
    // until the bundle's identity tells which model it is. Until then changes is null.
    Json model;      // models/<id>/model.json
    Json changes;    // the change set the service answers for the project's clone hash
    std::map<std::string, Json> records;  // materials/materials.json by name
};

// Opens a version, compares the state of the scene with the content files, closes it, and does the
// open and close again from the cache. The event handlers write short lines to journal, and the
// order of those lines is what shows the order of the start-up. Checks that need a passing state,
// such as materials before their textures, sit inside the handlers.
TEST_F(ModelServiceEndToEnd, OpensAProjectVersionBringsItUpInOrderReopensFromTheCacheAndResetsOnClose) {
    StandIn& portal = standIn();
    // A null server means that the content was not generated, and a server that is not running
    // means that it could not start.
    ASSERT_TRUE(portal.server) << portal.error;
    ASSERT_TRUE(portal.server->running()) << portal.error;
    buildApp();

    const std::string token = signIn();
    ASSERT_FALSE(token.empty());

    // The first project and the version the app opens (the first listed).
    const Json project = readJson(portal.content + "/projects/101/project.json");
    ASSERT_TRUE(project.is_object());
    const std::string version = project["versions"][0]["version"];
    const std::string cloneHash = project.value("clone_hash", "");
    // The expected change set is looked up by this hash. An empty one would lead changeSetFor() to
    // the version's set and test another path.
    ASSERT_FALSE(cloneHash.empty());
    ContentModel expected;
    for (const auto& record : readJson(portal.content + "/materials/materials.json")) expected.records[record["name"]] = record;

    // Selecting the tile hands the version and clone hash to the changes store; 3D builds the
    // bundle request with the signed-in header set.
    ModelChangesManager::SetValues(version, false, cloneHash);
    // Called once for each open. The url and version come out the same both times, which is what
    // lets the second open find the first one's bundle.
    const auto openInformation = [&] {
        Ardentix::BundleInformation information;
        std::string url = Ardentix::replaceAll(Ardentix::Config::project_download(), "{id}", "101");
        information.url = Ardentix::replaceAll(url, "{version}", version);
        information.version = version;
        information.name = project["name"];
        information.allowCaching = true;
        Ardentix::WWWExtension::setAuthorizationHeader(information.headers, token);
        information.onAssetbundleLoaded += [this](const Ardentix::BundleState& state) {
            journal.push_back(std::string("bundle loaded ") + (state.success() ? "ok" : "failed: " + state.message()));
            // Registers the model with Manager, using the first root that has the model component
            // and the key from the scene's identity. Manager::GetDefaultLumeo() further down
            // depends on this step. Without a scene nothing is registered.
            if (Engine::Scene* scene = Engine::World::current()->findScene(state.loadedScenePath())) {
                Model::Lumeo* lumeo = nullptr;
                for (auto* root : scene->rootObjects())
                    if ((lumeo = root->getComponent<Model::Lumeo>())) break;
                const auto* identity = LumeoAuthentication::Get(scene);
                Manager::set(identity ? identity->Key : std::string(), lumeo, nullptr, const_cast<Ardentix::BundleState*>(&state),
                             scene);
            }
        };
        information.onAssetbundleUnloaded += [this] { journal.push_back("bundle unloaded"); };
        information.onAssetbundleProcessing += [this](float percent) { progress.push_back(percent); };
        return information;
    };

    // What the model looked like before the client touched it: each renderer's material colour.
    std::map<const Engine::MeshRenderer*, Engine::Color32> builtColour;
    Engine::Scene* modelScene = nullptr;
    // The colours have to be taken at this event, because the client replaces the renderers'
    // materials soon after. The handler also sets modelScene, which the later handlers and waits
    // compare with.
    LumeoManager::OnAutoMaterialsStartObtaining.add([&](Engine::Scene* scene) {
        journal.push_back("start");
        modelScene = scene;
        for (auto* o : allObjects(scene))
            if (auto* r = o->getComponent<Engine::MeshRenderer>(); r && r->sharedMaterial())
                builtColour[r] = color32(r->sharedMaterial()->getColor("_Color"));
    });
    // The identity is read just before the materials are asked for.
    LumeoManager::materialLoader = [&](Model::Lumeo* behav, Engine::Scene* scene, MaterialsObtainedCallback callback,
                                       Engine::SceneObject* influence) {
        const auto* identity = LumeoAuthentication::Get(scene);
        journal.push_back(identity ? "identity " + std::to_string(identity->ModelId) : "no identity");
        if (identity) {
            expected.model = readJson(portal.content + "/models/" + std::to_string(identity->ModelId) + "/model.json");
            EXPECT_EQ(identity->Key, expected.model.value("key", "")) << "the bundle's model key is the service's";
            // The default of -1 makes a missing version in the content fail the comparison rather
            // than match a zero.
            EXPECT_EQ(identity->Version, expected.model.value("version", -1));
            EXPECT_EQ(identity->ProjectId, 101);
            EXPECT_EQ(expected.model.value("project_id", 0), 101);
            // From here on positionsApplied() and materialChangesDone() have something to compare
            // with.
            expected.changes = changeSetFor(portal.content, identity->ModelId, version, cloneHash);
        }
        MaterialManager::ObtainMaterials(behav, scene, std::move(callback), influence);
    };

    // Materials per renderer once the definitions are processed (textures still to come).
    int bundleFinished = 0;
    // Count the renderers checked on either branch below, so that the test can later prove that
    // both were reached.
    std::size_t fallbacks = 0, described = 0;
    MaterialManager::bundleFinished.add([&](Engine::Scene* scene) {
        ++bundleFinished;
        journal.push_back("materials");
        // A fatal assertion in a lambda leaves the lambda and not the test, so the test goes on to
        // its waits and reports the failure at the end.
        ASSERT_EQ(scene, modelScene);
        Model::Lumeo* lumeo = nullptr;
        for (auto* root : scene->rootObjects())
            if ((lumeo = root->getComponent<Model::Lumeo>())) {
                // Puts the model in the list of loaded items, which gives the close something to
                // clear: it later expects that list to be empty.
                LoadedItems::Instance()->AddItem(root);
                break;
            }
        ASSERT_NE(lumeo, nullptr);
        for (const auto& ref : lumeo->GetMaterialRefs()) {
            std::shared_ptr<Engine::Material> cached;
            ASSERT_TRUE(MaterialManager::TryGetCachedMaterial(ref.key, cached)) << ref.key;
            const auto record = expected.records.find(ref.key);
            for (const auto& object : ref.objects) {
                // References can be empty or point at objects without a renderer, and those have
                // no material to check.
                auto* renderer = object ? object->getComponent<Engine::MeshRenderer>() : nullptr;
                if (!renderer) continue;
                // Compares the pointers: the renderer has to use the very material in the cache,
                // not an equal copy, or a texture set on the cached one later would not show.
                EXPECT_EQ(renderer->sharedMaterial(), cached) << object->name();
                EXPECT_NE(object->getComponent<MaterialBehaviour>(), nullptr) << object->name();
                if (record != expected.records.end()) {
                    ++described;
                    EXPECT_EQ(color32(cached->getColor("_Color")), recordColour((*property(record->second, "albedocolor"))["value"]))
                        << ref.key;
                    ASSERT_NE(cached->shader(), nullptr);
                    EXPECT_EQ(cached->shader()->name(), shaderOf(record->second)) << ref.key;
                    // Definitions arrive before textures. A texture already present here would
                    // mean that the two steps ran in the wrong order.
                    EXPECT_EQ(cached->getTexture("_Texture"), nullptr) << ref.key << " has its texture before the download";
                } else {
                    // The service has no record for this name, so the expected colour is the one
                    // noted at the start event, before the client touched the renderer.
                    ++fallbacks;
                    EXPECT_EQ(cached->shader()->name(), "Orlanthe/Color") << ref.key;
                    EXPECT_EQ(color32(cached->getColor("_Color")), builtColour[renderer]) << ref.key << " keeps the model's colour";
                }
            }
        }
    });

    // Textures on the materials when the material load ends.
    std::size_t compressed = 0, plain = 0;
    LumeoManager::OnAutoMaterialsObtained.add([&](Engine::Scene* scene, bool success, Engine::SceneObject* influence) {
        journal.push_back(std::string("textures ") + (success ? "ok" : "failed"));
        ASSERT_EQ(scene, modelScene);
        // The influence is the object whose materials were loaded, here the root that carries the
        // model component.
        ASSERT_NE(influence, nullptr);
        EXPECT_NE(influence->getComponent<Model::Lumeo>(), nullptr);
        Model::Lumeo* lumeo = influence->getComponent<Model::Lumeo>();
        std::set<int> seenTextures;
        for (const auto& ref : lumeo->GetMaterialRefs()) {
            const auto record = expected.records.find(ref.key);
            // Materials without a record have no texture properties to compare with.
            if (record == expected.records.end()) continue;
            std::shared_ptr<Engine::Material> material;
            ASSERT_TRUE(MaterialManager::TryGetCachedMaterial(ref.key, material));
            for (const auto& [propertyName, slot] : {std::pair{"albedotexture", "_Texture"}, std::pair{"normaltexture", "_BumpMap"}}) {
                const Json* p = property(record->second, propertyName);
                if (!p) continue;
                // The set covers both slots. If materials A and B name texture 12, A is checked
                // and B skipped, and the order of the references decides which comes first.
                const int id = (*p)["value"].get<int>();
                // A texture id shared by two materials is downloaded for the first one only.
                if (!seenTextures.insert(id).second) continue;
                const Json& media = (*p)["media"][0];
                const auto texture = material->getTexture(slot);
                ASSERT_NE(texture, nullptr) << ref.key << " " << slot;
                const std::string extension = media["extension"];
                const auto& offered = media["compressions"];
                // A png is expected as etc2 and other images as etc, provided the record offers
                // that form. So a png offering "etc2" must be ETC2_RGBA1, a jpg offering "etc"
                // must be ETC_RGB4, and a png that offers only "etc" falls to the plain branch.
                const std::string candidate = extension == "png" ? "etc2" : "etc";
                if (std::find(offered.begin(), offered.end(), candidate) != offered.end()) {
                    ++compressed;
                    EXPECT_EQ(texture->format(), candidate == "etc2" ? Engine::TextureFormat::ETC2_RGBA1 : Engine::TextureFormat::ETC_RGB4)
                        << ref.key;
                    EXPECT_EQ(texture->width(), media["width"].get<int>());
                    EXPECT_EQ(texture->height(), media["height"].get<int>());
                    // The blocks must reach the texture byte for byte, so they are compared with
                    // the file in the content folder.
                    EXPECT_EQ(texture->rawTextureData(), readBytes(portal.content + "/textures/" + std::to_string(id) + "." + candidate))
                        << ref.key << ": the block data as served";
                } else {
                    ++plain;
                    // Without a fitting compressed form the image itself is decoded, to four bytes
                    // per pixel.
                    EXPECT_EQ(texture->format(), Engine::TextureFormat::RGBA32) << ref.key;
                    EXPECT_EQ(texture->width(), media["width"].get<int>()) << ref.key;
                    EXPECT_EQ(texture->height(), media["height"].get<int>()) << ref.key;
                }
            }
        }
    });

    // The saved changes, as their loaders apply them.
    auto listenToChanges = [&] {
        managers->getComponent<DesignOptionsChangesLoader>()->designOptionsLoaded.add(
            [&](const Design_Options& d) { journal.push_back("design option " + d.set_id); });
        managers->getComponent<MaterialChangesLoader>()->materialsLoaded.add(
            [&](const MaterialChanges& m) { journal.push_back("material change " + m.gameObjectid); });
    };
    listenToChanges();

    // Positions are applied in one step without an event: the journal notes when they appear.
    const auto positionsApplied = [&] { return modelScene && positionChangesApplied(modelScene, expected.changes); };
    const auto materialChangesDone = [&] {
        // Counts the journal lines that begin with the prefix; rfind at position 0 is a
        // starts-with test. While the change set is unknown the target is 1, so that zero lines do
        // not pass for finished. With two material changes, two lines are needed.
        return std::count_if(journal.begin(), journal.end(), [](const std::string& l) { return l.rfind("material change ", 0) == 0; }) ==
               static_cast<std::ptrdiff_t>(expected.changes.is_object() ? expected.changes["materials"].size() : 1);
    };
    const auto bringUp = [&] {
        bool notedPositions = false;
        // The condition has a side effect on purpose: it writes "positions" in the first frame
        // where they are seen, and the flag keeps that to one line. The wait ends when the
        // material changes are in too.
        return stepUntil([&] {
            if (!notedPositions && positionsApplied()) {
                journal.push_back("positions");
                notedPositions = true;
            }
            return notedPositions && materialChangesDone();
        });
    };

    // --- first open: downloaded, cached, scene loaded additively ---
    Ardentix::Bundle* bundle = Ardentix::Bundle::create(openInformation());
    ASSERT_NE(bundle, nullptr);
    ASSERT_NE(bundle->bundleState(), nullptr);
    ASSERT_TRUE(bringUp()) << ::testing::PrintToString(journal) << logText();
    EXPECT_TRUE(bundle->bundleState()->success()) << bundle->bundleState()->message();
    // cached() tells how this load was served and isCached() whether a copy is stored now, so
    // after a first download they differ.
    EXPECT_FALSE(bundle->bundleState()->cached());
    EXPECT_TRUE(bundle->isCached());
    // Must be exact, as the second open compares with the same number to show that it did not
    // download.
    EXPECT_EQ(portal.count("project.download"), 1u);
    // Progress comes only while the transfer runs (a loopback download may finish within a frame).
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    for (float percent : progress) EXPECT_TRUE(percent >= 0.0f && percent <= 100.0f) << percent;
    ASSERT_NE(modelScene, nullptr);
    EXPECT_EQ(world->findScene(bundle->bundleState()->loadedScenePath()), modelScene);
    EXPECT_GE(world->scenes().size(), 2u) << "the model scene sits next to the main scene";
    EXPECT_EQ(findIn(modelScene, "lumeo::meta"), nullptr) << "the metadata object is removed once read";
    // A few more frames let repeated events arrive, so that the counts and the journal below would
    // show them.
    frames(5);

    const std::string modelId = std::to_string(expected.model.value("id", 0));
    // The materials are asked for before the bundle reports itself loaded, so "start" and
    // "identity" stand ahead of "bundle loaded ok". The design options keep the order kitchen,
    // canopy, garden. The list ends at "positions", and the comparison covers just this first part
    // of the journal, since the material changes may follow it.
    const std::vector<std::string> order = {
        "start", "identity " + modelId, "bundle loaded ok", "materials", "textures ok",
        "design option dos-" + modelId + "-kitchen", "design option dos-" + modelId + "-canopy",
        "design option dos-" + modelId + "-garden", "positions"};
    ASSERT_GE(journal.size(), order.size());
    EXPECT_EQ(std::vector<std::string>(journal.begin(), journal.begin() + static_cast<std::ptrdiff_t>(order.size())), order)
        << ::testing::PrintToString(journal);
    EXPECT_EQ(bundleFinished, 1);
    // Without these four checks the loops in the handlers could pass by having compared nothing.
    EXPECT_GT(described, 0u);
    EXPECT_GT(fallbacks, 0u) << "the content has a material without a record";
    EXPECT_GT(compressed, 0u);
    EXPECT_GT(plain, 0u);

    // Saved changes against the content.
    Model::Lumeo* lumeo = Manager::GetDefaultLumeo();
    ASSERT_NE(lumeo, nullptr);
    // The expected poses are read straight from the bundle file in the content folder, without the
    // client's own loader, so an error in that loader cannot hide itself.
    const Json storedSets = designOptionSetsOf(
        glbJson(readBytes(portal.content + "/projects/101/versions/" + version + "/bundle.glb")));
    ASSERT_FALSE(storedSets.empty());
    std::size_t posed = 0;
    for (const auto& choice : expected.changes["design_options"]) {
        // The sets are fetched again for each choice and matched by id, because the change set and
        // the model need not list them in the same order.
        const auto sets = lumeo->GetDesignOptionSets();
        auto set = std::find_if(sets.begin(), sets.end(), [&](const auto& s) { return s->id == choice["set_id"]; });
        ASSERT_NE(set, sets.end()) << choice.dump();
        ASSERT_NE((*set)->active, nullptr);
        EXPECT_EQ((*set)->active->id, choice["active_id"]);
        // Objects of the active option must be on and those of the other options off. The
        // comparison is by pointer, and elements without an object are passed over.
        for (const auto& option : (*set)->designOptions)
            for (const auto& element : option->elements)
                if (element.sceneObject) { EXPECT_EQ(element.sceneObject->activeSelf(), option == (*set)->active) << option->id; }
        // The shown option's objects take the pose stored in the bundle.
        for (const auto& storedSet : storedSets) {
            if (storedSet["id"] != choice["set_id"]) continue;
            for (const auto& storedOption : storedSet["designOptions"]) {
                if (storedOption["id"] != choice["active_id"]) continue;
                // The elements are compared by index below, which is meaningful only if both lists
                // have the same length.
                ASSERT_EQ(storedOption["elements"].size(), (*set)->active->elements.size());
                for (std::size_t i = 0; i < storedOption["elements"].size(); ++i) {
                    const Json& stored = storedOption["elements"][i];
                    const auto& element = (*set)->active->elements[i];
                    ASSERT_TRUE(element.sceneObject);
                    const auto& t = element.sceneObject->transform();
                    // A pose counts only where its flag is set. A second flag says whether the
                    // stored numbers are local to the parent or in world space, and the matching
                    // value of the transform is compared.
                    if (stored.value("positionUpdated", false)) {
                        const auto& p = stored["position"];
                        const glm::vec3 at(p[0].get<float>(), p[1].get<float>(), p[2].get<float>());
                        EXPECT_LT(glm::length((stored.value("localPositionSet", false) ? t.localPosition() : t.position()) - at), 1e-4f)
                            << choice.dump();
                        ++posed;
                    }
                    if (stored.value("rotationUpdated", false)) {
                        const auto& r = stored["rotation"];
                        // The file stores x, y, z, w while the glm constructor takes w first, so
                        // the fourth number goes in front.
                        const glm::quat q(r[3].get<float>(), r[0].get<float>(), r[1].get<float>(), r[2].get<float>());
                        // A quaternion and its negative describe the same rotation, hence the
                        // absolute value. A limit of 0.9999 allows about 1.6 degrees of
                        // difference.
                        EXPECT_GT(std::abs(glm::dot(stored.value("localRotationSet", false) ? t.localRotation() : t.rotation(), q)), 0.9999f)
                            << choice.dump();
                        ++posed;
                    }
                }
            }
        }
    }
    // Guards against content in which no element sets a pose flag, where the loops above would
    // check nothing.
    EXPECT_GT(posed, 0u) << "the content has a design option with a stored pose";
    for (const auto& change : expected.changes["materials"]) {
        auto* owner = findIn(modelScene, change["gameObjectid"]);
        ASSERT_NE(owner, nullptr);
        Engine::SceneObject* mesh = nullptr;
        // The argument true brings in inactive children, as the mesh may belong to an option that
        // is not shown.
        for (auto* r : owner->getComponentsInChildren<Engine::MeshRenderer>(true))
            if (r->sceneObject().name() == change["mainMeshId"]) mesh = &r->sceneObject();
        ASSERT_NE(mesh, nullptr) << change.dump();
        const auto& material = mesh->getComponent<Engine::MeshRenderer>()->sharedMaterial();
        ASSERT_NE(material, nullptr);
        // The material takes the change's Id as its name, and the same Id finds the record with
        // the expected colour.
        EXPECT_EQ(material->name(), change["Id"]);
        EXPECT_EQ(color32(material->getColor("_Color")),
                  recordColour((*property(expected.records.at(change["Id"]), "albedocolor"))["value"]));
    }
    for (const auto& change : expected.changes["model_changes"]) {
        auto* o = findIn(modelScene, change["name"]);
        ASSERT_NE(o, nullptr);
        const auto& p = change["position"];
        // The same sum as in positionChangesApplied(), but with the old position where no new one
        // is given, and for hidden objects too. So this also covers the changes that the wait
        // passed over.
        const glm::vec3 at = vec(p.contains("new_position") ? p["new_position"] : p["old_position"]) - vec(p["pivot"]) +
                             glm::vec3(0, change["heightOffset"].get<float>() / 1000.0f, 0);
        EXPECT_LT(glm::length(o->transform().position() - at), 1e-3f) << o->name();
        const auto& r = change["rotation"];
        // Angles are turned into a quaternion before comparing, because different sets of angles
        // can mean the same rotation.
        const glm::quat want = Engine::Math::euler(vec(r.contains("new_rotation") ? r["new_rotation"] : r["old_rotation"]));
        EXPECT_GT(std::abs(glm::dot(want, o->transform().rotation())), 0.9999f) << o->name();
        EXPECT_EQ(o->activeSelf(), change["isVisible"].get<bool>()) << o->name();
    }

    // --- closing resets every store ---
    const auto close = [&] {
        // Emptied first, so that the close must leave exactly one line. An event of the closed
        // model that still arrives would add another and fail the comparison.
        journal.clear();
        bundle->unLoad();
        MaterialManager::Clear();
        // Clearing the stores does not wait for the unload. The checks below come after it has
        // ended and two more frames have run, so they also catch a store that was filled again in
        // the meantime.
        Manager::ResetAllLists();
        ASSERT_TRUE(stepUntil([&] { return !bundle->bundleState()->loaded() && !bundle->bundleState()->buzzy(); }));
        frames(2);
        EXPECT_EQ(journal, std::vector<std::string>{"bundle unloaded"});
        EXPECT_EQ(world->findScene("Model_" + modelId), nullptr);
        // What remains is the main scene with the managers.
        EXPECT_EQ(world->scenes().size(), 1u);
        EXPECT_TRUE(Manager::modelIdentifier.empty());
        EXPECT_TRUE(Manager::allLumeoes.empty());
        EXPECT_EQ(Manager::GetDefaultLumeo(), nullptr);
        EXPECT_TRUE(MaterialManager::processedMaterials.empty());
        EXPECT_TRUE(MaterialManager::materialProperties.empty());
        EXPECT_FALSE(MaterialManager::loadedProject);
        EXPECT_TRUE(LumeoTextureDownloader::registeredTextures.empty());
        EXPECT_TRUE(LumeoTextureDownloader::processedObjects.empty());
        EXPECT_FALSE(LumeoTextureDownloader::DownloadStarted());
        EXPECT_TRUE(LibraryItemReference::storage().empty());
        EXPECT_TRUE(LoadedItems::Instance()->loadedObjects().empty());
        auto* changes = managers->getComponent<ModelChangesManager>();
        EXPECT_FALSE(changes->downloadingLibraries);
        EXPECT_TRUE(changes->libraryVersions.empty());
        EXPECT_FALSE(managers->getComponent<MaterialChangesLoader>()->allowApply);
        EXPECT_EQ(bundle->bundleState()->assetBundle(), nullptr);
    };
    close();
    // A fatal assertion inside close() leaves only that lambda. Without this line the test would
    // open the project again on a bundle that had not finished closing.
    if (HasFatalFailure()) return;

    // --- second open: read from the cache, brought up again ---
    journal.clear();
    // The old scene is gone, so the waits must not look at it. With null, positionsApplied() stays
    // false until the start event gives the new scene.
    modelScene = nullptr;
    bundleFinished = 0;
    builtColour.clear();
    // SetValues() is not called again: the same changes are expected, so the version and clone
    // hash given before the first open have to outlast the close.
    listenToChanges();
    EXPECT_EQ(Ardentix::Bundle::create(openInformation()), bundle) << "the registry keeps one bundle per url and version";
    // Checked before further frames run, so the state has to name the cache as its source as soon
    // as the open is asked for.
    EXPECT_TRUE(bundle->bundleState()->cached());
    EXPECT_EQ(bundle->bundleState()->message(), "Loading AssetBundle from cache");
    ASSERT_TRUE(bringUp()) << ::testing::PrintToString(journal) << logText();
    EXPECT_TRUE(bundle->bundleState()->success());
    EXPECT_TRUE(bundle->bundleState()->cached());
    EXPECT_EQ(portal.count("project.download"), 1u) << "nothing is downloaded again";
    EXPECT_EQ(bundleFinished, 1);
    ASSERT_GE(journal.size(), order.size());
    EXPECT_EQ(std::vector<std::string>(journal.begin(), journal.begin() + static_cast<std::ptrdiff_t>(order.size())), order)
        << ::testing::PrintToString(journal);

    close();
}

// Every model the demo content offers (each version of each project, and the company's demo model)
// comes up with its materials, textures and saved changes, without a warning on either side.
TEST_F(ModelServiceEndToEnd, EveryModelOfTheDemoContentComesUpWithoutAWarning) {
    StandIn& portal = standIn();
    ASSERT_TRUE(portal.server && portal.server->running()) << portal.error;
    buildApp();
    const std::string token = signIn();
    ASSERT_FALSE(token.empty());

    // The demo model fills in neither version nor cloneHash, so its changes are looked up as the
    // default set.
    struct Target {
        Ardentix::BundleInformation information;
        std::string version, cloneHash;
    };
    std::vector<Target> targets;
    // Project ids are consecutive from 101, and the first id without a readable project file ends
    // the list. A gap in the ids would therefore hide the projects after it.
    for (int id = 101;; ++id) {
        const Json project = readJson(portal.content + "/projects/" + std::to_string(id) + "/project.json");
        if (!project.is_object()) break;
        for (const auto& v : project["versions"])
            targets.push_back({projectRequest(id, v["version"], token), v["version"], project.value("clone_hash", "")});
    }
    // Keeps the test from passing on an almost empty list, for example when the content moved to
    // other ids.
    ASSERT_GE(targets.size(), 4u);
    {
        Target demo;
        demo.information.url = Ardentix::Config::demo_download();
        demo.information.name = "Demo model";
        // The demo model is requested with the company key instead of the user's token, and with
        // caching off.
        demo.information.allowCaching = false;
        Ardentix::WWWExtension::setCompanyKeyHeader(demo.information.headers);
        targets.push_back(std::move(demo));
    }

    Engine::Scene* scene = nullptr;
    int obtained = 0;
    bool success = false;
    // Added once for the whole loop; the variables it writes are set back for each target.
    LumeoManager::OnAutoMaterialsObtained.add([&](Engine::Scene* s, bool ok, Engine::SceneObject*) {
        scene = s;
        success = ok;
        ++obtained;
    });
    // The request log also holds lines from earlier tests and from the sign-in, so the check at
    // the end starts here. The inner block releases the lock before frames run, because the
    // portal's threads and count() need the same mutex.
    std::size_t firstRequest = 0;
    {
        std::lock_guard lock(portal.mutex);
        firstRequest = portal.requests.size();
    }
    for (auto& target : targets) {
        SCOPED_TRACE(target.information.url);
        scene = nullptr;
        obtained = 0;
        int materialChanges = 0;
        // Added for each target because closing drops it. The counter lives inside the loop body,
        // so the listener must be gone before the next round.
        managers->getComponent<MaterialChangesLoader>()->materialsLoaded.add([&](const MaterialChanges&) { ++materialChanges; });
        // Taken before the open. A model without saved changes gives no event for them, so a new
        // line in the portal's log is the sign that its changes request was answered.
        const std::size_t changeRequests = portal.count("service.changes");
        ModelChangesManager::SetValues(target.version, false, target.cloneHash);
        Ardentix::Bundle* bundle = Ardentix::Bundle::create(target.information);
        ASSERT_TRUE(bundle && bundle->bundleState());
        ASSERT_TRUE(stepUntil([&] { return obtained > 0 && portal.count("service.changes") > changeRequests; })) << logText();
        EXPECT_TRUE(success);
        EXPECT_EQ(obtained, 1);
        const auto* identity = LumeoAuthentication::Get(scene);
        ASSERT_NE(identity, nullptr);
        // Which set applies depends on the model, whose id is known only once the bundle is
        // loaded. A null result means there is nothing further to wait for.
        const Json changes = changeSetFor(portal.content, identity->ModelId, target.version, target.cloneHash);
        if (changes.is_object()) {
            EXPECT_TRUE(stepUntil([&] {
                return positionChangesApplied(scene, changes) &&
                       materialChanges == static_cast<int>(changes["materials"].size());
            })) << changes.dump();
        }
        frames(20);  // nothing more arrives
        // Looked at again after the extra frames, to catch a second load of the same materials.
        EXPECT_EQ(obtained, 1);
        for (auto* o : allObjects(scene))
            if (auto* r = o->getComponent<Engine::MeshRenderer>()) {
                // The material of a renderer must be the cached one under its own name, whether it
                // came from a record, a fallback or a saved change.
                ASSERT_NE(r->sharedMaterial(), nullptr) << o->name();
                std::shared_ptr<Engine::Material> cached;
                EXPECT_TRUE(MaterialManager::TryGetCachedMaterial(r->sharedMaterial()->name(), cached)) << o->name();
                EXPECT_EQ(r->sharedMaterial(), cached) << o->name();
            }

        // The same steps as closeProject(), written out so that a failed wait ends the whole test.
        // The stores are shared, so the next target must find them empty.
        bundle->unLoad();
        MaterialManager::Clear();
        Manager::ResetAllLists();
        ASSERT_TRUE(stepUntil([&] { return !bundle->bundleState()->loaded() && !bundle->bundleState()->buzzy(); }));
        frames(2);
        EXPECT_EQ(world->scenes().size(), 1u);
    }

    // The log covers the whole test, sign-in included, and a single warning or error fails it.
    for (const auto& m : log.messages())
        EXPECT_EQ(m.kind, Engine::LogKind::Info) << m.text;
    std::lock_guard lock(portal.mutex);
    // The lock is held because the portal may still write. Each line from firstRequest on has to
    // contain the status 200, so a failed request is noticed even if the client copes with it.
    for (std::size_t i = firstRequest; i < portal.requests.size(); ++i)
        EXPECT_NE(portal.requests[i].find(" 200"), std::string::npos) << portal.requests[i];
}

// Closing a project while its saved changes or their materials are still on the way: nothing of
// the closed model arrives later, and the next open is brought up as a first one.
TEST_F(ModelServiceEndToEnd, ClosingWhileRequestsAreInFlightLeavesNothingForTheNextOpen) {
    StandIn& portal = standIn();
    ASSERT_TRUE(portal.server && portal.server->running()) << portal.error;
    buildApp();
    const std::string token = signIn();
    ASSERT_FALSE(token.empty());
    const Json project = readJson(portal.content + "/projects/101/project.json");
    const std::string version = project["versions"][0]["version"];
    const std::string cloneHash = project["clone_hash"];
    ModelChangesManager::SetValues(version, false, cloneHash);

    int bundleFinished = 0, obtained = 0, designOptions = 0, materialChanges = 0;
    MaterialManager::bundleFinished.add([&](Engine::Scene*) { ++bundleFinished; });
    LumeoManager::OnAutoMaterialsObtained.add([&](Engine::Scene*, bool, Engine::SceneObject*) { ++obtained; });
    auto* changesManager = managers->getComponent<ModelChangesManager>();
    // The counters go back to zero and the two loaders' listeners are added again, since closing
    // drops them. The two listeners above are added once and stay.
    const auto open = [&] {
        bundleFinished = obtained = designOptions = materialChanges = 0;
        managers->getComponent<DesignOptionsChangesLoader>()->designOptionsLoaded.add([&](const Design_Options&) { ++designOptions; });
        managers->getComponent<MaterialChangesLoader>()->materialsLoaded.add([&](const MaterialChanges&) { ++materialChanges; });
        return Ardentix::Bundle::create(projectRequest(101, version, token));
    };

    // The changes request is on the way when the project closes; it is reopened at once.
    portal.server->addFault({"*/changes", Ardentix::Portal::FaultKind::Delay, 400});
    Ardentix::Bundle* bundle = open();
    ASSERT_TRUE(stepUntil([&] { return obtained == 1; })) << logText();
    // Confirms that the request really is on its way. Without it the test could close too late and
    // still pass.
    ASSERT_TRUE(changesManager->downloadingLibraries);
    closeProject(bundle);
    // Requests of the second open are answered at once, while the answer to the first stays
    // delayed and would arrive in the middle of the new one.
    portal.server->clearFaults();
    EXPECT_EQ(open(), bundle);
    ASSERT_TRUE(stepUntil([&] { return obtained == 1; })) << logText();
    // 502 is the id of project 101's model in the generated content. If that changes, the
    // assertion below fails before the counts are used.
    const Json changes = changeSetFor(portal.content, 502, version, cloneHash);
    ASSERT_TRUE(changes.is_object());
    ASSERT_TRUE(stepUntil([&] { return materialChanges == static_cast<int>(changes["materials"].size()); })) << logText();
    // The wait is longer than the delay of 400. If the old answer were applied as well, the counts
    // below would exceed the size of the change set: with two material changes, four instead of
    // two.
    waitReal(600);  // the first request's answer would have come by now
    EXPECT_EQ(bundleFinished, 1);
    EXPECT_EQ(designOptions, static_cast<int>(changes["design_options"].size()));
    EXPECT_EQ(materialChanges, static_cast<int>(changes["materials"].size()));

    // The materials of the saved changes are on the way when the project closes.
    closeProject(bundle);
    bundle = open();
    ASSERT_TRUE(stepUntil([&] { return obtained == 1; })) << logText();
    // Added only after the project's own materials are in, so that it holds back the later
    // request, for the materials of the saved changes.
    portal.server->addFault({"*/material/infoV2", Ardentix::Portal::FaultKind::Delay, 400});
    // The design options come from the changes answer, so once their number is reached the changes
    // have arrived and their materials are still outstanding.
    ASSERT_TRUE(stepUntil([&] { return designOptions == static_cast<int>(changes["design_options"].size()); })) << logText();
    closeProject(bundle);
    portal.server->clearFaults();
    waitReal(600);
    // The closed project's materials were answered during the wait, and that answer must neither
    // report a change nor fill the stores again.
    EXPECT_EQ(materialChanges, 0);
    EXPECT_TRUE(MaterialManager::processedMaterials.empty());
    EXPECT_TRUE(MaterialManager::materialProperties.empty());
    EXPECT_FALSE(MaterialManager::loadedProject);
    EXPECT_FALSE(LumeoTextureDownloader::DownloadStarted());
    // Still the one from the open that was closed; the late answer must not count as a finished
    // project load.
    EXPECT_EQ(bundleFinished, 1);

    open();
    // The counters were set back by open(), so reaching the full number means that this open
    // applied the saved changes itself.
    ASSERT_TRUE(stepUntil([&] { return materialChanges == static_cast<int>(changes["materials"].size()); })) << logText();
    EXPECT_EQ(bundleFinished, 1) << "the next open is a project load of its own";
    closeProject(bundle);

    // Dropping an answer that comes too late must be silent: a warning about it would fail here.
    for (const auto& m : log.messages())
        EXPECT_EQ(m.kind, Engine::LogKind::Info) << m.text;
}

}  // namespace

// The app over real HTTP against the stand-in portal's fault injection: each route the app depends
// on, under each kind of fault. For every cell: nothing crashes (the state dump still writes), the
// failure is reported within the time-out, the user is told on the screen that caused it, nothing
// broken is cached, and the same action succeeds once the fault is gone.
#include "AppFlowFixture.h"

#include "bundles/CacheCipher.h"
#include "foundation/Notice.h"
#include "lumeo/LumeoCommunication.h"
#include "lumeo/LumeoManager.h"
#include "networking/ServerAPI.h"
#include "platform/bundle/ContentBundle.h"
#include "platform/files/Files.h"
#include "platform/json/JsonFull.h"
#include "session/PortalRequest.h"
#include "session/Project.h"
#include "session/ProjectManager.h"
#include "viewer/StateDump.h"

namespace {

using Ardentix::Portal::FaultKind;
using Ardentix::Portal::FaultRule;

// Names the user action that sends the route's request. It picks both the time-out and the
// scenario in the test; the values from Download on share one scenario, which starts at the
// project panel.
enum class Step { SignIn, UserSettings, ProjectList, Download, Materials, Textures, Changes };

struct RouteCase {
    // Also becomes the last part of the test's name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    Step step;
    const char* pattern;  // fault rule route: "METHOD /path-glob"
};

// Each row becomes one test. A new row needs a step whose scenario really sends a matching
// request; otherwise no fault strikes and the wait for the failure message runs out.
const RouteCase kRoutes[] = {
    {"SignIn", Step::SignIn, "POST /api/v2/authorize"},
    {"User", Step::UserSettings, "GET /api/v2/user"},
    {"ProjectList", Step::ProjectList, "GET /api/v2/project/list"},
    {"ProjectDownload", Step::Download, "GET /api/v2/project/*/download"},
    {"Materials", Step::Materials, "GET /lumeo/api/v2/material/infoV2"},
    {"Textures", Step::Textures, "GET /lumeo/api/v2/material/textures"},
    {"Changes", Step::Changes, "GET /lumeo/api/v2/project/*/model/*/changes"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in RouteCase's namespace.
// Without it a parameter would be printed as raw bytes.
void PrintTo(const RouteCase& route, std::ostream* os) { *os << route.name; }

struct FaultCase {
    const char* name;
    FaultKind kind;
    // Read according to the kind: the HTTP status for Status, the length of the hold for Delay.
    // The other rows leave it at 0.
    long arg;
};

const FaultCase kFaults[] = {
    {"status 500", FaultKind::Status, 500},
    {"status 401", FaultKind::Status, 401},
    {"truncated", FaultKind::Truncate, 0},
    {"garbage", FaultKind::Garbage, 0},
    {"closed", FaultKind::Close, 0},
    // The server holds the answer until the fault is cleared, whatever the frames cost in real time.
    {"delayed past the time-out", FaultKind::Delay, 3600 * 1000},
};

// How long the app may wait for a route's answer before it must give up (virtual seconds).
double timeoutOf(Step step) {
    // The values come from the app's own constants, so the test's patience follows when a time-out
    // is changed there.
    switch (step) {
        case Step::SignIn:
        case Step::UserSettings:
        case Step::ProjectList: return Ardentix::Session::PortalRequest::timeOut;
        case Step::Download: return Ardentix::Networking::ServerAPI::maxTimeOut;
        case Step::Materials:
        case Step::Textures:
        case Step::Changes: return Ardentix::Lumeo::LumeoCommunication::requestTimeOut;
    }
    // Reached only by a value outside the enum, as every step returns above.
    return 0;
}

// The helpers that use ASSERT_ return void, as those macros demand. A failed ASSERT_ leaves only
// the helper itself, so callers have to look at HasFatalFailure() before they build on its result.
class FaultMatrix : public AppFlow::AppFlowTest, public ::testing::WithParamInterface<RouteCase> {
protected:
    std::string email, password;

    void SetUp() override {
        AppFlowTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function. Without this check
        // the code below would go on to use a portal that may not be running.
        if (HasFatalFailure()) return;
        const auto accounts = AppFlow::readJson(portal().content() + "/accounts.json");
        email = accounts[0]["email"];
        password = accounts[0]["password"];
    }
    void TearDown() override {
        // Faults go first: a delayed answer is held by the server until its fault is cleared, and
        // the base class should not have to shut down around it.
        portal().server().clearFaults();
        AppFlowTest::TearDown();
    }

    Ardentix::SaaS* saas() const { return Ardentix::SaaS::instance(); }
    Ardentix::Notice* notice() const { return Ardentix::Notice::instance(); }
    bool noticeShown() const { return notice() && notice()->shown() && !notice()->text().empty(); }
    bool errorTextShown() const {
        auto* s = saas();
        // Asks for activeInHierarchy, so a message left on a panel that is itself hidden does not
        // count as told.
        return s && s->errorText && s->errorText->sceneObject().activeInHierarchy() && !s->errorText->text().empty();
    }
    bool busy() const { return saas() && saas()->processingScreen && saas()->processingScreen->activeSelf(); }

    // Steps virtual time in larger frames (waiting out a time-out), until done or `limit` seconds.
    bool waitVirtual(const std::function<bool()>& done, double limit, double dt) {
        // The limit counts virtual seconds. The answers come over real HTTP, so each step also
        // sleeps 2 ms to let them arrive; at 0.25 s a step, 30 virtual seconds take 120 steps and
        // about a quarter of a second of sleep. The condition is tested before each step and once
        // more after the last.
        for (double t = 0; t < limit; t += dt) {
            if (done()) return true;
            world->step(dt);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    void freshStart() {
        // The app is stopped before its caches are deleted, so it cannot write to them afterwards.
        // With no cached login the new start has to lead to the sign-in panel.
        stopApp();
        LoginCache::deleteAll();
        Ardentix::BundleCache::deleteAll();
        startApp();
        ASSERT_TRUE(stepUntil([&] { return showing(Ardentix::App::SignInPanel); }, 10)) << logText();
    }
    void submitSignIn() {
        // typeInto() and tap() return an empty string on success and otherwise the problem, which
        // ASSERT_EQ then prints.
        ASSERT_EQ(typeInto("LoginCanvas/EmailField", email), "");
        ASSERT_EQ(typeInto("LoginCanvas/PasswordField", password), "");
        ASSERT_EQ(tap("SignInButton"), "");
    }
    bool atCatalogueWithProjects() {
        return stepUntil(
            [&] {
                const auto& user = Ardentix::SaaS::user;
                // The panel alone proves little, since it also appears when the list request
                // failed. The batch must have been downloaded and hold at least one project.
                return showing(Ardentix::App::CataloguePanel) && user && user->company &&
                       user->company->projectBatchDownloaded && !user->company->projects.empty();
            },
            60);
    }
    void toProjectPanel() {
        ASSERT_EQ(tap("SelectButton"), "");
        ASSERT_TRUE(stepUntil([&] { return showing(Ardentix::App::ProjectPanel); }, 10)) << logText();
    }
    // Taps 3D once the click lock has passed.
    void tapThreeD() {
        seconds(1.2);
        ASSERT_EQ(tap("ThreeDButton"), "");
    }
    // True only when everything has come to rest: the bundle is loaded, the processing screen is
    // gone and no texture download is still running.
    bool modelShown() {
        const auto& user = Ardentix::SaaS::user;
        return showing(Ardentix::App::ViewerPanel) && !busy() && user && user->selectedProject &&
               user->selectedProject->bundle && user->selectedProject->bundle->bundleState()->loaded() &&
               !Ardentix::Lumeo::LumeoTextureDownloader::DownloadStarted();
    }
    void backToProjectPanel() {
        // A failed download leaves the app on the project panel, where there is nothing to go back
        // from.
        if (showing(Ardentix::App::ProjectPanel)) return;
        ASSERT_EQ(tap("HeaderBackButton"), "");
        ASSERT_TRUE(stepUntil([&] { return showing(Ardentix::App::ProjectPanel) && !busy(); }, 10)) << logText();
        const auto& project = Ardentix::SaaS::user->selectedProject;
        // The panel can show while the bundle is still being worked on. Waiting here lets the next
        // tap start from a settled bundle.
        ASSERT_TRUE(stepUntil([&] { return !project->bundle || !project->bundle->bundleState()->buzzy(); }, 10));
    }

    // Every cached bundle deciphers and loads: a failed download left nothing half-written.
    std::string cacheProblem() const {
        const auto settings = Ardentix::CacheCipher::settings();
        for (const std::string& file : Engine::Files::list(Ardentix::BundleCache::cacheDirectory(), "*")) {
            if (file.find(".tmp-") != std::string::npos) return "temporary file " + file;
            // The length test comes first because size() - 5 would wrap around for a shorter name.
            // Files with another ending are not bundles and are skipped.
            if (file.size() < 5 || file.substr(file.size() - 5) != ".bndl") continue;
            auto stored = Engine::Files::readAll(Ardentix::BundleCache::cacheDirectory() + "/" + file);
            std::vector<std::uint8_t> plain =
                settings.enabled ? Ardentix::CacheCipher::decrypt(stored.data, settings.key) : stored.data;
            // An empty result counts as broken too, whether the file was empty or could not be
            // deciphered. The rest must really load, as a truncated bundle can carry a proper
            // name.
            if (plain.empty() || !Engine::Bundle::ContentBundle::loadFromMemory(plain).bundle) return "broken bundle " + file;
        }
        return {};
    }

    // The state dump still writes, as valid JSON, whatever the answers held.
    void expectDumpable() {
        std::string dump;
        ASSERT_NO_THROW(dump = Ardentix::App::dumpState());
        EXPECT_TRUE(Engine::Json::parse(dump).ok());
    }
};

// Runs every fault against one route. Each round sets the fault, performs the action, waits until
// the user is told, checks what was left behind, then clears the fault and repeats the action
// without restarting the app. Sign-in and list rounds begin with a fresh app; the others sign in
// once and go on from the project panel.
TEST_P(FaultMatrix, TellsTheUserCachesNothingBrokenAndRecovers) {
    const RouteCase& route = GetParam();
    bool signedIn = false;
    for (const FaultCase& fault : kFaults) {
        SCOPED_TRACE(std::string(route.name) + " / " + fault.name);
        // A stall is told once its time-out has passed, counted from when the stalled request reached the
        // server (the steps before it take real time that the larger frames would outrun).
        const bool stall = fault.kind == FaultKind::Delay;
        // A stall gets the route's own time-out plus 5 s for the message to appear. The other
        // faults answer at once or break the connection, so 30 s are ample.
        const double limit = stall ? timeoutOf(route.step) + 5 : 30;
        auto told = [&](const std::function<bool()>& condition) {
            if (stall) {
                ASSERT_TRUE(stepUntil([&] { return portal().server().faultHits() > 0; }, 60)) << "no request stalled\n"
                                                                                               << logText();
            }
            EXPECT_TRUE(waitVirtual(condition, limit, stall ? 0.25 : kFrame)) << "not told within " << limit << " s\n"
                                                                             << logText();
        };
        const FaultRule rule{route.pattern, fault.kind, fault.arg};

        switch (route.step) {
            case Step::SignIn:
            case Step::UserSettings: {
                freshStart();
                // Set only after the fresh start, so the fault meets the sign-in below and not the
                // app's start.
                portal().server().setFaults({rule});
                submitSignIn();
                // The processing screen must be gone as well, or the user could read the error but
                // not try again.
                told([&] { return errorTextShown() && !busy(); });
                EXPECT_TRUE(showing(Ardentix::App::SignInPanel));
                // For the user settings route the authorize request before it has succeeded, so
                // this check would not apply there.
                if (route.step == Step::SignIn) {
                    EXPECT_FALSE(LoginCache::isCached()) << "no token was cached";
                }
                expectDumpable();
                portal().server().clearFaults();
                submitSignIn();
                EXPECT_TRUE(atCatalogueWithProjects()) << logText();
                break;
            }
            case Step::ProjectList: {
                freshStart();
                portal().server().setFaults({rule});
                submitSignIn();
                // Signing in itself works here, so the app moves on to the catalogue and the
                // notice appears there, over an empty list.
                told([&] { return noticeShown() && showing(Ardentix::App::CataloguePanel); });
                EXPECT_TRUE(Ardentix::SaaS::user->company->projects.empty());
                expectDumpable();
                portal().server().clearFaults();
                // Pulling the list down tries again.
                const glm::vec2 centre = *Ardentix::App::UiActions::screenCentre("ProjectList");
                // Starts 200 pixels above the list's centre and drags 500 down, leaving the finger
                // on the screen. The refresh sign has to show while it is held; the touch is ended
                // only after that.
                drag(centre + glm::vec2(0, 200), {0, -500}, 20, false);
                auto* projects = ::ProjectManager::instance();
                EXPECT_TRUE(stepUntil([&] { return projects->pullToRefresh->activeSelf(); }, 2)) << "no refresh";
                Engine::Input::injectTouchEnd(0);
                frames(2);
                EXPECT_TRUE(atCatalogueWithProjects()) << logText();
                break;
            }
            case Step::Download:
            case Step::Materials:
            case Step::Textures:
            case Step::Changes: {
                if (!signedIn) {
                    freshStart();
                    submitSignIn();
                    ASSERT_TRUE(atCatalogueWithProjects()) << logText();
                    toProjectPanel();
                    signedIn = true;
                }
                // The recovery at the end of the previous round cached the bundle. Left there, it
                // would be used again and the download route would not be asked.
                if (route.step == Step::Download) Ardentix::BundleCache::deleteAll();
                // Clears an earlier message, so that a notice seen below belongs to this fault.
                if (notice()) notice()->hide();
                portal().server().setFaults({rule});
                tapThreeD();
                if (route.step == Step::Download) {
                    told([&] { return noticeShown() && showing(Ardentix::App::ProjectPanel) && !busy(); });
                    EXPECT_EQ(Ardentix::SaaS::user->selectedProject->bundle->bundleState()->message(),
                              "Assetbundle downloaded is not found or is invalid.");
                    // Asked for under the same address and version as the app uses, since a broken
                    // bundle stored there would be picked up by the next attempt.
                    EXPECT_FALSE(Ardentix::BundleCache::isCached(
                        Ardentix::SaaS::user->selectedProject->bundle->information().url,
                        Ardentix::SaaS::user->selectedProject->bundle->information().version));
                } else {
                    // The model is shown without what failed, and the user is told.
                    told([&] { return noticeShown() && modelShown(); });
                }
                EXPECT_EQ(cacheProblem(), "");
                expectDumpable();
                portal().server().clearFaults();
                backToProjectPanel();
                // Hidden again so that the check after the retry shows that the retry itself
                // raised no notice.
                if (notice()) notice()->hide();
                tapThreeD();
                EXPECT_TRUE(stepUntil([&] { return modelShown(); }, 90)) << logText();
                // The message is evaluated only when the check fails, and then noticeShown() has
                // already found a notice, so the pointer is not null.
                EXPECT_FALSE(noticeShown()) << notice()->text();
                EXPECT_EQ(cacheProblem(), "");
                backToProjectPanel();
                break;
            }
        }
        // After a failed ASSERT_ in a helper the app may be on any screen, and the remaining
        // faults would only report errors that follow from it.
        if (HasFatalFailure()) return;
    }
}

// The generator puts the route's name in place of an index, giving names that end in /SignIn or
// /Textures and can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Routes, FaultMatrix, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

}  // namespace

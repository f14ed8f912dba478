#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "config/Settings.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace Ardentix;

namespace {

const Settings& shipped() {
    static const Settings s = [] {
        auto parsed = Settings::fromFile(Settings::shippedPath(), Settings{});
        EXPECT_TRUE(parsed.status.ok) << parsed.status.error;
        return parsed.settings.value_or(Settings{});
    }();
    return s;
}

std::string write(const TestSupport::TempDir& dir, const std::string& name, const std::string& text) {
    std::ofstream(dir.file(name)) << text;
    return dir.file(name);
}

}  // namespace

TEST(SettingsTest, ShippedFileHoldsUsableValues) {
    const Settings& s = shipped();
    for (const auto& url : s.portalUrls) EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
    EXPECT_EQ(s.appIdentityKey.size(), 32u);
    ASSERT_NE(s.selectedCompanyPreset(), nullptr);
    EXPECT_GT(s.selectedCompanyPreset()->companyID, 0);
    EXPECT_TRUE(s.encryptionKey.size() == 16 || s.encryptionKey.size() == 24 || s.encryptionKey.size() == 32);
    EXPECT_TRUE(s.modelServiceUrl.ends_with("/api/"));
    EXPECT_FALSE(s.demoAccount.email.empty());
}

TEST(SettingsTest, OverlayKeepsMissingKeys) {
    auto parsed = Settings::parse(R"({"branch": "Acceptance", "portalUrls": {"Testing": "https://t.example.test/"}})",
                                  shipped(), "overlay");
    ASSERT_TRUE(parsed.status.ok) << parsed.status.error;
    const Settings& s = *parsed.settings;
    EXPECT_EQ(s.branch, Branch::Acceptance);
    EXPECT_EQ(s.portalUrl(Branch::Testing), "https://t.example.test");  // trailing slash dropped
    EXPECT_EQ(s.portalUrl(Branch::Production), shipped().portalUrl(Branch::Production));
    EXPECT_EQ(s.appIdentityKey, shipped().appIdentityKey);
    EXPECT_EQ(s.encryptionKey, shipped().encryptionKey);
    EXPECT_EQ(s.companies.size(), shipped().companies.size());

    auto ar = Settings::parse(R"({"ar": {"camera": "frames/", "modelScale": 0.02}})", shipped(), "overlay");
    ASSERT_TRUE(ar.status.ok) << ar.status.error;
    EXPECT_EQ(ar.settings->ar.camera, "frames/");
    EXPECT_DOUBLE_EQ(ar.settings->ar.modelScale, 0.02);
    EXPECT_DOUBLE_EQ(ar.settings->ar.markerSize, shipped().ar.markerSize);
}

TEST(SettingsTest, BadKeysAreNamedAndChangeNothing) {
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"brnach": "Testing"})", "key \"brnach\" is unknown"},
        {R"({"branch": 2})", "key \"branch\" must be a string, found Integer"},
        {R"({"branch": "Staging"})", "key \"branch\" must be one of"},
        {R"({"portalUrls": {"Testing": 5}})", "key \"portalUrls.Testing\" must be a string, found Integer"},
        {R"({"portalUrls": {"Nightly": "https://n.test"}})", "key \"portalUrls.Nightly\" is unknown"},
        {R"({"portalUrls": {"Develop": "ftp://x.test"}})", "key \"portalUrls.Develop\" must be an http or https URL"},
        {R"({"appIdentityKey": "short"})", "key \"appIdentityKey\" must be 32 letters or digits"},
        {R"({"encryptionKey": "fifteen-chars!!"})", "key \"encryptionKey\" must be 16, 24 or 32"},
        {R"({"modelServiceUrl": "https://m.test/api"})", "key \"modelServiceUrl\" must end with \"/api/\""},
        {R"({"developmentBuild": "yes"})", "key \"developmentBuild\" must be a boolean, found String"},
        {R"({"companies": [{"appName": "A", "companyID": "7"}]})",
         "key \"companies[0].companyID\" must be an integer, found String"},
        {R"({"companies": [{"appName": "A"}]})", "key \"companies[0].companyID\" is missing"},
        {R"({"companies": [{"appName": "A", "companyID": 1, "colour": 1}]})", "key \"companies[0].colour\" is unknown"},
        {R"({"selectedCompany": "Nobody"})", "key \"selectedCompany\" names no preset"},
        {R"({"demoAccount": {"password": 1}})", "key \"demoAccount.password\" must be a string"},
        {R"({"caBundle": "no/such/file.pem"})", "key \"caBundle\" names no readable file"},
        {R"({"ar": {"markerSize": 0}})", "key \"ar.markerSize\" must be more than 0 and at most 1"},
        {R"({"ar": {"markerFamily": "qr"}})", "key \"ar.markerFamily\" must be one of"},
        {R"({"ar": {"cameraIntrinsics": [900, 900, 640]}})", "key \"ar.cameraIntrinsics\" must be empty or an array of 4"},
        {R"({"ar": {"cameraWidth": 1280.5}})", "key \"ar.cameraWidth\" must be an integer"},
        {R"({"ar": {"zoom": 2}})", "key \"ar.zoom\" is unknown"},
        {R"([1, 2])", "the settings must be a JSON object"},
        {R"({"branch": )", "not valid JSON"},
    };
    for (const auto& c : cases) {
        auto parsed = Settings::parse(c.json, shipped(), "\"overlay.json\"");
        EXPECT_FALSE(parsed.status.ok) << c.json;
        EXPECT_FALSE(parsed.settings.has_value());
        EXPECT_NE(parsed.status.error.find(c.message), std::string::npos) << parsed.status.error;
        EXPECT_EQ(parsed.status.error.rfind("Settings \"overlay.json\": ", 0), 0u) << parsed.status.error;
    }
    // Secrets never appear in the message.
    auto parsed = Settings::parse(R"({"encryptionKey": "secret-key-text"})", shipped(), "x");
    EXPECT_EQ(parsed.status.error.find("secret-key-text"), std::string::npos);
}

TEST(SettingsTest, LoadWithBadOverlayKeepsTheShippedValues) {
    TestSupport::LogCapture log;
    TestSupport::TempDir dir;
    const std::string bad = write(dir, "bad.json", R"({"branch": "Testing", "encryptionKey": 16})");
    SettingsStatus status = Settings::load(bad);
    EXPECT_FALSE(status.ok);
    EXPECT_TRUE(log.containsText("key \"encryptionKey\" must be a string, found Integer; the shipped settings stay"));
    EXPECT_EQ(Settings::current().branch, shipped().branch);
    EXPECT_EQ(Settings::current().encryptionKey, shipped().encryptionKey);

    const std::string good = write(dir, "good.json", R"({"branch": "Testing", "developmentBuild": false})");
    SettingsOverrides overrides;
    overrides.modelServiceUrl = "http://127.0.0.1:4000/api/";
    ASSERT_TRUE(Settings::load(good, overrides).ok);
    EXPECT_EQ(Settings::current().branch, Branch::Testing);
    EXPECT_FALSE(Settings::current().developmentBuild);
    EXPECT_EQ(Settings::current().modelServiceUrl, "http://127.0.0.1:4000/api/");
    EXPECT_EQ(Settings::current().appIdentityKey, shipped().appIdentityKey);

    EXPECT_FALSE(Settings::load(dir.file("missing.json")).ok);
    EXPECT_TRUE(log.containsText("missing.json\": the file cannot be read"));
    Settings::setCurrent(shipped());
}

TEST(SettingsTest, Overrides) {
    Settings s = shipped();
    SettingsOverrides o;
    o.portalUrl = "http://127.0.0.1:8080/";
    o.modelServiceUrl = "http://127.0.0.1:8080/model/api/";
    ASSERT_TRUE(s.applyOverrides(o).ok);
    for (Branch b : {Branch::Develop, Branch::Testing, Branch::Acceptance, Branch::Production})
        EXPECT_EQ(s.portalUrl(b), "http://127.0.0.1:8080");
    EXPECT_EQ(s.modelServiceUrl, "http://127.0.0.1:8080/model/api/");

    Settings before = shipped();
    Settings t = before;
    SettingsOverrides bad;
    bad.portalUrl = "https://ok.example.test";
    bad.modelServiceUrl = "https://m.example.test/";
    SettingsStatus st = t.applyOverrides(bad);
    EXPECT_FALSE(st.ok);
    EXPECT_EQ(st.error, "--model-service-url must end with \"/api/\"");
    EXPECT_EQ(t.portalUrls, before.portalUrls);  // nothing applied
}

TEST(SettingsTest, EnvironmentNamesTheShippedFile) {
    TestSupport::TempDir dir;
    const std::string path = write(dir, "s.json", "{}");
    ::setenv("ARDENTIX_SETTINGS", path.c_str(), 1);
    EXPECT_EQ(Settings::shippedPath(), path);
    ::unsetenv("ARDENTIX_SETTINGS");
    EXPECT_NE(Settings::shippedPath(), path);
}

/*
 * Starts the embedded portal on a temporary folder, points the global settings at it and signs in
 * over HTTP with the demo account, then starts it a second time to check that content and address
 * stay the same. The first portal lives in an inner scope, so it is destroyed before the second
 * asks for its port.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "config/Settings.h"
#include "platform/engine/Engine.h"
#include "platform/http/Http.h"
#include "platform/json/Json.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "viewer/EmbeddedPortal.h"

using namespace Engine;

TEST(EmbeddedPortal, GeneratesOnceServesTheDemoAccountAndPointsTheSettingsAtItself) {
    TestSupport::LogCapture log;
    TestSupport::TempDir data;
    std::string error;
    Ardentix::Settings::load();
    // A copy, because applyToSettings changes the current settings and the last step has to put
    // the old ones back.
    const Ardentix::Settings shipped = Ardentix::Settings::current();
    std::string firstUrl;
    {
        auto portal = Ardentix::App::EmbeddedPortal::start(data.path(), &error);
        ASSERT_TRUE(portal) << error;
        firstUrl = portal->portalBaseUrl();
        EXPECT_TRUE(std::filesystem::exists(portal->contentFolder() + "/company.json"));
        ASSERT_TRUE(portal->applyToSettings(&error)) << error;
        const auto& s = Ardentix::Settings::current();
        EXPECT_EQ(s.portalUrl(s.branch), portal->portalBaseUrl());
        EXPECT_EQ(s.modelServiceUrl, portal->modelServiceBaseUrl());

        World world;
        Http::Form form;
        form.add("email", s.demoAccount.email);
        form.add("password", s.demoAccount.password);
        Http::Request request = Http::Request::post(portal->portalBaseUrl() + "/api/v2/authorize", form);
        request.setHeader("Accept", "application/json");
        request.setHeader("x-identity-key", s.appIdentityKey);
        request.send();
        // The request advances as the world is stepped, while the sleep gives the server real time
        // to answer. 2000 rounds of at least 2 ms bound the wait, so a missing answer fails the
        // test instead of hanging it.
        for (int i = 0; i < 2000 && !request.isDone(); ++i) {
            world.step(0.01);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(request.isDone());
        auto doc = Json::parse(request.text());
        ASSERT_TRUE(doc.ok()) << request.text();
        EXPECT_EQ(Json::readInt(doc.value(), "status", 0), 200) << request.text();
    }
    // A second start reuses the content and, while it is free, the port (cached bundles are keyed by URL).
    auto modified = std::filesystem::last_write_time(data.path() + "/demo-content/company.json");
    auto again = Ardentix::App::EmbeddedPortal::start(data.path(), &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->portalBaseUrl(), firstUrl);
    // An unchanged write time shows that the second start did not generate the content again.
    EXPECT_EQ(std::filesystem::last_write_time(data.path() + "/demo-content/company.json"), modified);
    Ardentix::Settings::setCurrent(shipped);
}

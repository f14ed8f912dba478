#pragma once
// An in-process portal on loopback over a fresh fixture content folder, with a settable clock.
#include <atomic>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json_fwd.hpp>

#include "ardentix-portal/ContentFixture.h"
#include "ardentix-portal/PortalServer.h"
#include "support/TempDir.h"

// The HTTP client and the JSON library are included by the test files that use them; the fixture
// only names their types (the alias must match the client's own, or the test files do not compile).
namespace httplib {
class Client;
class Result;
namespace detail {
struct ci;
}
using Headers = std::multimap<std::string, std::string, detail::ci>;
}  // namespace httplib

namespace PortalTesting {

using Json = nlohmann::ordered_json;

class PortalTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts (or restarts) the server with the current options; fails the test when it cannot.
    void startServer();
    void restartServer();

    httplib::Client client() const;
    httplib::Client serviceClient() const;  // same origin; paths below use servicePath()
    std::string servicePath(const std::string& rest) const { return "/lumeo/api/" + rest; }

    httplib::Headers signInHeaders() const;  // Accept and x-identity-key
    httplib::Headers signedInHeaders(const std::string& token) const;
    httplib::Headers modelHeaders(const std::string& key) const;
    std::string signIn();  // the demo account's token
    static Json parse(const httplib::Result& result);

    TestSupport::TempDir contentDir;
    TestSupport::TempDir stateDir;
    Ardentix::Portal::FixtureContent content;
    Ardentix::Portal::PortalOptions options;
    std::shared_ptr<std::atomic<std::int64_t>> clock = std::make_shared<std::atomic<std::int64_t>>(1'700'000'000);
    std::unique_ptr<Ardentix::Portal::PortalServer> server;
    virtual Ardentix::Portal::FixtureOptions fixtureOptions() const { return {}; }
};

}  // namespace PortalTesting

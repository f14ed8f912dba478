// The viewer binary as a new user runs it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/Files.h"
#include "platform/json/JsonFull.h"
#include "support/AppRun.h"
#include "support/JsonFiles.h"
#include "support/TempDir.h"

using namespace Engine;

namespace {

using TestSupport::AppRun;
using TestSupport::readJson;
using TestSupport::writeFile;

// Runs the app headless in `folder` with the arguments as given.
AppRun runApp(const std::string& folder, const std::string& arguments) {
    return TestSupport::runProgram(folder, ARDENTIX_APP_PATH, "--headless " + arguments);
}


std::size_t lines(const std::string& text) {
    std::size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

TEST(FirstUse, UnusableArgumentsExitWithTwoAndOneLineNamingThem) {
    TestSupport::TempDir dir;
    writeFile(dir.file("bad.json"), R"({"branch":"Nowhere"})");
    writeFile(dir.file("taken"), "a file, not a folder");
    struct Case {
        std::string arguments, named;
    };
    const Case cases[] = {
        {"--config missing.json", "\"missing.json\": the file cannot be read"},
        {"--config bad.json", "key \"branch\" must be one of"},
        {"--bogus", "--bogus"},
        {"--frames 0", "--frames must be a whole number from 1 to 1000000000, got 0"},
        {"--frames many", "--frames"},
        {"--width 5", "--width must be from 16 to 16384 pixels, got 5"},
        {"--data-dir taken/data", "--data-dir: Cannot create the data folder"},
        {"--portal-url ftp://example", "--portal-url"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const bool ownFolder = c.arguments.find("--data-dir") != std::string::npos;
        const AppRun run = runApp(dir.path(), (ownFolder ? "" : "--data-dir data ") + c.arguments);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find(c.named), std::string::npos) << run.output;
        EXPECT_EQ(lines(run.output), 1u) << run.output;
    }
    EXPECT_FALSE(Files::exists(dir.file("data/demo-content")));
    const AppRun help = runApp(dir.path(), "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--data-dir"), std::string::npos) << help.output;
}

TEST(FirstUse, ARelativeDataFolderHoldsEverythingOnceAndIsFoundAgain) {
    TestSupport::TempDir dir;
    std::filesystem::create_directories(dir.file("work"));
    writeFile(dir.file("in.script"), "wait-frames 3\nclick SignInButton\nwait-until panel 1 timeout 60\nquit\n");
    const AppRun first = runApp(dir.file("work"), "--data-dir d1 --script ../in.script");
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find("data folder " + dir.file("work/d1")), std::string::npos) << first.output;
    EXPECT_TRUE(Files::isFolder(dir.file("work/d1/demo-content")));
    EXPECT_TRUE(Files::isFile(dir.file("work/d1/Ardentix/Login/loginCache.txt")));
    EXPECT_FALSE(Files::exists(dir.file("work/d1/d1")));
    EXPECT_EQ(first.output.find("Cannot create"), std::string::npos) << first.output;

    // The second run restores the session from the same folder.
    writeFile(dir.file("again.script"), "wait-until panel 1 timeout 60\nquit\n");
    const AppRun second = runApp(dir.file("work"), "--data-dir d1/ --script ../again.script");
    EXPECT_EQ(second.status, 0) << second.output;
}

// A portal that takes the connection and never says a word.
class SilentPortal {
public:
    SilentPortal() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
    }
    ~SilentPortal() {
        if (fd_ >= 0) ::close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(FirstUse, CancelEndsASignInThatAPortalNeverAnswers) {
    TestSupport::TempDir dir;
    SilentPortal portal;
    ASSERT_GT(portal.port(), 0);
    writeFile(dir.file("cancel.script"),
              "wait-frames 3\n"
              "type EmailField demo@ardentix.test\n"
              "type PasswordField demo-password-1\n"
              "click SignInButton\n"
              "wait-until active ProcessingScreen timeout 5\n"
              "wait-seconds 2\n"
              "click CancelButton\n"
              "wait-until inactive ProcessingScreen timeout 2\n"
              "wait-until active LoginCanvas/SignInButton timeout 2\n"
              "dump after.json\n");
    const AppRun run =
        runApp(dir.path(), "--data-dir data --portal-url http://127.0.0.1:" + std::to_string(portal.port()) +
                               " --script cancel.script");
    ASSERT_EQ(run.status, 0) << run.output;
    const Json::Value after = readJson(dir.file("after.json"));
    EXPECT_EQ(after["panel"]["index"], 0);
    EXPECT_EQ(after["session"]["signedIn"], false);
    EXPECT_NE(run.output.find("Signing in was cancelled."), std::string::npos) << run.output;
}

TEST(FirstUse, TerminatingTheAppClosesTheStandInsDatabase) {
    TestSupport::TempDir dir;
    writeFile(dir.file("long.script"), "wait-frames 3\nscreenshot shot.png\nwait-seconds 100000\n");
    const std::string command = "cd '" + dir.path() + "' && exec '" ARDENTIX_APP_PATH
                                "' --headless --data-dir data --script long.script > out.log 2>&1";
    FILE* p = popen(("(" + command + ") & echo $!").c_str(), "r");
    ASSERT_NE(p, nullptr);
    int pid = 0;
    ASSERT_EQ(std::fscanf(p, "%d", &pid), 1);
    pclose(p);
    // A fresh data folder makes the demo content first: allow for a loaded machine.
    for (int i = 0; i < 2400 && !Files::isFile(dir.file("shot.png")); ++i) ::usleep(50'000);
    ASSERT_TRUE(Files::isFile(dir.file("shot.png")));
    EXPECT_TRUE(Files::isFile(dir.file("data/demo-portal.sqlite")));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    // The run ends the ordinary way: its last line comes after everything is closed (a loaded
    // machine with the sanitizer build may take seconds to tear the scene down).
    auto ended = [&] { return Files::readText(dir.file("out.log")).data.find("stopped by signal 15") != std::string::npos; };
    for (int i = 0; i < 600 && !ended(); ++i) ::usleep(50'000);
    ASSERT_TRUE(ended()) << Files::readText(dir.file("out.log")).data;
    EXPECT_FALSE(Files::exists(dir.file("data/demo-portal.sqlite-wal")));
    EXPECT_FALSE(Files::exists(dir.file("data/demo-portal.sqlite-shm")));
    // The user's pictures are readable by others, as files made by the umask are.
    EXPECT_TRUE((std::filesystem::status(dir.file("shot.png")).permissions() & std::filesystem::perms::group_read) !=
                std::filesystem::perms::none);
}

TEST(FirstUse, TheDemoTourRunsAgainOnAKeptDataFolder) {
    TestSupport::TempDir dir;
    writeFile(dir.file("in.script"), "wait-frames 3\nclick SignInButton\nwait-until panel 1 timeout 60\nquit\n");
    const AppRun first = runApp(dir.path(), "--data-dir kept --script in.script");
    ASSERT_EQ(first.status, 0) << first.output;
    // The session is restored at the next start; the tour signs out and runs as on a fresh folder.
    const AppRun tour = runApp(dir.path(), "--data-dir kept --script '" ARDENTIX_DEMO_SCRIPT "'");
    ASSERT_EQ(tour.status, 0) << tour.output;
    const Json::Value signIn = readJson(dir.file("01-sign-in.json"));
    EXPECT_EQ(signIn["panel"]["index"], 0);
    EXPECT_EQ(readJson(dir.file("state.json"))["modelReady"], true);
}

}  // namespace

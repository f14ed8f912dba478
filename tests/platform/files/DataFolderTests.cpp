// The data folder is absolute however it is given, so relative file names never nest it twice.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/engine/DataFolder.h"
#include "platform/files/Files.h"
#include "support/TempDir.h"

namespace {

class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = Engine::DataFolder::path();
        cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override {
        std::filesystem::current_path(cwd_);
        Engine::DataFolder::setPath(previous_);
    }
    TestSupport::TempDir dir_;
    std::string previous_;
    std::filesystem::path cwd_;
};

TEST_F(DataFolderTest, ARelativeFolderIsTakenAgainstTheWorkingFolderOnce) {
    EXPECT_EQ(Engine::DataFolder::setPath("d1/"), "");
    const std::string absolute = (std::filesystem::path(dir_.path()) / "d1").lexically_normal().string();
    EXPECT_EQ(Engine::DataFolder::path(), absolute);
    EXPECT_EQ(Engine::Files::resolve("Ardentix/Login"), absolute + "/Ardentix/Login");
    ASSERT_TRUE(Engine::Files::writeText("Ardentix/Login/loginCache.txt", "t", true));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir_.file("d1/Ardentix/Login/loginCache.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("d1/d1")));

    // Changing the working folder later changes nothing.
    std::filesystem::create_directories(dir_.file("elsewhere"));
    std::filesystem::current_path(dir_.file("elsewhere"));
    EXPECT_EQ(Engine::Files::resolve("x"), absolute + "/x");
    EXPECT_EQ(Engine::DataFolder::setPath("./../d1/./"), "");
    EXPECT_EQ(Engine::DataFolder::path(), absolute);
}

TEST_F(DataFolderTest, AFolderThatCannotBeMadeIsAnError) {
    ASSERT_TRUE(Engine::Files::writeText(dir_.file("taken"), "a file"));
    const std::string error = Engine::DataFolder::setPath("taken/data");
    EXPECT_NE(error.find("Cannot create the data folder " + dir_.file("taken/data")), std::string::npos) << error;
}

}  // namespace

namespace {

TEST(FileAccess, ScreenshotsAndDumpsAreSharedCachesStayPrivate) {
    TestSupport::TempDir dir;
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(Engine::Files::writeText(dir.file("shot.txt"), "picture", false, Engine::Files::Access::Shared));
    ASSERT_TRUE(Engine::Files::writeText(dir.file("cache.txt"), "token"));
    ::umask(mask);
    auto mode = [](const std::string& p) { return std::filesystem::status(p).permissions(); };
    using P = std::filesystem::perms;
    EXPECT_EQ(mode(dir.file("shot.txt")), P::owner_read | P::owner_write | P::group_read | P::others_read);
    EXPECT_EQ(mode(dir.file("cache.txt")), P::owner_read | P::owner_write);
}

}  // namespace

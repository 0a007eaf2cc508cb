// Loading a bundle by directory, and every way it can be wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PluginBundle.h"

using namespace epihost;
namespace fs = std::filesystem;

namespace {

class BundleLoading : public ::testing::Test {
protected:
    fs::path dir;
    // gtest calls this before the test body. The process id and the test name in the path keep
    // runs going on at the same time out of each other's directory.
    void SetUp() override
    {
        dir = fs::path(::testing::TempDir()) / ("bundle_" + std::to_string(::getpid()) + "_" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "Contents" / "Linux");
    }
    void TearDown() override { fs::remove_all(dir); }
    // The stream is a temporary, so it is closed and flushed at the end of the statement, before
    // the bundle reads the file. Each call replaces the previous contents.
    void WriteInfo(const std::string& json) { std::ofstream(dir / "Contents" / "Info.json") << json; }

    // Gives back the message of the BundleError, or an empty string when the bundle loads.
    // Searching an empty string yields npos, so a bundle that loads by mistake fails the
    // expectation.
    std::string LoadError(const fs::path& path)
    {
        try {
            PluginBundle b(path);
        } catch (const BundleError& e) {
            return e.what();
        }
        return "";
    }
};

// The steps build on one directory: each repairs the fault before it and leaves the next one, so
// their order matters.
TEST_F(BundleLoading, EachBrokenBundleSaysWhatIsWrong)
{
    EXPECT_NE(LoadError(dir / "missing").find("does not exist"), std::string::npos);
    EXPECT_NE(LoadError(dir).find("has no Contents/Info.json"), std::string::npos);
    WriteInfo("{ not json");
    EXPECT_NE(LoadError(dir).find("is not valid JSON"), std::string::npos);
    WriteInfo(R"({"CFBundleIdentifier": "x"})");
    EXPECT_NE(LoadError(dir).find("names no CFBundleExecutable"), std::string::npos);
    // The executable's path is relative to Contents, so this one means Contents/Linux/none.so.
    WriteInfo(R"({"CFBundleExecutable": "Linux/none.so"})");
    EXPECT_NE(LoadError(dir).find("does not exist"), std::string::npos);
    std::ofstream(dir / "Contents" / "Linux" / "junk.so") << "not an ELF file";
    WriteInfo(R"({"CFBundleExecutable": "Linux/junk.so"})");
    EXPECT_NE(LoadError(dir).find("cannot load"), std::string::npos);
    fs::copy_file(NOENTRY_SO, dir / "Contents" / "Linux" / "noentry.so");
    WriteInfo(R"({"CFBundleExecutable": "Linux/noentry.so"})");
    EXPECT_NE(LoadError(dir).find("does not export EntryPoint"), std::string::npos);
}

TEST(BuiltBundle, LoadsByDirectoryWithItsIdentifier)
{
    PluginBundle b(FN_BUNDLE_DIR);
    EXPECT_NE(b.EntryPoint(), nullptr);
    EXPECT_EQ(b.ExecutablePath(), fs::path(FN_BUNDLE_DIR) / "Contents" / "Linux" / "FractalNoise.so");
    EXPECT_FALSE(b.Identifier().empty());
}

}  // namespace

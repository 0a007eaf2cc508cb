// The plain-C example host renders the same pixels as epihost for the same
// values: both go through EntryPoint, so any difference is a host that fills
// the record or the tables wrongly.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs two host programs as shell commands, has each render the same frame to a file, and compares
// the decoded pixels byte for byte. The PAM file of one and the PNG of the other are both read
// into width, height and tightly packed RGBA, so the vectors compare directly. The fixture gives
// each test its own folder for the output and deletes it afterwards. A second test checks the exit
// codes for refused arguments.
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

// Reads header lines as a key and a value until ENDHDR; lines with other keys, such as the magic
// number, are skipped. A file that can't be opened leaves depth at 0 and the image empty, so the
// expectations below report it.
Image ReadPam(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    Image image;
    std::string line;
    int depth = 0, maxval = 0;
    std::string tuple;
    while (std::getline(in, line) && line != "ENDHDR") {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "WIDTH") words >> image.width;
        if (key == "HEIGHT") words >> image.height;
        if (key == "DEPTH") words >> depth;
        if (key == "MAXVAL") words >> maxval;
        if (key == "TUPLTYPE") words >> tuple;
    }
    EXPECT_EQ(4, depth);
    EXPECT_EQ(255, maxval);
    EXPECT_EQ("RGB_ALPHA", tuple);
    // One byte per channel and no row padding: 97 x 61 pixels make 23668 bytes.
    image.rgba.resize(size_t(image.width) * image.height * 4);
    in.read(reinterpret_cast<char*>(image.rgba.data()), std::streamsize(image.rgba.size()));
    EXPECT_EQ(std::streamsize(image.rgba.size()), in.gcount());
    return image;
}

Image ReadPng(const std::string& path)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    Image image;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        ADD_FAILURE() << path << ": " << png.message;
        return image;
    }
    // Asking for RGBA makes libpng convert whatever the file stores, so the bytes line up with
    // those of ReadPam.
    png.format = PNG_FORMAT_RGBA;
    image.width = int(png.width);
    image.height = int(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    EXPECT_TRUE(png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) << png.message;
    return image;
}

// Gives the command's exit code, or -1 when the shell did not exit normally, which no expected
// code equals.
int RunShell(const std::string& command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class MinimalHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::path(::testing::TempDir()) /
                ("minimal_host_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path m_dir;
    const std::string m_host = std::string(FN_BINARY_DIR) + "/sdk/minimal_host";
    const std::string m_epihost = std::string(FN_BINARY_DIR) + "/hostapp/epihost";
};

struct Case {
    const char* name;
    int width, height;
    std::string values;   // minimal_host's animatable values, by index
    std::string options;  // the same values for epihost render
};

TEST_F(MinimalHost, RendersTheFrameEpihostRenders)
{
    // Empty strings leave both programs on their own defaults, so the first case also compares
    // those. In the second, position gives the meaning: 250 is value 1 here and contrast there.
    const Case cases[] = {
        {"defaults", 97, 61, "", ""},
        {"animated values", 64, 40, "123.5 250 -20 17.25 -3",
         "--param time=123.5 --param contrast=250 --param brightness=-20 --param offset-x=17.25 --param offset-y=-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pam = (m_dir / "frame.pam").string(), png = (m_dir / "frame.png").string();
        // Both cases reuse the same two file names; the ASSERTs end the test on a failed run, so
        // an earlier case's picture is not read in its place.
        ASSERT_EQ(0, RunShell(m_host + " " + FN_BUNDLE_DIR + " " + std::to_string(c.width) + " " +
                         std::to_string(c.height) + " " + pam + " " + c.values + " 2>/dev/null"));
        ASSERT_EQ(0, RunShell(m_epihost + " render --jobs 1 --progress never --width " + std::to_string(c.width) +
                         " --height " + std::to_string(c.height) + " " + c.options + " --out " + png + " >/dev/null"));
        Image ours = ReadPam(pam), theirs = ReadPng(png);
        EXPECT_EQ(c.width, ours.width);
        EXPECT_EQ(c.height, ours.height);
        EXPECT_EQ(theirs.width, ours.width);
        EXPECT_EQ(theirs.height, ours.height);
        EXPECT_TRUE(ours.rgba == theirs.rgba);
        // Noise, not a blank frame: many grey levels in the red channel.
        std::vector<bool> seen(256);
        // Steps over whole pixels, so only byte 0 of each, the red one, is marked. At least 11
        // distinct levels are needed to pass.
        for (size_t i = 0; i < ours.rgba.size(); i += 4)
            seen[ours.rgba[i]] = true;
        EXPECT_GT(std::count(seen.begin(), seen.end(), true), 10);
    }
}

TEST_F(MinimalHost, ReportsABadBundleAndBadSize)
{
    // The test folder exists but holds no bundle, which gives 3; a good bundle with width 0 gives
    // 2. Neither run may leave an output file.
    EXPECT_EQ(3, RunShell(m_host + " " + m_dir.string() + " 8 8 " + (m_dir / "x.pam").string() + " 2>/dev/null"));
    EXPECT_EQ(2, RunShell(m_host + " " + FN_BUNDLE_DIR + " 0 8 " + (m_dir / "x.pam").string() + " 2>/dev/null"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "x.pam"));
}

}  // namespace

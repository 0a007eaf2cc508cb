// epihost render: pixels, depths, animation, sequences, backgrounds, errors
// and interruption, checked in the files it leaves.
#include <gtest/gtest.h>

#include <signal.h>

#include "PngFile.h"
#include "RunProgram.h"

using epihost::cli::PngImage;
using epihost::cli::ReadPng;
namespace fs = std::filesystem;

namespace {

// Samples are kept as int so that one type holds both 8-bit values (0..255) and 16-bit values
// (0..65535). The defaulted equality compares all four channels, which is what the EXPECT_EQ and
// EXPECT_NE calls on pixels rely on.
struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

// GoogleTest finds this operator by argument lookup and prints a failed pixel as (r,g,b,a) rather
// than as raw bytes.
std::ostream& operator<<(std::ostream& os, const Rgba& p)
{
    return os << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

// Rows are stored top to bottom with four samples per pixel: in an image 100 wide, pixel (2, 1)
// starts at sample (1 * 100 + 2) * 4 = 408. Nothing checks the range, so x and y must lie inside
// the image. The samples come back at the image's own depth, unscaled.
Rgba At(const PngImage& img, int x, int y)
{
    const uint16_t* p = &img.rgba[(size_t(y) * size_t(img.width) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

class CliRender : public ::testing::Test {
protected:
    ScratchDir dir;

    // Puts the subcommand, the bundle and a silent progress setting in front of the test's own
    // arguments. A test that needs the progress bar has to call RunEpihost itself.
    ProgramResult Render(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"render", "--bundle", FN_BUNDLE_DIR, "--progress", "never"});
        return RunEpihost(args);
    }
    // Renders into the scratch directory and reads the picture back. Standard output must be
    // exactly the path and a newline, so any extra message there fails the test. The checks are
    // EXPECT because the ASSERT macros return void and cannot be used in a function that returns
    // an image.
    PngImage RenderImage(const std::string& name, std::vector<std::string> args)
    {
        const std::string out = (dir / name).string();
        args.insert(args.end(), {"--out", out});
        const ProgramResult r = Render(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, out + "\n");
        return ReadPng(out);
    }
};

TEST_F(CliRender, DefaultNoiseOnOpaqueBlack)
{
    // The default mesh is 100 wide and repeats 10 times, so the noise has a period of 1000 pixels.
    // A width of 1100 leaves room to compare x = 1050 with x = 50.
    const PngImage img = RenderImage("n.png", {"--width", "1100", "--height", "60"});
    ASSERT_EQ(img.bitDepth, 8);
    ASSERT_EQ(img.width, 1100);
    EXPECT_EQ(At(img, 0, 0), (Rgba{127, 127, 127, 255}));
    EXPECT_EQ(At(img, 1050, 50), At(img, 50, 50));
    EXPECT_NE(At(img, 50, 50), At(img, 0, 0));  // noise, not a flat fill
}

TEST_F(CliRender, SixteenBitRenderHoldsSixteenBitSamples)
{
    const PngImage deep = RenderImage("d.png", {"--width", "64", "--height", "64", "--depth", "16"});
    const PngImage flat = RenderImage("f.png", {"--width", "64", "--height", "64"});
    ASSERT_EQ(deep.bitDepth, 16);
    // Looks at the bytes on disk as well, so the depth does not rest on ReadPng alone. The
    // signature (8), chunk length and type (8), width and height (8) put the depth at offset 24
    // and the colour type at 25.
    const std::string file = ReadFile(dir / "d.png");
    EXPECT_EQ(int(uint8_t(file[24])), 16);  // IHDR bit depth
    EXPECT_EQ(int(uint8_t(file[25])), 6);   // RGBA
    int fine = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const Rgba d = At(deep, x, y), f = At(flat, x, y);
            // The high byte of the deep sample may differ by one from the 8-bit render, since the
            // two can round differently.
            EXPECT_LE(std::abs((d.r >> 8) - f.r), 1) << x << "," << y;
            // An 8-bit value v widened to 16 bits is v * 257, whose two bytes are equal: 127
            // becomes 0x7F7F. Unequal bytes therefore show real 16-bit precision.
            fine += (d.r & 0xFF) != (d.r >> 8);  // not a widened 8-bit value
        }
    }
    // Some true 16-bit samples have equal bytes by chance, so the test asks for more than half of
    // the 4096 pixels, not all of them.
    EXPECT_GT(fine, 64 * 64 / 2);
}

TEST_F(CliRender, TimeLoopsEveryRepeatTimeSteps)
{
    // One repeat step lasts 100 time units, so repeat-time=10 loops after 1000. Time 50 falls
    // inside the first step and must look different, or a picture that ignored time would pass.
    const std::vector<std::string> common = {"--width", "80", "--height", "40", "--set", "repeat-time=10"};
    auto with = [&](const std::string& name, const std::string& time) {
        std::vector<std::string> a = common;
        a.insert(a.end(), {"--param", "time=" + time});
        return RenderImage(name, a);
    };
    const PngImage t0 = with("t0.png", "0"), t1000 = with("t1000.png", "1000"), t50 = with("t50.png", "50");
    EXPECT_EQ(t0.rgba, t1000.rgba);
    EXPECT_NE(t0.rgba, t50.rgba);
}

TEST_F(CliRender, SequencesFollowThePatternAndTheKeyframes)
{
    // The keys set time 0 at frame 3 and 1000 at frame 5, and frame 4 lies half-way at 500. The
    // frame number fills %04d, so the first file is seq_0003.png and not seq_0000.png.
    const ProgramResult r = Render({"--width", "32", "--height", "32", "--frames", "3-5", "--param",
                                    "time=0@3,1000@5", "--set", "repeat-time=5", "--out",
                                    (dir / "seq_%04d.png").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // This listing has to come before mid.png is rendered below, which would add a fourth name.
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"seq_0003.png", "seq_0004.png", "seq_0005.png"}));
    const PngImage f3 = ReadPng(dir / "seq_0003.png"), f4 = ReadPng(dir / "seq_0004.png"),
                   f5 = ReadPng(dir / "seq_0005.png");
    // Frame 4 is time 500 of a 500-unit loop: the same picture as 0 and 1000.
    EXPECT_EQ(f3.rgba, f4.rgba);
    EXPECT_EQ(f3.rgba, f5.rgba);
    // Time 250 is the middle of the 500-unit loop. It shows that the pictures above match because
    // of the loop and not because time has no effect.
    const PngImage mid = RenderImage("mid.png", {"--width", "32", "--height", "32", "--set", "repeat-time=5",
                                                 "--param", "time=250"});
    EXPECT_NE(mid.rgba, f3.rgba);
}

TEST_F(CliRender, HostLayoutAndInterfaceVersionDoNotChangeThePicture)
{
    // The colour has three different channel values, so a swapped channel order would change the
    // pixels and break the comparisons.
    const std::vector<std::string> size = {"--width", "40", "--height", "30", "--set", "color=#ff8000"};
    // Puts the shared size and colour in front of the extra options, leaving the host option as
    // the difference between the renders.
    auto with = [&](const std::string& name, std::vector<std::string> extra) {
        extra.insert(extra.begin(), size.begin(), size.end());
        return RenderImage(name, extra);
    };
    const PngImage base = with("base.png", {});
    EXPECT_EQ(with("rgba.png", {"--channel-order", "rgba"}).rgba, base.rgba);
    EXPECT_EQ(with("argb.png", {"--channel-order", "argb", "--depth", "8"}).rgba, base.rgba);
    EXPECT_EQ(with("legacy.png", {"--host-version", "183"}).rgba, base.rgba);
    // At this pixel the noise covers black with about half of the colour: 255 gives 127, 128 gives
    // 64 and 0 stays 0. Alpha stays 255 because the background is opaque.
    EXPECT_EQ(At(base, 0, 0), (Rgba{127, 64, 0, 255}));  // half-way to orange
}

TEST_F(CliRender, RectangleScaleAndOrigin)
{
    // The rectangle is left, top, right, bottom, with right and bottom outside it: it covers 5..9
    // on both axes. So (4, 4) and (10, 10) keep the background while (7, 7) is drawn.
    const PngImage part = RenderImage("part.png", {"--width", "20", "--height", "20", "--rect", "5,5,10,10",
                                                    "--background", "#102030"});
    EXPECT_EQ(At(part, 4, 4), (Rgba{0x10, 0x20, 0x30, 255}));
    EXPECT_EQ(At(part, 10, 10), (Rgba{0x10, 0x20, 0x30, 255}));
    EXPECT_NE(At(part, 7, 7), (Rgba{0x10, 0x20, 0x30, 255}));

    // Half scale: pixel (x, y) shows what full size shows at (2x, 2y); the
    // origin then shifts that picture.
    const PngImage full = RenderImage("full.png", {"--width", "200", "--height", "200", "--set", "rotate=30"});
    // Half the size at half the scale covers the same area as the full picture, so 2 * x and 2 * y
    // reach at most 198 and stay inside its 200 pixels.
    const PngImage half = RenderImage("half.png", {"--width", "100", "--height", "100", "--set", "rotate=30",
                                                    "--scale", "0.5"});
    const PngImage shifted = RenderImage("shift.png", {"--width", "100", "--height", "100", "--set", "rotate=30",
                                                        "--scale", "0.5", "--origin", "-25,0"});
    // Counting gives one number on failure instead of up to 17500 separate messages: 10000 for the
    // scale and 7500 for the shift.
    int mismatches = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            mismatches += !(At(half, x, y) == At(full, 2 * x, 2 * y));
            // An origin of -25 moves the picture 25 pixels to the right. Only x below 75 has a
            // partner, since x + 25 must stay under 100.
            if (x < 75)
                mismatches += !(At(shifted, x + 25, y) == At(half, x, y));
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(CliRender, BackgroundsFromAFileAndTransparency)
{
    // This render serves as the background file for the next ones. They pass no width or height,
    // so their 24 x 16 size comes from the file.
    const PngImage bg = RenderImage("bg.png", {"--width", "24", "--height", "16", "--set", "color=#3366cc"});
    // Opacity 0 draws nothing: the output is the background, whatever its depth.
    const PngImage same = RenderImage("same.png", {"--background", (dir / "bg.png").string(), "--set", "opacity=0"});
    EXPECT_EQ(same.width, 24);
    EXPECT_EQ(same.rgba, bg.rgba);
    const PngImage deep = RenderImage("deep.png", {"--background", (dir / "bg.png").string(), "--set", "opacity=0",
                                                    "--depth", "16"});
    // Widening multiplies by 257, which copies the byte into both halves: 0x33 becomes 0x3333.
    // Keeping the high byte then gives 0x33 back, so the trip through deep.png loses nothing.
    EXPECT_EQ(At(deep, 3, 3).g, At(bg, 3, 3).g * 257);
    // And a 16-bit background into an 8-bit image keeps each sample's high byte.
    const PngImage narrowed = RenderImage("narrow.png", {"--background", (dir / "deep.png").string(), "--set",
                                                          "opacity=0"});
    EXPECT_EQ(narrowed.rgba, bg.rgba);

    // Fully transparent pixels are skipped except when overwriting.
    const PngImage clear = RenderImage("clear.png", {"--width", "8", "--height", "8", "--background", "transparent"});
    EXPECT_EQ(At(clear, 3, 3), (Rgba{0, 0, 0, 0}));
    const PngImage over = RenderImage("over.png", {"--width", "8", "--height", "8", "--background", "transparent",
                                                    "--set", "composite=overwrite"});
    // Overwriting stores the noise in alpha and leaves the colour at full white, so colour is not
    // multiplied by alpha here.
    EXPECT_EQ(At(over, 0, 0), (Rgba{255, 255, 255, 127}));
}

TEST_F(CliRender, BadCommandLinesExitWithUsageStatus)
{
    const std::string out = (dir / "x.png").string();
    // Pairs the arguments with a piece of text that standard error must contain, so a case cannot
    // pass by failing for another reason. The 0-3 case depends on the output name x.png, which has
    // no place for a frame number.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--depth", "12"}, "--depth"},
        {{"--width", "0"}, "--width"},
        {{"--frames", "5-2"}, "the last frame comes before the first"},
        {{"--frames", "0-3"}, "several frames need a frame number"},
        {{"--frames", "x"}, "expected N or A-B"},
        {{"--rect", "10,10,5,5"}, "the rectangle is empty"},
        {{"--rect", "5,5,5,10"}, "the rectangle is empty"},  // no width
        {{"--rect", "5,5,10,5"}, "the rectangle is empty"},  // no height
        {{"--rect", "1,2,3"}, "expected L,T,R,B"},
        {{"--origin", "1,2"}, "--scale"},
        {{"--scale", "0"}, "--scale"},
        {{"--set", "nope=1"}, "unknown setting 'nope'"},
        {{"--set", "seed=99999"}, "seed: value '99999' is out of range 0..9999"},
        {{"--set", "fractal-type=fuzzy"}, "is not 1..4 or one of cloud turbulence ring annual-ring"},
        {{"--set", "invert=maybe"}, "is not 0, 1, on or off"},
        {{"--set", "color=#12"}, "is not #RRGGBB"},
        {{"--param", "speed=1"}, "unknown parameter 'speed'"},
        {{"--param", "time=1@0,2@0"}, "two keys for frame 0"},
        {{"--param", "time=20000"}, "time: value 20000 is out of range -10000..10000"},
        {{"--background", "#12"}, "not #RRGGBB or #RRGGBBAA"},
        {{"--background", "purple"}, "expected black, white, transparent"},
        {{"--channel-order", "rgbx"}, "the letters a, r, g, b once each"},
        {{"--jobs", "0"}, "--jobs"},
        {{"--bogus"}, "--bogus"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--out", out});
        const ProgramResult r = Render(args);
        // Status 2 stands for a bad command line. It differs from 1, seen for an output that
        // cannot be written, and 4, seen for an input file that cannot be used.
        EXPECT_EQ(r.status, 2) << c.args[0] << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // %s is not accepted as a frame number pattern, even for a single frame.
    EXPECT_EQ(Render({"--out", (dir / "a%s.png").string()}).status, 2);
    // Checked after all the cases, so none of them may have created an output file before it was
    // refused.
    EXPECT_TRUE(dir.Files().empty());
}

TEST_F(CliRender, UnwritableOutputAndMissingBackgroundFail)
{
    // The directory "no" is missing and must not be created by the program; the file listing at
    // the end of the test would show it.
    const ProgramResult r = Render({"--width", "8", "--height", "8", "--out", (dir / "no" / "x.png").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("does not exist"), std::string::npos) << r.err;
    const ProgramResult bg = Render({"--background", (dir / "none.png").string(), "--out", (dir / "x.png").string()});
    EXPECT_EQ(bg.status, 4);
    EXPECT_NE(bg.err.find("none.png"), std::string::npos);
    // A file that exists but is no PNG gets the same status 4 as a missing one.
    WriteFile(dir / "fake.png", "not a png at all");
    EXPECT_EQ(Render({"--background", (dir / "fake.png").string(), "--out", (dir / "x.png").string()}).status, 4);
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"fake.png"}));
}

TEST_F(CliRender, ProgressBarFollowsThePluginsSteps)
{
    // Calls RunEpihost directly because Render always adds --progress never.
    const std::string out = (dir / "p.png").string();
    // In one process the bar is the plug-in's own steps.
    const ProgramResult r = RunEpihost({"render", "--bundle", FN_BUNDLE_DIR, "--progress", "always", "--jobs", "1",
                                        "--width", "16", "--height", "100", "--out", out});
    ASSERT_EQ(r.status, 0) << r.err;
    // 100 rows are 5 steps of 20; the bar starts empty, fills, and is cleared.
    EXPECT_NE(r.err.find("[..............................]   0%"), std::string::npos) << r.err;
    // The first of 5 steps is 20 percent, which fills 6 of the 30 cells.
    EXPECT_NE(r.err.find("[######........................]  20%"), std::string::npos) << r.err;
    // The position is kept so that the search for the clearing sequence starts after the full bar.
    // A carriage return with an erase before that point would not count.
    const size_t full = r.err.find("[##############################] 100%");
    ASSERT_NE(full, std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\r\033[K", full), std::string::npos);
    EXPECT_TRUE(RunEpihost({"render", "--bundle", FN_BUNDLE_DIR, "--progress", "never", "--width", "16", "--height",
                            "100", "--out", out})
                    .err.empty());
}

TEST_F(CliRender, InterruptStopsTheRenderAndLeavesNoFile)
{
    const std::string out = (dir / "big.png").string();
    // Started in the background because the test must send a signal while the render is still
    // going. If an assertion below ends the test early, the destructor kills the process.
    RunningProgram p({EPIHOST_EXE, "render", "--bundle", FN_BUNDLE_DIR, "--progress", "always", "--jobs", "1",
                      "--width", "4000", "--height", "4000", "--set", "complexity=10", "--out", out});
    ASSERT_TRUE(p.WaitForStderr("%", std::chrono::seconds(60)));  // the progress bar: the render has begun
    p.Signal(SIGINT);
    int status = -1;
    // The plug-in polls the abort query every 20 rows; a whole frame takes
    // many seconds, so ending this soon means the query stopped it.
    ASSERT_TRUE(p.Wait(std::chrono::seconds(2), &status));
    // 130 is 128 + 2, the number of SIGINT. DecodeStatus gives the same value whether the program
    // exits with 130 or is killed by the signal.
    EXPECT_EQ(status, 130);
    // No partly written image, under this or a temporary name, may stay in the directory.
    EXPECT_TRUE(dir.Files().empty());
}

}  // namespace

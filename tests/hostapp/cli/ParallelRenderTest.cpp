// epihost render --jobs: worker processes give the files one process gives,
// a failing or dying worker fails the render, a signal stops every worker,
// and --stats and the progress bar account for all of them.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "ImageFormat.h"
#include "PngFile.h"
#include "RunProgram.h"

using epihost::cli::ReadImageFile;
using epihost::cli::ReadPng;
namespace fs = std::filesystem;

namespace {

// Puts the fixed arguments in front of the test's own. The progress bar is off because its redraws
// would land in the stderr text that Lines splits and the tests match.
ProgramResult Render(std::vector<std::string> args, const std::string& bundle = FN_BUNDLE_DIR)
{
    args.insert(args.begin(), {"render", "--bundle", bundle, "--progress", "never"});
    return RunEpihost(args);
}

// A last line without a newline still counts, and a final newline adds no empty line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The frame numbers of the --stats lines, in order; fails on a line that
// does not have the documented form.
std::vector<int> StatsFrames(const std::string& err, int width, int height)
{
    std::vector<int> frames;
    for (const std::string& line : Lines(err)) {
        // Skips lines such as the plan and the summary, which do not start with "frame ".
        if (line.rfind("frame ", 0) != 0)
            continue;
        // The times start at -1, so one that was not read fails the checks for at least 0.
        int frame = -1, w = 0, h = 0, used = 0;
        double render = -1, encode = -1, write = -1;
        // sscanf does not count %n, so a full match returns 6. Text after the write time is
        // allowed, since frames rendered in bands carry their band figures there.
        const int n = std::sscanf(line.c_str(), "frame %d %dx%d render-ms: %lf encode-ms: %lf write-ms: %lf%n", &frame,
                                  &w, &h, &render, &encode, &write, &used);
        EXPECT_EQ(n, 6) << line;
        EXPECT_EQ(w, width) << line;
        EXPECT_EQ(h, height) << line;
        EXPECT_GE(render, 0) << line;
        // A one-row frame may encode in under the 0.05 ms a figure shows.
        EXPECT_GE(encode, 0) << line;
        EXPECT_GE(write, 0) << line;
        // Either time may round down to zero, but not both.
        EXPECT_GT(encode + write, 0) << line;
        frames.push_back(frame);
    }
    return frames;
}

// Declared here because the failing-worker test uses it ahead of its definition.
fs::path FailingBundle(const ScratchDir& dir);

// Returns an empty string if there is no plan line, which then fails the comparison with the
// expected plan.
std::string PlanLine(const std::string& err)
{
    for (const std::string& line : Lines(err))
        if (line.rfind("jobs: ", 0) == 0)
            return line;
    return {};
}

// Renders each case with one process and with three workers, then compares the files byte by byte,
// the order of the printed paths, the plan line and the statistics. Splitting the work must leave
// no trace in the output.
TEST(CliJobs, WorkersWriteTheFilesOfOneProcess)
{
    ScratchDir dir;
    // As large as the image of the rectangle case, which uses it as its background.
    const std::string bg = (dir / "bg.png").string();
    ASSERT_EQ(Render({"--jobs", "1", "--width", "120", "--height", "163", "--set", "color=#3366cc", "--out", bg}).status,
              0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string out;
        int width, height;
        std::vector<int> frames;
        // Also tells the checks below whether to expect band figures: they look for " 1 band " in
        // it.
        std::string plan;
    } cases[] = {
        {"a sequence, one frame per worker",
         {"--width", "64", "--height", "48", "--frames", "0-6", "--param", "time=0@0,600@6", "--set",
          "fractal-type=turbulence"},
         "seq_%02d.png", 64, 48, {0, 1, 2, 3, 4, 5, 6}, "jobs: 3 workers, 1 band per frame, 4 frames in memory"},
        // 203 rows: five bands of 40 or 41 rows.
        {"one 16-bit frame in uneven bands, compressed small",
         {"--width", "257", "--height", "203", "--depth", "16", "--set", "perspective=on", "--set", "pers-rotate=20",
          "--png-level", "small"},
         "one.png", 257, 203, {0}, "jobs: 3 workers, 5 bands per frame, 1 frame in memory"},
        // The bands split the rectangle's rows; the rows above and below
        // only get the background, loaded band by band.
        {"a rectangle over a picture",
         {"--width", "120", "--height", "163", "--rect", "-5,13,101,150", "--background", bg, "--set",
          "composite=screen"},
         "rect.png", 120, 163, {0}, "jobs: 3 workers, 3 bands per frame, 1 frame in memory"},
        {"fewer frames than workers, in bands",
         {"--width", "90", "--height", "121", "--frames", "4-5", "--param", "offset-x=0@4,37.5@5", "--set",
          "rotate=30"},
         "few_%d.png", 90, 121, {4, 5}, "jobs: 3 workers, 3 bands per frame, 2 frames in memory"},
        // PNG segments are 32 rows: a frame of one, and frames whose last
        // segment is short, compressed by several workers each.
        {"one-row frames", {"--width", "301", "--height", "1", "--frames", "0-3", "--param", "time=0@0,90@3"},
         "row_%d.png", 301, 1, {0, 1, 2, 3}, "jobs: 3 workers, 1 band per frame, 4 frames in memory"},
        {"16-bit frames of many segments, compressed fast",
         {"--width", "75", "--height", "333", "--depth", "16", "--frames", "0-2", "--param", "time=0@0,90@2",
          "--png-level", "fast"},
         "tall_%d.png", 75, 333, {0, 1, 2}, "jobs: 3 workers, 8 bands per frame, 3 frames in memory"},
        // EXR and TIFF frames are written whole, each by one worker, once
        // all its bands are in.
        {"an EXR sequence from 8-bit frames, half, zip",
         {"--width", "64", "--height", "90", "--frames", "0-4", "--param", "time=0@0,120@4"},
         "e_%02d.exr", 64, 90, {0, 1, 2, 3, 4}, "jobs: 3 workers, 2 bands per frame, 4 frames in memory"},
        {"an EXR sequence from 16-bit frames, float",
         {"--width", "70", "--height", "130", "--depth", "16", "--frames", "0-3", "--param", "time=0@0,90@3",
          "--exr-type", "float", "--set", "fractal-type=turbulence"},
         "f_%d.exr", 70, 130, {0, 1, 2, 3}, "jobs: 3 workers, 3 bands per frame, 4 frames in memory"},
        {"an 8-bit TIFF sequence",
         {"--width", "80", "--height", "121", "--frames", "0-2", "--param", "offset-x=0@0,40@2", "--set", "rotate=30"},
         "t_%d.tif", 80, 121, {0, 1, 2}, "jobs: 3 workers, 3 bands per frame, 3 frames in memory"},
        {"one 16-bit TIFF frame in uneven bands",
         {"--width", "100", "--height", "203", "--depth", "16", "--set", "perspective=on"},
         "one.tiff", 100, 203, {0}, "jobs: 3 workers, 5 bands per frame, 1 frame in memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramResult runs[2];
        const char* jobs[2] = {"1", "3"};
        for (int i = 0; i < 2; ++i) {
            // A directory for each job count keeps the file names equal, so the two runs can be
            // compared name by name.
            fs::create_directories(dir / jobs[i]);
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"--jobs", jobs[i], "--stats", "--out", (dir / jobs[i] / c.out).string()});
            runs[i] = Render(args);
            ASSERT_EQ(runs[i].status, 0) << runs[i].err;
            EXPECT_EQ(StatsFrames(runs[i].err, c.width, c.height), c.frames) << runs[i].err;
            // The summary counts the pixels handed to the plug-in: the
            // rectangle's part inside the image, 101 x 137 for the one case.
            const long long perFrame = c.out == "rect.png" ? 101 * 137 : (long long)c.width * c.height;
            // The text stops before the first time, which differs from run to run. The rectangle
            // starts left of the image, so columns 0 to 100 and rows 13 to 149 remain: 101 * 137 =
            // 13837 pixels.
            char summary[96];
            std::snprintf(summary, sizeof summary, "summary: frames %zu pixels %lld render-cpu-ms: ", c.frames.size(),
                          perFrame * (long long)c.frames.size());
            EXPECT_NE(runs[i].err.find(summary), std::string::npos) << runs[i].err;
            EXPECT_NE(runs[i].err.find("ns-per-pixel-octave: "), std::string::npos) << runs[i].err;
        }
        EXPECT_EQ(PlanLine(runs[0].err), "jobs: 1 (this process)");
        EXPECT_EQ(PlanLine(runs[1].err), c.plan);
        // Only frames rendered in bands by workers have their bands counted.
        const bool inBands = c.plan.find(" 1 band ") == std::string::npos;
        // EXR and TIFF libraries write as they encode: no separate write time.
        const bool png = fs::path(c.out).extension() == ".png";
        for (const ProgramResult& run : runs)
            for (const std::string& line : Lines(run.err)) {
                if (line.rfind("frame ", 0) != 0)
                    continue;
                // Comparing addresses tells the worker run from the single process. This works
                // because the loop takes the runs by reference.
                if (inBands && &run == &runs[1])
                    EXPECT_NE(line.find(" bands: "), std::string::npos) << line;
                if (!png)
                    EXPECT_NE(line.find(" write-ms: 0.0"), std::string::npos) << line;
            }
        // Paths in frame order on stdout, whoever finished first.
        std::string expectedOut;
        // The name comes from the case's own pattern. One without a conversion, such as one.png,
        // simply ignores the frame.
        for (const int frame : c.frames) {
            char name[64];
            std::snprintf(name, sizeof name, c.out.c_str(), frame);
            expectedOut += (dir / "3" / name).string() + "\n";
            // Compares the encoded bytes, not just the pixels, so compression too must not depend
            // on how many workers shared it.
            EXPECT_EQ(ReadFile(dir / "1" / name), ReadFile(dir / "3" / name)) << name;
        }
        EXPECT_EQ(runs[1].out, expectedOut);
        std::vector<std::string> one, three;
        for (const auto& e : fs::directory_iterator(dir / "1"))
            one.push_back(e.path().filename().string());
        for (const auto& e : fs::directory_iterator(dir / "3"))
            three.push_back(e.path().filename().string());
        // Directory order is unspecified, so both lists are sorted. Comparing whole listings also
        // catches a stray temporary file.
        std::sort(one.begin(), one.end());
        std::sort(three.begin(), three.end());
        EXPECT_EQ(one, three);
        EXPECT_EQ(three.size(), c.frames.size());
        // The next case counts the files in these directories, so they must start out empty.
        fs::remove_all(dir / "1");
        fs::remove_all(dir / "3");
    }
}

// Each fault must end in status 1, with a message naming the frame and the file that is missing.
// Files already finished may stay, provided they are complete and were announced on stdout.
TEST(CliJobs, AFailingOrDyingWorkerFailsTheRender)
{
    ScratchDir dir;
    const fs::path bundle = FailingBundle(dir);
    // The stand-in's time value picks the fault: 1 fails, 2 dies, 3 and 4
    // do that in a band below the first.
    struct Case {
        const char* name;
        // The keys 0@2, 1@3 and 0@4 make the time 1 at frame 3 and 0 at every other whole frame,
        // so exactly one frame meets the fault.
        std::vector<std::string> args;
        std::string out, missing;
        // Each text must occur in stderr. For bands the row numbers are left out, because every
        // band below the first one fails and any of them may be reported.
        std::vector<std::string> messages;
    } cases[] = {
        {"a frame fails in one process",
         {"--jobs", "1", "--height", "32", "--frames", "0-5", "--param", "time=0@0,0@2,1@3,0@4"},
         "f_%d.png", "f_3.png",
         {"the plug-in failed to render frame 3 (result 0x6001138E)", "f_3.png was not written"}},
        {"a worker's frame fails",
         {"--jobs", "3", "--height", "32", "--frames", "0-5", "--param", "time=0@0,0@2,1@3,0@4"},
         "f_%d.png", "f_3.png",
         {"the plug-in failed to render frame 3 (rows 0-31, result 0x6001138E)", "f_3.png was not written"}},
        {"a worker dies on a frame",
         {"--jobs", "3", "--height", "32", "--frames", "0-5", "--param", "time=0@0,0@2,2@3,0@4"},
         "f_%d.png", "f_3.png",
         {"was killed by signal 9", "while rendering frame 3 (rows 0-31)", "f_3.png was not written"}},
        {"a band fails",
         {"--jobs", "3", "--height", "203", "--param", "time=3"},
         "one.png", "one.png",
         {"the plug-in failed to render frame 0 (rows ", "one.png was not written"}},
        {"a worker dies on a band",
         {"--jobs", "3", "--height", "203", "--param", "time=4"},
         "one.png", "one.png",
         {"was killed by signal 9", "while rendering frame 0 (rows ", "one.png was not written"}},
        {"a worker's EXR frame fails",
         {"--jobs", "3", "--height", "32", "--frames", "0-5", "--param", "time=0@0,0@2,1@3,0@4"},
         "f_%d.exr", "f_3.exr",
         {"the plug-in failed to render frame 3 (rows 0-31, result 0x6001138E)", "f_3.exr was not written"}},
        {"a worker dies on a band of a TIFF frame",
         {"--jobs", "3", "--height", "203", "--param", "time=4"},
         "one.tif", "one.tif",
         {"was killed by signal 9", "while rendering frame 0 (rows ", "one.tif was not written"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept apart from the bundle, which lies in the same scratch directory and would otherwise
        // show up in the listing below.
        const fs::path out = dir / "out";
        fs::create_directories(out);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--width", "32", "--out", (out / c.out).string()});
        const ProgramResult r = Render(args, bundle.string());
        EXPECT_EQ(r.status, 1) << r.err;
        for (const std::string& m : c.messages)
            EXPECT_NE(r.err.find(m), std::string::npos) << m << " in: " << r.err;
        EXPECT_FALSE(fs::exists(out / c.missing));
        // What is there is complete, and nothing half-written is left.
        for (const auto& e : fs::directory_iterator(out)) {
            const std::string name = e.path().filename().string();
            // A leading dot marks a file still being written. A finished one carries its plain
            // name.
            EXPECT_NE(name[0], '.') << name;
            EXPECT_NO_THROW(ReadImageFile(e.path())) << name;
            // Together with the check that it can be read, this means that a file present under
            // its final name is complete and listed on stdout.
            EXPECT_NE(r.out.find(e.path().string() + "\n"), std::string::npos) << name;
        }
        // The next case may use the same file names, and an old f_3.png would look like a frame
        // that should be missing.
        fs::remove_all(out);
    }
}

// Whether the message names the frame: by its path, or in a range of frames
// not started ("frames 4-9 were not started", "frame 9 was not started").
bool NamesFrame(const std::string& message, const std::string& path, int frame)
{
    // A path may stand alone, inside a list followed by a comma, or at the end of a list before
    // "were not written".
    if (message.find(path + " was not written") != std::string::npos ||
        message.find(path + ", ") != std::string::npos || message.find(path + " were not written") != std::string::npos)
        return true;
    int first = -1, last = -1;
    // The word can occur several times in a message, so each occurrence is tried. With "frames 4-9
    // were not started", frame 6 is covered and frame 3 is not.
    for (size_t pos = message.find("frame"); pos != std::string::npos; pos = message.find("frame", pos + 1)) {
        if (std::sscanf(message.c_str() + pos, "frames %d-%d were not started", &first, &last) == 2 &&
            first <= frame && frame <= last)
            return true;
        // The singular needs its own format: after "frame" the one above expects an "s", while
        // this one finds no number in the plural text.
        if (std::sscanf(message.c_str() + pos, "frame %d was not started", &first) == 1 && first == frame)
            return true;
    }
    return false;
}

// A frame whose file cannot be made (its name is taken by a directory) fails
// the render in the worker that writes it; the message names every frame
// that is not on stdout, and the frames on stdout are complete files.
TEST(CliJobs, AnUnwritableFrameNamesEveryFrameNotWritten)
{
    // Both are formats whose frames a single worker writes whole, so the failure arises in a
    // worker and has to travel back to epihost.
    for (const char* pattern : {"u_%d.exr", "u_%d.tif"}) {
        SCOPED_TRACE(pattern);
        ScratchDir dir;
        char blocked[32];
        std::snprintf(blocked, sizeof blocked, pattern, 2);
        // A directory in place of frame 2 makes that one file impossible to write, while its
        // neighbours remain writable.
        fs::create_directories(dir / blocked);
        const ProgramResult r = Render({"--jobs", "3", "--width", "48", "--height", "90", "--frames", "0-9", "--out",
                                        (dir / pattern).string()});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("cannot write " + (dir / blocked).string() + ": it is not a regular file"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find((dir / blocked).string() + " was not written"), std::string::npos) << r.err;
        // Each frame must be accounted for exactly once: either its path is on stdout and its file
        // can be read, or stderr names it and no file exists.
        for (int frame = 0; frame <= 9; ++frame) {
            char name[32];
            std::snprintf(name, sizeof name, pattern, frame);
            const std::string path = (dir / name).string();
            if (r.out.find(path + "\n") != std::string::npos) {
                EXPECT_NO_THROW(ReadImageFile(path)) << path;
                EXPECT_FALSE(NamesFrame(r.err, path, frame)) << path << " in: " << r.err;
            } else {
                EXPECT_TRUE(NamesFrame(r.err, path, frame)) << path << " in: " << r.err;
                // Frame 2 is exempt because its path does exist, as the directory made above.
                EXPECT_TRUE(frame == 2 || !fs::exists(path)) << path;
            }
        }
        // Covers the whole scratch directory: the failed render must not leave a hidden temporary
        // file either.
        for (const auto& e : fs::directory_iterator(dir.Path()))
            EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    }
}

// Linux lists the children started by a process's main thread in this file. If the process is gone
// the file cannot be opened, and the result is empty.
std::vector<pid_t> Children(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> pids;
    for (pid_t p; in >> p;)
        pids.push_back(p);
    return pids;
}

// Looks every 10 ms, about ten seconds at most, and returns the last list seen. That list can be
// too short, so callers check its size.
std::vector<pid_t> WaitForWorkers(pid_t parent, size_t count)
{
    std::vector<pid_t> workers;
    for (int i = 0; i < 1000 && workers.size() < count; ++i) {
        workers = Children(parent);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return workers;
}

// Lays the failing plug-in out as a bundle, with the library's path in Info.json relative to
// Contents. copy_file fails if the target exists, so call this once for each scratch directory.
fs::path FailingBundle(const ScratchDir& dir)
{
    const fs::path bundle = dir / "Failing.plugin";
    fs::create_directories(bundle / "Contents" / "Linux");
    fs::copy_file(FAKE_FAILING_SO, bundle / "Contents" / "Linux" / "plugin.so");
    WriteFile(bundle / "Contents" / "Info.json", R"({"CFBundleExecutable": "Linux/plugin.so"})");
    return bundle;
}

// Starts epihost with three workers, notes their process numbers, sends the signal, and then
// checks that it ends in time, leaves no file and leaves no worker behind.
TEST(CliJobs, ASignalStopsEveryWorkerAndLeavesNoFile)
{
    // The bundle has a scratch directory of its own, so the output directory can be required to be
    // empty at the end.
    ScratchDir bundles;
    const std::string failing = FailingBundle(bundles).string();
    // With the stand-in at time 5 a worker only ever stops through the abort
    // query, so the status comes in time only if the signal reached them all.
    struct Case {
        const char* name;
        int sig;
        std::string bundle;
        // The output name must come last: the loop below puts the scratch directory in front of
        // the last argument.
        std::vector<std::string> args;
    } cases[] = {
        {"Ctrl-C while workers render frames", SIGINT, failing,
         {"--width", "64", "--height", "32", "--frames", "0-5", "--param", "time=5", "--out", "s_%d.png"}},
        {"SIGTERM while workers render bands", SIGTERM, failing,
         {"--width", "64", "--height", "400", "--param", "time=5", "--out", "b.png"}},
        {"Ctrl-C during a Fractal Noise sequence", SIGINT, FN_BUNDLE_DIR,
         {"--width", "2000", "--height", "2000", "--frames", "0-3", "--set", "complexity=10", "--out", "s_%d.png"}},
        {"SIGTERM during a large Fractal Noise frame", SIGTERM, FN_BUNDLE_DIR,
         {"--width", "4000", "--height", "4000", "--set", "complexity=10", "--out", "big.png"}},
        {"Ctrl-C during an EXR sequence", SIGINT, FN_BUNDLE_DIR,
         {"--width", "2000", "--height", "2000", "--frames", "0-5", "--depth", "16", "--out", "s_%d.exr"}},
        {"SIGTERM during a TIFF sequence", SIGTERM, FN_BUNDLE_DIR,
         {"--width", "2000", "--height", "2000", "--frames", "0-5", "--depth", "16", "--out", "s_%d.tif"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        // RunningProgram takes the whole command line, so it starts with the executable, unlike
        // the arguments of RunEpihost.
        std::vector<std::string> args = {EPIHOST_EXE, "render", "--bundle", c.bundle, "--progress", "never",
                                         "--jobs", "3"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.back() = (dir / args.back()).string();
        RunningProgram p(args);
        const std::vector<pid_t> workers = WaitForWorkers(p.Pid(), 3);
        ASSERT_EQ(workers.size(), 3u);
        // A worker process exists before it starts to render. The pause lets it get into the
        // plug-in, so that the signal interrupts real work.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        p.Signal(c.sig);
        // The failing plug-in keeps rendering for up to 4000 * 5 ms = 20 s unless it is told to
        // stop, so a worker the signal did not reach overruns the three seconds below.
        int status = -1;
        // Every worker polls the abort query every 20 rows, and the one
        // writing a file checks between rows.
        ASSERT_TRUE(p.Wait(std::chrono::seconds(3), &status));
        // Both signals give the same status, SIGTERM as well as Ctrl-C.
        EXPECT_EQ(status, 130);
        EXPECT_TRUE(dir.Files().empty());
        // Signal 0 delivers nothing and only asks whether the process exists. A worker that ended
        // but was not waited for would still be found, so ESRCH means that it was reaped too.
        for (const pid_t w : workers)
            EXPECT_TRUE(kill(w, 0) == -1 && errno == ESRCH) << "worker " << w << " still exists";
    }
}

// Waits until a temporary file appears, then kills the workers or interrupts epihost, and expects
// the output directory to be empty afterwards.
TEST(CliJobs, StoppingWhileWritingLeavesNoTemporaryFile)
{
    ScratchDir bundles;
    const std::string failing = FailingBundle(bundles).string();
    struct Case {
        const char* name;
        std::string bundle;
        // Killed workers count as a failed render with status 1, an interrupt as status 130.
        bool killWorkers;  // else Ctrl-C to epihost
        int status;
        const char* message;
        const char* out;
    } cases[] = {
        // Nothing to render, and a large 16-bit file to write. As the
        // kernel's out-of-memory killer would.
        {"every worker killed", failing, true, 1, "was killed by signal 9", "w.png"},
        // Noise compresses slowly enough that the file is still being
        // appended to when the signal lands.
        {"Ctrl-C", FN_BUNDLE_DIR, false, 130, "interrupted: ", "w.png"},
        {"every worker killed while one writes an EXR", failing, true, 1, "was killed by signal 9", "w.exr"},
        {"Ctrl-C while a worker writes a TIFF", FN_BUNDLE_DIR, false, 130, "interrupted: ", "w.tif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const fs::path out = dir / "out";
        fs::create_directories(out);
        const std::string target = (out / c.out).string();
        // With four channels of 16 bits this frame holds 128 million bytes, which keeps the write
        // going long enough to be caught in the middle.
        RunningProgram p({EPIHOST_EXE, "render", "--bundle", c.bundle, "--progress", "never", "--jobs", "2",
                          "--width", "4000", "--height", "4000", "--depth", "16", "--out", target});
        ASSERT_EQ(WaitForWorkers(p.Pid(), 2).size(), 2u);
        bool writing = false;
        // Looks every 2 ms, for about six seconds, for a name with a leading dot. Acting before it
        // appears would test the rendering, not the writing.
        for (int i = 0; i < 3000 && !writing; ++i) {
            for (const auto& e : fs::directory_iterator(out))
                writing = writing || e.path().filename().string()[0] == '.';
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(writing);
        // The children are listed afresh here, as close to the kill as possible.
        if (c.killWorkers)
            for (const pid_t w : Children(p.Pid()))
                kill(w, SIGKILL);
        else
            p.Signal(SIGINT);
        int status = -1;
        ASSERT_TRUE(p.Wait(std::chrono::seconds(10), &status));
        EXPECT_EQ(status, c.status);
        // A process killed by SIGKILL cannot tidy up after itself, so removing the temporary file
        // must not depend on the worker that wrote it.
        EXPECT_TRUE(fs::is_empty(out));
        EXPECT_NE(p.Stderr().find(c.message), std::string::npos) << p.Stderr();
    }
}

// The percentages a progress bar showed, in order.
std::vector<int> Percentages(const std::string& err)
{
    // Reads the three characters before each percent sign. atoi skips the padding, so "  5%" gives
    // 5 and "100%" gives 100.
    std::vector<int> values;
    for (size_t pos = err.find('%'); pos != std::string::npos; pos = err.find('%', pos + 1))
        if (pos >= 3)
            values.push_back(std::atoi(err.substr(pos - 3, 3).c_str()));
    return values;
}

// The workers finish their steps in no fixed order, yet the one bar must start at 0, never go back
// and end at 100.
TEST(CliJobs, OneBarSumsTheProgressOfAllWorkers)
{
    ScratchDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // The text between the start of the line and the filled bar. A single frame has no label,
        // so its line begins with the bracket.
        std::string lastLabel;
        std::vector<int> steps;  // every value the bar shows; empty: not checked
    } cases[] = {
        // Ten bands of 40 rows, each two plug-in steps: a step is 5% of the frame.
        {"one frame in ten bands", {"--height", "400", "--out", (dir / "p.png").string()}, "[",
         {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100}},
        {"a sequence", {"--height", "100", "--frames", "0-3", "--out", (dir / "p_%d.png").string()},
         "frames 0-3 (4/4) [", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bar is forced on, because stderr is captured here and is not a terminal.
        std::vector<std::string> args = {"render", "--bundle", FN_BUNDLE_DIR, "--progress", "always", "--jobs", "3",
                                         "--width", "16"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult r = RunEpihost(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<int> shown = Percentages(r.err);
        // Also guards front() and back() below, which must not be called on an empty vector.
        ASSERT_GE(shown.size(), 3u) << r.err;
        EXPECT_EQ(shown.front(), 0);
        EXPECT_EQ(shown.back(), 100);
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << r.err;
        // Repaints can show the same percentage again. Dropping the repeats leaves the distinct
        // steps, which can be compared with the expected list.
        shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
        if (!c.steps.empty()) {
            EXPECT_EQ(shown, c.steps);
        }
        // Each repaint returns to the start of the line and erases it before drawing. Searching
        // from the end finds the last full bar.
        const size_t last = r.err.rfind("\r\033[K" + c.lastLabel + "##############################] 100%");
        ASSERT_NE(last, std::string::npos) << r.err;
        // Cleared at the end, so the shell prompt starts clean.
        EXPECT_EQ(r.err.substr(r.err.size() - 4), "\r\033[K");
    }
}

}  // namespace

// Each --png-level is its own stream: one process and several write the same
// bytes at every level, the levels different bytes of the same pixels.
TEST(CliJobs, EveryPngLevelWritesTheSameBytesInWorkers)
{
    ScratchDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {"16-bit frames of many segments",
         {"--width", "75", "--height", "333", "--depth", "16", "--frames", "0-1", "--param", "time=0@0,90@1"},
         "tall_%d.png"},
        {"8-bit turbulence in bands", {"--width", "310", "--height", "130", "--set", "fractal-type=turbulence"},
         "one_%d.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both maps are filled level by level and compared only after the loop, when all three
        // levels are there.
        std::map<std::string, std::string> bytesOfLevel;
        std::map<std::string, std::vector<uint16_t>> pixelsOfLevel;
        for (const char* level : {"fast", "default", "small"}) {
            SCOPED_TRACE(level);
            for (const char* jobs : {"1", "3"}) {
                // Level and job count each get a directory, so no run overwrites another's files.
                fs::create_directories(dir / level / jobs);
                std::vector<std::string> args = c.args;
                args.insert(args.end(), {"--png-level", level, "--jobs", jobs, "--out", (dir / level / jobs / c.out).string()});
                const ProgramResult run = Render(args);
                ASSERT_EQ(run.status, 0) << run.err;
            }
            char name[64];
            // Frame 0 is the one compared. The case without --frames writes just that frame, as
            // one_0.png.
            std::snprintf(name, sizeof name, c.out.c_str(), 0);
            const std::string one = ReadFile(dir / level / "1" / name);
            EXPECT_EQ(one, ReadFile(dir / level / "3" / name));
            // The pixels of the one-process file are enough, since the file from the workers has
            // just been found to have the same bytes.
            pixelsOfLevel[level] = ReadPng(dir / level / "1" / name).rgba;
            bytesOfLevel[level] = one;
        }
        EXPECT_TRUE(pixelsOfLevel["fast"] == pixelsOfLevel["default"]);
        EXPECT_TRUE(pixelsOfLevel["small"] == pixelsOfLevel["default"]);
        EXPECT_NE(bytesOfLevel["fast"], bytesOfLevel["default"]);
        EXPECT_NE(bytesOfLevel["default"], bytesOfLevel["small"]);
        // Only the two outer levels are compared in size. The default one must merely differ from
        // both.
        EXPECT_LT(bytesOfLevel["small"].size(), bytesOfLevel["fast"].size());
    }
}

// The last --stats line adds up the render: frames, the pixels the plug-in
// drew, processor times, and the render time per pixel and octave.
TEST(CliStats, TheTotalLineAddsUpTheRender)
{
    ScratchDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int frames;
        // The rectangle is cut to the part inside the image, as the plug-in draws no pixels
        // outside it: 101 columns by 137 rows.
        double pixelsPerFrame;
        // A fractional complexity counts its partial octave as a whole one, so 2.5 gives 3.
        int octaves;
        bool oneProcess;
    } cases[] = {
        {"three frames in one process",
         {"--jobs", "1", "--width", "90", "--height", "60", "--frames", "0-2", "--set", "complexity=2.5"}, 3, 90 * 60, 3,
         true},
        {"a rectangle in workers",
         {"--jobs", "3", "--width", "120", "--height", "163", "--rect", "-5,13,101,150", "--frames", "1-2", "--set",
          "complexity=7"},
         2, 101 * 137, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--stats", "--out", (dir / "f_%d.png").string()});
        const ProgramResult run = Render(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> lines = Lines(run.err);
        ASSERT_FALSE(lines.empty());
        int frames = -1, used = 0;
        unsigned long long pixels = 0;
        double render = -1, encode = -1, write = -1, wall = -1, perOctave = -1;
        // The format must match the summary line word for word, and seven values must be read. %n
        // does not count as one; it stores how many characters were used.
        ASSERT_EQ(std::sscanf(lines.back().c_str(),
                              "summary: frames %d pixels %llu render-cpu-ms: %lf encode-cpu-ms: %lf write-ms: %lf "
                              "wall-ms: %lf ns-per-pixel-octave: %lf%n",
                              &frames, &pixels, &render, &encode, &write, &wall, &perOctave, &used),
                  7)
            << lines.back();
        // The match has to reach the end of the line, so extra text after the last figure fails
        // here.
        EXPECT_EQ(size_t(used), lines.back().size());
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(double(pixels), c.pixelsPerFrame * c.frames);
        EXPECT_GT(render, 0);
        EXPECT_GT(encode, 0);
        // The milliseconds are printed to a tenth, the figure to a hundredth.
        const double expected = render * 1e6 / (double(pixels) * c.octaves);
        // Half a hundredth for the printed figure, plus the effect of 0.05 ms of rounding in the
        // render time. For 16200 pixels and 3 octaves that second part is 50000 / 48600, about
        // 1.03 ns.
        EXPECT_NEAR(perOctave, expected, 0.005 + 0.05 * 1e6 / (double(pixels) * c.octaves));
        // Per frame, the times of the frame lines; a process's processor time
        // never runs ahead of the clock.
        // The processor time of encoding covers its writes too.
        double renderWall = 0, encodeWall = 0, writeWall = 0;
        // Adds up the frame lines. Other lines, such as the plan and the summary, yield fewer than
        // six values and are passed over.
        for (const std::string& line : lines) {
            double r = 0, e = 0, wr = -1;
            int f = 0, w = 0, h = 0;
            if (std::sscanf(line.c_str(), "frame %d %dx%d render-ms: %lf encode-ms: %lf write-ms: %lf", &f, &w, &h, &r,
                            &e, &wr) == 6) {
                EXPECT_GE(wr, 0) << line;
                renderWall += r;
                encodeWall += e;
                writeWall += wr;
            }
        }
        // Each printed time can be off by 0.05 ms, in the frame lines and in the total. For three
        // frames that is at most 0.2 ms, within the 0.3 ms allowed.
        EXPECT_LE(render, renderWall + 0.1 * c.frames);
        // Two rounded figures per frame go into this sum, hence twice the allowance.
        EXPECT_LE(encode, encodeWall + writeWall + 0.2 * c.frames);
        EXPECT_NEAR(write, writeWall, 0.1 * c.frames);
        // In a single process the steps follow one another, so the clock covers their sum. Workers
        // overlap, and their times may add up to more than the time that passed.
        if (c.oneProcess) {
            EXPECT_GE(wall, renderWall + encodeWall + writeWall - 0.1 * c.frames);
        }
    }
}

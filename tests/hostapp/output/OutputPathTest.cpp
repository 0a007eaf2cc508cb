// The temporary-file-and-rename write must not turn what stands at the
// output path into something else: a symbolic link stays a link (its target
// is replaced), and a device, a pipe or a directory is refused untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>

#include "RunProgram.h"

namespace fs = std::filesystem;

namespace {

// A small frame in this process, or a tall one that workers write in segments.
ProgramResult Render(const fs::path& out, bool workers = false)
{
    return RunEpihost({"render", "--jobs", workers ? "2" : "1", "--width", "8", "--height", workers ? "400" : "4",
                       "--out", out.string()});
}

TEST(OutputPath, SymbolicLinksStayLinksAndTheirTargetIsReplaced)
{
    ScratchDir dir;
    fs::create_directories(dir / "real");
    WriteFile(dir / "real" / "frame.png", "old");
    fs::create_symlink("real/frame.png", dir / "link.png");         // relative
    fs::create_symlink(dir / "link.png", dir / "chain.png");        // a link to a link
    fs::create_symlink(dir / "real" / "new.png", dir / "dangling.png");
    for (const char* name : {"link.png", "chain.png", "dangling.png"}) {
        SCOPED_TRACE(name);
        const ProgramResult r = Render(dir / name);
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_TRUE(fs::is_symlink(dir / name));
    }
    const std::string frame = ReadFile(dir / "real" / "frame.png");
    EXPECT_EQ("\x89PNG", frame.substr(0, 4));
    EXPECT_EQ(frame, ReadFile(dir / "real" / "new.png"));
    // No temporary files left beside either end of the links.
    EXPECT_EQ((std::vector<std::string>{"frame.png", "new.png"}), [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / "real"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }());
}

TEST(OutputPath, NodesThatAreNotRegularFilesAreRefusedUntouched)
{
    ScratchDir dir;
    ASSERT_EQ(0, mkfifo((dir / "pipe.png").c_str(), 0644));
    fs::create_directories(dir / "folder.png");
    fs::create_symlink(dir / "pipe.png", dir / "to-pipe.png");
    // A device node of our own (a copy of /dev/null's numbers): never the
    // system's, in case the refusal is broken.
    const bool device = mknod((dir / "null.png").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    struct Case {
        fs::path path;
        fs::file_type type;
        bool workers;
    };
    const Case cases[] = {
        {dir / "pipe.png", fs::file_type::fifo, false},
        {dir / "folder.png", fs::file_type::directory, false},
        {dir / "to-pipe.png", fs::file_type::fifo, false},
        {dir / "pipe.png", fs::file_type::fifo, true},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    if (device)
        all.push_back({dir / "null.png", fs::file_type::character, false});
    for (const Case& c : all) {
        SCOPED_TRACE(c.path.string());
        const ProgramResult r = Render(c.path, c.workers);
        EXPECT_EQ(1, r.status) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("not a regular file")) << r.err;
        EXPECT_EQ(c.type, fs::status(c.path).type());
    }
    EXPECT_EQ(device ? 4 : 3, std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()));
}

}  // namespace

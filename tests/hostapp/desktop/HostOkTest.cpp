// The host's OK takes what a field holds at that moment, whether it was
// typed or stepped and whether or not the user left the field first.
#include <gtest/gtest.h>

#include "ParamLine.h"
#include "RunProgram.h"

namespace {

struct Case {
    const char* what;
    const char* steps;
    bool deferred;
    const char* contrast;
};

TEST(HostOk, WhatAFieldHoldsWhenOkIsPressedIsKept)
{
    const Case cases[] = {
        {"stepped, live", "click 105 up\nok\n", false, "101"},
        {"typed, live", "click 104\nkey a ctrl\ntype 150\nok\n", false, "150"},
        {"stepped, deferred", "click 105 up\nok\n", true, "101"},
        {"typed, deferred", "click 104\nkey a ctrl\ntype 150\nok\n", true, "150"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "s.txt", c.steps);
        std::vector<std::string> args = {"edit", "--script", (dir / "s.txt").string(), "--out",
                                         (dir / "out.txt").string()};
        if (c.deferred)
            args.push_back("--deferred");
        const ProgramResult r = RunEpihost(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "ok\n" + (dir / "out.txt").string() + "\n");
        EXPECT_EQ(ParamValue(ReadFile(dir / "out.txt"), "contrast"), c.contrast) << ReadFile(dir / "out.txt");
    }
}

}  // namespace

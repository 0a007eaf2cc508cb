// An `epihost edit --script` run in a scratch directory: the script is
// written there, the log read back from there.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"

class EditSessionTest : public ::testing::Test {
protected:
    ScratchDir dir;

    // epihost edit --bundle BUNDLE --script session.txt --log log.jsonl ARGS...
    ProgramResult RunEdit(const std::string& bundle, const std::string& script, std::vector<std::string> args = {})
    {
        WriteFile(dir / "session.txt", script);
        args.insert(args.begin(), {"edit", "--bundle", bundle, "--script", (dir / "session.txt").string(), "--log",
                                   (dir / "log.jsonl").string()});
        return RunEpihost(args);
    }
    // One object per line of the log.
    std::vector<nlohmann::json> Log()
    {
        std::vector<nlohmann::json> lines;
        std::istringstream in(ReadFile(dir / "log.jsonl"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(nlohmann::json::parse(line));
        return lines;
    }
};

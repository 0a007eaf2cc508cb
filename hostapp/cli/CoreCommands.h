// The info, render and settings subcommands on the program's command line:
// their options and help, and running the one chosen. Each command's work
// is its Run* function (Commands.h).
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "Commands.h"
#include "RenderJob.h"

namespace epihost::cli {

// The exit statuses, for the help of the program and of its commands.
extern const char* const kExitCodesHelp;

class InfoCommand {
public:
    explicit InfoCommand(CLI::App& app);
    bool Chosen() const { return m_command->parsed(); }
    int Run() { return RunInfo(m_options); }

private:
    CLI::App* m_command;
    InfoOptions m_options;
};

class RenderCommand {
public:
    explicit RenderCommand(CLI::App& app);
    bool Chosen() const { return m_command->parsed(); }
    int Run();
    // The parsed command line checked as Run would, without rendering.
    RenderJob Check();
    // For commands that check render options of their own (farm).
    CLI::App* App() const { return m_command; }

private:
    const RenderOptions& Options();  // with what the command line gave

    CLI::App* m_command;
    RenderOptions m_options;
};

// settings defaults | write | show | check
class SettingsCommand {
public:
    explicit SettingsCommand(CLI::App& app);
    bool Chosen() const;
    int Run();

private:
    CLI::App* m_defaults;
    CLI::App* m_write;
    CLI::App* m_show;
    CLI::App* m_check;
    SettingsWriteOptions m_defaultsOptions, m_writeOptions;
    std::string m_showFile, m_checkFile;
};

}  // namespace epihost::cli

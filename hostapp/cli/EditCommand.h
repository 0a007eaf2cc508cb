// `epihost edit`: opens the plug-in's settings dialog over a composite image
// and keeps what the user confirms.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace epihost::cli {

struct EditOptions {
    std::string bundle;
    std::string settingsFile;
    std::vector<std::string> params;  // NAME=VALUE
    std::string background;           // empty: the checkerboard
    int width = 640, height = 480;
    bool widthGiven = false, heightGiven = false;
    std::string out;
    bool deferred = false;
    bool readonlyParams = false;
    std::string preview = "on";
    int hostVersion = 184;
    std::string script;
    std::string log;
    std::string backend;  // "headless", "desktop", or empty: desktop when a display is named
};

int RunEdit(const EditOptions& options);

// The subcommand on the command line: options, help, and running it.
class EditCommand {
public:
    explicit EditCommand(CLI::App& app);
    bool Chosen() const;
    int Run();

private:
    CLI::App* m_command = nullptr;
    EditOptions m_options;
};

}  // namespace epihost::cli

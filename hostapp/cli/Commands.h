// The epihost commands. Each returns the exit status or throws CliError.
#pragma once

#include <string>
#include <vector>

namespace epihost::cli {

struct InfoOptions {
    std::string bundle;
};

struct RenderOptions {
    std::string bundle;
    int width = 640, height = 480;
    bool widthGiven = false, heightGiven = false;
    int depth = 8;
    std::string pngLevel = "default";
    std::string out;
    std::string frames;      // "N" or "A-B"; empty: frame 0
    std::string rect;        // "L,T,R,B"; empty: the whole image
    double scale = 0;        // 0: full size
    std::string origin;      // "X,Y"
    std::string background = "black";
    std::string settingsFile;
    std::vector<std::string> sets;
    std::vector<std::string> params;
    std::string progress = "auto";
    std::string channelOrder = "bgra";
    int hostVersion = 184;
    int jobs = 0;        // worker processes; 0: one per available processor
    bool stats = false;  // a timing line per frame on stderr
    std::string exrType = "half", exrCompression = "zip";  // for .exr output
};

struct SettingsWriteOptions {
    std::string bundle;
    std::string out;
    std::string settingsFile;  // "settings write" only
    std::vector<std::string> sets;
};

int RunInfo(const InfoOptions& options);
int RunRender(const RenderOptions& options);
int RunSettingsDefaults(const SettingsWriteOptions& options);
int RunSettingsWrite(const SettingsWriteOptions& options);
int RunSettingsShow(const std::string& file);
int RunSettingsCheck(const std::string& file);

}  // namespace epihost::cli

// `epihost edit --log FILE`: one JSON object per line for everything the host
// sees of the dialog, with "t", the platform clock's time in seconds (virtual
// time on the headless backend):
//
//   {"t":0.5,"call":"SetValue","index":1,"value":250}
//   {"t":0.5,"call":"GetValue","index":1,"value":250}
//   {"t":0.5,"call":"SettingsChanged"}
//   {"t":0,"call":"RequestComposite","flag":1,"result":1}
//   {"t":0,"call":"DrawToPort","dst":[x,y,w,h],"src":[x,y,w,h]}
//   {"t":0,"event":"composite"}            an image delivered (code 3 follows)
//   {"t":0.2,"event":"beep"}
//   {"t":1,"event":"DialogNotify","code":1,"result":0}
//   {"t":2,"event":"end","outcome":"ok","settings":{NAME: VALUE},"params":{NAME: VALUE}}
//
// Settings are the archived values under their settings-file names,
// animatable values under their --param names.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Archive.h"
#include "HostCalls.h"

namespace epihost::cli {

class EditLog {
public:
    // Throws CliError(kExitFailure) when the file cannot be created.
    explicit EditLog(const std::filesystem::path& path);
    ~EditLog();
    EditLog(const EditLog&) = delete;
    EditLog& operator=(const EditLog&) = delete;

    void Call(const DialogCall& call);
    void Event(double time, const char* name);
    void Notify(double time, SInt32 code, SInt32 result);
    void End(double time, bool ok, const std::vector<ArchiveValue>& settings, const double* params);

private:
    void Line(const std::string& json);

    std::filesystem::path m_path;
    FILE* m_file = nullptr;
};

}  // namespace epihost::cli

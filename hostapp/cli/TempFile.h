// A file that appears only complete: written under a temporary name beside
// the target and renamed over it. The writing may pass from one process to
// another: one creates the file and releases it, the next opens it again.
#pragma once

#include <cstdio>
#include <filesystem>

namespace epihost::cli {

class TempFile {
public:
    // Creates a new temporary file for the target. Throws std::runtime_error.
    explicit TempFile(const std::filesystem::path& target);
    // Opens one made earlier (maybe by another process) to append to it; it
    // is never created again, so a file removed meanwhile stays removed.
    TempFile(const std::filesystem::path& target, const std::filesystem::path& temp);
    // Removes the file unless it was committed or released.
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    FILE* File() { return m_file; }
    const std::filesystem::path& Path() const { return m_path; }
    // Closes the file and leaves it for whoever writes the rest.
    void Release();
    // Flushes, syncs and renames the file over the target.
    void Commit();

private:
    void Close(bool sync);

    std::filesystem::path m_target, m_path;
    FILE* m_file = nullptr;
    bool m_keep = false;
};

// Whether the directory a file would be written to exists (the current
// directory for a bare name); *parent is set to it. Checked before long work,
// so that a mistyped path shows at once.
bool ParentDirectoryExists(const std::filesystem::path& file, std::filesystem::path* parent);

}  // namespace epihost::cli

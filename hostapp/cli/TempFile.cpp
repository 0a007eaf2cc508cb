#include "TempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace epihost::cli {

namespace fs = std::filesystem;

namespace {

// The file a write to `target` must replace: the end of a chain of symbolic
// links, so that the rename keeps the links. Anything there but a regular
// file (a device, a pipe, a directory) is refused: renaming over it would
// replace the node itself.
fs::path ReplaceableTarget(const fs::path& target)
{
    fs::path path = target;
    for (int hops = 0;; ++hops) {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(path, ec);
        if (ec || status.type() == fs::file_type::not_found)
            return path;
        if (status.type() == fs::file_type::regular)
            return path;
        if (status.type() != fs::file_type::symlink)
            throw std::runtime_error("cannot write " + target.string() + ": it is not a regular file");
        if (hops == 40)
            throw std::runtime_error("cannot write " + target.string() + ": too many levels of symbolic links");
        const fs::path link = fs::read_symlink(path, ec);
        if (ec)
            throw std::runtime_error("cannot write " + target.string() + ": " + ec.message());
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
}

}  // namespace

TempFile::TempFile(const fs::path& target) : m_target(ReplaceableTarget(target))
{
    const fs::path dir = m_target.has_parent_path() ? m_target.parent_path() : fs::path(".");
    // Appended piece by piece: GCC 12 warns falsely about "." + string.
    std::string name = ".";
    name += m_target.filename().string();
    name += ".XXXXXX";
    std::string pattern = (dir / name).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("cannot create a file in " + dir.string() + ": " + std::strerror(errno));
    // mkstemp makes the file private; give it the permissions a new file would get.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    m_path = pattern;
    m_file = fdopen(fd, "wb");
    if (!m_file) {
        close(fd);
        unlink(m_path.c_str());
        throw std::runtime_error("cannot open " + m_path.string());
    }
}

TempFile::TempFile(const fs::path& target, const fs::path& temp) : m_target(ReplaceableTarget(target)), m_path(temp)
{
    const int fd = open(temp.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + temp.string() + ": " + std::strerror(errno));
    m_file = fdopen(fd, "ab");
    if (!m_file) {
        close(fd);
        throw std::runtime_error("cannot open " + temp.string());
    }
}

TempFile::~TempFile()
{
    if (m_file)
        std::fclose(m_file);
    if (!m_keep)
        unlink(m_path.c_str());
}

void TempFile::Close(bool sync)
{
    const bool flushed = std::fflush(m_file) == 0 && (!sync || fsync(fileno(m_file)) == 0);
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (!flushed || !closed)
        throw std::runtime_error("cannot write " + m_target.string() + ": " + std::strerror(errno));
}

void TempFile::Release()
{
    Close(false);
    m_keep = true;
}

void TempFile::Commit()
{
    Close(true);
    if (std::rename(m_path.c_str(), m_target.c_str()) != 0)
        throw std::runtime_error("cannot create " + m_target.string() + ": " + std::strerror(errno));
    m_keep = true;
}

bool ParentDirectoryExists(const std::filesystem::path& file, std::filesystem::path* parent)
{
    *parent = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    return std::filesystem::is_directory(*parent, ec);
}

}  // namespace epihost::cli

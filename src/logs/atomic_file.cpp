/*
 * Writes a file by creating a uniquely named hidden temporary beside it, copying the old file's
 * mode, writing and syncing it, then renaming it over the target; the temporary is unlinked on any
 * failure after it was created.
 */
#include "logs/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace quelvane {

namespace {

std::error_code last_error()
{
    return {errno, std::generic_category()};
}

std::error_code write_all(int fd, std::string_view content)
{
    while (!content.empty()) {
        // write may store fewer bytes than asked; the loop resumes after them and retries on
        // EINTR.
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return last_error();
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace

std::error_code write_file_atomically(const std::filesystem::path &path, std::string_view content)
{
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path directory = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // The process id and a shared atomic counter keep names apart across processes and threads.
    const std::string base = "." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-";

    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = directory / (base + std::to_string(counter++));
        // 0666 lets the umask decide, as for any newly written file.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name clash is retried, up to 100 names; any other open error is returned at once.
        if (fd < 0 && errno != EEXIST)
            return last_error();
    }
    if (fd < 0)
        return std::make_error_code(std::errc::file_exists);

    // A file that is being replaced keeps its permissions.
    struct stat existing;
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);

    std::error_code error = write_all(fd, content);
    // Syncing before the rename keeps the new name from pointing at content not yet on disk.
    if (!error && ::fsync(fd) != 0)
        error = last_error();
    if (::close(fd) != 0 && !error)
        error = last_error();
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = last_error();
    if (error)
        ::unlink(temporary.c_str());
    return error;
}

}  // namespace quelvane

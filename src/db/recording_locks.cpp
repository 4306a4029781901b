#include "db/recording_locks.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quelvane {

namespace {

AppError lock_error(const std::string &session_id, int error)
{
    return AppError::database("Locking the recording " + session_id + " failed: " + std::strerror(error));
}

bool same_file(int fd, const std::filesystem::path &path)
{
    struct stat opened = {};
    struct stat named = {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev
           && opened.st_ino == named.st_ino;
}

/// Locks `fd` for this process without waiting; on failure `fd` is closed and the error says
/// whether another process holds the recording.
Result<void> lock_or_close(int fd, const std::string &session_id)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return {};
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        return AppError::database("Recording still in progress in another process: " + session_id);
    return lock_error(session_id, error);
}

}  // namespace

RecordingClaim::RecordingClaim(RecordingClaim &&other) noexcept
    : m_locks(std::exchange(other.m_locks, nullptr)),
      m_session_id(std::move(other.m_session_id)),
      m_taken_fd(std::exchange(other.m_taken_fd, -1))
{
}

RecordingClaim::~RecordingClaim()
{
    // The work failed: the recording is as unfinished as before, so whoever may end it later must be able to.
    if (m_taken_fd >= 0)
        ::close(m_taken_fd);
}

void RecordingClaim::ended()
{
    if (m_locks)
        m_locks->end(m_session_id, std::exchange(m_taken_fd, -1));
    m_locks = nullptr;
}

RecordingLocks::RecordingLocks(std::filesystem::path directory) : m_directory(std::move(directory)) {}

RecordingLocks::~RecordingLocks()
{
    // The files stay: they name recordings that did not finish, and their locks are free from now on.
    for (const auto &[session_id, fd] : m_held)
        ::close(fd);
}

std::filesystem::path RecordingLocks::file_for(const std::string &session_id) const
{
    // Ids from `session_start` are hex digits and dashes; anything else is escaped so that no id can
    // name a file outside the directory, and two ids never share a file.
    std::string name;
    for (const unsigned char c : session_id) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'
                           || c == '_';
        if (plain) {
            name += static_cast<char>(c);
        } else {
            static constexpr char hex[] = "0123456789abcdef";
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 0xF];
        }
    }
    return m_directory / (name + ".lock");
}

Result<bool> RecordingLocks::hold(const std::string &session_id)
{
    std::lock_guard guard(m_mutex);
    if (m_held.contains(session_id))
        return false;
    std::error_code created;
    std::filesystem::create_directories(m_directory, created);
    if (created)
        return AppError::database("Locking the recording " + session_id + " failed: " + created.message());
    const auto path = file_for(session_id);
    // A file removed between our open and our lock belonged to a recording that has just ended; the
    // lock on it would guard nothing, so a fresh file is taken.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return lock_error(session_id, errno);
        if (auto locked = lock_or_close(fd, session_id); !locked.ok())
            return std::move(locked).error();
        if (same_file(fd, path)) {
            m_held.emplace(session_id, fd);
            return true;
        }
        ::close(fd);
    }
    return lock_error(session_id, EAGAIN);
}

void RecordingLocks::drop(const std::string &session_id)
{
    end(session_id, -1);
}

bool RecordingLocks::recorded_elsewhere(const std::string &session_id)
{
    std::lock_guard guard(m_mutex);
    if (m_held.contains(session_id))
        return false;
    // No file: the recording was never locked (started before locks were kept) or has ended.
    const int fd = ::open(file_for(session_id).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}

Result<RecordingClaim> RecordingLocks::claim(const std::string &session_id)
{
    std::lock_guard guard(m_mutex);
    if (m_held.contains(session_id))
        return RecordingClaim(*this, session_id, -1);
    const int fd = ::open(file_for(session_id).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return RecordingClaim(*this, session_id, -1);
        return lock_error(session_id, errno);
    }
    if (auto locked = lock_or_close(fd, session_id); !locked.ok())
        return std::move(locked).error();
    return RecordingClaim(*this, session_id, fd);
}

void RecordingLocks::end(const std::string &session_id, int taken_fd)
{
    std::lock_guard guard(m_mutex);
    int fd = taken_fd;
    if (const auto held = m_held.find(session_id); held != m_held.end()) {
        fd = held->second;
        m_held.erase(held);
    }
    // Without a lock of ours, the file (if any) is not ours to remove.
    if (fd < 0)
        return;
    // Removed while still locked: whoever opens the name afterwards finds no file, and so no writer.
    std::error_code ignored;
    std::filesystem::remove(file_for(session_id), ignored);
    ::close(fd);
}

}  // namespace quelvane

#pragma once

#include "lib/result.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace quelvane {

class RecordingLocks;

/// The right to end one recording (save, stop, recover or discard it), held while that work runs.
class [[nodiscard]] RecordingClaim
{
public:
    RecordingClaim(RecordingClaim &&other) noexcept;
    RecordingClaim &operator=(RecordingClaim &&) = delete;
    RecordingClaim(const RecordingClaim &) = delete;
    RecordingClaim &operator=(const RecordingClaim &) = delete;
    /// Without `ended`, a lock taken only for the work is let go and a writer's own lock is kept.
    ~RecordingClaim();

    /// The recording is over: its lock and its lock file go.
    void ended();

private:
    friend class RecordingLocks;
    RecordingClaim(RecordingLocks &locks, std::string session_id, int taken_fd)
        : m_locks(&locks), m_session_id(std::move(session_id)), m_taken_fd(taken_fd)
    {
    }

    RecordingLocks *m_locks;
    std::string m_session_id;
    int m_taken_fd;  // taken for this claim alone; -1 when this process records the session or no one did
};

/// Which recordings have a live writer. The process that records a roast holds an advisory lock
/// (flock(2)) on a file named after its session, from `session_start` until the recording is saved or
/// discarded. The kernel lets go of it when the process ends, however it ends, so a recording cut short
/// by a crash or a kill is free to recover, while one that another process is still writing is not
/// offered and cannot be recovered or discarded from under it.
///
/// Locks are per open file, not per process: a second connection in the same process counts as
/// another writer, which is what a second back end in one process is.
class RecordingLocks
{
public:
    explicit RecordingLocks(std::filesystem::path directory);
    /// Lets go of every lock still held: those recordings become recoverable, as after a crash.
    ~RecordingLocks();
    RecordingLocks(const RecordingLocks &) = delete;
    RecordingLocks &operator=(const RecordingLocks &) = delete;

    /// Marks `session_id` as recorded by this connection. True when the lock was taken now, false when
    /// this connection already held it.
    Result<bool> hold(const std::string &session_id);
    /// Lets go of a lock `hold` took for a recording that never came to be, and removes its file.
    void drop(const std::string &session_id);

    /// True while another process (or connection) records `session_id`.
    bool recorded_elsewhere(const std::string &session_id);

    /// The right to end `session_id`: refused while another writer holds it. A recording whose
    /// writer is gone is locked for the duration of the claim, so two processes never end it at once.
    Result<RecordingClaim> claim(const std::string &session_id);

    const std::filesystem::path &directory() const { return m_directory; }

private:
    friend class RecordingClaim;
    std::filesystem::path file_for(const std::string &session_id) const;
    void end(const std::string &session_id, int taken_fd);

    std::filesystem::path m_directory;
    std::mutex m_mutex;
    std::map<std::string, int> m_held;  // session id → the descriptor holding its lock
};

}  // namespace quelvane

#pragma once

#include "serial/transport.h"

#include <memory>
#include <mutex>

namespace quelvane {

/// A second handle on a session's connection, kept so that another thread can cut short a read or
/// write that is blocked on a silent controller: `interrupt` shuts the connection down in both
/// directions, and the blocked call returns at once with an error.
///
/// The second handle keeps the connection open, so the owner of the session calls `release` once
/// the session is gone (or the interrupt is destroyed with it).
class StreamInterrupt
{
public:
    /// Clones `stream`; when cloning fails the interrupt does nothing (the time-outs still bound
    /// every read).
    explicit StreamInterrupt(Transport &stream);

    StreamInterrupt(const StreamInterrupt &) = delete;
    StreamInterrupt &operator=(const StreamInterrupt &) = delete;

    void interrupt();
    void release();
    /// True once `interrupt` was called.
    bool interrupted() const;

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<Transport> m_handle;
    bool m_interrupted = false;
};

}  // namespace quelvane

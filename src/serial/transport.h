#pragma once

#include "lib/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <system_error>

namespace quelvane {

/// The byte stream a protocol session talks over. `TcpSocket` is the real one; tests hand in their
/// own. Errors carry the operating system's code, so `message()` is the system's own text.
class Transport
{
public:
    virtual ~Transport() = default;

    /// Writes every byte of `data`, or fails.
    virtual Result<void, std::error_code> write_all(std::span<const std::uint8_t> data) = 0;
    /// One read of at most `buffer.size()` bytes, waiting up to the read time-out; 0 means the peer
    /// closed the connection.
    virtual Result<std::size_t, std::error_code> read_some(std::span<std::uint8_t> buffer) = 0;
    /// Drops whatever bytes have already arrived, without waiting for more.
    virtual void discard_pending() = 0;
    /// Sets the time-out of each later read (0 waits for ever).
    virtual std::error_code set_read_timeout(std::chrono::milliseconds timeout) = 0;
    /// The time-out of each read; 0 when reads wait for ever or the stream cannot tell.
    virtual std::chrono::milliseconds read_timeout() const { return {}; }
    /// A second handle on the same connection; the connection stays open while either lives.
    virtual Result<std::unique_ptr<Transport>, std::error_code> try_clone() = 0;
    /// Ends the connection in both directions for every handle on it, so that a read or write
    /// blocked on another thread returns at once. Streams without a connection need do nothing.
    virtual void shutdown() {}
};

/// The outcome of `read_exact`: how many bytes arrived, and why it stopped early if it did.
struct ExactRead
{
    std::size_t received = 0;
    std::error_code error;  // set when a read failed; clear with a short count means the peer closed

    bool complete(std::size_t wanted) const { return received == wanted; }
};

/// Reads until `buffer` is full, the peer closes, or a read fails.
ExactRead read_exact(Transport &stream, std::span<std::uint8_t> buffer);

}  // namespace quelvane

#pragma once

#include "serial/buffered_reader.h"
#include "serial/s7_frames.h"
#include "serial/transport.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace quelvane {

/// Memory area codes of S7 Read Var requests.
namespace s7_area {
inline constexpr std::uint8_t inputs = 0x81;
inline constexpr std::uint8_t outputs = 0x82;
inline constexpr std::uint8_t flags = 0x83;
inline constexpr std::uint8_t data_block = 0x84;
}  // namespace s7_area

/// An S7 client over ISO-on-TCP (TPKT, COTP class 0, S7 PDUs). One request at a time, on a stream
/// whose time-outs the caller set; the session owns the stream and closes it when destroyed.
/// Every failure is an `AppError::serial`; a failed call leaves the session usable.
class S7Session
{
public:
    /// The default PDU size when the controller's setup reply does not say.
    static constexpr std::uint16_t default_pdu_size = 240;

    /// Tries the called TSAPs in a fixed order over `stream`, then negotiates the PDU size.
    static Result<S7Session> connect(std::unique_ptr<Transport> stream);

    S7Session(S7Session &&) noexcept = default;
    S7Session &operator=(S7Session &&) noexcept = default;
    ~S7Session();

    /// Reads `count` bytes from data block `db` starting at byte `start`.
    Result<std::vector<std::uint8_t>> read_db(std::uint16_t db, std::uint16_t start, std::uint16_t count);
    /// Reads `count` bytes of a memory area (`s7_area`); `db` matters only for data blocks.
    Result<std::vector<std::uint8_t>> read_area(std::uint8_t area, std::uint16_t db, std::uint16_t start,
                                                std::uint16_t count);
    /// Reads the big-endian signed 16-bit value at `offset` of data block `db`.
    Result<std::int16_t> read_db_int(std::uint16_t db, std::uint16_t offset);

    Result<void> write_db_int(std::uint16_t db, std::uint16_t offset, std::int16_t value);
    /// Writes one bit; the bit address is `offset` × 8 + `bit`, so `bit` may exceed 7.
    Result<void> write_db_bool(std::uint16_t db, std::uint16_t offset, std::uint8_t bit, bool value);
    Result<void> write_db_real(std::uint16_t db, std::uint16_t offset, float value);

    /// Sets the stream's read time-out; a failure is ignored.
    void set_read_timeout(std::chrono::milliseconds timeout);

    std::uint16_t pdu_size() const { return m_pdu_size; }
    std::uint16_t pdu_reference() const { return m_pdu_reference; }

private:
    S7Session(std::unique_ptr<Transport> stream, std::uint16_t pdu_size);

    std::uint16_t next_reference() { return ++m_pdu_reference; }
    /// Drops stale bytes (a late reply to a request that timed out), then sends `request`.
    Result<void, std::error_code> send_request(std::span<const std::uint8_t> request);
    /// Reads the reply to the request just sent.
    Result<std::vector<std::uint8_t>> read_reply(std::string_view context);
    Result<void> write_value(std::span<const std::uint8_t> request, std::uint16_t db, s7::WriteKind kind);

    std::unique_ptr<Transport> m_stream;
    BufferedReader m_reader;
    bool m_at_reply_boundary = true;  // every byte of the last reply was read, and nothing more
    std::uint16_t m_pdu_reference = 1;
    std::uint16_t m_pdu_size = default_pdu_size;
};

}  // namespace quelvane

#include "serial/modbus_session.h"

#include "serial/hex_text.h"
#include "serial/modbus_frames.h"

#include <chrono>
#include <optional>
#include <string>

namespace quelvane {

namespace {

constexpr auto write_connection_timeout = std::chrono::seconds(3);

std::string closed_text(std::size_t received, std::size_t wanted)
{
    return "connection closed (read " + std::to_string(received) + "/" + std::to_string(wanted) + ")";
}

// A reply is waited for up to the stream's read time-out from its request, however many frames
// of other requests come first; otherwise each read would wait the whole time-out anew, and a peer
// answering old requests now and then would hold the call without end. Once such a frame was seen
// the stream's time-out is cut to what is left, and put back when the call ends.
class ReplyDeadline
{
public:
    explicit ReplyDeadline(Transport &stream) : m_stream(stream), m_start(std::chrono::steady_clock::now()) {}
    ~ReplyDeadline()
    {
        if (m_shortened)
            (void)m_stream.set_read_timeout(*m_timeout);
    }
    ReplyDeadline(const ReplyDeadline &) = delete;
    ReplyDeadline &operator=(const ReplyDeadline &) = delete;

    /// Cuts the stream's read time-out to what is left of the request's; false when nothing is.
    bool shorten()
    {
        if (!m_timeout)
            m_timeout = m_stream.read_timeout();  // asked only here: the usual exchange needs no extra system call
        if (m_timeout->count() == 0)
            return true;  // reads wait for ever, and so may the reply
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(m_start + *m_timeout - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        if (!m_stream.set_read_timeout(left))
            m_shortened = true;
        return true;
    }

private:
    Transport &m_stream;
    std::chrono::steady_clock::time_point m_start;
    std::optional<std::chrono::milliseconds> m_timeout;  // the stream's own
    bool m_shortened = false;
};

// Reads the 9-byte header of the reply to `transaction_id` sent to `unit_id`. A whole frame with
// another transaction or unit id (typically the late reply to a request that timed out) is read by
// its length and dropped, and the wait goes on. A short outcome counts only the bytes of a frame
// that may be the reply.
Result<ExactRead> read_reply_header(BufferedReader &reader, Transport &stream,
                                    std::span<std::uint8_t, modbus::reply_header_size> header,
                                    std::uint16_t transaction_id, std::uint8_t unit_id, ReplyDeadline &deadline)
{
    const auto timed_out = ExactRead{0, std::make_error_code(std::errc::timed_out)};
    for (bool first = true;; first = false) {
        if (!first && !deadline.shorten())
            return timed_out;
        const auto read = reader.read_exact(stream, header);
        if (!read.complete(header.size()))
            return read;
        const auto mbap = header.first<modbus::mbap_size>();
        if (modbus::answers(mbap, transaction_id, unit_id))
            return read;
        QV_TRY_ASSIGN(const std::size_t size, modbus::frame_size(mbap));
        if (!deadline.shorten())
            return timed_out;
        std::array<std::uint8_t, modbus::max_frame_size> rest;
        const std::size_t wanted = size - header.size();
        const auto dropped = reader.read_exact(stream, std::span(rest).first(wanted));
        if (!dropped.complete(wanted))
            return ExactRead{0, dropped.error};
    }
}

}  // namespace

ModbusSession::ModbusSession(std::unique_ptr<Transport> stream, std::uint8_t unit_id)
    : m_stream(std::move(stream)), m_unit_id(unit_id)
{
}

Result<void, std::error_code> ModbusSession::send_request(std::span<const std::uint8_t> request)
{
    // After an exchange that did not end with its whole reply (a time-out, an exception, a short
    // frame), the rest of that reply would put the next read out of step with the frames: drop what
    // has arrived (what comes later is told apart by its transaction id). After a clean exchange
    // nothing is owed, and the check would cost a system call.
    if (!m_at_reply_boundary || !m_reader.empty()) {
        m_reader.clear();
        m_stream->discard_pending();
    }
    m_at_reply_boundary = false;
    return m_stream->write_all(request);
}

Result<std::vector<std::uint16_t>> ModbusSession::read_registers(std::uint8_t function_code, std::uint16_t start,
                                                                 std::uint16_t count)
{
    ReplyDeadline deadline(*m_stream);
    const auto request = modbus::request(++m_transaction_id, m_unit_id, function_code, start, count);
    if (auto written = send_request(request); !written.ok())
        return AppError::serial("Modbus write failed: " + written.error().message());

    // TCP may split the reply anywhere, the header included.
    std::array<std::uint8_t, modbus::reply_header_size> header{};
    QV_TRY_ASSIGN(const auto header_read,
                  read_reply_header(m_reader, *m_stream, header, m_transaction_id, m_unit_id, deadline));
    if (header_read.error)
        return AppError::serial("Modbus read header failed: " + header_read.error.message());
    if (!header_read.complete(header.size()))
        return AppError::serial("Modbus response too short: " + std::to_string(header_read.received)
                                + " bytes (expected >= 9)");
    QV_TRY_ASSIGN(const std::size_t byte_count, modbus::check_read_header(header, function_code, count));

    std::vector<std::uint8_t> data(byte_count);
    const auto data_read = m_reader.read_exact(*m_stream, data);
    if (data_read.error)
        return AppError::serial("Modbus read data failed: " + data_read.error.message());
    if (!data_read.complete(data.size()))
        return AppError::serial("Modbus: connection closed during read");
    m_at_reply_boundary = true;
    return modbus::decode_registers(data);
}

Result<void> ModbusSession::write_single(std::uint8_t function_code, std::uint16_t address, std::uint16_t value)
{
    const std::string operation = function_code == modbus::write_coil ? "Modbus write coil" : "Modbus write register";
    ReplyDeadline deadline(*m_stream);
    const auto request = modbus::request(++m_transaction_id, m_unit_id, function_code, address, value);
    if (auto written = send_request(request); !written.ok())
        return AppError::serial(operation + " failed: " + written.error().message());

    // Only a complete echo proves the write; an exception reply is shorter than the echo.
    std::array<std::uint8_t, modbus::write_reply_size> reply{};
    QV_TRY_ASSIGN(auto read, read_reply_header(m_reader, *m_stream, std::span(reply).first<modbus::reply_header_size>(),
                                               m_transaction_id, m_unit_id, deadline));
    if (read.complete(modbus::reply_header_size) && modbus::is_exception(reply[7]))
        return AppError::serial(operation + " exception: code=0x" + hex_byte(reply[8]));
    if (read.complete(modbus::reply_header_size)) {
        const auto rest = m_reader.read_exact(*m_stream, std::span(reply).subspan(modbus::reply_header_size));
        read.received += rest.received;
        read.error = rest.error;
    }
    if (read.error)
        return AppError::serial(operation + " response failed: " + read.error.message());
    if (!read.complete(reply.size()))
        return AppError::serial(operation + " response failed: " + closed_text(read.received, reply.size()));
    m_at_reply_boundary = true;
    return {};
}

Result<void> ModbusSession::write_single_coil(std::uint16_t address, bool value)
{
    return write_single(modbus::write_coil, address, value ? 0xFF00 : 0x0000);
}

Result<void> ModbusSession::write_single_register(std::uint16_t address, std::uint16_t value)
{
    return write_single(modbus::write_register, address, value);
}

Result<TcpSocket> open_modbus_stream(std::string_view host, std::uint16_t port)
{
    auto endpoints = TcpSocket::resolve(host, port);
    if (!endpoints.ok())
        return AppError::serial("DNS resolve failed: " + endpoints.error().message());
    if (endpoints->empty())
        return AppError::serial("No address found");
    auto socket = TcpSocket::connect(endpoints->front(), write_connection_timeout);
    if (!socket.ok())
        return AppError::serial("Modbus write TCP connect failed: " + socket.error().message());
    (void)socket->set_read_timeout(write_connection_timeout);
    (void)socket->set_write_timeout(write_connection_timeout);
    return std::move(socket).value();
}

}  // namespace quelvane

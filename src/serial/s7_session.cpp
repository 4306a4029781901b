/*
 * Implements an S7 client session over a byte stream. connect tries each TSAP candidate on a
 * cloned handle until one gets a Connection Confirm, then negotiates the PDU size with a setup
 * request. Each read or write builds a request with the next PDU reference, sends it through
 * send_request, and gets the answer through read_reply, which reads whole TPKT frames and skips
 * frames that carry no COTP data. The BufferedReader and m_at_reply_boundary carry over between
 * calls: a reply left unfinished marks the session, so the next request first drops stale bytes.
 * Requests go one at a time, and each reply is read before the next send.
 */
#include "serial/s7_session.h"

#include "lib/log.h"
#include "serial/s7_frames.h"

#include <chrono>
#include <string>

namespace quelvane {

namespace {

// Formats a data block number in decimal for error contexts; for example, db 12 yields "12", so a
// message reads "S7 read DB12".
std::string db_text(std::uint16_t db)
{
    return std::to_string(db);
}

// Reads one whole TPKT frame, header included.
Result<std::vector<std::uint8_t>> read_tpkt(Transport &stream, BufferedReader &reader, std::string_view context)
{
    // The buffer starts with room for the TPKT header only; the length field in that header
    // decides how far the buffer grows.
    std::vector<std::uint8_t> frame(s7::tpkt_header_size);
    // Fills the whole span through the shared reader. An I/O error, or a stream that closes early,
    // becomes a serial error that names the context and how many bytes arrived, for example "read
    // 2/4".
    auto exact = [&](std::span<std::uint8_t> part) -> Result<void> {
        const auto read = reader.read_exact(stream, part);
        if (read.error)
            return AppError::serial(std::string(context) + ": read failed: " + read.error.message());
        if (!read.complete(part.size()))
            return AppError::serial(std::string(context) + ": connection closed (read "
                                    + std::to_string(read.received) + "/" + std::to_string(part.size()) + ")");
        return {};
    };
    QV_TRY(exact(frame));
    // The header's length counts the whole frame, header included. A length equal to the header
    // size therefore means no payload, and the second read is skipped.
    QV_TRY_ASSIGN(const std::size_t length,
                  s7::tpkt_length(std::span<const std::uint8_t, s7::tpkt_header_size>(frame.data(), 4), context));
    // Resizing keeps the header bytes already read, so the returned vector holds the complete
    // frame from its first byte.
    frame.resize(length);
    if (length > s7::tpkt_header_size)
        QV_TRY(exact(std::span(frame).subspan(s7::tpkt_header_size)));
    return frame;
}

// Reads the reply to a Read Var or Write Var request, passing over frames that carry no data unit.
Result<std::vector<std::uint8_t>> read_response(Transport &stream, BufferedReader &reader, std::string_view context)
{
    // At most three frames are read for one reply. Each frame without data is logged and uses up
    // one attempt. A read failure ends the loop at once through QV_TRY_ASSIGN rather than using up
    // an attempt.
    constexpr int attempts = 3;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        QV_TRY_ASSIGN(auto frame, read_tpkt(stream, reader, context));
        // Byte 5 is the COTP PDU type, which follows the 4-byte TPKT header and the COTP length
        // byte. Any frame shorter than 7 bytes is treated as a non-data frame and skipped.
        if (frame.size() >= 7 && frame[5] == s7::cotp_data)
            return frame;
        Log::warn("[s7] " + std::string(context) + ": skipping non-DT COTP frame (PDU type 0x"
                   + hex_byte(s7::cotp_pdu_type(frame)) + ", " + std::to_string(frame.size()) + " bytes, attempt "
                   + std::to_string(attempt) + ")");
    }
    return AppError::serial(std::string(context) + ": no S7 DT response after 3 attempts");
}

// One TSAP attempt on its own handle; the handle on a Connection Confirm.
Result<std::unique_ptr<Transport>> try_candidate(Transport &stream, const s7::TsapCandidate &candidate)
{
    // The request and reply go through a clone of the stream. Only a clone that receives a
    // Connection Confirm is returned; a rejected clone is dropped when this function returns.
    auto clone = stream.try_clone();
    if (!clone.ok())
        return AppError::serial("Failed to clone stream: " + clone.error().message());
    auto attempt = std::move(clone).value();
    const auto request = s7::connection_request(candidate);
    if (auto written = attempt->write_all(request); !written.ok())
        return AppError::serial("COTP write failed: " + written.error().message());
    // The confirm is taken from a single read_some into 256 bytes. check_connection_confirm judges
    // only the bytes that this read returned.
    std::array<std::uint8_t, 256> reply{};
    auto read = attempt->read_some(reply);
    if (!read.ok())
        return AppError::serial("Read failed: " + read.error().message());
    QV_TRY(s7::check_connection_confirm(std::span(reply).first(read.value())));
    return attempt;
}

}  // namespace

// Candidates are tried in the order of s7::tsap_candidates, and the first one that confirms wins.
// Only the last failure's message is kept for the error text.
Result<S7Session> S7Session::connect(std::unique_ptr<Transport> stream)
{
    std::unique_ptr<Transport> connected;
    std::string last_error;
    for (const auto &candidate : s7::tsap_candidates) {
        auto attempt = try_candidate(*stream, candidate);
        if (attempt.ok()) {
            connected = std::move(attempt).value();
            break;
        }
        last_error = attempt.error().message();
    }
    // Once a candidate is chosen, or every candidate has failed, the original handle is released;
    // from then on the session holds only the confirmed clone.
    stream.reset();
    if (!connected)
        return AppError::serial("S7 COTP: all TSAP combinations failed. Last error: " + last_error);

    if (auto written = connected->write_all(s7::setup_communication_request()); !written.ok())
        return AppError::serial("S7 setup write failed: " + written.error().message());
    // A local reader serves the setup reply and is then copied into the session at the end. If it
    // still holds extra bytes, the first send_request finds it non-empty and discards them.
    BufferedReader reader;
    QV_TRY_ASSIGN(const auto reply, read_tpkt(*connected, reader, "S7 setup"));
    QV_TRY_ASSIGN(const auto granted, s7::parse_setup_reply(reply));
    // When the setup reply gives no size, default_pdu_size is used. The resulting size is later
    // handed to parse_read_var_reply for every read.
    std::uint16_t pdu_size = default_pdu_size;
    if (granted) {
        pdu_size = *granted;
        // The log line stamps the negotiation with wall-clock seconds since the epoch, printed as
        // a fractional number.
        const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
        Log::info("[s7] negotiated PDU size: " + std::to_string(pdu_size) + " bytes (at "
                   + std::to_string(std::chrono::duration<double>(since_epoch).count()) + "s)");
    } else {
        Log::warn("[s7] could not parse PDU size, defaulting to 240");
    }
    S7Session session(std::move(connected), pdu_size);
    session.m_reader = reader;
    return session;
}

S7Session::S7Session(std::unique_ptr<Transport> stream, std::uint16_t pdu_size)
    : m_stream(std::move(stream)), m_pdu_size(pdu_size)
{
}

S7Session::~S7Session() = default;

// Does nothing on a moved-from session, whose stream pointer is null. The transport's result is
// discarded, as the header states.
void S7Session::set_read_timeout(std::chrono::milliseconds timeout)
{
    if (m_stream)
        (void)m_stream->set_read_timeout(timeout);
}

Result<void, std::error_code> S7Session::send_request(std::span<const std::uint8_t> request)
{
    // After an exchange that did not end with its whole reply (a time-out, a broken frame), its
    // reply or the rest of it may still come and would be read as the next reply: drop what has
    // arrived. After a clean exchange nothing is owed, and the check would cost a system call.
    if (!m_at_reply_boundary || !m_reader.empty()) {
        m_reader.clear();
        m_stream->discard_pending();
    }
    // The flag is cleared before the write. If the write fails, or the reply is not read to its
    // end, the session stays marked and the next request drops stale input first.
    m_at_reply_boundary = false;
    return m_stream->write_all(request);
}

Result<std::vector<std::uint8_t>> S7Session::read_reply(std::string_view context)
{
    QV_TRY_ASSIGN(auto frame, read_response(*m_stream, m_reader, context));
    // The flag is set only after a full data frame came back. Any failure before this point
    // returns early and leaves the flag false.
    m_at_reply_boundary = true;
    return frame;
}

Result<std::vector<std::uint8_t>> S7Session::read_db(std::uint16_t db, std::uint16_t start, std::uint16_t count)
{
    // The request carries the next PDU reference. The reply is checked against the data-block
    // flag, db, the requested count and the negotiated PDU size.
    const auto request = s7::read_var_request(next_reference(), s7_area::data_block, db, start, count);
    const std::string context = "S7 read DB" + db_text(db);
    if (auto written = send_request(request); !written.ok())
        return AppError::serial(context + " write failed: " + written.error().message());
    QV_TRY_ASSIGN(const auto frame, read_reply(context));
    return s7::parse_read_var_reply(frame, {true, db, count, m_pdu_size});
}

Result<std::vector<std::uint8_t>> S7Session::read_area(std::uint8_t area, std::uint16_t db, std::uint16_t start,
                                                       std::uint16_t count)
{
    // Passes false for the data-block flag; apart from that and its context text, it takes the
    // same path as read_db.
    const auto request = s7::read_var_request(next_reference(), area, db, start, count);
    if (auto written = send_request(request); !written.ok())
        return AppError::serial("S7 read area 0x" + hex_byte(area) + " write failed: " + written.error().message());
    QV_TRY_ASSIGN(const auto frame, read_reply("S7 read area"));
    return s7::parse_read_var_reply(frame, {false, db, count, m_pdu_size});
}

Result<std::int16_t> S7Session::read_db_int(std::uint16_t db, std::uint16_t offset)
{
    QV_TRY_ASSIGN(const auto data, read_db(db, offset, 2));
    if (data.size() < 2)
        return AppError::serial("S7 read_db_int DB" + db_text(db) + " byte " + std::to_string(offset)
                                + ": insufficient data");
    // The two bytes are combined big-endian. For example, 0x01 0x2C gives 300, and 0xFF 0xFE gives
    // 0xFFFE, which the cast turns into -2.
    return static_cast<std::int16_t>((data[0] << 8) | data[1]);
}

Result<void> S7Session::write_value(std::span<const std::uint8_t> request, std::uint16_t db, s7::WriteKind write_kind)
{
    // Chooses the context text used in errors. Int and Bool name the DB directly, and Real adds a
    // suffix; for example, db 5 with Real gives "S7 write DB5 REAL".
    const std::string context = write_kind == s7::WriteKind::Int    ? "S7 write DB" + db_text(db)
                                : write_kind == s7::WriteKind::Bool ? "S7 write bool DB" + db_text(db)
                                                                     : "S7 write DB" + db_text(db) + " REAL";
    if (auto written = send_request(request); !written.ok())
        return AppError::serial(context + " failed: " + written.error().message());
    QV_TRY_ASSIGN(const auto frame, read_reply(context));
    // The same write kind and db also go to the reply check, which can name the value type in its
    // error.
    return s7::check_write_var_reply(frame, write_kind, db);
}

Result<void> S7Session::write_db_int(std::uint16_t db, std::uint16_t offset, std::int16_t value)
{
    const auto request = s7::write_int_request(next_reference(), db, offset, value);
    return write_value(request, db, s7::WriteKind::Int);
}

Result<void> S7Session::write_db_bool(std::uint16_t db, std::uint16_t offset, std::uint8_t bit, bool value)
{
    const auto request = s7::write_bool_request(next_reference(), db, offset, bit, value);
    return write_value(request, db, s7::WriteKind::Bool);
}

Result<void> S7Session::write_db_real(std::uint16_t db, std::uint16_t offset, float value)
{
    const auto request = s7::write_real_request(next_reference(), db, offset, value);
    return write_value(request, db, s7::WriteKind::Real);
}

}  // namespace quelvane

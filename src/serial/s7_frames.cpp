#include "serial/s7_frames.h"

#include <bit>

namespace quelvane::s7 {

namespace {

void put_u16(std::uint8_t *out, std::uint16_t value)
{
    out[0] = static_cast<std::uint8_t>(value >> 8);
    out[1] = static_cast<std::uint8_t>(value & 0xFF);
}

std::uint16_t get_u16(std::span<const std::uint8_t> frame, std::size_t offset)
{
    return static_cast<std::uint16_t>((frame[offset] << 8) | frame[offset + 1]);
}

void put_bit_address(std::uint8_t *out, std::uint32_t bit_address)
{
    out[0] = static_cast<std::uint8_t>((bit_address >> 16) & 0xFF);
    out[1] = static_cast<std::uint8_t>((bit_address >> 8) & 0xFF);
    out[2] = static_cast<std::uint8_t>(bit_address & 0xFF);
}

// TPKT, COTP DT and the S7 Job header shared by Read Var and Write Var requests.
template <std::size_t N>
std::array<std::uint8_t, N> job_header(std::uint16_t pdu_reference, std::uint16_t data_length)
{
    std::array<std::uint8_t, N> frame{};
    frame[0] = 0x03;
    put_u16(&frame[2], static_cast<std::uint16_t>(N));
    frame[4] = 0x02;
    frame[5] = 0xF0;
    frame[6] = 0x80;
    frame[7] = 0x32;
    frame[8] = 0x01;
    put_u16(&frame[11], pdu_reference);
    put_u16(&frame[13], 14);
    put_u16(&frame[15], data_length);
    return frame;
}

// Write Var of one item in a data block: parameter block from offset 17, data part from 31.
template <std::size_t N>
std::array<std::uint8_t, N> write_request(std::uint16_t pdu_reference, std::uint8_t transport_size,
                                          std::uint16_t db, std::uint32_t bit_address, std::uint8_t data_transport,
                                          std::uint16_t length_bits)
{
    auto frame = job_header<N>(pdu_reference, static_cast<std::uint16_t>(N - 31));
    const std::uint8_t parameters[] = {0x05, 0x01, 0x12, 0x0A, 0x10, transport_size, 0x00, 0x01};
    std::copy(std::begin(parameters), std::end(parameters), &frame[17]);
    put_u16(&frame[25], db);
    frame[27] = 0x84;
    put_bit_address(&frame[28], bit_address);
    frame[31] = 0x00;
    frame[32] = data_transport;
    put_u16(&frame[33], length_bits);
    return frame;
}

std::string write_prefix(WriteKind kind, std::uint16_t db)
{
    switch (kind) {
    case WriteKind::Int: return "S7 write DB" + std::to_string(db);
    case WriteKind::Bool: return "S7 write bool DB" + std::to_string(db);
    case WriteKind::Real: return "S7 write DB" + std::to_string(db) + " REAL";
    }
    return {};
}

}  // namespace

std::array<std::uint8_t, 22> connection_request(const TsapCandidate &called)
{
    return {0x03, 0x00, 0x00, 0x16,                            // TPKT, length 22
            0x11, 0xE0, 0x00, 0x00, 0x00, 0x01, 0x00,          // COTP CR, class 0
            0xC0, 0x01, 0x0A,                                  // TPDU size 1024
            0xC1, 0x02, 0x01, 0x00,                            // calling TSAP
            0xC2, 0x02, called.connection_type, called.rack_slot};
}

std::array<std::uint8_t, 25> setup_communication_request()
{
    return {0x03, 0x00, 0x00, 0x19, 0x02, 0xF0, 0x80, 0x32, 0x01, 0x00, 0x00, 0x04, 0x00,
            0x00, 0x08, 0x00, 0x00, 0xF0, 0x00, 0x00, 0x01, 0x00, 0x01, 0x01, 0xE0};
}

std::array<std::uint8_t, 31> read_var_request(std::uint16_t pdu_reference, std::uint8_t area, std::uint16_t db,
                                              std::uint16_t start, std::uint16_t count)
{
    auto frame = job_header<31>(pdu_reference, 0);
    const std::uint8_t parameters[] = {0x04, 0x01, 0x12, 0x0A, 0x10, 0x02};
    std::copy(std::begin(parameters), std::end(parameters), &frame[17]);
    put_u16(&frame[23], count);
    put_u16(&frame[25], db);
    frame[27] = area;
    put_bit_address(&frame[28], static_cast<std::uint32_t>(start) * 8);
    return frame;
}

std::array<std::uint8_t, 37> write_int_request(std::uint16_t pdu_reference, std::uint16_t db, std::uint16_t offset,
                                               std::int16_t value)
{
    auto frame = write_request<37>(pdu_reference, 0x04, db, static_cast<std::uint32_t>(offset) * 8, 0x04, 16);
    put_u16(&frame[35], static_cast<std::uint16_t>(value));
    return frame;
}

std::array<std::uint8_t, 36> write_bool_request(std::uint16_t pdu_reference, std::uint16_t db, std::uint16_t offset,
                                                std::uint8_t bit, bool value)
{
    auto frame = write_request<36>(pdu_reference, 0x01, db, static_cast<std::uint32_t>(offset) * 8 + bit, 0x03, 1);
    frame[35] = value ? 0x01 : 0x00;
    return frame;
}

std::array<std::uint8_t, 39> write_real_request(std::uint16_t pdu_reference, std::uint16_t db, std::uint16_t offset,
                                                float value)
{
    auto frame = write_request<39>(pdu_reference, 0x08, db, static_cast<std::uint32_t>(offset) * 8, 0x04, 32);
    const auto bits = std::bit_cast<std::uint32_t>(value);
    put_u16(&frame[35], static_cast<std::uint16_t>(bits >> 16));
    put_u16(&frame[37], static_cast<std::uint16_t>(bits & 0xFFFF));
    return frame;
}

Result<std::size_t> tpkt_length(std::span<const std::uint8_t, tpkt_header_size> header, std::string_view context)
{
    if (header[0] != 0x03)
        return AppError::serial(std::string(context) + ": invalid TPKT version 0x" + hex_byte(header[0]));
    const std::size_t length = get_u16(header, 2);
    if (length < tpkt_header_size || length > max_tpkt_length)
        return AppError::serial(std::string(context) + ": invalid TPKT length " + std::to_string(length));
    return length;
}

std::uint8_t cotp_pdu_type(std::span<const std::uint8_t> frame)
{
    return frame.size() >= 6 ? frame[5] : 0;
}

Result<void> check_connection_confirm(std::span<const std::uint8_t> reply)
{
    if (reply.size() <= 6)
        return AppError::serial("Response too short: " + std::to_string(reply.size()) + " bytes");
    if (reply[5] != cotp_connection_confirm)
        return AppError::serial("COTP rejected (PDU type 0x" + hex_byte(reply[5]) + ")");
    return {};
}

Result<std::optional<std::uint16_t>> parse_setup_reply(std::span<const std::uint8_t> frame)
{
    if (frame.size() < 12)
        return AppError::serial("S7 setup response too short: " + std::to_string(frame.size()) + " bytes");
    if (frame[7] != 0x32)
        return AppError::serial("S7 setup: invalid protocol ID 0x" + hex_byte(frame[7]));
    if (frame[8] != 0x03)
        return AppError::serial("S7 setup: expected Ack_Data (0x03), got 0x" + hex_byte(frame[8]));
    if (frame.size() >= 27)
        return std::optional<std::uint16_t>(get_u16(frame, 25));
    return std::optional<std::uint16_t>();
}

std::string_view return_code_name(std::uint8_t code)
{
    switch (code) {
    case 0x01: return "Hardware error";
    case 0x03: return "Accessing the object not allowed";
    case 0x05: return "Invalid address";
    case 0x06: return "Data type not supported";
    case 0x0A: return "Object does not exist";
    default: return "Unknown";
    }
}

Result<std::vector<std::uint8_t>> parse_read_var_reply(std::span<const std::uint8_t> frame, const ReadVarContext &context)
{
    const std::string db_prefix = "S7 read DB" + std::to_string(context.db);
    const auto n = frame.size();
    if (n <= 18)
        return AppError::serial((context.data_block ? db_prefix : std::string("S7 read area"))
                                + " response too short: " + std::to_string(n) + " bytes");
    const std::uint8_t rosctr = frame[8];
    if (rosctr != 0x03) {
        if (context.data_block)
            return AppError::serial("S7 read: expected Ack_Data, got ROSCTR 0x" + hex_byte(rosctr));
        if (rosctr == 0x02)
            return AppError::serial("S7 read area: PLC Ack without data (size " + std::to_string(context.count)
                                    + " may exceed PDU " + std::to_string(context.pdu_size) + ")");
        return AppError::serial("S7 read area: expected Ack_Data, got 0x" + hex_byte(rosctr));
    }
    if (frame[17] != 0) {
        const std::string detail = " error: class=0x" + hex_byte(frame[17]) + " code=0x" + hex_byte(frame[18]);
        return AppError::serial((context.data_block ? db_prefix : std::string("S7 read area")) + detail);
    }
    const std::size_t parameter_length = get_u16(frame, 13);
    const std::size_t data_offset = 23 + parameter_length;
    if (n < data_offset) {
        if (context.data_block)
            return AppError::serial(db_prefix + ": data area offset " + std::to_string(data_offset) + " exceeds response "
                                    + std::to_string(n));
        return AppError::serial("S7 read area: data area truncated");
    }
    const std::size_t item = 19 + parameter_length;
    const std::uint8_t return_code = frame[item];
    if (return_code != 0xFF) {
        if (context.data_block)
            return AppError::serial(db_prefix + ": return 0x" + hex_byte(return_code) + " ("
                                    + std::string(return_code_name(return_code)) + ")");
        return AppError::serial("S7 read area: return code 0x" + hex_byte(return_code));
    }
    const std::uint8_t transport_size = frame[item + 1];
    std::size_t length = get_u16(frame, item + 2);
    if (transport_size == 0x04)
        length /= 8;
    length = std::min(length, n - data_offset);
    return std::vector<std::uint8_t>(frame.begin() + static_cast<std::ptrdiff_t>(data_offset),
                                     frame.begin() + static_cast<std::ptrdiff_t>(data_offset + length));
}

Result<void> check_write_var_reply(std::span<const std::uint8_t> frame, WriteKind kind, std::uint16_t db)
{
    const auto n = frame.size();
    if (n <= 18) {
        const std::string prefix = kind == WriteKind::Bool ? std::string("S7 write bool") : write_prefix(kind, db);
        return AppError::serial(prefix + " response too short: " + std::to_string(n) + " bytes");
    }
    if (frame[8] != 0x03) {
        const std::string_view prefix = kind == WriteKind::Int    ? "S7 write"
                                        : kind == WriteKind::Bool ? "S7 write bool"
                                                                  : "S7 write REAL";
        return AppError::serial(std::string(prefix) + ": expected Ack_Data, got 0x" + hex_byte(frame[8]));
    }
    if (frame[17] != 0)
        return AppError::serial(write_prefix(kind, db) + " error: class=0x" + hex_byte(frame[17]) + " code=0x"
                                + hex_byte(frame[18]));
    const std::size_t item = 19 + static_cast<std::size_t>(get_u16(frame, 13));
    if (item < n && frame[item] != 0xFF)
        return AppError::serial(write_prefix(kind, db) + " return code: 0x" + hex_byte(frame[item]));
    return {};
}

}  // namespace quelvane::s7

/*
 * Answers S7 clients over ISO-on-TCP for the simulated controller. `serve` reads one TPKT frame at
 * a time and answers COTP connection requests through `connection_reply` and S7 jobs through
 * `job_reply`. Each job first passes the shared fault switch, which can suppress the answer or
 * close the connection. The PDU size granted by setup is a local of `serve`, so each connection
 * negotiates its own. Reads and writes go to `PlcMemory`, whose status becomes the item return
 * code.
 */
#include "s7_server.h"

#include "big_endian.h"

#include <algorithm>
#include <random>

namespace quelvane::sim {

namespace {

constexpr std::uint8_t cotp_connection_request = 0xE0;
constexpr std::uint8_t cotp_connection_confirm = 0xD0;
constexpr std::uint8_t cotp_disconnect_request = 0x80;
constexpr std::uint8_t cotp_data = 0xF0;
constexpr std::uint8_t function_setup = 0xF0;
constexpr std::uint8_t function_read = 0x04;
constexpr std::uint8_t function_write = 0x05;

/// TPKT + COTP DT + S7 header of an acknowledgement; parameters and data are appended by the
/// caller, then `finish` writes the lengths.
std::vector<std::uint8_t> ack_header(std::uint8_t rosctr, std::uint16_t reference, std::uint8_t error_class,
                                     std::uint8_t error_code)
{
    // The header is 19 bytes: 11 fixed, then reference, two zeroed lengths and the error pair.
    // That is why `finish` subtracts 19.
    std::vector<std::uint8_t> out{0x03, 0x00, 0x00, 0x00, 0x02, 0xF0, 0x80, 0x32, rosctr, 0x00, 0x00};
    push16(out, reference);
    push16(out, 0);  // parameter length
    push16(out, 0);  // data length
    out.push_back(error_class);
    out.push_back(error_code);
    return out;
}

// Must run after the whole reply is appended. Example: a write acknowledgement of 19 + 3 bytes
// with parameter_length 2 gets a total of 22 and a data length of 22 - 19 - 2 = 1.
void finish(std::vector<std::uint8_t> &out, std::size_t parameter_length)
{
    const std::size_t data_length = out.size() - 19 - parameter_length;
    out[2] = static_cast<std::uint8_t>(out.size() >> 8);
    out[3] = static_cast<std::uint8_t>(out.size() & 0xFF);
    out[13] = static_cast<std::uint8_t>(parameter_length >> 8);
    out[14] = static_cast<std::uint8_t>(parameter_length & 0xFF);
    out[15] = static_cast<std::uint8_t>(data_length >> 8);
    out[16] = static_cast<std::uint8_t>(data_length & 0xFF);
}

// Unknown transport sizes give 0, which callers turn into an error item status.
std::size_t element_size(std::uint8_t transport)
{
    switch (transport) {
    case 0x01: case 0x02: case 0x03: return 1;  // BIT, BYTE, CHAR
    case 0x04: case 0x05: return 2;             // WORD, INT
    case 0x06: case 0x07: case 0x08: return 4;  // DWORD, DINT, REAL
    default: return 0;
    }
}

}  // namespace

S7Server::S7Server(PlcMemory &memory, FaultSwitch &faults, Options options)
    : m_memory(memory), m_faults(faults), m_options(std::move(options))
{
}

S7Server::~S7Server()
{
    stop();
}

void S7Server::serve(int fd)
{
    std::mt19937 random(static_cast<std::uint32_t>(fd) * 104729u);
    // Every connection starts at the configured maximum until a setup job narrows it.
    std::uint16_t pdu_size = m_options.max_pdu;
    std::vector<std::uint8_t> frame;
    while (!stopping()) {
        std::uint8_t tpkt[4];
        if (!read_exact(fd, tpkt))
            return;
        const std::uint16_t length = be16(tpkt + 2);
        // A bad version or length ends the connection instead of skipping, since the next frame
        // boundary would be unknown.
        if (tpkt[0] != 3 || length < 7 || length > 4096)
            return;
        frame.assign(tpkt, tpkt + 4);
        frame.resize(length);
        if (!read_exact(fd, std::span(frame).subspan(4)))
            return;

        std::vector<std::uint8_t> reply;
        // Byte 5 is the COTP PDU type, after four TPKT bytes and the COTP length byte.
        if (frame[5] == cotp_connection_request) {
            reply = connection_reply(frame);
        } else if (frame[5] == cotp_data && frame.size() >= 19 && frame[7] == 0x32) {
            // Counted before the fault decision, so skipped and dropped jobs still count;
            // connection requests bypass the fault switch.
            ++m_requests;
            switch (apply_fault(fd, m_faults.next(), random, 8, 32)) {
            case FaultOutcome::Answer: break;
            case FaultOutcome::Skip: continue;
            case FaultOutcome::Drop: return;
            }
            reply = job_reply(frame, pdu_size);
        } else {
            continue;  // anything else (data acknowledgements, expedited data) needs no answer
        }
        if (!write_all(fd, reply))
            return;
    }
}

std::vector<std::uint8_t> S7Server::connection_reply(const std::vector<std::uint8_t> &request) const
{
    // Find the called TSAP among the request's parameters.
    std::uint16_t called = 0;
    std::uint16_t calling = 0x0100;
    // The COTP length byte counts the bytes after itself, so parameters run from offset 11 to 5
    // plus that value, clipped to the frame. An overrunning parameter ends the scan and leaves the
    // defaults.
    const std::size_t end = std::min(request.size(), std::size_t(5) + request[4]);
    for (std::size_t at = 11; at + 2 <= end;) {
        const std::uint8_t code = request[at];
        const std::uint8_t size = request[at + 1];
        if (at + 2 + size > end)
            break;
        if (size == 2 && code == 0xC2)
            called = be16(&request[at + 2]);
        if (size == 2 && code == 0xC1)
            calling = be16(&request[at + 2]);
        at += 2 + size;
    }
    const auto &accepted = m_options.accepted_tsaps;
    const bool ok = accepted.empty() || std::find(accepted.begin(), accepted.end(), called) != accepted.end();
    // A frame may be only 7 bytes, so the client's reference is echoed only when present.
    const std::uint8_t their_reference_hi = request.size() > 9 ? request[8] : 0;
    const std::uint8_t their_reference_lo = request.size() > 9 ? request[9] : 0;
    if (!ok) {
        // Disconnect request, reason 0x81 ("invalid address"); the TCP connection stays open.
        return {0x03, 0x00, 0x00, 0x0B, 0x06, cotp_disconnect_request, their_reference_hi, their_reference_lo,
                0x00, 0x01, 0x81};
    }
    // 16 bytes here plus 6 for the two TSAPs make 22, so the COTP length byte is 22 - 5 = 17.
    std::vector<std::uint8_t> reply{0x03, 0x00, 0x00, 0x16, 0x11, cotp_connection_confirm, their_reference_hi,
                                    their_reference_lo, 0x00, 0x01, 0x00, 0xC0, 0x01, 0x0A, 0xC1, 0x02};
    push16(reply, calling);
    reply.push_back(0xC2);
    reply.push_back(0x02);
    push16(reply, called);
    return reply;
}

std::vector<std::uint8_t> S7Server::job_reply(const std::vector<std::uint8_t> &request, std::uint16_t &pdu_size)
{
    // The S7 header starts at 7: type at 8, reference at 11, parameter length at 13, parameters
    // from 17.
    const std::uint16_t reference = be16(&request[11]);
    const std::uint16_t parameter_length = be16(&request[13]);
    if (request[8] != 0x01 || parameter_length == 0 || request.size() < std::size_t(17) + parameter_length) {
        auto reply = ack_header(0x02, reference, 0x84, 0x04);  // syntax error in the job
        finish(reply, 0);
        return reply;
    }
    const std::uint8_t function = request[17];

    if (function == function_setup && parameter_length >= 8) {
        // Example: a request for 480 with max_pdu 240 grants 240, and 0 grants the maximum. The
        // value goes back through `pdu_size` and limits later reads on this connection.
        const std::uint16_t wanted = be16(&request[23]);
        pdu_size = wanted == 0 ? m_options.max_pdu : std::min(wanted, m_options.max_pdu);
        auto reply = ack_header(0x03, reference, 0, 0);
        for (std::uint8_t byte : {function_setup, std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{1},
                                  std::uint8_t{0}, std::uint8_t{1}})
            reply.push_back(byte);
        push16(reply, pdu_size);
        finish(reply, 8);
        return reply;
    }

    // Only single-item jobs in this one item format are served; others get the "not supported"
    // acknowledgement.
    const bool one_item = parameter_length >= 14 && request[18] == 1 && request[19] == 0x12 && request[21] == 0x10;
    if ((function != function_read && function != function_write) || !one_item) {
        auto reply = ack_header(0x02, reference, 0x81, 0x04);  // function not supported here
        finish(reply, 0);
        return reply;
    }
    const std::uint8_t transport = request[22];
    const std::uint16_t count = be16(&request[23]);
    const std::uint16_t db = be16(&request[25]);
    const std::uint8_t area = request[27];
    // The address counts bits; reads and byte writes divide by 8, and bit writes pass it whole.
    const std::uint32_t bit_address = std::uint32_t(request[28]) << 16 | std::uint32_t(request[29]) << 8 | request[30];

    if (function == function_read) {
        const std::size_t size = element_size(transport) * count;
        // 18 bytes are the 12-byte S7 header, 2 parameter bytes and the 4-byte data item header.
        // Example: 60 REALs need 240 + 18 = 258, over a PDU of 240.
        if (size + 18 > pdu_size) {
            // The reply would not fit the PDU: the controller refuses the job without data.
            auto reply = ack_header(0x02, reference, 0x85, 0x00);
            finish(reply, 0);
            return reply;
        }
        std::vector<std::uint8_t> bytes;
        const auto status = size == 0 ? PlcMemory::S7Status::TypeNotSupported
                                      : m_memory.s7_read(area, db, bit_address / 8, static_cast<std::uint32_t>(size), bytes);
        auto reply = ack_header(0x03, reference, 0, 0);
        reply.push_back(function_read);
        reply.push_back(1);
        reply.push_back(static_cast<std::uint8_t>(status));
        // A failed item still carries a zero-length data item header.
        if (status == PlcMemory::S7Status::Ok) {
            reply.push_back(0x04);  // length in bits
            push16(reply, static_cast<std::uint16_t>(bytes.size() * 8));
            reply.insert(reply.end(), bytes.begin(), bytes.end());
        } else {
            reply.push_back(0x00);
            push16(reply, 0);
        }
        finish(reply, 2);
        return reply;
    }

    // Write Var: the data item follows the parameters.
    const std::size_t data_at = 17 + parameter_length;
    // Stays TypeNotSupported when the data item header is missing, the transport is unknown, or a
    // BIT write has more than one element.
    PlcMemory::S7Status status = PlcMemory::S7Status::TypeNotSupported;
    if (request.size() >= data_at + 4) {
        const std::uint8_t *value = &request[data_at + 4];
        const std::size_t available = request.size() - (data_at + 4);
        if (transport == 0x01 && count == 1 && available >= 1) {
            status = m_memory.s7_write_bit(area, db, bit_address, value[0] != 0);
        } else if (const std::size_t size = element_size(transport) * count; size != 0 && transport != 0x01) {
            // Data shorter than the declared item is refused, not written in part.
            status = available >= size ? m_memory.s7_write(area, db, bit_address / 8, std::span(value, size))
                                       : PlcMemory::S7Status::InvalidAddress;
        }
    }
    auto reply = ack_header(0x03, reference, 0, 0);
    reply.push_back(function_write);
    reply.push_back(1);
    reply.push_back(static_cast<std::uint8_t>(status));
    finish(reply, 2);
    return reply;
}

}  // namespace quelvane::sim

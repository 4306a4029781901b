/*
 * Answers Modbus TCP requests from the simulated controller's memory, one connected descriptor per
 * serve call. Each request is read as a 7-byte MBAP header plus the rest of its PDU and counted.
 * It then passes through the shared FaultSwitch, which may let it through, skip it or drop the
 * connection. Requests that get through are answered from PlcMemory or with an exception reply.
 * Replies echo the request's transaction id, protocol id and unit id.
 */
#include "modbus_server.h"

#include "big_endian.h"

#include <random>
#include <vector>

namespace quelvane::sim {

namespace {

constexpr std::uint8_t illegal_function = 1;
constexpr std::uint8_t illegal_address = 2;
constexpr std::uint8_t illegal_value = 3;

/// MBAP header for a reply whose PDU (function byte onwards) is `pdu_length` bytes.
std::vector<std::uint8_t> reply_header(const std::uint8_t *request, std::size_t pdu_length)
{
    // The MBAP length field counts the unit id plus the PDU, hence the +1; request[6] is the unit
    // id.
    std::vector<std::uint8_t> out(request, request + 4);  // transaction id and protocol id echoed
    push16(out, static_cast<std::uint16_t>(pdu_length + 1));
    out.push_back(request[6]);
    return out;
}

std::vector<std::uint8_t> exception_reply(const std::uint8_t *request, std::uint8_t function, std::uint8_t code)
{
    // An exception PDU is two bytes: the function code with its high bit set, then the exception
    // code.
    auto out = reply_header(request, 2);
    out.push_back(static_cast<std::uint8_t>(function | 0x80));
    out.push_back(code);
    return out;
}

}  // namespace

ModbusServer::ModbusServer(PlcMemory &memory, FaultSwitch &faults, Options options)
    : m_memory(memory), m_faults(faults), m_options(options)
{
}

ModbusServer::~ModbusServer()
{
    stop();
}

void ModbusServer::serve(int fd)
{
    // This generator goes to apply_fault. Seeding it from the descriptor gives the same sequence
    // each time a descriptor number is reused.
    std::mt19937 random(static_cast<std::uint32_t>(fd) * 7919u);
    std::vector<std::uint8_t> frame;
    while (!stopping()) {
        std::uint8_t header[7];
        if (!read_exact(fd, header))
            return;
        const std::uint16_t length = be16(header + 4);
        // A nonzero protocol id ends the connection. The length must be at least 2 to hold a unit
        // id and a function code. A length of 254 keeps the whole frame within Modbus's 260-byte
        // limit (7 + 253).
        if (be16(header + 2) != 0 || length < 2 || length > 254)
            return;  // not Modbus: drop the connection as a controller would
        frame.assign(header, header + 7);
        // The header already holds the unit id, so length - 1 bytes remain. For example, a length
        // of 6 gives a 12-byte frame.
        frame.resize(7 + length - 1);
        if (!read_exact(fd, std::span(frame).subspan(7)))
            return;
        // Counted before the fault step, so skipped and dropped requests are included.
        ++m_requests;

        switch (apply_fault(fd, m_faults.next(), random, 9, 12)) {
        case FaultOutcome::Answer: break;
        case FaultOutcome::Skip: continue;
        case FaultOutcome::Drop: return;
        }

        const std::uint8_t function = frame[7];
        const std::uint8_t *pdu = frame.data() + 7;
        std::vector<std::uint8_t> reply;
        // Every supported function needs four bytes after the function code. A frame shorter than
        // 12 bytes therefore gets Illegal Data Value whatever its function, even an unsupported
        // one.
        if (frame.size() < 12) {
            reply = exception_reply(frame.data(), function, illegal_value);
        } else if (function == 3 || function == 4) {
            const std::uint16_t start = be16(pdu + 1);
            const std::uint16_t count = be16(pdu + 3);
            std::vector<std::uint16_t> values;
            // 125 registers is the Modbus limit for one read, which keeps the byte count within
            // 250.
            if (function == 4 && !m_options.input_registers)
                reply = exception_reply(frame.data(), function, illegal_function);
            else if (count == 0 || count > 125)
                reply = exception_reply(frame.data(), function, illegal_value);
            else if (!m_memory.read_registers(function == 3, start, count, values))
                reply = exception_reply(frame.data(), function, illegal_address);
            else {
                // The PDU is the function byte, a byte count and 2 bytes per register. For
                // example, count 3 gives a PDU of 8 bytes and a length field of 9.
                reply = reply_header(frame.data(), 2 + 2 * std::size_t(count));
                reply.push_back(function);
                reply.push_back(static_cast<std::uint8_t>(2 * count));
                for (const auto value : values)
                    push16(reply, value);
            }
        } else if (function == 5) {
            // Only FF00 (on) and 0000 (off) are legal coil values.
            const std::uint16_t value = be16(pdu + 3);
            if (value != 0xFF00 && value != 0x0000)
                reply = exception_reply(frame.data(), function, illegal_value);
            else if (!m_memory.write_coil(be16(pdu + 1), value == 0xFF00))
                reply = exception_reply(frame.data(), function, illegal_address);
            else
                reply.assign(frame.begin(), frame.begin() + 12);
        } else if (function == 6) {
            // Both single-write functions answer success by echoing the first 12 bytes of the
            // request.
            if (!m_memory.write_register(be16(pdu + 1), be16(pdu + 3)))
                reply = exception_reply(frame.data(), function, illegal_address);
            else
                reply.assign(frame.begin(), frame.begin() + 12);
        } else {
            reply = exception_reply(frame.data(), function, illegal_function);
        }
        // A failed socket write ends the connection.
        if (!write_all(fd, reply))
            return;
    }
}

}  // namespace quelvane::sim

#pragma once

#include "plc_memory.h"
#include "tcp_server.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace quelvane::sim {

/// The S7 over ISO-on-TCP side of the simulated controller: COTP connection request / confirm,
/// setup communication, Read Var of one item in any area and Write Var of one BIT, BYTE, WORD,
/// DWORD or REAL item in a data block.
class S7Server final : public TcpServer
{
public:
    struct Options
    {
        /// Called TSAPs (connection type << 8 | rack/slot byte) that are confirmed; empty: any.
        std::vector<std::uint16_t> accepted_tsaps;
        /// The largest PDU the server grants; the client gets the smaller of this and its request.
        std::uint16_t max_pdu = 240;
    };

    S7Server(PlcMemory &memory, FaultSwitch &faults, Options options);
    ~S7Server() override;

    /// S7 jobs received so far (setup, reads and writes; connection requests not counted).
    std::uint64_t requests() const { return m_requests.load(); }

private:
    void serve(int fd) override;
    std::vector<std::uint8_t> connection_reply(const std::vector<std::uint8_t> &request) const;
    std::vector<std::uint8_t> job_reply(const std::vector<std::uint8_t> &request, std::uint16_t &pdu_size);

    PlcMemory &m_memory;
    FaultSwitch &m_faults;
    Options m_options;
    std::atomic<std::uint64_t> m_requests{0};
};

}  // namespace quelvane::sim

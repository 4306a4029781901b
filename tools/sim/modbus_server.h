#pragma once

#include "plc_memory.h"
#include "tcp_server.h"

#include <atomic>
#include <cstdint>

namespace quelvane::sim {

/// The Modbus TCP side of the simulated controller: read holding / input registers (3, 4), write
/// single coil (5) and single register (6); every other function is answered "Illegal Function".
class ModbusServer final : public TcpServer
{
public:
    struct Options
    {
        bool input_registers = true;  ///< false: function 4 is rejected, as on controllers that only have holding registers
    };

    ModbusServer(PlcMemory &memory, FaultSwitch &faults, Options options);
    ~ModbusServer() override;

    /// Requests received so far (answered or not).
    std::uint64_t requests() const { return m_requests.load(); }

private:
    void serve(int fd) override;

    PlcMemory &m_memory;
    FaultSwitch &m_faults;
    Options m_options;
    std::atomic<std::uint64_t> m_requests{0};
};

}  // namespace quelvane::sim

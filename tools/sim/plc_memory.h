#pragma once

#include "thermal_model.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace quelvane::sim {

/// Where the simulated roaster keeps its values. The register maps in maps/ describe the same
/// layout; change both together.
namespace layout {
// S7 data blocks
inline constexpr std::uint16_t scratch_db = 1;   // 60 bytes: i16 copies of the readings, heartbeat
inline constexpr std::uint16_t readings_db = 2;  // 80 bytes: f32 readings, roast time, phase
inline constexpr std::uint16_t controls_db = 3;  // 40 bytes: i16 setpoints, switch bits in byte 8
inline constexpr std::size_t scratch_db_size = 60;
inline constexpr std::size_t readings_db_size = 80;
inline constexpr std::size_t controls_db_size = 40;
inline constexpr std::uint16_t switch_byte = 8;  // bits: 0 machine, 1 cooling, 2 stirrer, 3 charge, 4 drop
// S7 memory areas
inline constexpr std::uint8_t area_inputs = 0x81;
inline constexpr std::uint8_t area_outputs = 0x82;
inline constexpr std::uint8_t area_flags = 0x83;
inline constexpr std::uint8_t area_db = 0x84;
inline constexpr std::size_t io_area_size = 16;
inline constexpr std::size_t flag_area_size = 64;
// Modbus tables
inline constexpr std::size_t register_count = 1024;  // input and holding registers each
inline constexpr std::size_t coil_count = 64;
inline constexpr std::uint16_t holding_switches = 4;  // holding 4, 5, 6: machine, cooling, stirrer
// switch numbers, shared by coils, DB3 bits and holding registers
inline constexpr int machine_switch = 0;
inline constexpr int cooling_switch = 1;
inline constexpr int stirrer_switch = 2;
inline constexpr int charge_switch = 3;
inline constexpr int drop_switch = 4;
}  // namespace layout

/// One write the controller applied, as a write log reports it.
struct WriteRecord
{
    std::string protocol;  ///< "modbus" or "s7"
    std::string area;      ///< "holding", "coil" or "DB<n>"
    std::uint32_t address = 0;  ///< register, coil or byte offset
    int bit = -1;               ///< S7 bit writes: the bit in the byte
    long long value = 0;        ///< the value written (S7 words as signed big-endian numbers)
    std::string bytes;          ///< S7 byte writes: the bytes in hexadecimal
};

/// The simulated controller's memory: S7 data blocks and areas, Modbus registers and coils. Both
/// protocol servers and the model thread use it; every access holds one lock.
class PlcMemory
{
public:
    /// Read Var / Write Var outcome, as the S7 item return code says it.
    enum class S7Status : std::uint8_t { Ok = 0xFF, InvalidAddress = 0x05, NoObject = 0x0A, TypeNotSupported = 0x06 };

    PlcMemory();

    /// Adds (or resizes) a zeroed data block, for layouts beyond the standard one.
    void add_block(std::uint16_t db, std::size_t size);

    S7Status s7_read(std::uint8_t area, std::uint16_t db, std::uint32_t start, std::uint32_t count,
                     std::vector<std::uint8_t> &out) const;
    S7Status s7_write(std::uint8_t area, std::uint16_t db, std::uint32_t start, std::span<const std::uint8_t> bytes);
    S7Status s7_write_bit(std::uint8_t area, std::uint16_t db, std::uint32_t bit_address, bool value);

    /// False when the range leaves the table (the server answers "Illegal Data Address").
    bool read_registers(bool holding, std::uint16_t start, std::uint16_t count, std::vector<std::uint16_t> &out) const;
    bool write_register(std::uint16_t address, std::uint16_t value);
    bool write_coil(std::uint16_t address, bool value);

    /// Every write applied so far, in the order the controller applied it: "holding 1=5",
    /// "coil 2=1", "DB3.0=00 37" (bytes in hexadecimal), "DB3.bit65=1".
    std::vector<std::string> writes() const;

    /// Called with every write applied, under the memory's lock, in the order applied. Set it before
    /// the servers start.
    void set_write_observer(std::function<void(const WriteRecord &)> observer) { m_observer = std::move(observer); }

    Controls controls() const;
    void set_controls(const Controls &controls);
    /// True once for every charge / drop switched on since the last call.
    bool take_charge_request();
    bool take_drop_request();

    /// Stores the model's readings in every place the maps point to.
    void publish(const Readings &readings, std::uint32_t tick);

private:
    std::vector<std::uint8_t> *s7_area(std::uint8_t area, std::uint16_t db);
    const std::vector<std::uint8_t> *s7_area(std::uint8_t area, std::uint16_t db) const;
    void set_switch(int which, bool on);
    void sync_control_mirrors();
    void controls_from_db();
    void controls_from_holding();
    void journal(std::string entry);

    mutable std::mutex m_mutex;
    std::map<std::uint16_t, std::vector<std::uint8_t>> m_blocks;
    std::vector<std::uint8_t> m_inputs, m_outputs, m_flags;
    std::vector<std::uint16_t> m_input_registers, m_holding_registers;
    std::vector<bool> m_coils;
    Controls m_controls;
    bool m_charge_request = false;
    bool m_drop_request = false;
    std::vector<std::string> m_writes;
    std::function<void(const WriteRecord &)> m_observer;
};

}  // namespace quelvane::sim

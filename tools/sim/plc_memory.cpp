/*
 * Holds the simulated controller's memory behind one mutex. S7 sees inputs, outputs, flags and
 * data blocks, and Modbus sees input registers, holding registers and coils. Writes from either
 * protocol are journaled and reported to an optional observer. Writes that touch the controls are
 * decoded into m_controls and mirrored into controls_db, the holding registers and the coils. The
 * simulation takes the controls and the one-shot charge and drop requests, and publish spreads its
 * readings over every readable view at once.
 */
#include "plc_memory.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace quelvane::sim {

using namespace layout;

namespace {

// Most significant byte first, as both protocols expect.
void put_u16(std::vector<std::uint8_t> &bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

void put_i16(std::vector<std::uint8_t> &bytes, std::size_t at, double value)
{
    // The value is clamped to the int16 range and rounded to nearest. For example, 234.6 stores
    // 235 and 40000 stores 32767.
    const auto v = static_cast<std::int16_t>(std::lround(std::clamp(value, -32768.0, 32767.0)));
    put_u16(bytes, at, static_cast<std::uint16_t>(v));
}

void put_f32(std::vector<std::uint8_t> &bytes, std::size_t at, double value)
{
    // The double is narrowed to float and its bit pattern is written over four bytes, high word
    // first.
    const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
    put_u16(bytes, at, static_cast<std::uint16_t>(bits >> 16));
    put_u16(bytes, at + 2, static_cast<std::uint16_t>(bits & 0xFFFF));
}

std::int16_t get_i16(const std::vector<std::uint8_t> &bytes, std::size_t at)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]));
}

// Uses the same clamp and rounding as put_i16 but yields a register, so -5.0 becomes 0xFFFB.
std::uint16_t reg_i16(double value)
{
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(std::clamp(value, -32768.0, 32767.0))));
}

double from_reg(std::uint16_t value)
{
    // Reads the register as two's complement, so 0xFFFB gives -5.
    return static_cast<std::int16_t>(value);
}

}  // namespace

PlcMemory::PlcMemory()
    : m_inputs(io_area_size), m_outputs(io_area_size), m_flags(flag_area_size),
      m_input_registers(register_count), m_holding_registers(register_count), m_coils(coil_count)
{
    // These three blocks exist from construction; add_block can add others.
    m_blocks[scratch_db].resize(scratch_db_size);
    m_blocks[readings_db].resize(readings_db_size);
    m_blocks[controls_db].resize(controls_db_size);
}

void PlcMemory::add_block(std::uint16_t db, std::size_t size)
{
    std::lock_guard lock(m_mutex);
    // Calling this for an existing block zeroes it at the new size.
    m_blocks[db].assign(size, 0);
}

std::vector<std::uint8_t> *PlcMemory::s7_area(std::uint8_t area, std::uint16_t db)
{
    // Takes no lock, and every caller shown already holds m_mutex. Casting away const is valid
    // here because this overload runs only on a non-const object.
    return const_cast<std::vector<std::uint8_t> *>(std::as_const(*this).s7_area(area, db));
}

const std::vector<std::uint8_t> *PlcMemory::s7_area(std::uint8_t area, std::uint16_t db) const
{
    switch (area) {
    case area_inputs: return &m_inputs;
    case area_outputs: return &m_outputs;
    case area_flags: return &m_flags;
    case area_db: {
        const auto it = m_blocks.find(db);
        return it == m_blocks.end() ? nullptr : &it->second;
    }
    default: return nullptr;
    }
}

PlcMemory::S7Status PlcMemory::s7_read(std::uint8_t area, std::uint16_t db, std::uint32_t start,
                                       std::uint32_t count, std::vector<std::uint8_t> &out) const
{
    std::lock_guard lock(m_mutex);
    const auto *bytes = s7_area(area, db);
    if (!bytes)
        return area == area_db ? S7Status::NoObject : S7Status::InvalidAddress;
    // Zero-length reads are refused. For example, start 10 with count 4 on a 12-byte area is
    // refused.
    if (count == 0 || start + count > bytes->size())
        return S7Status::InvalidAddress;
    out.assign(bytes->begin() + start, bytes->begin() + start + count);
    return S7Status::Ok;
}

PlcMemory::S7Status PlcMemory::s7_write(std::uint8_t area, std::uint16_t db, std::uint32_t start,
                                        std::span<const std::uint8_t> data)
{
    std::lock_guard lock(m_mutex);
    // Only data blocks accept S7 writes; inputs, outputs and flags can only be read.
    if (area != area_db)
        return S7Status::TypeNotSupported;
    auto *bytes = s7_area(area, db);
    if (!bytes)
        return S7Status::NoObject;
    if (data.empty() || start + data.size() > bytes->size())
        return S7Status::InvalidAddress;
    std::memcpy(bytes->data() + start, data.data(), data.size());
    // The entry is "DB<n>.<start>=" followed by each byte as two upper-case hex digits, space
    // separated, for example "DB3.0=00 64".
    std::string entry = "DB" + std::to_string(db) + "." + std::to_string(start) + "=";
    for (std::size_t i = 0; i < data.size(); ++i) {
        static constexpr char digits[] = "0123456789ABCDEF";
        if (i > 0)
            entry += ' ';
        entry += digits[data[i] >> 4];
        entry += digits[data[i] & 0x0F];
    }
    journal(std::move(entry));
    // The observer gets the bytes as one big-endian integer. For example, FF 9C as a word becomes
    // -100, while a single byte or three bytes stay unsigned.
    if (m_observer) {
        long long value = 0;
        for (const auto byte : data)
            value = (value << 8) | byte;
        // Words and double words are signed on the PLC.
        if (data.size() == 2 || data.size() == 4) {
            const int bits = static_cast<int>(data.size()) * 8;
            if (value & (1LL << (bits - 1)))
                value -= 1LL << bits;
        }
        // The hex text is taken from the entry just journaled, after its '='.
        m_observer({"s7", "DB" + std::to_string(db), start, -1, value, m_writes.back().substr(m_writes.back().find('=') + 1)});
    }
    // A write to the controls block is decoded at once so the other mirrors follow it.
    if (db == controls_db)
        controls_from_db();
    return S7Status::Ok;
}

PlcMemory::S7Status PlcMemory::s7_write_bit(std::uint8_t area, std::uint16_t db, std::uint32_t bit_address, bool value)
{
    std::lock_guard lock(m_mutex);
    if (area != area_db)
        return S7Status::TypeNotSupported;
    auto *bytes = s7_area(area, db);
    if (!bytes)
        return S7Status::NoObject;
    const std::uint32_t byte = bit_address / 8;
    if (byte >= bytes->size())
        return S7Status::InvalidAddress;
    // Bit 0 of an address is the low bit of its byte. For example, bit address 19 is byte 2 with
    // mask 0x08.
    const auto mask = static_cast<std::uint8_t>(1u << (bit_address % 8));
    (*bytes)[byte] = value ? ((*bytes)[byte] | mask) : ((*bytes)[byte] & ~mask);
    journal("DB" + std::to_string(db) + ".bit" + std::to_string(bit_address) + "=" + (value ? "1" : "0"));
    // The observer sees the byte offset and the bit within that byte.
    if (m_observer)
        m_observer({"s7", "DB" + std::to_string(db), byte, static_cast<int>(bit_address % 8), value ? 1 : 0, {}});
    if (db == controls_db)
        controls_from_db();
    return S7Status::Ok;
}

bool PlcMemory::read_registers(bool holding, std::uint16_t start, std::uint16_t count,
                               std::vector<std::uint16_t> &out) const
{
    std::lock_guard lock(m_mutex);
    const auto &table = holding ? m_holding_registers : m_input_registers;
    // The sum is taken in size_t so start plus count cannot wrap. For example, start 10 with count
    // 5 needs at least 15 registers.
    if (std::size_t(start) + count > table.size())
        return false;
    out.assign(table.begin() + start, table.begin() + start + count);
    return true;
}

void PlcMemory::journal(std::string entry)
{
    // A simulator left running for days keeps only the recent past.
    constexpr std::size_t kept = 10'000;
    // At 10,000 entries the oldest 5,000 are dropped in one step, so the journal never holds more
    // than 10,000.
    if (m_writes.size() >= kept)
        m_writes.erase(m_writes.begin(), m_writes.begin() + kept / 2);
    m_writes.push_back(std::move(entry));
}

std::vector<std::string> PlcMemory::writes() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy taken under the lock.
    return m_writes;
}

bool PlcMemory::write_register(std::uint16_t address, std::uint16_t value)
{
    std::lock_guard lock(m_mutex);
    if (address >= m_holding_registers.size())
        return false;
    // The value is stored first. Addresses below holding_switches + 3 are then decoded into the
    // controls, which rewrites the mirrored registers from the decoded state. The observer sees
    // the value as signed.
    m_holding_registers[address] = value;
    journal("holding " + std::to_string(address) + "=" + std::to_string(value));
    if (m_observer)
        m_observer({"modbus", "holding", address, -1, static_cast<std::int16_t>(value), {}});
    if (address < holding_switches + 3)
        controls_from_holding();
    return true;
}

bool PlcMemory::write_coil(std::uint16_t address, bool value)
{
    std::lock_guard lock(m_mutex);
    if (address >= m_coils.size())
        return false;
    journal("coil " + std::to_string(address) + "=" + (value ? "1" : "0"));
    if (m_observer)
        m_observer({"modbus", "coil", address, -1, value ? 1 : 0, {}});
    // Coils up to drop_switch are switches and go through set_switch, so charge and drop can latch
    // their requests. Higher coils are plain storage.
    if (address <= drop_switch)
        set_switch(address, value);
    else
        m_coils[address] = value;
    sync_control_mirrors();
    return true;
}

void PlcMemory::set_switch(int which, bool on)
{
    // was lets charge and drop latch only on an off-to-on edge. The request stays set until taken,
    // so several edges before one take count once.
    const bool was = m_coils[static_cast<std::size_t>(which)];
    m_coils[static_cast<std::size_t>(which)] = on;
    switch (which) {
    case machine_switch: m_controls.machine_on = on; break;
    case cooling_switch: m_controls.cooling = on; break;
    case stirrer_switch: m_controls.stirrer = on; break;
    case charge_switch: m_charge_request = m_charge_request || (on && !was); break;
    case drop_switch: m_drop_request = m_drop_request || (on && !was); break;
    default: break;
    }
}

void PlcMemory::controls_from_db()
{
    const auto &db = m_blocks[controls_db];
    m_controls.burner = get_i16(db, 0);
    m_controls.airflow = get_i16(db, 2);
    m_controls.drum = get_i16(db, 4);
    m_controls.damper = get_i16(db, 6);
    // Switch n is bit n of switch_byte; a charge or drop bit that stays set latches only on the
    // write that first sets it.
    for (int which = machine_switch; which <= drop_switch; ++which)
        set_switch(which, (db[switch_byte] >> which) & 1);
    sync_control_mirrors();
}

void PlcMemory::controls_from_holding()
{
    m_controls.burner = from_reg(m_holding_registers[0]);
    m_controls.airflow = from_reg(m_holding_registers[1]);
    m_controls.drum = from_reg(m_holding_registers[2]);
    m_controls.damper = from_reg(m_holding_registers[3]);
    // Holding registers carry no charge or drop switch, and any nonzero value turns a switch on.
    set_switch(machine_switch, m_holding_registers[holding_switches] != 0);
    set_switch(cooling_switch, m_holding_registers[holding_switches + 1] != 0);
    set_switch(stirrer_switch, m_holding_registers[holding_switches + 2] != 0);
    sync_control_mirrors();
}

// The setpoints and switches live in three places (DB3, holding registers, coils); after a write
// through any of them the other two show the same state, as on a PLC that maps them together.
void PlcMemory::sync_control_mirrors()
{
    // Setpoints are written back as rounded int16. A fractional value set through set_controls
    // therefore reads back rounded from the block and the registers, though m_controls keeps it
    // exact.
    auto &db = m_blocks[controls_db];
    put_i16(db, 0, m_controls.burner);
    put_i16(db, 2, m_controls.airflow);
    put_i16(db, 4, m_controls.drum);
    put_i16(db, 6, m_controls.damper);
    std::uint8_t switches = 0;
    for (int which = machine_switch; which <= drop_switch; ++which)
        switches |= static_cast<std::uint8_t>(m_coils[static_cast<std::size_t>(which)] ? 1u << which : 0u);
    db[switch_byte] = switches;
    m_holding_registers[0] = reg_i16(m_controls.burner);
    m_holding_registers[1] = reg_i16(m_controls.airflow);
    m_holding_registers[2] = reg_i16(m_controls.drum);
    m_holding_registers[3] = reg_i16(m_controls.damper);
    m_holding_registers[holding_switches] = m_controls.machine_on;
    m_holding_registers[holding_switches + 1] = m_controls.cooling;
    m_holding_registers[holding_switches + 2] = m_controls.stirrer;
}

Controls PlcMemory::controls() const
{
    std::lock_guard lock(m_mutex);
    return m_controls;
}

void PlcMemory::set_controls(const Controls &controls)
{
    std::lock_guard lock(m_mutex);
    m_controls = controls;
    // The charge and drop coils are left as they were and raise no request; only the three steady
    // switches follow.
    m_coils[machine_switch] = controls.machine_on;
    m_coils[cooling_switch] = controls.cooling;
    m_coils[stirrer_switch] = controls.stirrer;
    sync_control_mirrors();
}

bool PlcMemory::take_charge_request()
{
    std::lock_guard lock(m_mutex);
    // Returns the latched request and clears it, so each latch is seen by exactly one take.
    return std::exchange(m_charge_request, false);
}

bool PlcMemory::take_drop_request()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_drop_request, false);
}

void PlcMemory::publish(const Readings &r, std::uint32_t tick)
{
    std::lock_guard lock(m_mutex);
    const auto phase = static_cast<std::uint16_t>(r.phase);
    // For example, ticks 0 to 9 give 0 and ticks 10 to 19 give 1.
    const std::uint16_t heartbeat = (tick / 10) % 2;  // toggles every second of model time at 10 Hz

    auto &scratch = m_blocks[scratch_db];
    // The scratch block holds temperatures in tenths of a degree as int16, so 201.37 becomes 2014.
    // The other readings are rounded to whole numbers.
    put_i16(scratch, 0, r.bt * 10.0);
    put_i16(scratch, 2, r.et * 10.0);
    put_i16(scratch, 4, r.power);
    put_i16(scratch, 6, r.airflow);
    put_i16(scratch, 8, r.drum_rpm);
    put_u16(scratch, 10, heartbeat);

    auto &readings = m_blocks[readings_db];
    // The readings block holds each value as a 4-byte float, followed by the phase and the
    // first-crack flag as words at 28 and 30.
    put_f32(readings, 0, r.bt);
    put_f32(readings, 4, r.et);
    put_f32(readings, 8, r.power);
    put_f32(readings, 12, r.airflow);
    put_f32(readings, 16, r.drum_rpm);
    put_f32(readings, 20, r.pressure);
    put_f32(readings, 24, r.roast_seconds);
    put_u16(readings, 28, phase);
    put_u16(readings, 30, r.first_crack);

    // Output byte 0: bit 0 burner, bit 1 drum and bit 2 airflow, each set when above 1.0, and bit
    // 3 the cooling switch.
    m_outputs[0] = static_cast<std::uint8_t>((r.power > 1.0 ? 1 : 0) | (r.drum_rpm > 1.0 ? 2 : 0)
                                             | (r.airflow > 1.0 ? 4 : 0) | (m_controls.cooling ? 8 : 0));
    // Input byte 0: bit 0 is set when the machine is on and bit 1 while roasting.
    m_inputs[0] = static_cast<std::uint8_t>((m_controls.machine_on ? 1 : 0) | (r.phase == RoastPhase::Roasting ? 2 : 0));
    // The flags area begins with the low 16 bits of the tick.
    put_u16(m_flags, 0, static_cast<std::uint16_t>(tick));

    auto &in = m_input_registers;
    // bt, et and pressure are stored in tenths, the rest as whole numbers.
    in[0] = reg_i16(r.bt * 10.0);
    in[1] = reg_i16(r.et * 10.0);
    in[2] = reg_i16(r.power);
    in[3] = reg_i16(r.airflow);
    in[4] = reg_i16(r.drum_rpm);
    in[5] = reg_i16(r.pressure * 10.0);
    in[6] = phase;
    in[7] = r.first_crack;
    in[8] = heartbeat;
    // Registers 10 to 13 repeat bt and et as floats, high word first; register 9 is not written
    // here.
    const auto bt_bits = std::bit_cast<std::uint32_t>(static_cast<float>(r.bt));
    const auto et_bits = std::bit_cast<std::uint32_t>(static_cast<float>(r.et));
    in[10] = static_cast<std::uint16_t>(bt_bits >> 16);
    in[11] = static_cast<std::uint16_t>(bt_bits & 0xFFFF);
    in[12] = static_cast<std::uint16_t>(et_bits >> 16);
    in[13] = static_cast<std::uint16_t>(et_bits & 0xFFFF);
}

}  // namespace quelvane::sim

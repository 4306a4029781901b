/*
 * Turns the simulator's command-line arguments into a `SimCommandLine`, or into the text of the
 * first error found, and holds the usage text shown for --help. `parse_sim_options` walks the
 * arguments once, and each option takes its value from the following argument. Numbers go through
 * `parse_number`, which rejects trailing characters and out-of-range values. A repeated option
 * overrides its earlier value, except --tsap, whose values accumulate.
 */
#include "sim_options.h"

#include <charconv>
#include <limits>

namespace quelvane::sim {

const char *const sim_usage_text = R"(Usage: quelvane-sim [options]

A simulated drum roaster with the PLC interface of a production machine, for trying Quelvane Scope
without a roaster, for tests and for benchmarks. It serves Modbus TCP and S7 over ISO-on-TCP (either
or both) and runs a thermal model: the drum air follows the burner, the beans follow the drum air,
a charge drops the bean probe to a turning point, first crack comes between 196 and 205 C, and a
drop cools the beans. Burner, airflow, drum speed and damper setpoints written to it take effect.
It starts with the machine on and preheating (burner 70 %, airflow 40 %, drum 60 %, damper 30 %).

Options:
  --modbus PORT       serve Modbus TCP on PORT (0 picks a free port)
  --s7 PORT           serve S7 over ISO-on-TCP on PORT (0 picks a free port)
  --bind ADDRESS      IPv4 address to listen on (default 127.0.0.1; 0.0.0.0 for every interface)
  --speed FACTOR      simulated seconds per real second (default 1; 10 roasts ten times faster)
  --seed N            seed of the probe noise and of the first-crack point (default 1)
  --auto              roast on its own: preheat, charge, first crack + 90 s, drop, cool, repeat
  --holding-only      answer Modbus function 4 (input registers) with "Illegal Function"
  --tsap HHHH         confirm only this called TSAP, in hexadecimal (0200 = OP rack 0 slot 0);
                      repeat for several; by default every TSAP is confirmed
  --pdu N             largest S7 PDU size granted (default 240)
  --fault MODE        misbehave on requests: none, silent (never answer), garbage (random bytes),
                      close (drop the connection)
  --fault-after N     let N requests pass normally before the fault applies
  --fault-count N     apply the fault to N requests only, then answer normally again
  --log-writes FILE   append one JSON line per write received to FILE (time, protocol,
                      area, address, value)
  --help              show this text

Commands on standard input, one per line:
  charge              drop a batch into the drum
  drop                empty the drum into the cooling tray
  fault MODE [N [C]]  switch the fault mode (after N more requests, for C requests)
  status              print the current readings
  quit                stop the simulator (so do Ctrl-C and SIGTERM)

Memory layout (the maps in tools/sim/maps/ describe it):
  S7 DB2 (80 bytes, REAL): 0 BT, 4 ET, 8 burner %, 12 airflow %, 16 drum rpm, 20 pressure Pa,
     24 roast seconds; INT 28 phase (0 preheat, 1 roasting, 2 cooling), 30 first crack
  S7 DB3 (40 bytes, INT setpoints): 0 burner, 2 airflow, 4 drum, 6 damper;
     byte 8 bits: 0 machine on, 1 cooling, 2 stirrer, 3 charge, 4 drop (rising edge)
  S7 DB1 (60 bytes, INT): 0 BT x10, 2 ET x10, 4 burner, 6 airflow, 8 drum rpm, 10 heartbeat
  Modbus input registers: 0 BT x10, 1 ET x10, 2 burner, 3 airflow, 4 drum rpm, 5 pressure x10,
     6 phase, 7 first crack, 8 heartbeat, 10-11 BT float, 12-13 ET float
  Modbus holding registers: 0 burner, 1 airflow, 2 drum, 3 damper setpoints; 4 machine, 5 cooling,
     6 stirrer; coils: 0 machine, 1 cooling, 2 stirrer, 3 charge, 4 drop
)";

namespace {

// The whole text must be consumed: "12abc", "" and "-1" for an unsigned type fail, and so does
// "70000" for a 16-bit type (out of range). Leading spaces and '+' are rejected too. The base
// applies only to integers.
template <class T>
bool parse_number(const std::string &text, T &out, int base = 10)
{
    const char *end = text.data() + text.size();
    if constexpr (std::is_floating_point_v<T>) {
        auto [ptr, ec] = std::from_chars(text.data(), end, out);
        return ec == std::errc() && ptr == end;
    } else {
        auto [ptr, ec] = std::from_chars(text.data(), end, out, base);
        return ec == std::errc() && ptr == end;
    }
}

}  // namespace

std::variant<SimCommandLine, std::string> parse_sim_options(const std::vector<std::string> &args)
{
    SimCommandLine result;
    auto &options = result.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // Takes the next argument as this option's value by advancing `i`, so the loop skips it;
        // false when the option is the last argument.
        auto value = [&](std::string &out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        std::string text;
        // Parsing goes on after --help, so a later bad option still yields an error.
        if (arg == "--help" || arg == "-h") {
            result.help = true;
        } else if (arg == "--auto") {
            options.autopilot = true;
        } else if (arg == "--holding-only") {
            options.modbus.input_registers = false;
        } else if (arg == "--modbus" || arg == "--s7") {
            std::uint16_t port = 0;
            // Parsing into 16 bits bounds the port: "65536" fails. 0 is accepted and means a free
            // port.
            if (!value(text) || !parse_number(text, port))
                return arg + " needs a port number (0 to 65535)";
            (arg == "--modbus" ? options.modbus_port : options.s7_port) = port;
        } else if (arg == "--bind") {
            // The address is stored as given; nothing here checks its form.
            if (!value(options.bind_address))
                return std::string("--bind needs an IPv4 address");
        } else if (arg == "--speed") {
            // Written as `!(speed > 0.0)` so that "nan", which from_chars accepts, is rejected
            // along with zero and negatives.
            if (!value(text) || !parse_number(text, options.speed) || !(options.speed > 0.0))
                return std::string("--speed needs a positive number");
        } else if (arg == "--seed") {
            if (!value(text) || !parse_number(text, options.seed))
                return std::string("--seed needs a whole number");
        } else if (arg == "--tsap") {
            std::uint16_t tsap = 0;
            // Base 16 without a "0x" prefix: "0200" gives 0x0200 = 512. Extra leading zeros such
            // as "00200" still parse; only values above 0xFFFF fail.
            if (!value(text) || !parse_number(text, tsap, 16))
                return std::string("--tsap needs four hexadecimal digits, for example 0200");
            options.s7.accepted_tsaps.push_back(tsap);
        } else if (arg == "--pdu") {
            // The upper bound of 65535 comes from parsing into 16 bits; only the lower bound is
            // checked here.
            if (!value(text) || !parse_number(text, options.s7.max_pdu) || options.s7.max_pdu < 64)
                return std::string("--pdu needs a number from 64 to 65535");
        } else if (arg == "--fault") {
            if (!value(text) || !parse_fault(text, result.fault))
                return std::string("--fault needs one of none, silent, garbage, close");
        } else if (arg == "--log-writes") {
            // An empty name is refused, so an empty `log_writes` can keep meaning "no log".
            if (!value(result.log_writes) || result.log_writes.empty())
                return std::string("--log-writes needs a file name");
        } else if (arg == "--fault-count") {
            if (!value(text) || !parse_number(text, result.fault_count))
                return std::string("--fault-count needs a whole number");
        } else if (arg == "--fault-after") {
            if (!value(text) || !parse_number(text, result.fault_after))
                return std::string("--fault-after needs a whole number");
        } else {
            // Any other argument, positional ones included, stops parsing.
            return "unknown option: " + arg;
        }
    }
    // Help alone needs no port. A port of 0 still counts, because the optional is set.
    if (!result.help && !options.modbus_port && !options.s7_port)
        return std::string("nothing to serve: give --modbus PORT, --s7 PORT or both");
    return result;
}

}  // namespace quelvane::sim

#pragma once

#include <memory>

namespace quelvane {

class CommandRegistry;
class SerialManager;

/// Registers the roaster-link commands: connect, disconnect, probe, the device reads and writes,
/// and the register scanner's start and stop.
void register_serial_commands(CommandRegistry &registry, std::shared_ptr<SerialManager> manager);

}  // namespace quelvane

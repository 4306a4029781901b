#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quelvane::test {

/// A protocol peer we did not write, run as a child process that prints "PORT <n>" on its standard
/// output once it listens on 127.0.0.1. Closing its standard input and then terminating it stops it.
class PeerProcess
{
public:
    explicit PeerProcess(const std::vector<std::string> &argv);
    ~PeerProcess();

    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    /// The port it listens on; 0 when it did not start (see `error()`).
    std::uint16_t port() const { return m_port; }
    const std::string &error() const { return m_error; }

private:
    int m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    std::uint16_t m_port = 0;
    std::string m_error;
};

/// Where the peers live, as the build configured them.
std::string peers_dir();
std::string libmodbus_server_path();

/// The three real peers.
std::vector<std::string> libmodbus_server_command();
std::vector<std::string> pymodbus_server_command();
/// The snap7 server serving the given data blocks.
std::vector<std::string> snap7_server_command(const std::vector<std::pair<int, std::vector<std::uint8_t>>> &blocks);

}  // namespace quelvane::test

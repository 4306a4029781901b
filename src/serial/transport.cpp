/*
 * Fills a buffer by repeated partial reads, stopping early on a read error or when the peer
 * closes.
 */
#include "serial/transport.h"

namespace quelvane {

ExactRead read_exact(Transport &stream, std::span<std::uint8_t> buffer)
{
    ExactRead outcome;
    while (outcome.received < buffer.size()) {
        auto read = stream.read_some(buffer.subspan(outcome.received));
        if (!read.ok()) {
            outcome.error = read.error();
            break;
        }
        // A zero-byte read means the peer closed, so the error stays clear.
        if (read.value() == 0)
            break;
        outcome.received += read.value();
    }
    return outcome;
}

}  // namespace quelvane

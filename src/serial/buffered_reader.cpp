/*
 * Fills a caller's buffer with an exact byte count for a protocol reply, serving bytes left over
 * from earlier reads first. After that it either reads straight into the caller's space, when the
 * remaining part is at least as large as the internal buffer, or refills the internal buffer and
 * copies from it.
 */
#include "serial/buffered_reader.h"

#include <algorithm>

namespace quelvane {

ExactRead BufferedReader::read_exact(Transport &stream, std::span<std::uint8_t> out)
{
    ExactRead outcome;
    while (outcome.received < out.size()) {
        auto rest = out.subspan(outcome.received);
        if (!empty()) {
            const std::size_t taken = std::min(rest.size(), m_end - m_begin);
            std::copy_n(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_begin), taken, rest.begin());
            m_begin += taken;
            outcome.received += taken;
            continue;
        }
        // A part as large as the buffer goes straight to its place.
        const bool direct = rest.size() >= m_buffer.size();
        auto read = stream.read_some(direct ? rest : std::span<std::uint8_t>(m_buffer));
        if (!read.ok()) {
            outcome.error = read.error();
            break;
        }
        // A zero-byte read means the peer closed; the outcome returns short with no error set.
        if (read.value() == 0)
            break;
        if (direct) {
            outcome.received += read.value();
        } else {
            // The buffer was empty before this read, so it is refilled from the start.
            m_begin = 0;
            m_end = read.value();
        }
    }
    return outcome;
}

}  // namespace quelvane

#pragma once

#include "serial/transport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace quelvane::fuzz {

/// A connection whose peer's bytes are fixed in advance: reads hand them out in pieces whose sizes
/// also come from the input, writes are swallowed. Running dry reads as a time-out.
class MemoryTransport final : public Transport
{
public:
    MemoryTransport(const std::uint8_t *data, std::size_t size) : m_state(std::make_shared<State>(State{data, size}))
    {
    }

    Result<void, std::error_code> write_all(std::span<const std::uint8_t>) override { return {}; }

    Result<std::size_t, std::error_code> read_some(std::span<std::uint8_t> buffer) override
    {
        State &s = *m_state;
        if (s.size == 0)
            return std::make_error_code(std::errc::timed_out);
        // The first byte of each read says how much of what is asked for arrives (TCP splits freely).
        const std::size_t chunk = std::max<std::size_t>(1, s.data[0] % 32);
        ++s.data;
        --s.size;
        const std::size_t n = std::min({buffer.size(), chunk, s.size});
        if (n == 0)
            return std::size_t{0};  // the peer closed
        std::memcpy(buffer.data(), s.data, n);
        s.data += n;
        s.size -= n;
        return n;
    }

    void discard_pending() override {}
    std::error_code set_read_timeout(std::chrono::milliseconds) override { return {}; }

    Result<std::unique_ptr<Transport>, std::error_code> try_clone() override
    {
        return std::unique_ptr<Transport>(std::make_unique<MemoryTransport>(*this));
    }

private:
    struct State
    {
        const std::uint8_t *data;
        std::size_t size;
    };
    std::shared_ptr<State> m_state;  // shared by clones, like one connection
};

}  // namespace quelvane::fuzz

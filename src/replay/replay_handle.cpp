#include "replay/replay_handle.h"

#include <cmath>

namespace quelvane {

ReplayHandle::ReplayHandle(double speed) : m_speed(to_hundredths(speed)) {}

ReplayHandle::~ReplayHandle()
{
    stop();
}

void ReplayHandle::seek(double seconds)
{
    // The largest value means "no request"; a jump that far still goes to the end.
    m_seek.store(std::min(to_hundredths(seconds), no_seek - 1));
}

void ReplayHandle::stop()
{
    m_stop.store(true);
    m_pause.store(false);
    if (m_thread.joinable())
        m_thread.join();
}

std::uint64_t ReplayHandle::to_hundredths(double value)
{
    const double scaled = value * 100;
    if (!(scaled > 0))  // also NaN
        return 0;
    if (scaled >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<std::uint64_t>(scaled);
}

}  // namespace quelvane

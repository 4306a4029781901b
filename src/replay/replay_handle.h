#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace quelvane {

/// The running replay as the commands see it: four flags shared with the replay thread, and the
/// thread itself. Releasing the handle stops the replay and waits for its thread.
class ReplayHandle
{
public:
    /// The seek value that means "no request".
    static constexpr std::uint64_t no_seek = UINT64_MAX;

    explicit ReplayHandle(double speed);
    ~ReplayHandle();

    ReplayHandle(const ReplayHandle &) = delete;
    ReplayHandle &operator=(const ReplayHandle &) = delete;

    void set_paused(bool paused) { m_pause.store(paused); }
    /// Requests a jump to `seconds`; a newer request replaces one the thread has not taken yet.
    void seek(double seconds);
    void set_speed(double speed) { m_speed.store(to_hundredths(speed)); }

    /// Sets stop, clears pause and waits for the thread to end.
    void stop();

    /// `value` × 100, truncated; negative and NaN give 0, too large saturates.
    static std::uint64_t to_hundredths(double value);

private:
    friend class ReplayRun;

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_pause{false};
    std::atomic<std::uint64_t> m_speed;
    std::atomic<std::uint64_t> m_seek{no_seek};
    std::thread m_thread;
};

}  // namespace quelvane

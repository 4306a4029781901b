#pragma once

#include <memory>

namespace quelvane {

class CommandRegistry;
class EventPublisher;
class ReplayState;
class ThreadPool;

/// `replay_start`, `replay_stop`, `replay_pause`, `replay_seek` and `replay_set_speed`. The replay
/// thread publishes on `events`; reading the log runs on `blocking`.
void register_replay_commands(CommandRegistry &registry, std::shared_ptr<ReplayState> state,
                              EventPublisher &events, ThreadPool &blocking);

}  // namespace quelvane

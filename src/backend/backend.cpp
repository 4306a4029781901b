#include "backend/backend.h"

#include "commands/ai_commands.h"
#include "commands/database_commands.h"
#include "commands/recording_commands.h"
#include "commands/import_export_commands.h"
#include "commands/replay_commands.h"
#include "commands/serial_commands.h"
#include "commands/session_commands.h"
#include "db/db_connection.h"
#include "recommendation/inference_engine.h"
#include "replay/replay_state.h"
#include "serial/serial_manager.h"

namespace quelvane {

namespace {
// Device commands wait on a thread of their own and imports wait on the blocking pool, so a worker
// can be busy for seconds; the pools are generous so that waiting calls do not hold up others.
constexpr std::size_t worker_threads = 64;
constexpr std::size_t blocking_threads = 32;
}  // namespace

Backend::Backend()
    : m_blocking("blocking", blocking_threads),
      m_serial(std::make_shared<SerialManager>(m_events)),
      m_replay(std::make_shared<ReplayState>()),
      m_inference(std::make_shared<InferenceEngine>()),
      m_workers("worker", worker_threads),
      m_registry(m_workers)
{
    register_serial_commands(m_registry, m_serial);
    register_ai_commands(m_registry, m_inference);
    register_migration_list_command(m_registry);
    register_import_export_commands(m_registry, m_blocking);
    register_replay_commands(m_registry, m_replay, m_events, m_blocking);
}

Backend::~Backend() = default;

Result<void> Backend::set_up(const std::filesystem::path &data_dir)
{
    if (m_database)
        return {};
    auto opened = DbConnection::open(data_dir);
    if (!opened.ok())
        return std::move(opened).error();
    m_database = std::move(opened).value();
    // Registering here is safe: no command is served before set_up has returned.
    register_database_commands(m_registry, m_database);
    register_session_commands(m_registry, m_database);
    register_recording_commands(m_registry, m_database);
    register_csv_export_command(m_registry, m_blocking, m_database);
    return {};
}

}  // namespace quelvane

#include "backend/backend.h"

#include "db/database_commands.h"
#include "db/db_connection.h"
#include "db/recording_commands.h"
#include "db/session_commands.h"
#include "logs/import_export_commands.h"
#include "recommendation/ai_commands.h"
#include "recommendation/inference_engine.h"
#include "replay/replay_commands.h"
#include "replay/replay_state.h"
#include "serial/serial_commands.h"
#include "serial/serial_manager.h"

namespace quelvane {

Backend::Backend(BackendOptions options)
    : m_blocking("blocking", options.blocking_threads),
      m_serial(std::make_shared<SerialManager>(m_events)),
      m_replay(std::make_shared<ReplayState>()),
      m_inference(std::make_shared<InferenceEngine>()),
      m_workers("worker", options.worker_threads),
      m_registry(m_workers)
{
    register_serial_commands(m_registry, m_serial);
    register_ai_commands(m_registry, m_inference);
    register_migration_list_command(m_registry);
    register_import_export_commands(m_registry, m_blocking);
    register_replay_commands(m_registry, m_replay, m_events, m_blocking);
}

Backend::~Backend()
{
    // A command still running at quit uses the registry, the managed state and the pools: nothing
    // may be freed before every one of them has ended.
    m_registry.close();
    // Cancel what may wait for seconds on a silent roaster (a connect handshake, a device write, a
    // reader), so that draining the pools is quick.
    m_serial->shutdown();
    m_workers.shutdown();
    // Imports and exports run here; the workers that waited for them are gone, so none is added.
    m_blocking.shutdown();
}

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

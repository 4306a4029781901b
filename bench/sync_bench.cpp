// Batch sync against the loopback stand-in of the remote service (run in-process): a Sync with nothing
// changed at 10,000 batches (the list travels as ids and instants only), and the first upload of 1,000
// batches of 1,800-point curves (bulk requests, with progress). Bytes are the table client's own counts.
#include "backend/backend.h"
#include "bench_support.h"
#include "services/auth_client.h"
#include "services/backend_client.h"
#include "services/local_storage.h"
#include "services/remote_table_client.h"
#include "services/session_vault.h"
#include "services/translator.h"
#include "stores/batch_store.h"
#include "stores/general_settings_store.h"
#include "support/await.h"
#include "support/fake_remote_service.h"
#include "sync/batch_sync.h"
#include "sync/sync_owner.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <memory>

using namespace quelvane;
using namespace quelvane::ui;

namespace {

constexpr int unchanged_count = 10'000;
constexpr int upload_count = 1'000;
constexpr int points_per_curve = 1'800;
// Used as created_at and updated_at both in the local rows and in the rows seeded on the service,
// so the two sides carry identical instants.
const QString stamp = QStringLiteral("2024-03-01T10:00:00.000Z");

/// A database, the loopback service and a signed-in batch sync between them.
class SyncRig
{
public:
    // The backend must be set up before the BackendClient wraps its commands. Sign-in comes last,
    // once auth and the remote client exist, and any failure throws out of the constructor.
    SyncRig()
    {
        // The database lives under data and the UI storage under storage, both inside the scratch
        // directory.
        if (auto ready = m_backend.set_up(m_dir.path / "data"); !ready.ok())
            throw std::runtime_error(ready.error().display());
        m_client = std::make_unique<BackendClient>(m_backend.commands(), m_backend.events());
        m_storage = std::make_unique<LocalStorage>(QString::fromStdString((m_dir.path / "storage").string()));
        m_settings = std::make_unique<GeneralSettingsStore>(*m_storage);
        m_auth = std::make_unique<AuthClient>(m_service.config(), m_vault);
        m_remote = std::make_unique<RemoteTableClient>(*m_auth);
        m_owner = std::make_unique<SyncOwner>(*m_client);
        m_sync = std::make_unique<BatchSync>(BatchSync::Parts{
            .backend = m_client.get(),
            .auth = *m_auth,
            .remote = *m_remote,
            .settings = *m_settings,
            .translator = m_translator,
            .claim = [owner = m_owner.get()](QString user_id) { return owner->claim(std::move(user_id)); }});
        // The user id is kept so that mirrored rows can carry it as user_id.
        m_user = m_service.add_user(QStringLiteral("ana@example.com"), QStringLiteral("secret-1"));
        if (!test::wait(m_auth->sign_in(QStringLiteral("ana@example.com"), QStringLiteral("secret-1"))).ok())
            throw std::runtime_error("sign-in failed");
    }

    /// `count` stored batches, each with four events and three phases, curves of `points` points.
    void store_batches(int count, int points)
    {
        // n yields 0 to count - 1 (?1). point yields ?2 points of eight fields each, with BT
        // falling 1.5 per second until j = 60 and then rising by 0.06. curve joins them once, and
        // the cross join gives every session the same curve text. Ids are zero-padded to five
        // digits, as in session-00042, and ?3 is the stamp.
        const std::string sql = R"(
            WITH RECURSIVE
              n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1),
              point(j, text) AS (SELECT 0, '[0.0,200.0,230.0,null,70,40,60,null]'
                                 UNION ALL SELECT j + 1, printf('[%.1f,%.1f,%.1f,%.2f,70,40,60,null]', j + 1.0,
                                                                CASE WHEN j < 60 THEN 200 - j * 1.5 ELSE 110 + (j - 60) * 0.06 END,
                                                                230 - j * 0.01, 9.8 - j * 0.003)
                                 FROM point WHERE j + 1 < ?2),
              curve(text) AS (SELECT '[' || group_concat(text, ',') || ']' FROM point)
            INSERT INTO roast_sessions (id, bean_id, roaster_id, start_time, charge_temp, charge_weight, drop_temp,
                                        drop_weight, name, roasting_time, created_at, updated_at,
                                        data_points_json, control_events_json, product_id, product_name)
            SELECT printf('session-%05d', i), '', '', '2024-03-01T10:00:00Z', 200, 1000, 212.5, 860,
                   printf('Batch %d', i), 600, ?3, ?3, curve.text, '[[0.0,3,70],[120.0,2,45]]', 'p-1', 'House'
            FROM n, curve)";
        // The parameters bind in order to ?1, ?2 and ?3.
        run(sql, {count, points, stamp.toStdString()});
        // The cross join with every stored session gives four events per batch: 40,000 rows for
        // the 10,000-batch case.
        run("INSERT INTO roast_events (session_id, event_type, time, bt, et, auto) "
            "SELECT id, e.type, e.time, 200, 230, 1 FROM roast_sessions, "
            "(SELECT 'charge' AS type, 0 AS time UNION ALL SELECT 'tp', 60 UNION ALL SELECT 'fc_start', 1200 "
            " UNION ALL SELECT 'drop', 1799) e", Json::array());
        // In the same way there are three phases per batch, 30,000 rows at 10,000 batches.
        run("INSERT INTO roast_phases (session_id, phase, start_time, end_time, duration, percentage) "
            "SELECT id, p.phase, p.s, p.e, p.e - p.s, 33 FROM roast_sessions, "
            "(SELECT 'drying' AS phase, 0 AS s, 600 AS e UNION ALL SELECT 'maillard', 600, 1200 "
            " UNION ALL SELECT 'development', 1200, 1799) p", Json::array());
    }

    /// The same batches on the service, as a sync would have left them (their curves do not matter
    /// to an unchanged sync, which never reads them).
    void mirror_batches(int count)
    {
        QJsonArray rows;
        for (int i = 0; i < count; ++i)
            rows.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("session-%1").arg(i, 5, 10, QLatin1Char('0'))},
                                    {QStringLiteral("user_id"), m_user},
                                    {QStringLiteral("start_time"), QStringLiteral("2024-03-01T10:00:00Z")},
                                    {QStringLiteral("name"), QStringLiteral("Batch %1").arg(i)},
                                    {QStringLiteral("created_at"), stamp},
                                    {QStringLiteral("updated_at"), stamp},
                                    {QStringLiteral("deleted_at"), QJsonValue::Null}});
        m_service.seed(QStringLiteral("roast_sessions"), rows);
    }

    void clear_service()
    {
        // The three tables the upload writes are emptied, so each upload iteration again finds
        // nothing on the service.
        for (const char *table : {"roast_sessions", "roast_events", "roast_phases"})
            m_service.tables().remove_where(QLatin1String(table), [](const QJsonObject &) { return true; });
    }

    /// The list as the batch screen holds it.
    QList<RoastSession> listed()
    {
        // The sessions are loaded through the BackendClient; QCoro::waitFor blocks until the load
        // task has finished.
        BatchStore store(m_client.get());
        QCoro::waitFor(store.loadSessions());
        return store.sessions();
    }

    BatchSync &sync() { return *m_sync; }
    RemoteTableClient &remote() { return *m_remote; }
    test::FakeRemoteService &service() { return m_service; }

private:
    void run(const std::string &sql, Json params)
    {
        bench::must(m_backend.commands().call_here("db_execute", {{"request", {{"sql", sql}, {"params", std::move(params)}}}}));
    }

    // Members are destroyed in reverse order. The scratch directory is declared first, so it
    // outlives the backend and everything built on it, and the sync goes before the owner, remote,
    // auth and backend client it uses.
    bench::ScratchDir m_dir;
    Backend m_backend;
    std::unique_ptr<BackendClient> m_client;
    test::FakeRemoteService m_service;
    MemorySessionVault m_vault;
    Translator m_translator{QStringLiteral("en")};
    std::unique_ptr<LocalStorage> m_storage;
    std::unique_ptr<GeneralSettingsStore> m_settings;
    std::unique_ptr<AuthClient> m_auth;
    std::unique_ptr<RemoteTableClient> m_remote;
    std::unique_ptr<SyncOwner> m_owner;
    std::unique_ptr<BatchSync> m_sync;
    QString m_user;
};

void BM_SyncNothingChanged(benchmark::State &state)
{
    SyncRig rig;
    // Curves of only four points are stored, since an unchanged sync never reads them; the service
    // mirrors the same 10,000 batches.
    rig.store_batches(unchanged_count, 4);
    rig.mirror_batches(unchanged_count);
    const QList<RoastSession> sessions = rig.listed();
    qint64 bytes = 0;
    std::size_t requests = 0;
    for (auto _ : state) {
        // The byte and request counts are taken per iteration: totals before the sync are
        // subtracted and the request log is cleared. Only the last iteration's values reach the
        // counters.
        const qint64 before = rig.remote().bytes_sent() + rig.remote().bytes_received();
        rig.service().clear_log();
        const BatchSyncResult result = QCoro::waitFor(rig.sync().fullSync(sessions));
        // Every batch must come back as in step with no errors; otherwise the run stops and
        // reports the first error or a general message.
        if (result.synced != unchanged_count || !result.errors.isEmpty()) {
            state.SkipWithError(result.errors.isEmpty() ? "not all batches were in step"
                                                        : qPrintable(result.errors.first()));
            return;
        }
        bytes = rig.remote().bytes_sent() + rig.remote().bytes_received() - before;
        requests = rig.service().requests().size();
    }
    state.counters["transfer_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["requests"] = static_cast<double>(requests);
}
BENCHMARK(BM_SyncNothingChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SyncFirstUpload(benchmark::State &state)
{
    SyncRig rig;
    rig.store_batches(upload_count, points_per_curve);
    const QList<RoastSession> sessions = rig.listed();
    int last_done = 0;
    int progress_steps = 0;
    // The connection's context is the sync object itself. The handler keeps the last done count
    // and counts progress signals for the counter.
    QObject::connect(&rig.sync(), &BatchSync::progress, &rig.sync(), [&](int done, int) {
        last_done = done;
        ++progress_steps;
    });
    qint64 bytes = 0;
    std::size_t push_requests = 0;
    for (auto _ : state) {
        // Emptying the service and resetting the counts is untimed, so each timed sync is a full
        // first upload of all 1,000 batches.
        state.PauseTiming();
        rig.clear_service();
        rig.service().clear_log();
        const qint64 before = rig.remote().bytes_sent() + rig.remote().bytes_received();
        progress_steps = 0;
        state.ResumeTiming();
        const BatchSyncResult result = QCoro::waitFor(rig.sync().fullSync(sessions));
        // The run is valid only if all 1,000 batches went up without errors and the last progress
        // report reached 1,000.
        if (result.pushed != upload_count || !result.errors.isEmpty() || last_done != upload_count) {
            state.SkipWithError(result.errors.isEmpty() ? "not every batch went up" : qPrintable(result.errors.first()));
            return;
        }
        bytes = rig.remote().bytes_sent() + rig.remote().bytes_received() - before;
        // Only requests to push_sessions are counted, giving the number of bulk requests the
        // upload took.
        push_requests = rig.service().requests_to(QStringLiteral("push_sessions")).size();
    }
    state.counters["push_requests"] = static_cast<double>(push_requests);
    state.counters["progress_steps"] = progress_steps;
    state.counters["transfer_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SyncFirstUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char **argv)
{
    // The Qt application object is created before any benchmark runs and lives until they all end,
    // since the rigs build Qt objects and wait on Qt tasks.
    QCoreApplication app(argc, argv);
    // Initialize consumes the benchmark library's own command-line flags before the benchmarks
    // run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

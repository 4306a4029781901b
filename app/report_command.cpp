/*
 * Writes one batch's report without a window. Two db_query commands fetch the batch's session row
 * and then its events. The stored language and settings build a ReportWriter, and the rows become
 * a BatchReport written to request.out. The session is read first, so an unknown id is reported
 * before its events are queried. Each failure prints a reason and returns 1; success prints the
 * path and returns 0.
 */
#include "report_command.h"

#include "backend/backend.h"
#include "report/batch_report.h"
#include "report/report_settings.h"
#include "report/report_writer.h"
#include "services/local_storage.h"
#include "services/translator.h"
#include "stores/chart_settings_store.h"
#include "stores/general_settings_store.h"

#include <QLocale>

#include <cstdio>
#include <optional>

namespace quelvane::app {
namespace {

// The rows `sql` selects for the batch; absent, with `error` set, when the query failed.
std::optional<Json> query(Backend &backend, const char *sql, const QString &batch_id, QString &error)
{
    // The batch id is the single bound parameter of sql.
    const Json arguments = {{"request", {{"sql", sql}, {"params", Json::array({batch_id.toStdString()})}}}};
    // get() waits for the command to finish.
    auto outcome = backend.commands().call("db_query", arguments).get();
    if (!outcome.ok()) {
        error = QString::fromStdString(outcome.error().text);
        return std::nullopt;
    }
    return outcome.value();
}

int fail(const QString &message)
{
    std::fprintf(stderr, "quelvane-scope: %s\n", qUtf8Printable(message));
    return 1;
}

}  // namespace

int run_report(Backend &backend, const ReportRequest &request, const QString &storage_dir)
{
    QString error;
    const auto session = query(backend, ui::batch_report_session_sql, request.batch_id, error);
    if (!session)
        return fail(QStringLiteral("reading batch %1 failed: %2").arg(request.batch_id, error));
    // A result that is not an array, or holds no rows, means no batch has this id.
    if (!session->is_array() || session->empty())
        return fail(QStringLiteral("no batch with id \"%1\"").arg(request.batch_id));
    const auto events = query(backend, ui::batch_report_events_sql, request.batch_id, error);
    if (!events)
        return fail(QStringLiteral("reading the events of batch %1 failed: %2").arg(request.batch_id, error));

    // The stored settings are read, never written: a report run leaves the user's settings alone.
    ui::LocalStorage storage(storage_dir);
    const ui::GeneralSettingsStore general(storage);
    const ui::ChartSettingsStore chart(storage);
    const ui::Translator translator(
        ui::Translator::resolve_language(storage.get(ui::Translator::storage_key), QLocale::system().name()));
    const ui::ReportWriter writer(translator,
                                  ui::report_options(storage, general.settings(), chart.settings()));
    // Only the first session row is used.
    const ui::BatchReport batch = ui::batch_report_from_rows(session->front(), *events);
    // write returns a message on failure and an empty optional on success.
    if (const auto failure = writer.write(batch, request.out))
        return fail(*failure);
    std::printf("%s\n", qUtf8Printable(request.out));
    return 0;
}

}  // namespace quelvane::app

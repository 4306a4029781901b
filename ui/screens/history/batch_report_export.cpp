/*
 * Writes PDF roast reports of stored batches. report_options_of gathers the report options from
 * the UI context, and BatchReportExporter reads each batch report from the database and hands it
 * to its ReportWriter. writeAll picks for each batch a stem that is free both in the folder and
 * among names chosen earlier in the same run. It collects the written file names and the error
 * lines, and reports progress after each batch.
 */
#include "screens/history/batch_report_export.h"

#include "report/batch_report_reader.h"
#include "report/report_settings.h"
#include "stores/chart_settings_store.h"
#include "stores/general_settings_store.h"
#include "widgets/screen_context.h"

namespace quelvane::ui {

ReportOptions report_options_of(const UiContext &context)
{
    // Without a chart store the report uses default ChartSettings.
    return report_options(context.storage, context.settings.settings(),
                          context.chart ? context.chart->settings() : ChartSettings{});
}

QString report_file_name(const RoastSession &session)
{
    return export_stem(session) + QStringLiteral(".pdf");
}

BatchReportExporter::BatchReportExporter(BackendClient *backend, const Translator &translator, ReportOptions options)
    : m_db(backend), m_translator(translator), m_writer(translator, std::move(options))
{
}

QCoro::Task<std::optional<QString>> BatchReportExporter::writeOne(QString id, QString path) const
{
    // The report is read afresh rather than taken from a screen, so it shows what is stored.
    const StoreResult<BatchReport> batch = co_await read_batch_report(m_db, m_translator, id);
    // A failed read returns its error message and writes nothing.
    if (!batch.ok())
        co_return batch.error().message;
    co_return m_writer.write(batch.value(), path);
}

QCoro::Task<ExportOutcome> BatchReportExporter::writeAll(QList<RoastSession> sessions, QString folder, Progress progress) const
{
    static const QStringList pdf{QString::fromUtf8(".pdf")};
    ExportOutcome outcome;
    const QDir dir(folder);
    QSet<QString> taken;
    int done = 0;
    for (const RoastSession &session : sessions) {
        // `taken` holds the stems picked in this run, so two batches with the same stem get
        // different names even before either file exists.
        const QString stem = unique_stem(dir, export_stem(session), taken, pdf);
        taken.insert(stem);
        const QString file = stem + pdf.front();
        if (const auto failure = co_await writeOne(session.id, dir.filePath(file)))
            outcome.failures.append(session.name.value_or(session.id) + QString::fromUtf8(": ") + *failure);
        else
            outcome.written.append(file);
        ++done;
        // Progress is reported after every batch, whether it succeeded or failed; a false reply
        // stops before the next one, and the outcome keeps what was already done.
        if (progress && !progress(done, static_cast<int>(sessions.size())))
            break;
    }
    co_return outcome;
}

}  // namespace quelvane::ui

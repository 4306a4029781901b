#pragma once

#include "report/report_writer.h"
#include "screens/history/batch_export.h"

namespace quelvane::ui {

class Translator;
struct UiContext;

/// The report's layout and units from the settings the screens read.
ReportOptions report_options_of(const UiContext &context);

/// The report file name suggested for a batch: its export stem with ".pdf".
QString report_file_name(const RoastSession &session);

/// Writes roast reports of stored batches: one to a chosen file, or one each into a folder under names
/// that are free there, so no file already in the folder is overwritten.
class BatchReportExporter
{
public:
    /// Called after each batch with the number done; false cancels the rest.
    using Progress = BatchExporter::Progress;

    BatchReportExporter(BackendClient *backend, const Translator &translator, ReportOptions options);

    /// Writes the report of batch `id` to `path`; the error text when it could not.
    QCoro::Task<std::optional<QString>> writeOne(QString id, QString path) const;
    /// Writes a report of each batch into `folder`.
    QCoro::Task<ExportOutcome> writeAll(QList<RoastSession> sessions, QString folder, Progress progress = {}) const;

private:
    LibraryDatabase m_db;
    const Translator &m_translator;
    ReportWriter m_writer;
};

}  // namespace quelvane::ui

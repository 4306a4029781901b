/*
 * Turns batches into export files in a folder. safe_file_stem cuts a name down to characters
 * usable in one file name, export_stem adds the start time, and unique_stem finds a stem that no
 * existing file and no earlier batch of the same run uses. exportBatches handles the batches one
 * after another, reserving each stem before awaiting exportOne, which reads the curve, looks up
 * the roaster, builds the Artisan log and asks the back end to write the .alog and then the .csv.
 * A failed batch is recorded and the loop goes on; only the progress callback stops it early.
 */
#include "screens/history/batch_export.h"

#include "data/batch_curve.h"
#include "data/row_fields.h"
#include "logs/artisan_log_builder.h"
#include "services/backend_client.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace quelvane::ui {

QString safe_file_stem(const QString &name)
{
    // Characters that common filesystems refuse in names, among them both path separators.
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || refused.contains(c))
            continue;
        out.append(c);
    }
    // simplified() collapses whitespace runs to single spaces and trims the ends, so a name of
    // only spaces becomes empty.
    out = out.simplified();
    // Dropping leading dots means the stem can never be "." or "..": "..x" becomes "x".
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    // Trimmed again because the 120-character cut can end on a space.
    return out.left(120).trimmed();
}

QString export_stem(const RoastSession &session)
{
    QString name = safe_file_stem(session.name.value_or(QString()));
    // An empty result (no name, or every character dropped) falls back to the id prefix, which is
    // filtered the same way.
    if (name.isEmpty())
        name = QStringLiteral("Batch ") + safe_file_stem(session.id.left(8));
    // An unparsable start time adds no date at all; the time is written as HHmm because ':' would
    // be refused.
    const QDateTime start = QDateTime::fromString(session.startTime, Qt::ISODateWithMs);
    if (start.isValid())
        name += QLatin1Char(' ') + start.toUTC().toString(QStringLiteral("yyyy-MM-dd HHmm"));
    return name;
}

QString unique_stem(const QDir &folder, const QString &stem, const QSet<QString> &taken, const QStringList &suffixes)
{
    // A candidate is free when this run has not used it and no file exists for any of the
    // suffixes.
    const auto free = [&](const QString &candidate) {
        if (taken.contains(candidate))
            return false;
        return std::none_of(suffixes.begin(), suffixes.end(), [&](const QString &suffix) {
            return QFileInfo::exists(folder.filePath(candidate + suffix));
        });
    };
    if (free(stem))
        return stem;
    // Tries "stem_2", "stem_3" and so on; the loop ends only on a free candidate.
    for (int n = 2;; ++n)
        if (const QString candidate = QStringLiteral("%1_%2").arg(stem).arg(n); free(candidate))
            return candidate;
}

BatchExporter::BatchExporter(BackendClient *backend, bool pounds) : m_backend(backend), m_db(backend), m_pounds(pounds)
{
}

QCoro::Task<ExportOutcome> BatchExporter::exportBatches(QList<RoastSession> sessions, QString folder, Progress progress)
{
    ExportOutcome outcome;
    const QDir dir(folder);
    QSet<QString> taken;
    int done = 0;
    for (const RoastSession &session : sessions) {
        // Reserving the stem in `taken` keeps it from later batches even when this export fails
        // and writes no file.
        const QString stem = unique_stem(dir, export_stem(session), taken);
        taken.insert(stem);
        const auto failure = co_await exportOne(session, dir.filePath(stem));
        if (failure) {
            outcome.failures.append(session.name.value_or(session.id) + QString::fromUtf8(": ") + *failure);
        } else {
            outcome.written.append(stem + QString::fromUtf8(".alog"));
            outcome.written.append(stem + QString::fromUtf8(".csv"));
        }
        ++done;
        // Called after failed batches too; on false the outcome still holds everything done so
        // far.
        if (progress && !progress(done, static_cast<int>(sessions.size())))
            break;
    }
    co_return outcome;
}

QCoro::Task<std::optional<QString>> BatchExporter::exportOne(const RoastSession &session, const QString &base_path)
{
    // Without a back end every batch fails with this text.
    if (m_backend == nullptr)
        co_return QString::fromUtf8("No back end");
    const BatchCurve curve = co_await read_batch_curve(m_db, session.id);
    if (curve.error)
        co_return *curve.error;

    std::optional<ArtisanLogRoaster> roaster;
    // The roaster stays unset when the batch has no roaster id or the query fails or finds no row,
    // and the log is built without it.
    if (!session.roasterId.isEmpty()) {
        auto rows = co_await m_db.query(QString::fromUtf8("SELECT manufacturer, model, capacity FROM roasters WHERE id = ?1"),
                                        id_params(session.roasterId));
        if (rows.ok() && !rows.value().empty()) {
            const Json &row = rows.value().front();
            roaster = ArtisanLogRoaster{row_text(row, "manufacturer").value_or(QString()).toStdString(),
                                        row_text(row, "model").value_or(QString()).toStdString(),
                                        row_number(row, "capacity").value_or(0)};
        }
    }
    const RoastState state = batch_roast_state(curve);
    ArtisanLogBatch batch;
    batch.id = session.id.toStdString();
    batch.start_time = session.startTime.toStdString();
    batch.notes = session.notes.toStdString();
    batch.charge_weight = session.chargeWeight;
    batch.drop_weight = session.dropWeight;
    const Json log = build_artisan_log(state.points(), state.events(), state.control_events(), batch, roaster,
                                       m_pounds ? LogWeightUnit::pounds : LogWeightUnit::grams);

    const QString alog_path = base_path + QString::fromUtf8(".alog");
    Json alog_request = Json::object();
    // The log goes to the back end as a string, indented by 2.
    alog_request["payload"] = log.dump(2);
    alog_request["path"] = alog_path.toStdString();
    alog_request["keepExisting"] = true;
    Json alog_arguments = Json::object();
    alog_arguments["request"] = std::move(alog_request);
    auto alog = co_await m_backend->call(QString::fromUtf8("export_alog"), std::move(alog_arguments));
    if (!alog.ok())
        co_return QString::fromStdString(alog.error().text);
    const QString csv_path = base_path + QString::fromUtf8(".csv");
    Json csv_request = Json::object();
    csv_request["sessionId"] = session.id.toStdString();
    csv_request["path"] = csv_path.toStdString();
    Json csv_arguments = Json::object();
    csv_arguments["request"] = std::move(csv_request);
    // The CSV is attempted only once the .alog call succeeded; a CSV failure leaves the batch
    // among the failures and neither of its names in `written`.
    auto csv = co_await m_backend->call(QString::fromUtf8("export_csv"), std::move(csv_arguments));
    if (!csv.ok())
        co_return QString::fromStdString(csv.error().text);
    co_return std::nullopt;
}

}  // namespace quelvane::ui

#pragma once

#include "data/batch_session.h"
#include "data/library_database.h"

#include <QDir>
#include <QSet>
#include <QStringList>

#include <functional>

namespace quelvane::ui {

class BackendClient;

/// A file name made from a batch's name: path separators, characters that filesystems refuse, control
/// characters and leading dots are dropped, so a name can never leave the chosen folder.
QString safe_file_stem(const QString &name);

/// The stem of a batch's export files: its name (or "Batch" and the first 8 characters of its id) and
/// its start date and time.
QString export_stem(const RoastSession &session);

/// A stem free in `folder` with every one of `suffixes` and not among `taken`: `stem`, then "stem_2", …
QString unique_stem(const QDir &folder, const QString &stem, const QSet<QString> &taken,
                    const QStringList &suffixes = {QStringLiteral(".alog"), QStringLiteral(".csv")});

/// What an export wrote and what it could not.
struct ExportOutcome
{
    QStringList written;  ///< file names, in the folder
    QStringList failures; ///< "batch name: error"
};

/// Writes the chosen batches to a folder as an Artisan log and a CSV file each, through the back end's
/// export commands.
class BatchExporter
{
public:
    /// Called after each batch with the number done; false cancels the rest.
    using Progress = std::function<bool(int done, int total)>;

    /// `pounds`: the log states its weights in pounds (the weight unit setting).
    BatchExporter(BackendClient *backend, bool pounds);

    QCoro::Task<ExportOutcome> exportBatches(QList<RoastSession> sessions, QString folder, Progress progress = {});

private:
    QCoro::Task<std::optional<QString>> exportOne(const RoastSession &session, const QString &base_path);

    BackendClient *m_backend;
    LibraryDatabase m_db;
    bool m_pounds;
};

}  // namespace quelvane::ui

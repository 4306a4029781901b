#pragma once

#include "data/batch_edit.h"
#include "data/batch_session.h"
#include "data/library_database.h"
#include "data/timestamps.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <optional>
#include <vector>

namespace quelvane::ui {

class BackendClient;

/// The list query of the batch history. It names the columns the list shows: the two curve texts
/// (about 50 KB a batch) stay in the file, and so do the product columns stored after them, since
/// reading a column that lies after a large text walks that text's overflow pages.
extern const char *const batch_list_sql;
/// The list's order, newest first.
extern const char *const batch_list_order;

/// Why an edit of a batch stored nothing.
struct BatchSaveError
{
    enum class Kind
    {
        Database,  ///< the database refused it: `message` holds its text
        Gone,      ///< the batch was deleted meanwhile (marked deleted or removed)
    };
    Kind kind = Kind::Database;
    QString message;
};

/// The stored batches and the batch open in the detail view (not persisted), with the reads and
/// writes of the history over the generic SQL commands.
class BatchStore : public QObject
{
    Q_OBJECT

public:
    BatchStore(BackendClient *backend, LibraryClock clock = {}, QObject *parent = nullptr);

    const QList<RoastSession> &sessions() const { return m_sessions; }
    const std::optional<RoastSession> &selectedSession() const { return m_selected; }
    const std::vector<DataPoint> &sessionDataPoints() const { return m_points; }
    const QList<BatchEvent> &sessionEvents() const { return m_events; }
    const QList<BatchPhase> &sessionPhases() const { return m_phases; }
    const std::vector<ControlEvent> &sessionControlEvents() const { return m_control_events; }
    bool isLoading() const { return m_loading; }
    /// The whole list has been read (or set) at least once. A batch saved or recovered before that
    /// is added on its own, and does not make the list whole.
    bool isListRead() const { return m_list_read; }
    bool isDetailLoading() const { return m_detail_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &detailError() const { return m_detail_error; }
    /// The open batch's own row (its product link, which the list does not read) has been read.
    bool detailRowRead() const { return m_detail_row_read; }
    /// The profiles a batch can be linked to, by name.
    const QList<NamedChoice> &profileChoices() const { return m_profiles; }
    std::optional<RoastSession> find(const QString &id) const;

    void setSessions(QList<RoastSession> sessions);
    void addSession(RoastSession session);
    void updateSession(const RoastSession &session);
    void removeSession(const QString &id);
    /// Opens a batch (or none) and empties the detail lists.
    void selectSession(std::optional<RoastSession> session);
    void setLoading(bool loading);
    void setError(QString message);

    /// Reads the list (newest first).
    QCoro::Task<void> loadSessions();
    /// Reads one batch's list row and puts it at the top of the list, or refreshes it there (a batch
    /// just saved or recovered).
    QCoro::Task<void> loadSession(QString id);
    /// Reads the events, phases, curve and control changes of one batch, the three reads at once.
    QCoro::Task<void> loadSessionDetail(QString id);
    /// The profiles for the detail's selection.
    QCoro::Task<void> loadProfileChoices();
    /// Writes a prepared update; the list and the open batch take its values once it is stored.
    QCoro::Task<Result<RoastSession, BatchSaveError>> saveSession(BatchUpdate update);
    /// Marks one batch deleted (its row, events and phases stay) and drops it from the list.
    QCoro::Task<StoreResult<void>> softDelete(QString id);
    /// Soft-deletes each batch in turn; the ids that could not be deleted.
    QCoro::Task<QStringList> softDeleteAll(QStringList ids);

Q_SIGNALS:
    void changed();
    /// The list of batches itself changed (a load, an addition, an edit or a removal).
    void sessionsChanged();
    void detailChanged();
    /// A batch was marked deleted here, at `deletedAt` (the service's copy follows).
    void sessionSoftDeleted(const QString &id, const QString &deletedAt);

private:
    /// The list's rows as records, built on `m_worker`.
    QCoro::Task<QList<RoastSession>> recordsOffThread(Json table);

    LibraryDatabase m_db;
    LibraryClock m_clock;
    QList<RoastSession> m_sessions;
    std::optional<RoastSession> m_selected;
    std::vector<DataPoint> m_points;
    QList<BatchEvent> m_events;
    QList<BatchPhase> m_phases;
    std::vector<ControlEvent> m_control_events;
    QList<NamedChoice> m_profiles;
    bool m_loading = false;
    bool m_list_read = false;
    bool m_detail_loading = false;
    bool m_detail_row_read = false;
    std::optional<QString> m_error;
    std::optional<QString> m_detail_error;
    // Last member: destroyed first, it waits for the work it still holds before the rest goes.
    QThreadPool m_worker;
};

}  // namespace quelvane::ui

#pragma once

#include "screens/history/batch_export.h"
#include "widgets/screen_context.h"

#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QProgressDialog;
class QPushButton;
class QTableView;
class QToolButton;

namespace quelvane::ui {

class BatchListModel;
class BatchStore;
class ListPreferencesStore;
class ProductionSummaryPanel;

/// The batch list: search, columns, sorting, paging, selection, Delete (n), Export, Report and Compare.
class BatchListScreen : public QWidget
{
    Q_OBJECT

public:
    /// Search text settles this long before the list filters (a keystroke over 10,000 rows stays cheap).
    static constexpr int search_debounce_ms = 150;
    /// More batches than this show a progress dialog while they export or their reports are written.
    static constexpr int quiet_export_limit = 3;

    using ConfirmDelete = std::function<bool(int count)>;
    using ChooseFolder = std::function<QString()>;

    BatchListScreen(UiContext &context, BatchStore &store, ListPreferencesStore &preferences, QWidget *parent = nullptr);

    BatchListModel &model() { return *m_model; }
    ProductionSummaryPanel &summary() { return *m_summary; }
    /// Replaces the "Confirm Delete" dialog and the folder chooser of Export and Report (tests).
    void setConfirmDelete(ConfirmDelete confirm) { m_confirm = std::move(confirm); }
    void setChooseFolder(ChooseFolder choose) { m_choose_folder = std::move(choose); }

    /// Applies the typed search now, without waiting for the debounce.
    void applySearch();
    /// Deletes the selected batches after confirmation; the ones that failed stay selected.
    QCoro::Task<void> deleteSelected();
    /// Exports the selected batches to a chosen folder.
    QCoro::Task<void> exportSelected();
    /// Writes a roast report of each selected batch into a chosen folder.
    QCoro::Task<void> reportSelected();
    /// The full sync of the batches with the remote service, then the list is read again.
    QCoro::Task<void> syncNow();
    /// The sync result line: the first error, or the counts.
    QString syncResultText() const;
    /// Back to the initial search, sort, page and selection (another view was chosen).
    void resetScreenState();

    /// The line under the toolbar: delete, export and report results.
    QString statusText() const;

Q_SIGNALS:
    /// Compare the selected batches (two or three).
    void compareRequested(const QList<RoastSession> &sessions);

private:
    void refreshFromStore();
    void refreshPlaceholder();
    void refreshToolbar();
    void refreshFooter();
    void showColumnsMenu();
    void setColumns(const QStringList &columns);
    void fitColumns();
    QList<RoastSession> selectedSessions() const;
    void setStatus(const QString &text, bool error);
    void setSyncRunning(bool running);
    void turnSyncIcon();
    /// A progress dialog for more than `quiet_export_limit` batches, else none.
    QProgressDialog *busyProgress(const QString &label, const QString &name, int count);
    /// The result line of an export or a report run.
    QString outcomeText(const ExportOutcome &outcome, const QString &written_key, const QString &failed_key,
                        const QString &folder) const;

    UiContext &m_context;
    BatchStore &m_store;
    ListPreferencesStore &m_preferences;
    BatchListModel *m_model = nullptr;
    ConfirmDelete m_confirm;
    ChooseFolder m_choose_folder;

    QLineEdit *m_search = nullptr;
    QTimer m_search_timer;
    QToolButton *m_columns = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_report = nullptr;
    QPushButton *m_compare = nullptr;
    QPushButton *m_sync = nullptr;
    QLabel *m_sync_result = nullptr;
    QProgressBar *m_sync_progress = nullptr;
    QTimer m_sync_turn;  // turns the sync icon while a sync runs
    int m_sync_angle = 0;
    QLabel *m_status = nullptr;
    QLabel *m_load_error = nullptr;  // the list could not be read: why, until a read succeeds
    ProductionSummaryPanel *m_summary = nullptr;
    QTableView *m_table = nullptr;
    QLabel *m_placeholder = nullptr;
    QLabel *m_range = nullptr;
    QPushButton *m_first = nullptr;
    QPushButton *m_previous = nullptr;
    QLabel *m_pages = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_last = nullptr;
    QToolButton *m_page_size = nullptr;
    bool m_busy = false;
};

}  // namespace quelvane::ui

/*
 * Builds the batch history screen: a header with the last sync's result and progress, a toolbar,
 * status and load-error lines, a production summary, the recording row, a paged table and a pager
 * footer. BatchListModel holds the sessions, search, sort, page, visible columns and tick
 * selection; the screen fills it from BatchStore on sessionsChanged and redraws the toolbar and
 * footer from the model's selectionChanged, pagingChanged and modelReset signals. Column and
 * page-size choices are written to ListPreferencesStore. Delete, export, report and sync run as
 * coroutines that check a QPointer after each await, since the screen can be destroyed while one
 * waits.
 */
#include "screens/history/batch_list_screen.h"

#include "screens/history/batch_columns.h"
#include "screens/history/batch_list_model.h"
#include "screens/history/batch_report_export.h"
#include "screens/history/production_summary.h"
#include "screens/history/recording_row.h"
#include "services/translator.h"
#include "stores/batch_store.h"
#include "stores/general_settings_store.h"
#include "stores/list_preferences_store.h"
#include "sync/batch_sync.h"
#include "widgets/icons.h"
#include "widgets/item_keys.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quelvane::ui {
namespace {

// The sizes offered in the footer menu; the menu ticks only the size equal to the model's, so a
// stored size outside this list leaves nothing ticked.
constexpr std::array<int, 4> page_sizes{10, 25, 50, 100};
/// A sync of more batches than this shows how far it is.
constexpr int quiet_sync_limit = 10;
const QColor sync_icon_colour(96, 165, 250);
const QColor pending_colour(245, 158, 11);

/// Moves `progress` (absent for a few batches) along and says whether to go on.
BatchExporter::Progress progress_step(QPointer<QProgressDialog> progress)
{
    // The QPointer is captured by value: with no dialog (few batches) or one already deleted,
    // every step answers true and the run goes on; otherwise the dialog shows `done` and a press
    // of Cancel stops the run. The total is ignored because busyProgress set the dialog's range.
    return [progress](int done, int) {
        if (!progress)
            return true;
        progress->setValue(done);
        return !progress->wasCanceled();
    };
}

}  // namespace

// Widgets are built top to bottom in layout order; the model and store are wired only at the end,
// so the first refresh finds every widget in place.
BatchListScreen::BatchListScreen(UiContext &context, BatchStore &store, ListPreferencesStore &preferences, QWidget *parent)
    : QWidget(parent), m_context(context), m_store(store), m_preferences(preferences)
{
    setObjectName(QStringLiteral("batchList"));
    const Translator &t = m_context.translator;
    // Headings are translated through a callback, so the model asks the translator each time it
    // needs a heading's text.
    m_model = new BatchListModel(
        [this](const QString &column) { return m_context.translator.t(QStringLiteral("history:columns.") + column); },
        QLocale(), this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    auto *title = new QLabel(t.t(QStringLiteral("history:title")), this);
    title->setObjectName(QStringLiteral("viewHeading"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    // Header: the title, the last sync's result and, during a long sync, how far it is.
    auto *header = new QHBoxLayout;
    header->addWidget(title);
    m_sync_result = new QLabel(this);
    m_sync_result->setObjectName(QStringLiteral("syncResult"));
    m_sync_result->setTextFormat(Qt::PlainText);  // remote error messages are shown as they came
    m_sync_result->hide();
    header->addSpacing(16);
    header->addWidget(m_sync_result, 1);
    m_sync_progress = new QProgressBar(this);
    m_sync_progress->setObjectName(QStringLiteral("syncProgress"));
    m_sync_progress->setMaximumWidth(240);
    m_sync_progress->setFormat(t.t(QStringLiteral("history:syncProgress")));
    m_sync_progress->hide();
    header->addWidget(m_sync_progress);
    column->addLayout(header);

    // Toolbar
    auto *toolbar = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(t.t(QStringLiteral("history:search")));
    m_search->setAccessibleName(m_search->placeholderText());  // a hint is gone once typed over; a name stays
    m_search->setMaximumWidth(280);
    // Single-shot and restarted on every keystroke, so the search is applied once typing has
    // paused for search_debounce_ms.
    m_search_timer.setSingleShot(true);
    m_search_timer.setInterval(search_debounce_ms);
    connect(m_search, &QLineEdit::textChanged, this, [this] { m_search_timer.start(); });
    connect(&m_search_timer, &QTimer::timeout, this, &BatchListScreen::applySearch);
    auto *clear = new QPushButton(t.t(QStringLiteral("history:clear")), this);
    clear->setObjectName(QStringLiteral("clear"));
    // clear() starts the debounce through textChanged; applySearch filters at once and stops that
    // timer so the same empty search is not applied again.
    connect(clear, &QPushButton::clicked, this, [this] {
        m_search->clear();
        applySearch();
    });
    m_columns = new QToolButton(this);
    m_columns->setObjectName(QStringLiteral("columns"));
    m_columns->setText(t.t(QStringLiteral("history:columnsMenu")));
    connect(m_columns, &QToolButton::clicked, this, &BatchListScreen::showColumnsMenu);
    m_delete = new QPushButton(this);
    m_delete->setObjectName(QStringLiteral("delete"));
    m_delete->setStyleSheet(QStringLiteral("QPushButton { color: #ef4444; }"));
    // QCoro::connect runs the task with this screen as its context; the coroutine shows its own
    // result, so the continuation is empty.
    connect(m_delete, &QPushButton::clicked, this, [this] { QCoro::connect(deleteSelected(), this, [] {}); });
    m_export = new QPushButton(t.t(QStringLiteral("history:export")), this);
    m_export->setObjectName(QStringLiteral("export"));
    connect(m_export, &QPushButton::clicked, this, [this] { QCoro::connect(exportSelected(), this, [] {}); });
    m_report = new QPushButton(t.t(QStringLiteral("report:listButton")), this);
    m_report->setObjectName(QStringLiteral("report"));
    connect(m_report, &QPushButton::clicked, this, [this] { QCoro::connect(reportSelected(), this, [] {}); });
    m_compare = new QPushButton(t.t(QStringLiteral("history:compare.button")), this);
    m_compare->setObjectName(QStringLiteral("compare"));
    // Sessions are passed in store order (see selectedSessions); refreshToolbar enables this
    // button only for two or three ticks.
    connect(m_compare, &QPushButton::clicked, this, [this] { Q_EMIT compareRequested(selectedSessions()); });
    toolbar->addWidget(m_search);
    toolbar->addWidget(clear);
    toolbar->addWidget(m_columns);
    toolbar->addWidget(m_delete);
    toolbar->addWidget(m_export);
    toolbar->addWidget(m_report);
    toolbar->addWidget(m_compare);
    toolbar->addStretch(1);
    m_sync = new QPushButton(t.t(QStringLiteral("history:sync")), this);
    m_sync->setObjectName(QStringLiteral("sync"));
    m_sync->setIcon(app_icon(AppIcon::sync, sync_icon_colour));
    // Without a BatchSync in the context the button stays disabled; setSyncRunning keeps the same
    // rule when a sync ends.
    m_sync->setEnabled(m_context.batchSync != nullptr);
    connect(m_sync, &QPushButton::clicked, this, [this] { QCoro::connect(syncNow(), this, [] {}); });
    // Each tick turns the icon 30 degrees, so a full turn takes 12 ticks, 960 ms.
    m_sync_turn.setInterval(80);
    connect(&m_sync_turn, &QTimer::timeout, this, &BatchListScreen::turnSyncIcon);
    if (BatchSync *sync = m_context.batchSync) {
        // A sync keeps running when the screen is rebuilt (a language change): the new screen follows it.
        connect(sync, &BatchSync::syncingChanged, this, &BatchListScreen::setSyncRunning);
        connect(sync, &BatchSync::progress, this, [this](int done, int total) {
            // std::max keeps the range non-empty when total is 0, since a 0..0 range makes a
            // QProgressBar show a busy indicator. The bar shows only while the icon turns and for
            // more than 10 batches: 4 of 12 shows it, 3 of 5 does not.
            m_sync_progress->setRange(0, std::max(total, 1));
            m_sync_progress->setValue(done);
            m_sync_progress->setVisible(m_sync_turn.isActive() && total > quiet_sync_limit);
        });
    }
    toolbar->addWidget(m_sync);
    column->addLayout(toolbar);

    // Results of delete, export and report, written only through setStatus, which hides the line
    // for empty text.
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->hide();
    column->addWidget(m_status);
    m_load_error = new QLabel(this);
    m_load_error->setObjectName(QStringLiteral("loadError"));
    m_load_error->setTextFormat(Qt::PlainText);  // the database's own message
    m_load_error->setWordWrap(true);
    m_load_error->setStyleSheet(QStringLiteral("color: #ef4444;"));
    m_load_error->hide();
    column->addWidget(m_load_error);

    // The production of every batch the search matches, not only of the page on show.
    m_summary = new ProductionSummaryPanel(m_context, this);
    column->addWidget(m_summary);

    // The roast being recorded tops the list until it is stored.
    column->addWidget(new RecordingRow(m_context, this));

    // Table
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("batchTable"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    // Qt's own selection is off: ticks live in the model's selection set and are toggled through
    // column 0.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->horizontalHeader()->setSectionsClickable(true);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_table->setCursor(Qt::PointingHandCursor);
    m_table->setAccessibleName(t.t(QStringLiteral("history:table")));
    // Tab leaves the list for the next control; the arrows move within it.
    m_table->setTabKeyNavigation(false);
    // Section 0 is the check box column, so its heading ticks or unticks the whole page; the
    // model's visible columns leave it out, so section 2 sorts by visibleColumns().at(1).
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == 0)
            m_model->setPageSelected(!m_model->pageSelected());
        else
            m_model->sortBy(m_model->visibleColumns().at(section - 1));
    });
    // Shared by a click and by Enter: an invalid index does nothing, column 0 toggles the row's
    // tick, any other column hands the row's session to the store as the selected one.
    const auto choose = [this](const QModelIndex &index) {
        if (!index.isValid())
            return;
        if (index.column() == 0) {  // the check box column selects, it does not open
            const RoastSession &s = m_model->sessionAt(index.row());
            m_model->setSelected(s.id, !m_model->selection().contains(s.id));
            return;
        }
        m_store.selectSession(m_model->sessionAt(index.row()));
    };
    connect(m_table, &QTableView::clicked, this, choose);
    // The keys do what the pointer does: Enter is a click on the current cell, Space ticks the
    // current row, Control-A ticks the page as the first column's heading does.
    answer_item_keys(*m_table, ItemKeys{.enter = choose,
                                        .space = [choose](const QModelIndex &current) { choose(current.siblingAtColumn(0)); },
                                        .select_all = [this] { m_model->setPageSelected(!m_model->pageSelected()); }});
    column->addWidget(m_table, 1);
    // Shown by refreshPlaceholder for a first load or when no batch matches.
    m_placeholder = new QLabel(this);
    m_placeholder->setObjectName(QStringLiteral("placeholder"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setStyleSheet(QStringLiteral("color: #888; padding: 24px;"));
    column->addWidget(m_placeholder);

    // Footer
    auto *footer = new QHBoxLayout;
    m_range = new QLabel(this);
    m_range->setObjectName(QStringLiteral("range"));
    // Each call adds its button to the footer at once, so the buttons sit in the order of the
    // calls below, around the page label.
    const auto pager = [this, footer](const QString &text, const char *name) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedWidth(36);
        // "«" read out says nothing of where it goes.
        button->setAccessibleName(m_context.translator.t(QStringLiteral("common:pager.") + QLatin1String(name)));
        footer->addWidget(button);
        return button;
    };
    footer->addWidget(m_range);
    footer->addStretch(1);
    m_first = pager(QStringLiteral("«"), "firstPage");
    m_previous = pager(QStringLiteral("‹"), "previousPage");
    m_pages = new QLabel(this);
    m_pages->setObjectName(QStringLiteral("pages"));
    footer->addWidget(m_pages);
    m_next = pager(QStringLiteral("›"), "nextPage");
    m_last = pager(QStringLiteral("»"), "lastPage");
    connect(m_first, &QPushButton::clicked, this, [this] { m_model->setPage(1); });
    // Previous and Next pass page − 1 and page + 1 unchecked; refreshFooter disables them on the
    // first and last page, so from the buttons the page stays within 1 to pageCount.
    connect(m_previous, &QPushButton::clicked, this, [this] { m_model->setPage(m_model->page() - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { m_model->setPage(m_model->page() + 1); });
    connect(m_last, &QPushButton::clicked, this, [this] { m_model->setPage(m_model->pageCount()); });
    m_page_size = new QToolButton(this);
    m_page_size->setObjectName(QStringLiteral("pageSize"));
    m_page_size->setPopupMode(QToolButton::InstantPopup);
    auto *sizes = new QMenu(m_page_size);
    for (int size : page_sizes) {
        QAction *action = sizes->addAction(QString::number(size));
        action->setCheckable(true);
        // The size goes to the model and to the preferences, so the constructor restores it from
        // stored.pageSize next time.
        connect(action, &QAction::triggered, this, [this, size] {
            m_model->setPageSize(size);
            m_preferences.setBatchPageSize(size);
        });
    }
    // Ticks are set just before the menu opens, so they match the model even when its size came
    // from the stored preference.
    connect(sizes, &QMenu::aboutToShow, this, [this, sizes] {
        for (QAction *action : sizes->actions())
            action->setChecked(action->text().toInt() == m_model->pageSize());
    });
    m_page_size->setMenu(sizes);
    footer->addSpacing(12);
    footer->addWidget(m_page_size);
    column->addLayout(footer);

    // The stored column choice (unknown keys dropped) is written back, so the preference always holds
    // a set the list knows.
    const auto &stored = m_preferences.preferences().batchList;
    setColumns(visible_batch_columns(stored.visibleColumns));
    // The stored page size is applied as it is, whether or not page_sizes offers it.
    m_model->setPageSize(stored.pageSize);

    connect(m_model, &BatchListModel::selectionChanged, this, &BatchListScreen::refreshToolbar);
    connect(m_model, &BatchListModel::pagingChanged, this, &BatchListScreen::refreshFooter);
    connect(m_model, &QAbstractItemModel::modelReset, this, &BatchListScreen::refreshFooter);
    // The summary gets every session and the current matches, so it covers all matching batches,
    // not the page on show.
    connect(m_model, &BatchListModel::matchesChanged, this,
            [this] { m_summary->showBatches(m_model->sessions(), m_model->matches()); });
    // A new session list replaces the model's and the widths are fitted again to the page now on
    // show.
    connect(&m_store, &BatchStore::sessionsChanged, this, [this] {
        m_model->setSessions(m_store.sessions());
        fitColumns();
    });
    connect(&m_store, &BatchStore::changed, this, &BatchListScreen::refreshFromStore);
    // The store may already hold sessions before the connections above existed, so the model is
    // filled once here.
    m_model->setSessions(m_store.sessions());
    m_model->setPendingMarker(app_icon(AppIcon::sync, pending_colour), t.t(QStringLiteral("history:pendingSync")));
    refreshFromStore();
    // A sync started before this screen was built has already sent syncingChanged, so the turning
    // icon is started here.
    if (m_context.batchSync && m_context.batchSync->isSyncing())
        setSyncRunning(true);
}

// Returns at once with no sync service or while a sync runs. The button's text and state follow
// syncingChanged, not this coroutine.
QCoro::Task<void> BatchListScreen::syncNow()
{
    BatchSync *sync = m_context.batchSync;
    if (!sync || sync->isSyncing())
        co_return;
    QPointer self(this);
    BatchSyncResult result = co_await sync->fullSync(m_store.sessions());
    // The screen can be destroyed during the sync (a rebuild), which nulls the QPointer; nothing
    // of it may be touched then.
    if (!self)
        co_return;
    const Translator &t = m_context.translator;
    const bool failed = !result.errors.isEmpty();
    // Of several errors only the first is shown, in red; a clean sync shows the pushed, pulled and
    // updated counts in green.
    m_sync_result->setText(failed ? result.errors.first()
                                  : t.t(QStringLiteral("history:syncResult"),
                                        {{QStringLiteral("pushed"), QString::number(result.pushed)},
                                         {QStringLiteral("pulled"), QString::number(result.pulled)},
                                         {QStringLiteral("updated"), QString::number(result.updated)}}));
    m_sync_result->setStyleSheet(failed ? QStringLiteral("color: #ef4444;") : QStringLiteral("color: #22c55e;"));
    m_sync_result->show();
    // The list is read again so pulled and updated batches show; nothing of the screen is used
    // after this await.
    co_await m_store.loadSessions();
}

QString BatchListScreen::syncResultText() const
{
    // Empty while hidden, so a result hidden by resetScreenState reads as empty although the label
    // keeps its text.
    return m_sync_result->isVisible() ? m_sync_result->text() : QString();
}

void BatchListScreen::setSyncRunning(bool running)
{
    const Translator &t = m_context.translator;
    m_sync->setText(t.t(running ? QStringLiteral("history:syncing") : QStringLiteral("history:sync")));
    // The button is disabled while running and enabled after only if a sync service exists.
    m_sync->setEnabled(!running && m_context.batchSync != nullptr);
    if (running) {
        m_sync_turn.start();
    } else {
        m_sync_turn.stop();
        // Angle and icon are reset so the next sync starts upright.
        m_sync_angle = 0;
        m_sync->setIcon(app_icon(AppIcon::sync, sync_icon_colour));
        m_sync_progress->hide();
    }
}

void BatchListScreen::turnSyncIcon()
{
    // Steps of 30 degrees wrap at 360: 330 becomes 0.
    m_sync_angle = (m_sync_angle + 30) % 360;
    const QSize size = m_sync->iconSize();
    const qreal ratio = devicePixelRatioF();
    // Each tick turns the untouched base icon by the whole angle, so the image is resampled once,
    // never tick after tick.
    QPixmap base = app_icon(AppIcon::sync, sync_icon_colour).pixmap(size, ratio);
    QPixmap turned(base.size());
    // The pixmap is sized in device pixels; the ratio lets the painter below work in the same
    // logical size as the icon.
    turned.setDevicePixelRatio(ratio);
    turned.fill(Qt::transparent);
    QPainter painter(&turned);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Translating to the centre, rotating and translating back turns the icon about its middle
    // rather than its top-left corner.
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    painter.translate(centre);
    painter.rotate(m_sync_angle);
    painter.translate(-centre);
    painter.drawPixmap(0, 0, base);
    painter.end();
    m_sync->setIcon(QIcon(turned));
}

void BatchListScreen::applySearch()
{
    // Stopping the timer keeps a pending debounce from applying the same text a second time.
    m_search_timer.stop();
    m_model->setSearch(m_search->text());
}

void BatchListScreen::resetScreenState()
{
    // Signals are blocked so clearing does not start the debounce; the model gets the empty search
    // directly below.
    m_search->blockSignals(true);
    m_search->clear();
    m_search->blockSignals(false);
    m_model->setSearch(QString());
    m_model->clearSelection();
    // Nothing is re-sorted when the list is already by createdDate descending; otherwise sortBy is
    // called again if the first call left the order ascending, so it ends on createdDate
    // descending.
    if (m_model->sortColumn() != QLatin1String("createdDate") || !m_model->sortDescending()) {
        m_model->sortBy(QStringLiteral("createdDate"));
        if (!m_model->sortDescending())
            m_model->sortBy(QStringLiteral("createdDate"));
    }
    // Back to the first page once search and sort are reset, whatever page the list showed.
    m_model->setPage(1);
    m_status->hide();
    m_sync_result->hide();
}

void BatchListScreen::refreshFromStore()
{
    const Translator &t = m_context.translator;
    const auto &error = m_store.error();
    // The store's error is embedded in the translated line; with no error the line is emptied and
    // hidden.
    m_load_error->setText(error ? t.t(QStringLiteral("history:loadFailed"), {{QStringLiteral("error"), *error}}) : QString());
    m_load_error->setVisible(error.has_value());
    refreshToolbar();
    refreshFooter();
}

void BatchListScreen::refreshPlaceholder()
{
    const Translator &t = m_context.translator;
    // Loading counts only when no sessions are held yet, so a reload of a filled list keeps the
    // table rather than the loading text.
    const bool loading = m_store.isLoading() && m_store.sessions().isEmpty();
    m_placeholder->setText(loading ? t.t(QStringLiteral("common:loading")) : t.t(QStringLiteral("history:empty")));
    // A list that could not be read is not an empty history: the error line says what happened.
    const bool unread = !loading && m_store.error() && m_store.sessions().isEmpty();
    // Loading shows the loading text; a failed read with no sessions hides the placeholder for the
    // error line; otherwise it shows the empty text only when nothing matches.
    m_placeholder->setVisible(!unread && (loading || m_model->matchCount() == 0));
}

void BatchListScreen::refreshToolbar()
{
    // The count is the size of the selection set, which the delete button's text shows and which
    // decides which buttons appear.
    const int selected = static_cast<int>(m_model->selection().size());
    m_delete->setText(m_context.translator.t(QStringLiteral("history:deleteCount"), {{QStringLiteral("count"), QString::number(selected)}}));
    m_delete->setVisible(selected > 0);
    m_export->setVisible(selected > 0);
    m_report->setVisible(selected > 0);
    m_compare->setVisible(selected > 0);
    // Compare appears with one tick but is enabled only for two or three: with one or four it
    // shows disabled.
    m_compare->setEnabled(selected >= 2 && selected <= 3);
    // While a delete, export or report runs the three are disabled, so a second run cannot start;
    // compare and sync are not affected.
    m_delete->setEnabled(!m_busy);
    m_export->setEnabled(!m_busy);
    m_report->setEnabled(!m_busy);
}

void BatchListScreen::refreshFooter()
{
    const auto range = m_model->range();
    m_range->setText(m_context.translator.t(QStringLiteral("history:range"),
                                            {{QStringLiteral("from"), QString::number(range.from)},
                                             {QStringLiteral("to"), QString::number(range.to)},
                                             {QStringLiteral("total"), QString::number(range.total)}}));
    m_pages->setText(QStringLiteral("%1 / %2").arg(m_model->page()).arg(m_model->pageCount()));
    // Both tests use the model's page and count: on page 1 of 1 all four pager buttons are
    // disabled.
    const bool first = m_model->page() <= 1;
    const bool last = m_model->page() >= m_model->pageCount();
    m_first->setEnabled(!first);
    m_previous->setEnabled(!first);
    m_next->setEnabled(!last);
    m_last->setEnabled(!last);
    m_page_size->setText(QString::number(m_model->pageSize()) + QStringLiteral(" ▴"));
    m_page_size->setAccessibleName(m_context.translator.t(QStringLiteral("common:pager.pageSize")) + QStringLiteral(": ") +
                                   QString::number(m_model->pageSize()));
    refreshPlaceholder();
    // The check box column is fitted on every refresh; fitColumns leaves its width to its content
    // too.
    m_table->resizeColumnToContents(0);
}

void BatchListScreen::setColumns(const QStringList &columns)
{
    // The preference is written on every call, the constructor's included, so it holds the set the
    // model shows.
    m_model->setVisibleColumns(columns);
    m_preferences.setBatchColumns(columns);
    fitColumns();
}

void BatchListScreen::fitColumns()
{
    // The page on show decides the widths (at most 100 rows); a long name is cut, not the table.
    m_table->resizeColumnsToContents();
    // Column 0 keeps its content width; the others get 12 px of room, capped at 320: 100 becomes
    // 112, 315 becomes 320.
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_table->setColumnWidth(column, std::min(m_table->columnWidth(column) + 12, 320));
}

void BatchListScreen::showColumnsMenu()
{
    const Translator &t = m_context.translator;
    QMenu menu(this);
    QStringList shown = m_model->visibleColumns();
    // The menu is rebuilt on each opening from batch_columns, ticked by what the model shows now.
    for (const auto &column : batch_columns()) {
        const QString key = QString::fromLatin1(column.key);
        QAction *action = menu.addAction(t.t(QStringLiteral("history:columns.") + key));
        action->setCheckable(true);
        action->setChecked(shown.contains(key));
        connect(action, &QAction::toggled, this, [this, key](bool on) {
            QStringList next = m_model->visibleColumns();
            if (on)
                next.append(key);
            else
                next.removeAll(key);
            // The changed list goes through visible_batch_columns, as the stored one does in the
            // constructor.
            setColumns(visible_batch_columns(next));
        });
    }
    menu.addSeparator();
    // All takes every key in batch_columns order and is passed to setColumns without further
    // filtering.
    connect(menu.addAction(t.t(QStringLiteral("history:columnsAll"))), &QAction::triggered, this, [this] {
        QStringList all;
        for (const auto &column : batch_columns())
            all.append(QString::fromLatin1(column.key));
        setColumns(all);
    });
    connect(menu.addAction(t.t(QStringLiteral("history:columnsNone"))), &QAction::triggered, this,
            [this] { setColumns({}); });
    // exec blocks until the menu closes; the menu lives on the stack, so its actions and their
    // connections go with it. It opens under the Columns button.
    menu.exec(m_columns->mapToGlobal(QPoint(0, m_columns->height())));
}

QList<RoastSession> BatchListScreen::selectedSessions() const
{
    QList<RoastSession> out;
    // The result follows store order, not the order of ticking; a ticked id the store no longer
    // holds is left out.
    for (const RoastSession &s : m_store.sessions())
        if (m_model->selection().contains(s.id))
            out.append(s);
    return out;
}

void BatchListScreen::setStatus(const QString &text, bool error)
{
    m_status->setText(text);
    m_status->setStyleSheet(error ? QStringLiteral("color: #ef4444;") : QStringLiteral("color: #22c55e;"));
    // Empty text hides the line, which is how setStatus(QString(), false) clears it.
    m_status->setVisible(!text.isEmpty());
}

QString BatchListScreen::statusText() const
{
    return m_status->isVisible() ? m_status->text() : QString();
}

QCoro::Task<void> BatchListScreen::deleteSelected()
{
    // The ids are copied before any await, so ticks changed during the run do not alter which
    // batches are deleted.
    const QStringList ids(m_model->selection().begin(), m_model->selection().end());
    if (ids.isEmpty() || m_busy)
        co_return;
    const Translator &t = m_context.translator;
    // The test hook replaces the dialog; in the dialog anything but pressing Yes, closing it
    // included, counts as no.
    const bool confirmed = m_confirm ? m_confirm(static_cast<int>(ids.size())) : [&] {
        QMessageBox box(QMessageBox::Warning, t.t(QString::fromUtf8("history:confirmDelete.title")),
                        t.t(QString::fromUtf8("history:confirmDelete.message"), {{QString::fromUtf8("count"), QString::number(ids.size())}}) +
                            QLatin1Char('\n') + t.t(QString::fromUtf8("history:confirmDelete.cannotUndo")),
                        QMessageBox::NoButton, this);
        box.addButton(t.t(QString::fromUtf8("history:confirmDelete.no")), QMessageBox::RejectRole);
        QPushButton *yes = box.addButton(t.t(QString::fromUtf8("history:confirmDelete.yes")), QMessageBox::AcceptRole);
        box.exec();
        return box.clickedButton() == yes;
    }();
    if (!confirmed)
        co_return;
    QPointer self(this);
    // Busy is set before the await and refreshToolbar disables the actions, so a second delete,
    // export or report waits for this one.
    m_busy = true;
    refreshToolbar();
    // softDeleteAll answers with the ids that failed.
    const QStringList failed = co_await m_store.softDeleteAll(ids);
    if (!self)
        co_return;
    m_busy = false;
    // Deleted batches leave the selection; the failed ones stay selected so they can be tried again.
    m_model->clearSelection();
    for (const QString &id : failed)
        m_model->setSelected(id, true);
    if (failed.isEmpty())
        setStatus(QString(), false);
    else
        setStatus(t.t(QString::fromUtf8("history:deleteFailed"),
                      {{QString::fromUtf8("failed"), QString::number(failed.size())}, {QString::fromUtf8("total"), QString::number(ids.size())}}),
                  true);
    // After this second await the screen may be gone, so self is checked again before the toolbar
    // is redrawn.
    co_await m_store.loadSessions();
    if (self)
        refreshToolbar();
}

QCoro::Task<void> BatchListScreen::exportSelected()
{
    const QList<RoastSession> sessions = selectedSessions();
    if (sessions.isEmpty() || m_busy)
        co_return;
    const Translator &t = m_context.translator;
    // The test hook replaces the folder dialog; an empty folder (the dialog cancelled) ends the
    // export with nothing changed.
    const QString folder = m_choose_folder ? m_choose_folder()
                                           : QFileDialog::getExistingDirectory(this, t.t(QString::fromUtf8("history:exportFolder")));
    if (folder.isEmpty())
        co_return;
    QPointer self(this);
    m_busy = true;
    refreshToolbar();
    // Null for up to quiet_export_limit batches; a QPointer so the step and the clean-up below see
    // a dialog deleted meanwhile.
    QPointer<QProgressDialog> progress =
        busyProgress(t.t(QString::fromUtf8("history:exporting")), QString::fromUtf8("exportProgress"), static_cast<int>(sessions.size()));
    // The exporter is told whether weights are shown in pounds, from the general settings' weight
    // unit.
    BatchExporter exporter(m_context.backend, m_context.settings.settings().weightUnit == QLatin1String("lb"));
    // Named, not a temporary of the co_await expression: GCC 12 destroys such temporaries twice.
    const BatchExporter::Progress step = progress_step(progress);
    const ExportOutcome outcome = co_await exporter.exportBatches(sessions, folder, step);
    // If the screen was destroyed its child dialog went with it and the QPointer is null, so only
    // a living dialog is deleted.
    if (progress)
        progress->deleteLater();
    if (!self)
        co_return;
    m_busy = false;
    refreshToolbar();
    const QString text = outcomeText(outcome, QString::fromUtf8("history:exported"), QString::fromUtf8("history:exportFailed"), folder);
    // The line is red as soon as one batch failed, even when others were written.
    setStatus(text, !outcome.failures.isEmpty());
}

QCoro::Task<void> BatchListScreen::reportSelected()
{
    const QList<RoastSession> sessions = selectedSessions();
    if (sessions.isEmpty() || m_busy)
        co_return;
    const Translator &t = m_context.translator;
    const QString folder = m_choose_folder ? m_choose_folder()
                                           : QFileDialog::getExistingDirectory(this, t.t(QString::fromUtf8("report:chooseFolder")));
    if (folder.isEmpty())
        co_return;
    QPointer self(this);
    m_busy = true;
    refreshToolbar();
    QPointer<QProgressDialog> progress =
        busyProgress(t.t(QString::fromUtf8("report:writing")), QString::fromUtf8("reportProgress"), static_cast<int>(sessions.size()));
    // Reports are written with the screen's translator and the options derived from the context.
    const BatchReportExporter exporter(m_context.backend, t, report_options_of(m_context));
    // Named, not a temporary of the co_await expression: GCC 12 destroys such temporaries twice.
    const BatchExporter::Progress step = progress_step(progress);
    const ExportOutcome outcome = co_await exporter.writeAll(sessions, folder, step);
    if (progress)
        progress->deleteLater();
    if (!self)
        co_return;
    m_busy = false;
    refreshToolbar();
    setStatus(outcomeText(outcome, QString::fromUtf8("report:written"), QString::fromUtf8("report:notWritten"), folder),
              !outcome.failures.isEmpty());
}

QProgressDialog *BatchListScreen::busyProgress(const QString &label, const QString &name, int count)
{
    // 3 batches get no dialog, 4 get one ranging 0 to 4.
    if (count <= quiet_export_limit)
        return nullptr;
    auto *progress = new QProgressDialog(label, m_context.translator.t(QString::fromUtf8("common:cancel")), 0, count, this);
    progress->setObjectName(name);
    // Window modal blocks only this window; a minimum duration of 0 shows the dialog at once
    // rather than after Qt's usual delay.
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(0);
    progress->setValue(0);
    return progress;
}

QString BatchListScreen::outcomeText(const ExportOutcome &outcome, const QString &written_key, const QString &failed_key,
                                     const QString &folder) const
{
    const Translator &t = m_context.translator;
    // The first line counts the written files and names the folder; the written names follow
    // comma-joined, then the failure heading with the failures joined by semicolons, so 2 written
    // and 1 failed make three lines.
    QString text = t.t(written_key, {{QString::fromUtf8("count"), QString::number(outcome.written.size())},
                                     {QString::fromUtf8("folder"), folder}});
    if (!outcome.written.isEmpty())
        text += QLatin1Char('\n') + outcome.written.join(QString::fromUtf8(", "));
    if (!outcome.failures.isEmpty())
        text += QLatin1Char('\n') + t.t(failed_key) + QLatin1Char(' ') + outcome.failures.join(QString::fromUtf8("; "));
    return text;
}

}  // namespace quelvane::ui

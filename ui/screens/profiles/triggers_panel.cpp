/*
 * Shows the current profile's triggers from a TriggerRepository as a paged table of five columns.
 * Clicks, keys, drags and a context menu become repository calls. refresh() redraws the page from
 * the repository and runs again on every changed signal, so the table keeps no copy of its own;
 * m_first maps table rows to indices in the whole list. Adding and editing go through a
 * TriggerDialog whose saveRequested starts a store call, and the dialog is accepted only when that
 * call succeeds. m_options, filled by setRoaster, supplies the labels and choices for both the
 * cells and the dialogs.
 */
#include "screens/profiles/triggers_panel.h"

#include "screens/profiles/page_bar.h"
#include "screens/profiles/trigger_dialog.h"
#include "services/translator.h"
#include "stores/list_preferences_store.h"
#include "stores/roasting_store.h"
#include "stores/trigger_repository.h"
#include "widgets/icons.h"
#include "widgets/item_keys.h"
#include "widgets/widget_helpers.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <limits>

namespace quelvane::ui {

// The page size comes from the saved list preferences when there are any; otherwise the member's
// default stays.
TriggersPanel::TriggersPanel(UiContext &context, TriggerRepository &repository, QWidget *parent)
    : QWidget(parent), m_context(context), m_repository(repository)
{
    setObjectName(QStringLiteral("triggersPanel"));
    const Translator &tr = m_context.translator;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout;
    head->addWidget(plain_label(tr.t(QStringLiteral("triggers:title")), this, "sectionHeading"), 1);
    auto *add = new QPushButton(tr.t(QStringLiteral("triggers:add")), this);
    add->setObjectName(QStringLiteral("addTrigger"));
    head->addWidget(add);
    column->addLayout(head);
    m_error = plain_label(QString(), this, "errorText");
    m_error->hide();
    column->addWidget(m_error);
    m_table = new QTableWidget(0, 5, this);
    m_table->setObjectName(QStringLiteral("triggerTable"));
    m_table->setHorizontalHeaderLabels({tr.t(QStringLiteral("triggers:columns.name")), tr.t(QStringLiteral("triggers:columns.beforeTp")),
                                        tr.t(QStringLiteral("triggers:columns.condition1")),
                                        tr.t(QStringLiteral("triggers:columns.condition2")),
                                        tr.t(QStringLiteral("triggers:columns.actions"))});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setWordWrap(true);
    m_table->setAccessibleName(tr.t(QStringLiteral("triggers:title")));
    m_table->setTabKeyNavigation(false);  // Tab goes on past the table; the arrows move between triggers
    column->addWidget(m_table, 1);
    m_empty = plain_label(tr.t(QStringLiteral("triggers:empty")), this, "emptyText");
    column->addWidget(m_empty);
    m_pager = new PageBar(tr, QStringLiteral("profiles:triggerList.showing"), QStringLiteral("trigger"), this);
    column->addWidget(m_pager);
    if (m_context.listPreferences)
        m_page_size = PageBar::valid_page_size(m_context.listPreferences->preferences().triggerList.pageSize);

    // Rows are dragged by hand here: the view's own drag and drop would move cells, not triggers.
    m_table->viewport()->installEventFilter(this);
    // The table itself is filtered for the Alt+Up/Down keys, while its viewport gets the mouse
    // events used for dragging.
    m_table->installEventFilter(this);
    m_table->setToolTip(tr.t(QStringLiteral("profiles:triggerList.reorderHint")));

    connect(add, &QPushButton::clicked, this, &TriggersPanel::addTrigger);
    // Table rows are positions within the current page, so m_first is added to get the trigger's
    // index in the whole list.
    connect(m_table, &QTableWidget::cellClicked, this, [this](int row, int) { editTrigger(m_first + row); });
    answer_item_keys(*m_table, ItemKeys{.enter = [this](const QModelIndex &current) { editTrigger(m_first + current.row()); }});
    connect(m_table, &QTableWidget::customContextMenuRequested, this, &TriggersPanel::show_menu);
    connect(m_pager, &PageBar::pageRequested, this, &TriggersPanel::setPage);
    connect(m_pager, &PageBar::pageSizeChosen, this, &TriggersPanel::setPageSize);
    // Every repository change redraws the table, including the moves, duplicates and deletes
    // started here.
    connect(&m_repository, &TriggerRepository::changed, this, &TriggersPanel::refresh);
    refresh();
}

// The page is not checked here; refresh() replaces it with the page that page_window decides.
void TriggersPanel::setPage(int page)
{
    m_page = page;
    refresh();
}

// A new size goes back to page 1 and is saved to the list preferences when there are any.
void TriggersPanel::setPageSize(int size)
{
    m_page_size = PageBar::valid_page_size(size);
    m_page = 1;
    if (m_context.listPreferences)
        m_context.listPreferences->setTriggerPageSize(m_page_size);
    refresh();
}

// from and to are indices in the whole list. Out-of-range or equal indices are ignored, e.g.
// Alt+Up on the very first trigger asks for to = -1.
void TriggersPanel::moveTrigger(int from, int to)
{
    const int count = static_cast<int>(m_repository.triggers().size());
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    // On success the page that now holds the trigger is shown. With a page size of 10 and to = 23,
    // that is page 23 / 10 + 1 = 3 with m_first = 20, so table row 3 is selected.
    QCoro::connect(m_repository.move(from, to), this, [this, to](const StoreResult<void> &result) {
        report(result.ok() ? QString() : result.error().message);
        if (!result.ok())
            return;
        // The moved trigger stays in sight and selected, so the keyboard can move it on.
        setPage(to / m_page_size + 1);
        m_table->setCurrentCell(to - m_first, 0);
    });
}

// Alt alone with Up or Down moves the current trigger by one. Any other combination, including
// plain arrows, goes on to the table as usual.
bool TriggersPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const int row = m_table->currentRow();
        if (key->modifiers() == Qt::AltModifier && row >= 0 && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            moveTrigger(m_first + row, m_first + row + (key->key() == Qt::Key_Up ? -1 : 1));
            return true;
        }
    }
    // Mouse events on the viewport go to drag_event, and the ones it consumes never reach the
    // table.
    if (watched == m_table->viewport() && drag_event(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

// m_drag is given the press, each move and the release. Its move() answering true is what turns
// pointer moves into a drag here; the release's pair of page rows goes to moveTrigger.
bool TriggersPanel::drag_event(QEvent *event)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint at = mouse->position().toPoint();
    // The row under the pointer, held to the page's rows when it leaves them above or below.
    const auto row_at = [this](QPoint point) {
        const int row = m_table->rowAt(point.y());
        if (row >= 0)
            return row;
        // A pointer above the viewport gives row 0, and one below the last row gives the last row.
        return point.y() < 0 ? 0 : m_table->rowCount() - 1;
    };
    if (type == QEvent::MouseButtonPress) {
        const int row = m_table->rowAt(at.y());
        // A drag can begin only on a left press over a row, and only when there are at least two
        // triggers. Any other press cancels an earlier one. The press is never consumed, so the
        // table still selects the row.
        if (mouse->button() == Qt::LeftButton && row >= 0 && m_repository.triggers().size() > 1)
            m_drag.press(row, at);
        else
            m_drag.cancel();
        return false;
    }
    if (type == QEvent::MouseMove) {
        // Moves without the left button held, or before m_drag reports a drag, reach the table as
        // usual.
        if (!(mouse->buttons() & Qt::LeftButton) || !m_drag.move(at))
            return false;
        m_table->viewport()->setCursor(Qt::ClosedHandCursor);
        m_table->selectRow(row_at(at));
        return true;
    }
    // A release that ended no drag is left to the table, so an ordinary click still opens the
    // trigger.
    if (!m_drag.dragging()) {
        m_drag.cancel();
        return false;
    }
    m_table->viewport()->unsetCursor();
    // release() may give page-relative from and to rows; m_first turns them into list indices.
    if (const auto moved = m_drag.release(row_at(at)))
        moveTrigger(m_first + moved->first, m_first + moved->second);
    // A drag is not a click: the release must not open the trigger it ended on.
    return true;
}

// The options depend on the roaster and on the roasting state's auto-detect settings, or on
// default settings when there is no roasting store. The table is redrawn with the new labels.
void TriggersPanel::setRoaster(const std::optional<QString> &roaster_id)
{
    m_roaster_id = roaster_id;
    const AutoDetect detect = m_context.roasting ? m_context.roasting->state().event_settings().auto_detect : AutoDetect{};
    m_options = trigger_options(m_context, roaster_id, detect);
    refresh();
}

// An event condition shows only its event label. Other kinds show the option's label, or the raw
// key when no option matches, then comparison_symbol of the operation and the value as typed.
QString TriggersPanel::condition_text(const TriggerCondition &c) const
{
    const QString kind = QString::fromStdString(c.condition);
    if (c.condition == "profile_event")
        return trigger_label(m_context.translator, QStringLiteral("event"), QString::fromStdString(c.value));
    QString label = kind;
    for (const TriggerConditionOption &option : m_options.conditions)
        if (option.key == kind)
            label = option.label;
    return label + QLatin1Char(' ') + comparison_symbol(c.operation) + QLatin1Char(' ') + QString::fromStdString(c.value);
}

// The first matching option decides the text. A switch shows only its label; others show "label :
// value" plus the unit when there is one. An unknown key shows "key : value".
QString TriggersPanel::action_text(const TriggerAction &a) const
{
    const QString key = QString::fromStdString(a.action);
    for (const TriggerActionOption &option : m_options.actions) {
        if (option.key != key)
            continue;
        if (option.isSwitch)
            return option.label;
        return option.label + QStringLiteral(" : ") + QString::number(a.value)
               + (option.unit.isEmpty() ? QString() : QLatin1Char(' ') + option.unit);
    }
    return key + QStringLiteral(" : ") + QString::number(a.value);
}

// Rebuilds the visible page from the repository every time rather than patching rows, so it can
// follow any kind of change.
void TriggersPanel::refresh()
{
    const auto &triggers = m_repository.triggers();
    const int total = static_cast<int>(triggers.size());
    // The repository's profile changing means another profile is shown.
    if (m_repository.profileId() != m_profile_id) {
        // Another profile opens on its first page.
        m_profile_id = m_repository.profileId();
        m_page = 1;
    }
    // page_window decides the page actually shown, its first index and its row count. m_page takes
    // that page, so later calls start from it.
    const PageWindow window = page_window(total, m_page_size, m_page);
    m_page = window.page;
    m_first = window.first;
    m_pager->show_window(window, total, m_page_size);
    m_pager->setVisible(total > 0);
    // The drag handle shows only when there are at least two triggers, matching when drag_event
    // allows a drag.
    const QIcon handle = total > 1 ? app_icon(AppIcon::dragHandle, palette().color(QPalette::PlaceholderText)) : QIcon();
    m_table->setRowCount(window.count);
    for (int row = 0; row < window.count; ++row) {
        const ProfileTrigger &t = triggers[static_cast<std::size_t>(m_first + row)];
        QStringList actions;
        for (const TriggerAction &a : t.actions)
            actions << action_text(a);
        // The cells are the name, a check mark when before_tp is set, the first and second
        // condition or a dash, and each action on its own line.
        const QStringList cells{QString::fromStdString(t.name), t.before_tp ? QStringLiteral("✓") : QString(),
                                t.conditions.empty() ? QStringLiteral("—") : condition_text(t.conditions[0]),
                                t.conditions.size() < 2 ? QStringLiteral("—") : condition_text(t.conditions[1]),
                                actions.join(QLatin1Char('\n'))};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            if (c == 0)
                item->setIcon(handle);
            // A disabled trigger stays listed, with every cell drawn in the disabled text colour.
            if (!t.enabled)
                item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
            m_table->setItem(row, c, item);
        }
    }
    m_table->resizeRowsToContents();
    // The empty text shows only when the profile has no triggers at all.
    m_empty->setVisible(triggers.empty());
}

// An empty message hides the label, so each successful store call clears an earlier error.
void TriggersPanel::report(const QString &error)
{
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}

// The draft is numbered after the current count. The dialog deletes itself when closed.
void TriggersPanel::addTrigger()
{
    const ProfileTrigger draft = new_trigger(static_cast<int>(m_repository.triggers().size()), m_options);
    auto *dialog = new TriggerDialog(m_context, m_options, draft, true, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &TriggerDialog::saveRequested, this, [this, dialog](const ProfileTrigger &trigger) {
        // setSaving(true) keeps a second Save from starting another create while this one is
        // pending. setSaving(false) comes back on either outcome, so a failed store leaves the
        // dialog open and editable.
        dialog->setSaving(true);
        QCoro::connect(m_repository.create(trigger), dialog, [this, dialog](const StoreResult<ProfileTrigger> &result) {
            report(result.ok() ? QString() : result.error().message);
            dialog->setSaving(false);
            if (!result.ok())
                return;
            // The new trigger is the last one: its page is the last page.
            setPage(std::numeric_limits<int>::max());
            dialog->accept();
        });
    });
    dialog->open();
}

// Out-of-range indices are ignored. The dialog receives a copy of the trigger, so the repository
// sees the edit only through update.
void TriggersPanel::editTrigger(int index)
{
    if (index < 0 || index >= static_cast<int>(m_repository.triggers().size()))
        return;
    auto *dialog = new TriggerDialog(m_context, m_options, m_repository.triggers()[static_cast<std::size_t>(index)], false, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &TriggerDialog::saveRequested, this, [this, dialog](const ProfileTrigger &trigger) {
        dialog->setSaving(true);
        QCoro::connect(m_repository.update(trigger), dialog, [this, dialog](const StoreResult<ProfileTrigger> &result) {
            report(result.ok() ? QString() : result.error().message);
            dialog->setSaving(false);
            if (result.ok())
                dialog->accept();
        });
    });
    dialog->open();
}

void TriggersPanel::show_menu(const QPoint &asked_at)
{
    // The menu key (or Shift-F10) asks with no button held: the menu is the current row's.
    const bool from_keyboard = QGuiApplication::mouseButtons() == Qt::NoButton && m_table->currentRow() >= 0;
    // From the keyboard, the menu opens at the centre of the current row's first cell instead of
    // the reported point.
    const QPoint at = from_keyboard ? m_table->visualItemRect(m_table->item(m_table->currentRow(), 0)).center() : asked_at;
    const int table_row = from_keyboard ? m_table->currentRow() : m_table->rowAt(at.y());
    const int row = m_first + table_row;
    const int count = static_cast<int>(m_repository.triggers().size());
    // A right-click below the last row gives rowAt -1, and no menu opens.
    if (table_row < 0 || row >= count)
        return;
    const Translator &tr = m_context.translator;
    // The trigger is copied, so the duplicate and delete handlers keep its id and name even if the
    // list changes.
    const ProfileTrigger trigger = m_repository.triggers()[static_cast<std::size_t>(row)];
    const auto outcome = [this](const StoreResult<void> &result) { report(result.ok() ? QString() : result.error().message); };
    QMenu menu(this);
    // Move entries appear only where a move is possible: no "up" on the first trigger and no
    // "down" on the last. The indices are whole-list ones, so a move can cross pages.
    if (row > 0)
        connect(menu.addAction(tr.t(QStringLiteral("triggers:menu.moveUp"))), &QAction::triggered, this,
                [this, row] { moveTrigger(row, row - 1); });
    if (row < count - 1)
        connect(menu.addAction(tr.t(QStringLiteral("triggers:menu.moveDown"))), &QAction::triggered, this,
                [this, row] { moveTrigger(row, row + 1); });
    connect(menu.addAction(tr.t(QStringLiteral("triggers:menu.edit"))), &QAction::triggered, this, [this, row] { editTrigger(row); });
    connect(menu.addAction(tr.t(QStringLiteral("triggers:menu.duplicate"))), &QAction::triggered, this, [this, trigger] {
        // Duplicate and delete go by the trigger's id, not its position.
        QCoro::connect(m_repository.duplicate(QString::fromStdString(trigger.id)), this,
                       [this](const StoreResult<ProfileTrigger> &result) { report(result.ok() ? QString() : result.error().message); });
    });
    connect(menu.addAction(tr.t(QStringLiteral("triggers:menu.delete"))), &QAction::triggered, this, [this, trigger, outcome] {
        QMessageBox box(QMessageBox::Warning, m_context.translator.t(QStringLiteral("triggers:delete.title")),
                        m_context.translator.t(QStringLiteral("triggers:delete.confirm"),
                                               {{QStringLiteral("name"), QString::fromStdString(trigger.name)}}),
                        QMessageBox::Yes | QMessageBox::Cancel, this);
        box.setTextFormat(Qt::PlainText);  // the trigger's name is user text
        // Only Yes deletes, and the result goes through the shared outcome handler.
        if (box.exec() == QMessageBox::Yes)
            QCoro::connect(m_repository.remove(QString::fromStdString(trigger.id)), this, outcome);
    });
    // The viewport point is mapped to screen coordinates, and exec() waits until the menu closes.
    menu.exec(m_table->viewport()->mapToGlobal(at));
}

}  // namespace quelvane::ui

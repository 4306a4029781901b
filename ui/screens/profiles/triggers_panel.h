#pragma once

#include "roasting/profile_trigger.h"
#include "screens/profiles/row_drag.h"
#include "widgets/screen_context.h"
#include "widgets/trigger_options.h"

#include <QWidget>

class QLabel;
class QTableWidget;

namespace quelvane::ui {

class PageBar;
class TriggerRepository;

/// The editor's triggers: a paged table of the profile's triggers with add, edit, duplicate, delete,
/// and a new order by dragging a row, by the row menu or by Alt+Up and Alt+Down.
class TriggersPanel : public QWidget
{
    Q_OBJECT

public:
    TriggersPanel(UiContext &context, TriggerRepository &repository, QWidget *parent = nullptr);

    /// The roaster whose maps offer the conditions and actions.
    void setRoaster(const std::optional<QString> &roaster_id);
    /// Edits the trigger at `index` of the whole list.
    void editTrigger(int index);
    void addTrigger();
    QTableWidget *table() { return m_table; }
    int page() const { return m_page; }
    void setPage(int page);
    void setPageSize(int size);
    /// Moves the trigger at `from` to `to` (indexes of the whole list) and shows it where it went.
    void moveTrigger(int from, int to);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    int first_index() const { return m_first; }
    bool drag_event(QEvent *event);
    void show_menu(const QPoint &at);
    QString condition_text(const TriggerCondition &condition) const;
    QString action_text(const TriggerAction &action) const;
    void report(const QString &error);

    UiContext &m_context;
    TriggerRepository &m_repository;
    TriggerOptions m_options;
    std::optional<QString> m_roaster_id;
    QTableWidget *m_table = nullptr;
    QLabel *m_error = nullptr;
    QLabel *m_empty = nullptr;
    PageBar *m_pager = nullptr;
    int m_page = 1;
    int m_page_size = 25;
    int m_first = 0;  // index in the whole list of the page's first row
    QString m_profile_id;
    RowDrag m_drag;
};

}  // namespace quelvane::ui

#pragma once

#include "profiles/trigger_options.h"
#include "roasting/profile_trigger.h"
#include "shell/screen_context.h"

#include <QWidget>

class QLabel;
class QTableWidget;

namespace quelvane::ui {

class TriggerRepository;

/// The editor's triggers: a table of the profile's triggers with add, edit, duplicate, delete and
/// moving up or down.
class TriggersPanel : public QWidget
{
    Q_OBJECT

public:
    TriggersPanel(UiContext &context, TriggerRepository &repository, QWidget *parent = nullptr);

    /// The roaster whose maps offer the conditions and actions.
    void setRoaster(const std::optional<QString> &roaster_id);
    void editTrigger(int row);
    void addTrigger();
    QTableWidget *table() { return m_table; }

private:
    void refresh();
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
};

}  // namespace quelvane::ui

#pragma once

#include "roasting/profile_trigger.h"
#include "widgets/screen_context.h"
#include "widgets/trigger_options.h"

#include <QDialog>
#include <QHash>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace quelvane::ui {

/// The problems of a trigger form, by field ("name", "conditions", "actions", or "condition.N" for
/// the N-th condition), as keys of the "triggers" texts. Empty when it can be saved.
QHash<QString, QString> validate_trigger(const ProfileTrigger &trigger);

/// A new trigger as the editor starts it: "Trigger #n", one "time >= 00:00" condition and one action
/// with the first option at 0.
ProfileTrigger new_trigger(int existing, const TriggerOptions &options);

/// "Add Trigger" / "Edit Trigger": name and flags, up to two conditions, the actions.
class TriggerDialog : public QDialog
{
    Q_OBJECT

public:
    TriggerDialog(UiContext &context, TriggerOptions options, ProfileTrigger trigger, bool is_new,
                  QWidget *parent = nullptr);

    const ProfileTrigger &trigger() const { return m_trigger; }
    /// Validates; shows the problems and answers false, or takes the form and answers true.
    bool check();
    /// While the trigger is being stored the save button reads "Saving..." and takes no second click.
    void setSaving(bool saving);

Q_SIGNALS:
    void saveRequested(const ProfileTrigger &trigger);

private:
    void rebuild();
    QWidget *condition_row(int index);
    QWidget *action_row(int index);

    UiContext &m_context;
    TriggerOptions m_options;
    ProfileTrigger m_trigger;
    QLineEdit *m_name = nullptr;
    QCheckBox *m_enabled = nullptr;
    QCheckBox *m_before_tp = nullptr;
    QCheckBox *m_persist = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_rows_widget = nullptr;
    QLabel *m_name_error = nullptr;
    QPushButton *m_save = nullptr;
    bool m_saving = false;
    QHash<QString, QString> m_errors;
};

}  // namespace quelvane::ui

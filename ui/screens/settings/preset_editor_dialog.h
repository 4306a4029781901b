#pragma once

#include "data/preset_form.h"
#include "widgets/screen_context.h"

#include <QDialog>

#include <QCoro/QCoroTask>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quelvane::ui {

/// Makes or edits a user preset: its name, kind of machine, protocol and its register and command
/// maps as JSON. A built-in preset is never changed; editing one starts a copy. Maps are checked on
/// save, the register map by the back end as a connection would read it.
class PresetEditorDialog : public QDialog
{
    Q_OBJECT

public:
    /// Edits `preset` when it is a user preset; otherwise (a built-in one, or none) starts a new user
    /// preset from it.
    PresetEditorDialog(UiContext &context, std::optional<RoasterPreset> preset, QWidget *parent = nullptr);

    /// What Save does; resolves once stored or refused.
    QCoro::Task<void> save();

Q_SIGNALS:
    /// The preset was stored under this id.
    void saved(const QString &preset_id);

private:
    PresetForm entered() const;
    void show_error(const QString &text);

    UiContext &m_context;
    RoasterPreset m_base;  // the edited user preset, or the new one's starting point
    bool m_busy = false;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_manufacturer = nullptr;
    QLineEdit *m_model = nullptr;
    QLineEdit *m_capacity = nullptr;
    QComboBox *m_connection = nullptr;
    QComboBox *m_protocol = nullptr;
    QLineEdit *m_port = nullptr;
    QLineEdit *m_interval = nullptr;
    QPlainTextEdit *m_register_map = nullptr;
    QPlainTextEdit *m_switch_map = nullptr;
    QPlainTextEdit *m_control_map = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_save = nullptr;
};

}  // namespace quelvane::ui

#pragma once

#include "lib/result.h"
#include "roasting/command_map.h"
#include "widgets/screen_context.h"

#include <QCoro/QCoroTask>

#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace quelvane::ui {

/// One manual setpoint control: the PLC's value, step buttons that gather presses for a second
/// before writing once, and a field that writes a typed whole number.
class SetpointControl : public QWidget
{
    Q_OBJECT

public:
    SetpointControl(UiContext &context, CommandMap map, RoasterCommand command, QWidget *parent = nullptr);

    /// Adds `delta` to the pending value (from the PLC's value, else the minimum) and restarts the
    /// one-second wait before it is written.
    void step(double delta);
    /// Writes `value` clamped to the command's range now.
    void commit(double value);
    /// Shows the PLC's value of the latest sample unless the operator is at work on the field.
    void follow_sample();
    void set_enabled_for(bool connected);
    const std::optional<double> &pending() const { return m_pending; }

private:
    std::optional<double> plc_value() const;
    void show_value(std::optional<double> value);

    UiContext &m_context;
    CommandMap m_map;
    RoasterCommand m_command;
    QLineEdit *m_field = nullptr;
    QList<QPushButton *> m_steps;
    QTimer m_commit_timer;
    std::optional<double> m_pending;
    bool m_busy = false;
    bool m_connected = false;
};

/// The manual controls of the active roaster's control commands, and the loaded profile with its
/// Unload button, below the roasting screen's side panel.
class ControlCommandBar : public QWidget
{
    Q_OBJECT

public:
    ControlCommandBar(UiContext &context, QWidget *parent = nullptr);

private:
    void rebuild();
    void refresh_profile();

    UiContext &m_context;
    QVBoxLayout *m_controls = nullptr;
    QLabel *m_profile = nullptr;
    QPushButton *m_unload = nullptr;
    QList<SetpointControl *> m_items;
    std::optional<CommandMap> m_shown_map;
};

/// A manual write the roaster refused: the operator is told which command and why.
void tell_write_failed(UiContext &context, const QString &command, const QString &error);

/// The manual controls' write: `value` (clamped to the command's range by the caller) reaches the
/// PLC as `written` (the value less a readout's offset, else the same); once the PLC took it, a
/// recording roast keeps it as a manual control change at the roast time it got there; a refusal
/// is told to the operator.
QCoro::Task<Result<void, QString>> write_manual_setpoint(UiContext &context, CommandMap map, RoasterCommand command,
                                                         double value, double written);

/// The manual change's label in a batch: "A" (air), "D" (drum) or "Q" (burner) and the value.
std::optional<QString> manual_control_label(int type_code, double value);

}  // namespace quelvane::ui

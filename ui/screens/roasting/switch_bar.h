#pragma once

#include "roasting/command_map.h"
#include "widgets/screen_context.h"

#include <QLineEdit>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;

namespace quelvane::ui {

/// Writes the switch command `command_id` of the active roaster as a press of `button`: nothing
/// while disconnected or when the map has no such command; the button stays disabled until the
/// write finished. A failed write is told to the operator.
void press_switch(UiContext &context, QAbstractButton *button, const QString &command_id);

/// The active roaster's visible switch commands under the chart, grouped by their group with a thin
/// divider between groups. A press writes the command's value (else 1) and shows the button busy
/// until the write finished. Hidden when there is nothing to show.
class SwitchBar : public QWidget
{
    Q_OBJECT

public:
    SwitchBar(UiContext &context, QWidget *parent = nullptr);

    /// Presses the button of `command_id` (what a click does).
    void press(const QString &command_id);

private:
    void rebuild();

    UiContext &m_context;
    QHBoxLayout *m_row = nullptr;
    QList<QWidget *> m_parts;
};

/// A side-panel readout (burner, drum, damper) that becomes editable while connected when a visible
/// slider command's id begins with its sensor key: Enter or leaving the field writes the typed number
/// once, clamped to the command's range, less the sensor's register-map offset, as a manual control
/// change. Escape, or text that is not a number, restores the reading.
class EditableControlValue : public QLineEdit
{
    Q_OBJECT

public:
    EditableControlValue(UiContext &context, QString sensor_key, QWidget *parent = nullptr);

    /// Shows a reading with `decimals` decimals (unless the field is being edited).
    void showReading(std::optional<double> value, int decimals = 0);
    /// The command the readout writes, if any.
    std::optional<RoasterCommand> command() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    void commit();
    double sensor_offset() const;

    UiContext &m_context;
    QString m_key;
    std::optional<double> m_reading;
    int m_decimals = 0;
};

}  // namespace quelvane::ui

#pragma once

#include "screens/settings/settings_input.h"

#include <QDoubleSpinBox>

namespace quelvane::ui {

/// A temperature setting typed in the display unit and handed on in °C. Only a value the user
/// changed is handed on: showing a stored value and leaving the box does not round it.
class TemperatureSpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    TemperatureSpinBox(const TemperatureField &field, QWidget *parent = nullptr);

    /// Shows `celsius` in `unit` (with its suffix and range) without handing anything on.
    void showCelsius(double celsius, TemperatureUnit unit);

Q_SIGNALS:
    /// A typed value within the field's bounds, in °C.
    void celsiusEdited(double celsius);

private:
    TemperatureField m_field;
    TemperatureUnit m_unit = TemperatureUnit::celsius;
};

}  // namespace quelvane::ui

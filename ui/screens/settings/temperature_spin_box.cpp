/*
 * Shows a temperature setting in the chosen unit and converts each typed value back to Celsius
 * through the field's range and conversion helpers. Until showCelsius sets a unit, edits are read
 * as Celsius.
 */
#include "screens/settings/temperature_spin_box.h"

#include <QSignalBlocker>

namespace quelvane::ui {

TemperatureSpinBox::TemperatureSpinBox(const TemperatureField &field, QWidget *parent)
    : QDoubleSpinBox(parent), m_field(field)
{
    setDecimals(1);
    setSingleStep(field.difference ? 0.5 : 1);
    setKeyboardTracking(false);  // one value per edit, not one per key
    setMinimumWidth(110);
    setAlignment(Qt::AlignRight);
    connect(this, &QDoubleSpinBox::valueChanged, this, [this](double shown) {
        if (const auto celsius = typed_value(shown, m_field, m_unit))
            Q_EMIT celsiusEdited(*celsius);
    });
}

void TemperatureSpinBox::showCelsius(double celsius, TemperatureUnit unit)
{
    // Blocking signals keeps range clamping and setValue from emitting celsiusEdited.
    const QSignalBlocker quiet(this);
    m_unit = unit;
    const auto [low, high] = shown_range(m_field, unit);
    setRange(low, high);
    setSuffix(QStringLiteral(" ") + QString::fromUtf8(unit_label(unit).data(), static_cast<qsizetype>(unit_label(unit).size())));
    setValue(shown_value(celsius, m_field, unit));
}

}  // namespace quelvane::ui

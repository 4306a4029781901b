#pragma once

#include "widgets/screen_context.h"

#include <QWidget>

class QDoubleSpinBox;
class QLabel;

namespace quelvane::ui {

class ChartSettingsStore;

/// The "Chart" settings: axes, appearance and colours. Temperatures are typed in the display unit and
/// stored in °C; an axis that cannot be drawn is refused with a message and the fields go back to
/// what is stored.
class ChartSettingsSection : public QWidget
{
    Q_OBJECT

public:
    ChartSettingsSection(UiContext &context, ChartSettingsStore &store, QWidget *parent = nullptr);

private:
    struct AxisFields
    {
        QDoubleSpinBox *min = nullptr;
        QDoubleSpinBox *max = nullptr;
        QDoubleSpinBox *step = nullptr;
        QLabel *error = nullptr;
    };

    AxisFields valueAxis(const QString &object_name, bool rate);
    void submit(const AxisFields &fields, bool rate);
    void showStored();

    UiContext &m_context;
    ChartSettingsStore &m_store;
    AxisFields m_measurement;
    AxisFields m_ror;
};

}  // namespace quelvane::ui

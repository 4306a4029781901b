#pragma once

#include "roasting/event_settings.h"
#include "widgets/screen_context.h"

#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace quelvane::ui {

class TemperatureSpinBox;

/// The automation settings: the reference temperature, the detector's switch and value per event,
/// and the discharge detection. Temperatures are typed in the display unit and kept in °C. Event
/// settings go to the roasting store (saved after a short delay); the discharge detection and its
/// countdown are general settings (saved at once).
class AutomationSection : public QWidget
{
    Q_OBJECT

public:
    AutomationSection(UiContext &context, RoastingStore &roasting, QWidget *parent = nullptr);

private:
    /// Shows the stored values (after a change from elsewhere, a reset or a new display unit).
    void showStored();
    void edit(const std::function<void(EventSettings &)> &change);

    UiContext &m_context;
    RoastingStore &m_roasting;
    QComboBox *m_reference = nullptr;
    QSpinBox *m_rises = nullptr;
    QCheckBox *m_discharge = nullptr;
    QSpinBox *m_countdown = nullptr;
    QWidget *m_countdown_row = nullptr;
    // One per detected event: its switch, its value row and how to show the value.
    struct Detector
    {
        QCheckBox *toggle = nullptr;
        QWidget *row = nullptr;
        std::function<void()> show;
    };
    std::vector<Detector> m_detectors;
};

}  // namespace quelvane::ui

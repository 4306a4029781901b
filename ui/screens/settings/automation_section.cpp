/*
 * Builds the automation settings page from three groups: the reference temperature, one switch per
 * auto-detected event with a value row under it, and discharge detection. Event edits go through
 * edit, which copies the roasting store's current EventSettings, applies one change and hands the
 * whole copy back. The discharge switch and countdown instead patch the general settings store.
 * Each event is recorded in m_detectors together with a show callback. showStored walks that list
 * with signals blocked, and it runs at construction and whenever either store reports a change,
 * including a new display unit.
 */
#include "screens/settings/automation_section.h"

#include "screens/settings/temperature_spin_box.h"
#include "services/translator.h"
#include "stores/general_settings_store.h"
#include "stores/roasting_store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quelvane::ui {
namespace {

// Reads temperatureUnit from the general settings on every call, so each later show uses the unit
// that is current at that moment.
TemperatureUnit display_unit(const UiContext &context)
{
    return temperature_unit_from_string(context.settings.settings().temperatureUnit.toStdString());
}

/// A value under its switch: indented, label on the left, the field on the right.
QWidget *value_row(const QString &label, QWidget *field, QWidget *parent)
{
    // The row is a widget rather than a bare layout, so showStored can hide the label and the
    // field together with one setVisible call.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    // The left margin of 28 indents the value under the switch it belongs to.
    layout->setContentsMargins(28, 0, 0, 4);
    auto *text = new QLabel(label, row);
    text->setObjectName(QStringLiteral("mutedText"));
    layout->addWidget(text);
    layout->addStretch(1);
    // Reparenting puts the field inside the row, so hiding or deleting the row also hides or
    // deletes the field.
    field->setParent(row);
    layout->addWidget(field);
    text->setBuddy(field);  // the field is read out by the words before it
    return row;
}

QLabel *beta_badge(const QString &text, QWidget *parent)
{
    auto *badge = new QLabel(text, parent);
    badge->setObjectName(QStringLiteral("betaBadge"));
    return badge;
}

}  // namespace

AutomationSection::AutomationSection(UiContext &context, RoastingStore &roasting, QWidget *parent)
    : QWidget(parent), m_context(context), m_roasting(roasting)
{
    setObjectName(QStringLiteral("automationSettings"));
    const auto t = [&](const QString &key) { return m_context.translator.t(QStringLiteral("settings:automation.") + key); };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto *header = new QHBoxLayout;
    auto *title = new QLabel(t(QStringLiteral("title")), this);
    title->setObjectName(QStringLiteral("viewHeading"));
    header->addWidget(title);
    header->addStretch(1);
    auto *reset = new QPushButton(t(QStringLiteral("resetDefaults")), this);
    reset->setObjectName(QStringLiteral("resetEventSettings"));
    // A default-constructed EventSettings replaces every event setting at once. The store's
    // eventSettingsChanged signal then calls showStored, which redraws all fields.
    connect(reset, &QPushButton::clicked, this, [this] { m_roasting.setEventSettings(EventSettings{}); });
    header->addWidget(reset);
    column->addLayout(header);

    // Reference temperature of the crossing thresholds.
    auto *reference_box = new QGroupBox(t(QStringLiteral("referenceTemp")), this);
    auto *reference_row = new QHBoxLayout(reference_box);
    auto *reference_hint = new QLabel(t(QStringLiteral("referenceHint")), reference_box);
    reference_hint->setObjectName(QStringLiteral("mutedText"));
    reference_hint->setWordWrap(true);
    m_reference = new QComboBox(reference_box);
    m_reference->setObjectName(QStringLiteral("referenceTemp"));
    m_reference->addItem(QStringLiteral("BT"), QStringLiteral("bt"));
    m_reference->addItem(QStringLiteral("ET"), QStringLiteral("et"));
    // activated fires only when the user picks an item. Any item data other than "et" maps to
    // ReferenceTemp::bt.
    connect(m_reference, &QComboBox::activated, this, [this](int index) {
        const bool et = m_reference->itemData(index).toString() == QStringLiteral("et");
        edit([et](EventSettings &s) { s.reference_temp = et ? ReferenceTemp::et : ReferenceTemp::bt; });
    });
    reference_row->addWidget(reference_hint, 1);
    reference_row->addWidget(m_reference);
    column->addWidget(reference_box);

    // One switch per detected event, its value under it while it is on.
    auto *detect_box = new QGroupBox(t(QStringLiteral("autoDetection")), this);
    auto *detect = new QVBoxLayout(detect_box);
    using Flag = bool AutoDetect::*;
    using Value = double EventSettings::*;
    // The flag is a pointer to an AutoDetect member. Passing &AutoDetect::tp, for example, makes
    // the switch write s.auto_detect.tp.
    const auto add_switch = [&](const QString &name, Flag flag, QVBoxLayout *into, QWidget *box) {
        auto *toggle = new QCheckBox(t(QStringLiteral("events.") + name), box);
        toggle->setObjectName(QStringLiteral("autoDetect.") + name);
        // edit calls the change immediately, so the inner lambda reads the captured flag and on
        // only while the outer call is still running.
        connect(toggle, &QCheckBox::toggled, this, [this, flag](bool on) { edit([&](EventSettings &s) { s.auto_detect.*flag = on; }); });
        into->addWidget(toggle);
        return toggle;
    };
    // Builds one complete detector: its switch, a TemperatureSpinBox that reports °C, the value
    // row, and a show callback. The callback reads the stored value through the member pointer and
    // displays it in the current display unit.
    const auto add_temperature = [&](const QString &name, const QString &label, Flag flag, Value value,
                                     const TemperatureField &field, QVBoxLayout *into, QWidget *box) {
        Detector detector;
        detector.toggle = add_switch(name, flag, into, box);
        auto *spin = new TemperatureSpinBox(field, box);
        spin->setObjectName(QStringLiteral("threshold.") + name);
        // celsiusEdited delivers the value already in °C, so the store always holds °C whatever
        // unit is displayed.
        connect(spin, &TemperatureSpinBox::celsiusEdited, this,
                [this, value](double celsius) { edit([&](EventSettings &s) { s.*value = celsius; }); });
        detector.row = value_row(t(label), spin, box);
        into->addWidget(detector.row);
        detector.show = [this, spin, value] {
            spin->showCelsius(m_roasting.state().event_settings().*value, display_unit(m_context));
        };
        // Order matters. showStored pairs m_detectors[i] with its flags array in the order charge,
        // tp, yellow, fc, sc, drop, so the detectors must be added in exactly that order.
        m_detectors.push_back(std::move(detector));
    };
    // Charge uses the temperature_drop field because its value is a difference. Yellow, first
    // crack and second crack use absolute_temperature.
    add_temperature(QStringLiteral("charge"), QStringLiteral("chargeDropDelta"), &AutoDetect::charge,
                    &EventSettings::charge_drop_delta, temperature_drop, detect, detect_box);
    {
        // The turning point is set as a count of rising readings rather than a temperature, so it
        // gets a plain QSpinBox and is built here instead of through add_temperature.
        Detector detector;
        detector.toggle = add_switch(QStringLiteral("tp"), &AutoDetect::tp, detect, detect_box);
        m_rises = new QSpinBox(detect_box);
        m_rises->setObjectName(QStringLiteral("threshold.tp"));
        m_rises->setRange(1, 20);
        // With keyboard tracking off, valueChanged fires only when editing is committed or the
        // arrows are used. Typing "12" therefore stores 12, not 1 and then 12.
        m_rises->setKeyboardTracking(false);
        m_rises->setMinimumWidth(110);
        m_rises->setAlignment(Qt::AlignRight);
        connect(m_rises, &QSpinBox::valueChanged, this,
                [this](int rises) { edit([rises](EventSettings &s) { s.tp_rising_count = rises; }); });
        detector.row = value_row(t(QStringLiteral("tpRisingCount")), m_rises, detect_box);
        detect->addWidget(detector.row);
        detector.show = [this] {
            // Blocking keeps setValue from emitting valueChanged, which would call edit and store
            // the value that was just read.
            const QSignalBlocker quiet(m_rises);
            m_rises->setValue(m_roasting.state().event_settings().tp_rising_count);
        };
        m_detectors.push_back(std::move(detector));
    }
    add_temperature(QStringLiteral("yellow"), QStringLiteral("yellowTemp"), &AutoDetect::yellow, &EventSettings::yellow_temp,
                    absolute_temperature, detect, detect_box);
    add_temperature(QStringLiteral("fc"), QStringLiteral("fcTemp"), &AutoDetect::fc, &EventSettings::fc_temp,
                    absolute_temperature, detect, detect_box);
    add_temperature(QStringLiteral("sc"), QStringLiteral("scTemp"), &AutoDetect::sc, &EventSettings::sc_temp,
                    absolute_temperature, detect, detect_box);
    column->addWidget(detect_box);

    // Discharge: the note at the end of a roast (a general setting) and the detected drop.
    auto *discharge_box = new QGroupBox(t(QStringLiteral("dischargeTitle")), this);
    auto *discharge = new QVBoxLayout(discharge_box);
    auto *discharge_head = new QHBoxLayout;
    // Unlike the event switches, discharge detection is a general setting and goes to the general
    // settings store, not the roasting store.
    m_discharge = new QCheckBox(t(QStringLiteral("dischargeDetection")), discharge_box);
    m_discharge->setObjectName(QStringLiteral("dischargeDetection"));
    connect(m_discharge, &QCheckBox::toggled, this,
            [this](bool on) { m_context.settings.set(Json{{"dischargeDetectionEnabled", on}}); });
    discharge_head->addWidget(m_discharge);
    discharge_head->addWidget(beta_badge(m_context.translator.t(QStringLiteral("settings:beta")), discharge_box));
    discharge_head->addStretch(1);
    discharge->addLayout(discharge_head);
    m_countdown = new QSpinBox(discharge_box);
    m_countdown->setObjectName(QStringLiteral("dischargeCountdown"));
    // The countdown accepts 1 to 120, shown with an " s" suffix.
    m_countdown->setRange(1, 120);
    m_countdown->setSuffix(QStringLiteral(" s"));
    m_countdown->setKeyboardTracking(false);
    m_countdown->setMinimumWidth(110);
    m_countdown->setAlignment(Qt::AlignRight);
    connect(m_countdown, &QSpinBox::valueChanged, this,
            [this](int seconds) { m_context.settings.set(Json{{"dischargeDetectionCountdown", seconds}}); });
    // The row is kept in a member so showStored can hide it while discharge detection is off.
    m_countdown_row = value_row(t(QStringLiteral("dischargeCountdown")), m_countdown, discharge_box);
    discharge->addWidget(m_countdown_row);
    // The drop detector sits in the discharge group, but it is still the sixth entry in
    // m_detectors, matching index 5 of the flags in showStored.
    add_temperature(QStringLiteral("drop"), QStringLiteral("dropDropDelta"), &AutoDetect::drop,
                    &EventSettings::drop_drop_delta, temperature_drop, discharge, discharge_box);
    column->addWidget(discharge_box);
    column->addStretch(1);

    // Fills every field before the store connections exist, so the initial display triggers no
    // writes.
    showStored();
    // Either store can change these fields. The general settings also carry the display unit the
    // temperature fields are shown in.
    connect(&m_roasting, &RoastingStore::eventSettingsChanged, this, &AutomationSection::showStored);
    connect(&m_context.settings, &GeneralSettingsStore::changed, this, &AutomationSection::showStored);
}

void AutomationSection::edit(const std::function<void(EventSettings &)> &change)
{
    // Copy, change, store. Only the field the change touches differs from the values held at that
    // moment.
    EventSettings next = m_roasting.state().event_settings();
    change(next);
    m_roasting.setEventSettings(next);
}

void AutomationSection::showStored()
{
    const EventSettings &events = m_roasting.state().event_settings();
    {
        const QSignalBlocker quiet(m_reference);
        // Index 1 is ET and index 0 is BT, matching the order of the addItem calls.
        m_reference->setCurrentIndex(events.reference_temp == ReferenceTemp::et ? 1 : 0);
    }
    // The flags follow the same order as m_detectors. The loop is bounded by m_detectors.size(),
    // which is six after the constructor.
    const bool flags[] = {events.auto_detect.charge, events.auto_detect.tp, events.auto_detect.yellow,
                          events.auto_detect.fc,     events.auto_detect.sc, events.auto_detect.drop};
    for (std::size_t i = 0; i < m_detectors.size(); ++i) {
        const Detector &detector = m_detectors[i];
        const QSignalBlocker quiet(detector.toggle);
        detector.toggle->setChecked(flags[i]);
        // A value row is visible only while its switch is on.
        detector.row->setVisible(flags[i]);
        // show runs even for hidden rows, so a value is already up to date when its row appears.
        detector.show();
    }
    const GeneralSettings &general = m_context.settings.settings();
    // Both blockers last to the end of the function, covering setChecked and setValue.
    const QSignalBlocker quiet_switch(m_discharge);
    const QSignalBlocker quiet_countdown(m_countdown);
    m_discharge->setChecked(general.dischargeDetectionEnabled);
    m_countdown->setValue(general.dischargeDetectionCountdown);
    m_countdown_row->setVisible(general.dischargeDetectionEnabled);
}

}  // namespace quelvane::ui

/*
 * Shows and edits the stored temperature range and colour of each roast phase in a grid: a header
 * row, one row per phase key, then an error label across the last row. Each row's widgets get
 * object names built from the phase key, such as "dryingPhase.min", and showStored finds them
 * again by those names. Typed edits go through submit, which checks the range and writes only that
 * phase back to the settings store as a partial JSON object. A colour pick is written at once. The
 * store's changed signal calls showStored, which redraws every row from the stored settings.
 */
#include "screens/settings/phase_settings_section.h"

#include "screens/settings/temperature_spin_box.h"
#include "services/translator.h"
#include "stores/general_settings_store.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace quelvane::ui {
namespace {

// Sets the row order. Each key is also the JSON key sent to the settings store and the prefix of
// its row's object names.
const char *const phase_keys[] = {"dryingPhase", "maillardPhase", "developmentPhase"};

// Any key other than the two matched here falls back to the drying phase, so a misspelt key reads
// the drying range without an error.
const PhaseRange &phase_of(const GeneralSettings &s, const QString &key)
{
    if (key == QLatin1String("maillardPhase"))
        return s.maillardPhase;
    if (key == QLatin1String("developmentPhase"))
        return s.developmentPhase;
    return s.dryingPhase;
}

// The object stored under a phase key: both bounds in °C and the colour string as it is held in
// the settings.
Json phase_json(const PhaseRange &phase)
{
    return Json{{"min", phase.min}, {"max", phase.max}, {"color", phase.color.toStdString()}};
}

// The unit is parsed again from the stored setting on each call, so a unit change shows up on the
// next showStored.
TemperatureUnit display_unit(const UiContext &context)
{
    return temperature_unit_from_string(context.settings.settings().temperatureUnit.toStdString());
}

}  // namespace

PhaseSettingsSection::PhaseSettingsSection(UiContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("phaseSettings"));
    // Every label key gets the "settings:phases." prefix, so "min" is looked up as
    // "settings:phases.min".
    const auto t = [&](const QString &key) { return m_context.translator.t(QStringLiteral("settings:phases.") + key); };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *box = new QGroupBox(t(QStringLiteral("title")), this);
    auto *grid = new QGridLayout(box);
    // Only the phase-name column stretches, so the spin boxes and colour buttons keep their
    // natural width.
    grid->setColumnStretch(0, 1);
    grid->setHorizontalSpacing(12);
    const QString headers[] = {t(QStringLiteral("phase")), t(QStringLiteral("min")), t(QStringLiteral("max")),
                               t(QStringLiteral("color"))};
    for (int c = 0; c < 4; ++c) {
        auto *header = new QLabel(headers[c], box);
        header->setObjectName(QStringLiteral("mutedText"));
        grid->addWidget(header, 0, c);
    }
    int row = 1;
    for (const char *raw : phase_keys) {
        const QString key = QLatin1String(raw);
        grid->addWidget(new QLabel(t(QStringLiteral("names.") + key), box), row, 0);
        // The spin boxes report values in Celsius through celsiusEdited. They are given values
        // later, by showStored.
        auto *min = new TemperatureSpinBox(absolute_temperature, box);
        min->setObjectName(key + QStringLiteral(".min"));
        auto *max = new TemperatureSpinBox(absolute_temperature, box);
        max->setObjectName(key + QStringLiteral(".max"));
        // An edit is paired with the other bound as stored, not as shown in the other box. Editing
        // min to 150 while the stored max is 160 submits (150, 160).
        connect(min, &TemperatureSpinBox::celsiusEdited, this,
                [this, key](double celsius) { submit(key, celsius, phase_of(m_context.settings.settings(), key).max); });
        connect(max, &TemperatureSpinBox::celsiusEdited, this,
                [this, key](double celsius) { submit(key, phase_of(m_context.settings.settings(), key).min, celsius); });
        auto *colour = new QPushButton(box);
        colour->setObjectName(key + QStringLiteral(".color"));
        colour->setToolTip(t(QStringLiteral("pickColor")));
        // The dialog opens on the stored colour. Cancelling it returns an invalid colour, and then
        // nothing is stored.
        connect(colour, &QPushButton::clicked, this, [this, key] {
            PhaseRange phase = phase_of(m_context.settings.settings(), key);
            const QColor chosen = QColorDialog::getColor(QColor(phase.color), this);
            if (!chosen.isValid())
                return;
            // QColor::name gives the "#rrggbb" form, which is the string that is stored and later
            // shown as the button text.
            phase.color = chosen.name();
            m_context.settings.set(Json{{key.toStdString(), phase_json(phase)}});
        });
        grid->addWidget(min, row, 1);
        grid->addWidget(max, row, 2);
        grid->addWidget(colour, row, 3);
        ++row;
    }
    m_error = new QLabel(t(QStringLiteral("invalidRange")), box);
    m_error->setObjectName(QStringLiteral("errorText"));
    m_error->setWordWrap(true);
    m_error->hide();
    // The label spans all four columns in the row below the last phase.
    grid->addWidget(m_error, row, 0, 1, 4);
    column->addWidget(box);

    // The boxes are filled once before the connection, and every later store change refills them.
    showStored();
    connect(&m_context.settings, &GeneralSettingsStore::changed, this, &PhaseSettingsSection::showStored);
}

// phase_is_valid decides whether the range is accepted. A refused range is not stored; showStored
// puts the stored values back into the boxes, so the typed value is lost.
void PhaseSettingsSection::submit(const QString &key, double min_celsius, double max_celsius)
{
    PhaseRange phase = phase_of(m_context.settings.settings(), key);
    phase.min = min_celsius;
    phase.max = max_celsius;
    const bool valid = phase_is_valid(phase);
    // This runs on every submit, so a valid edit hides a message left by an earlier refusal.
    m_error->setVisible(!valid);
    if (valid)
        m_context.settings.set(Json{{key.toStdString(), phase_json(phase)}});
    else
        showStored();
}

// Redraws all three rows from the stored settings, converting each °C bound to the current display
// unit.
void PhaseSettingsSection::showStored()
{
    const GeneralSettings &s = m_context.settings.settings();
    const TemperatureUnit unit = display_unit(m_context);
    for (const char *raw : phase_keys) {
        const QString key = QLatin1String(raw);
        const PhaseRange &phase = phase_of(s, key);
        // The lookups rely on the object names set in the constructor; each named child has to
        // exist, or the dereference fails.
        findChild<TemperatureSpinBox *>(key + QStringLiteral(".min"))->showCelsius(phase.min, unit);
        findChild<TemperatureSpinBox *>(key + QStringLiteral(".max"))->showCelsius(phase.max, unit);
        auto *colour = findChild<QPushButton *>(key + QStringLiteral(".color"));
        // The swatch is a 40 by 18 icon in the stored colour, and the colour string itself is the
        // button text.
        QPixmap swatch(40, 18);
        swatch.fill(QColor(phase.color));
        colour->setIcon(QIcon(swatch));
        colour->setIconSize(swatch.size());
        colour->setText(phase.color);
    }
}

}  // namespace quelvane::ui

/*
 * Builds the chart settings page: time-axis lists, a measurement axis and a RoR axis with min, max
 * and step fields plus an error label, appearance controls, and a grid of colour buttons with a
 * reset. When the context has a background store, a BackgroundCurveSection is added as well. The
 * time axis, appearance and colours patch ChartSettingsStore directly. Value axes go through
 * submit, which converts from the display unit and shows the store's rejection. showStored
 * refreshes only the value-axis fields; the time-axis lists and appearance controls are set once
 * at construction, and colour swatches repaint on the store's changed signal.
 */
#include "screens/settings/chart_settings_section.h"

#include "roasting/units.h"
#include "screens/settings/background_curve_section.h"
#include "services/translator.h"
#include "stores/chart_settings_store.h"
#include "stores/general_settings_store.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace quelvane::ui {
namespace {

/// "mm:ss" texts every 30 s from `from` to `to`, with a "-" before negative ones.
QStringList time_choices(int from, int to)
{
    // For example, (-60, 150) gives eight texts: "-01:00", "-00:30", "00:00" and so on up to
    // "02:30".
    QStringList out;
    for (int s = from; s <= to; s += 30) {
        // The minutes and seconds are formatted from the absolute value, and the sign is prefixed
        // separately, so -30 reads "-00:30".
        const int a = std::abs(s);
        out << QStringLiteral("%1%2:%3")
                   .arg(s < 0 ? QStringLiteral("-") : QString())
                   .arg(a / 60, 2, 10, QLatin1Char('0'))
                   .arg(a % 60, 2, 10, QLatin1Char('0'));
    }
    return out;
}

TemperatureUnit display_unit(const UiContext &context)
{
    return temperature_unit_from_string(context.settings.settings().temperatureUnit.toStdString());
}

}  // namespace

ChartSettingsSection::ChartSettingsSection(UiContext &context, ChartSettingsStore &store, QWidget *parent)
    : QWidget(parent), m_context(context), m_store(store)
{
    setObjectName(QStringLiteral("chartSettings"));
    const auto t = [&](const char *key, const QHash<QString, QString> &values = {}) {
        return m_context.translator.t(QStringLiteral("chart:settings.") + QLatin1String(key), values);
    };
    // The unit label is taken once, so the axis headings keep the unit that was current when the
    // page was built.
    const QString unit = QString::fromUtf8(unit_label(display_unit(context)).data());
    auto *column = new QVBoxLayout(this);

    // Time axis: chosen from lists, so every choice can be drawn.
    auto *time_box = new QGroupBox(t("timeAxis"), this);
    auto *time_form = new QHBoxLayout(time_box);
    const auto &axis = m_store.settings().timeAxis;
    // Min offers -1:00 to 2:30, max offers 5:30 to 34:30, and step offers 0:30 to 5:00.
    const struct
    {
        const char *key;
        QStringList choices;
        QString current;
    } time_fields[] = {{"min", time_choices(-60, 150), axis.min},
                       {"max", time_choices(330, 2070), axis.max},
                       {"step", time_choices(30, 300), axis.step}};
    for (const auto &field : time_fields) {
        auto *combo = new QComboBox(time_box);
        combo->setObjectName(QStringLiteral("timeAxis.") + QLatin1String(field.key));
        combo->addItems(field.choices);
        // Selects the stored text when it is one of the listed choices.
        combo->setCurrentText(field.current);
        const QString key = QLatin1String(field.key);
        // textActivated fires only on the user's choice. It sends a one-key patch such as {"max":
        // "15:00"}.
        connect(combo, &QComboBox::textActivated, this, [this, key](const QString &text) {
            m_store.setTimeAxis(Json{{key.toStdString(), text.toStdString()}});
        });
        time_form->addWidget(new QLabel(t(field.key), time_box));
        time_form->addWidget(combo);
    }
    column->addWidget(time_box);

    auto *measurement_box = new QGroupBox(t("measurementAxis", {{QStringLiteral("unit"), unit}}), this);
    // valueAxis parents its widgets to the section; the loop below reparents them into their group
    // box.
    m_measurement = valueAxis(QStringLiteral("measurementAxis"), false);
    auto *ror_box = new QGroupBox(t("rorAxis", {{QStringLiteral("unit"), unit}}), this);
    m_ror = valueAxis(QStringLiteral("rorAxis"), true);
    // Each pair holds a pointer to the member AxisFields, so one loop lays out both axes.
    for (const auto &[box, fields] : {std::pair{measurement_box, &m_measurement}, std::pair{ror_box, &m_ror}}) {
        auto *grid = new QGridLayout(box);
        grid->addWidget(new QLabel(t("min"), box), 0, 0);
        grid->addWidget(fields->min, 0, 1);
        grid->addWidget(new QLabel(t("max"), box), 0, 2);
        grid->addWidget(fields->max, 0, 3);
        grid->addWidget(new QLabel(t("step"), box), 0, 4);
        grid->addWidget(fields->step, 0, 5);
        fields->error->setText(t("invalidAxis"));
        grid->addWidget(fields->error, 1, 0, 1, 6);
        for (auto *spin : {fields->min, fields->max, fields->step})
            spin->setParent(box);
        fields->error->setParent(box);
        column->addWidget(box);
    }

    // Appearance.
    auto *look_box = new QGroupBox(t("appearance"), this);
    auto *look = new QFormLayout(look_box);
    auto *width = new QSlider(Qt::Horizontal, look_box);
    width->setObjectName(QStringLiteral("lineWidth"));
    width->setRange(1, 30);
    // The slider works in tenths of the stored line width. A width of 2.5 shows as 25, and the
    // range 1 to 30 covers 0.1 to 3.0.
    width->setValue(static_cast<int>(std::lround(m_store.settings().appearance.lineWidth * 10)));
    connect(width, &QSlider::valueChanged, this, [this](int value) { m_store.setAppearance(Json{{"lineWidth", value / 10.0}}); });
    look->addRow(t("lineWidth"), width);
    const auto &appearance = m_store.settings().appearance;
    const struct
    {
        const char *key;
        bool on;
    } switches[] = {{"colorGradients", appearance.colorGradients},
                    {"roastphaseBar", appearance.roastphaseBar},
                    {"roastphaseBarText", appearance.roastphaseBarText},
                    {"phaseBackground", appearance.phaseBackground},
                    {"splitChart", appearance.splitChart}};
    for (const auto &sw : switches) {
        auto *box = new QCheckBox(t(sw.key), look_box);
        box->setObjectName(QLatin1String(sw.key));
        box->setChecked(sw.on);
        // The key is copied into a std::string for the lambda, which uses it as the Json key.
        const std::string key = sw.key;
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) { m_store.setAppearance(Json{{key, on}}); });
        look->addRow(box);
    }
    column->addWidget(look_box);

    // Colours.
    auto *colour_box = new QGroupBox(t("colors"), this);
    auto *colours = new QGridLayout(colour_box);
    int index = 0;
    for (const QString &key : ChartSettings::color_keys()) {
        auto *button = new QPushButton(m_context.translator.t(QStringLiteral("settings:chartColors.") + key), colour_box);
        button->setObjectName(QStringLiteral("color.") + key);
        // Fills an 18 by 18 swatch with the store's colour for this key. Because paint is
        // connected to changed, a reset or any other change repaints every button.
        const auto paint = [button, key, this] {
            QPixmap swatch(18, 18);
            swatch.fill(QColor(m_store.settings().colors.at(key)));
            button->setIcon(QIcon(swatch));
        };
        paint();
        connect(&m_store, &ChartSettingsStore::changed, button, paint);
        connect(button, &QPushButton::clicked, this, [this, key] {
            // getColor returns an invalid colour when the dialog is cancelled, so cancelling
            // changes nothing.
            const QColor chosen = QColorDialog::getColor(QColor(m_store.settings().colors.at(key)), this);
            if (chosen.isValid())
                m_store.setColor(key, chosen.name());
        });
        colours->addWidget(button, index / 4, index % 4);
        ++index;
    }
    auto *reset = new QPushButton(t("resetColors"), colour_box);
    reset->setObjectName(QStringLiteral("resetColors"));
    connect(reset, &QPushButton::clicked, &m_store, &ChartSettingsStore::resetColors);
    // The reset button goes on the row after the last row of colours and spans all four columns.
    // With nine colours, index is 9 and the button goes in row 3.
    colours->addWidget(reset, index / 4 + 1, 0, 1, 4);
    column->addWidget(colour_box);
    // The background section appears only when the context provides a background store.
    if (m_context.background)
        column->addWidget(new BackgroundCurveSection(m_context, *m_context.background, this));
    column->addStretch(1);

    showStored();
}

ChartSettingsSection::AxisFields ChartSettingsSection::valueAxis(const QString &object_name, bool rate)
{
    AxisFields fields;
    const auto spin = [&](const char *part) {
        auto *box = new QDoubleSpinBox(this);
        box->setObjectName(object_name + QLatin1Char('.') + QLatin1String(part));
        // The fields accept -1000 to 2000 with no decimals.
        box->setRange(-1000, 2000);
        box->setDecimals(0);
        box->setKeyboardTracking(false);
        // Finishing any of the three fields submits the whole axis. The lambda picks m_ror or
        // m_measurement at call time, because the AxisFields built here is a local that is copied
        // into the member afterwards.
        connect(box, &QDoubleSpinBox::editingFinished, this, [this, rate] { submit(rate ? m_ror : m_measurement, rate); });
        return box;
    };
    fields.min = spin("min");
    fields.max = spin("max");
    fields.step = spin("step");
    fields.error = new QLabel(this);
    fields.error->setObjectName(object_name + QStringLiteral(".error"));
    fields.error->setStyleSheet(QStringLiteral("color: #ef4444;"));
    fields.error->hide();
    return fields;
}

void ChartSettingsSection::submit(const AxisFields &fields, bool rate)
{
    const auto unit = display_unit(m_context);
    // Bounds of the temperature axis are temperatures; RoR bounds and every step are differences.
    const auto bound = [&](double shown) { return rate ? from_display_delta(shown, unit) : from_display_temperature(shown, unit); };
    const Json patch{{"min", bound(fields.min->value())},
                     {"max", bound(fields.max->value())},
                     {"step", from_display_delta(fields.step->value(), unit)}};
    // The store checks the patch and returns an error only when it rejects it. The error label is
    // shown or hidden on each submit.
    const auto error = rate ? m_store.setRorAxis(patch) : m_store.setMeasurementAxis(patch);
    fields.error->setVisible(error.has_value());
    // After a rejection the fields go back to the stored values, while the error label stays
    // visible until a later submit is accepted.
    if (error)
        showStored();
}

void ChartSettingsSection::showStored()
{
    const auto unit = display_unit(m_context);
    const auto &s = m_store.settings();
    const auto show = [&](const AxisFields &fields, const ValueAxisSettings &axis, bool rate) {
        // Values shown are rounded to whole numbers, matching the fields' zero decimals.
        const auto shown = [&](double v) { return rate ? to_display_delta(v, unit) : to_display_temperature(v, unit); };
        for (auto *box : {fields.min, fields.max, fields.step})
            box->blockSignals(true);
        fields.min->setValue(std::round(shown(axis.min)));
        fields.max->setValue(std::round(shown(axis.max)));
        // The step is always converted as a difference, even on the temperature axis.
        fields.step->setValue(std::round(to_display_delta(axis.step, unit)));
        for (auto *box : {fields.min, fields.max, fields.step})
            box->blockSignals(false);
    };
    show(m_measurement, s.measurementAxis, false);
    show(m_ror, s.rorAxis, true);
}

}  // namespace quelvane::ui

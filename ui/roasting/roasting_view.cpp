/*
 * Builds the live roasting screen and keeps its readouts in step with the roasting store. Store
 * signals feed the chart directly. The clock, gauges, record button, event buttons and time axis
 * are redrawn by refreshNow, either at once after a user action or through a 100 ms single-shot
 * timer that merges bursts of samples. applyLook rebuilds the chart's look from the chart settings
 * plus the unit and theme in the general settings, and runs whenever either store changes.
 */
#include "roasting/roasting_view.h"

#include "roasting/chart_axes.h"
#include "roasting/chart_settings_store.h"
#include "roasting/control_command_bar.h"
#include "roasting/gauge_readout.h"
#include "roasting/roast_chart.h"
#include "roasting/roast_event.h"
#include "roasting/roasting_store.h"
#include "roasting/switch_bar.h"
#include "services/translator.h"
#include "shell/theme.h"
#include "stores/general_settings_store.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quelvane::ui {
namespace {

QString qs(std::string_view text)
{
    // A string_view need not end in a null, so its length is passed explicitly instead of relying
    // on a terminator.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// Figures that keep their width as they change, large enough to read from a few steps away.
QFont figure_font(int pixels)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixels);
    font.setBold(true);
    return font;
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Every gauge title gets the same object name, so all of them can be selected together.
    label->setObjectName(QStringLiteral("gaugeCaption"));
    return label;
}

}  // namespace

RoastingView::RoastingView(UiContext &context, RoastingStore &roasting, ChartSettingsStore &chart, QWidget *parent)
    : QWidget(parent), m_context(context), m_roasting(roasting), m_chart_settings(chart)
{
    setObjectName(QStringLiteral("roastingView"));
    auto *column = new QVBoxLayout(this);

    // Header: record button, roast clock, event buttons.
    auto *header = new QHBoxLayout;
    m_record = new QPushButton(this);
    m_record->setObjectName(QStringLiteral("recordButton"));
    m_record->setMinimumSize(160, 48);
    // Press, release and click are each forwarded separately, so the store receives every part of
    // the gesture.
    connect(m_record, &QPushButton::pressed, &m_roasting, &RoastingStore::recordPress);
    connect(m_record, &QPushButton::released, &m_roasting, &RoastingStore::recordRelease);
    connect(m_record, &QPushButton::clicked, &m_roasting, &RoastingStore::recordClick);
    header->addWidget(m_record);
    m_clock = new QLabel(QStringLiteral("0:00"), this);
    m_clock->setObjectName(QStringLiteral("roastClock"));
    m_clock->setFont(figure_font(44));
    m_clock->setMinimumWidth(170);
    m_clock->setAlignment(Qt::AlignCenter);
    header->addWidget(m_clock);
    header->addStretch(1);
    // One button per event, the turning point included: a detected one can be taken back by hand.
    for (const auto &info : event_types()) {
        auto *button = new QPushButton(qs(info.label), this);
        button->setMinimumHeight(40);
        button->setStyleSheet(QStringLiteral("QPushButton { border: 2px solid %1; border-radius: 6px; padding: 4px 10px;"
                                             " font-weight: 600; } QPushButton:checked { background: %1; color: #09090b; }")
                                  .arg(qs(info.color)));
        button->setCheckable(true);
        const EventType type = info.type;
        // A checkable button flips its own check state when clicked. The refreshNow right after
        // sets it back from the store, so a toggle the store did not take does not stay shown.
        connect(button, &QPushButton::clicked, this, [this, type] {
            m_roasting.toggleEvent(type);
            refreshNow();
        });
        header->addWidget(button);
        // The event type is stored as an int next to its button, and refreshNow casts it back to
        // match buttons to events.
        m_event_buttons.emplace_back(static_cast<int>(type), button);
    }
    column->addLayout(header);

    // Chart and gauges.
    auto *body = new QHBoxLayout;
    m_chart = new RoastChart(this);
    m_chart->setMinimumHeight(200);
    body->addWidget(m_chart, 1);
    auto *gauges = new QGridLayout;
    const auto &colours = m_chart_settings.settings().colors;
    // Lays out one gauge over three grid rows starting at row: the coloured title, the large
    // value, and the rate of rise beneath it. ET takes rows 0-2 and BT rows 3-5. at() requires
    // each colour key, and the ror key, to be present in the chart colours.
    const auto gauge = [&](int row, const QString &name, const QString &colour_key, QLabel *&value, QLabel *&ror) {
        auto *title = caption(name, this);
        title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600; color: %1;").arg(colours.at(colour_key)));
        gauges->addWidget(title, row, 0);
        value = new QLabel(QStringLiteral("-"), this);
        value->setStyleSheet(QStringLiteral("color: %1;").arg(colours.at(colour_key)));
        value->setFont(figure_font(40));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        gauges->addWidget(value, row + 1, 0);
        ror = new QLabel(QStringLiteral("-"), this);
        ror->setFont(figure_font(20));
        ror->setStyleSheet(QStringLiteral("color: %1;").arg(colours.at(QStringLiteral("ror"))));
        ror->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        gauges->addWidget(ror, row + 2, 0);
    };
    gauge(0, m_context.translator.t(QStringLiteral("roasting:gauge.et")), QStringLiteral("air"), m_et, m_et_ror);
    gauge(3, m_context.translator.t(QStringLiteral("roasting:gauge.bt")), QStringLiteral("beans"), m_bt, m_bt_ror);
    // Row 6 takes the spare height, so the command bar in row 7 sits at the bottom of the panel.
    gauges->setRowStretch(6, 1);
    gauges->addWidget(new ControlCommandBar(m_context, this), 7, 0);
    auto *side = new QWidget(this);
    side->setObjectName(QStringLiteral("gaugePanel"));
    side->setLayout(gauges);
    side->setMinimumWidth(220);
    body->addWidget(side);
    column->addLayout(body, 1);
    column->addWidget(new SwitchBar(m_context, this));

    m_visibility.assign(13, true);
    m_visibility[10] = false;  // the gradient is for those who ask for it

    // Samples arrive many times a second; the readouts follow at a pace the eye can use.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(100);
    connect(&m_refresh, &QTimer::timeout, this, &RoastingView::refreshNow);
    // New points only resync the curves; event marks are left as they are.
    connect(&m_roasting, &RoastingStore::pointsChanged, this, [this] {
        m_chart->sync(m_roasting.state(), m_roasting.roasting_settings());
        scheduleRefresh();
    });
    // An event change resyncs both the curves and the event marks.
    connect(&m_roasting, &RoastingStore::eventsChanged, this, [this] {
        m_chart->sync(m_roasting.state(), m_roasting.roasting_settings());
        m_chart->syncEvents(m_roasting.state());
        scheduleRefresh();
    });
    connect(&m_roasting, &RoastingStore::flagsChanged, this, &RoastingView::scheduleRefresh);
    connect(&m_chart_settings, &ChartSettingsStore::changed, this, &RoastingView::applyLook);
    connect(&m_context.settings, &GeneralSettingsStore::changed, this, &RoastingView::applyLook);

    // Look and visibility are set before the chart's first sync of the current roast.
    applyLook();
    m_chart->setVisibility(m_visibility);
    m_chart->sync(m_roasting.state(), m_roasting.roasting_settings());
    m_chart->syncEvents(m_roasting.state());
    refreshNow();
}

void RoastingView::scheduleRefresh()
{
    // Starting the timer only when it is idle keeps the first deadline. With samples every 20 ms,
    // five arrive before one refresh fires at 100 ms, and the next sample opens a new window.
    if (!m_refresh.isActive())
        m_refresh.start();
}

void RoastingView::applyLook()
{
    // Combines the chart settings with the unit and theme from the general settings. Any theme
    // that is not light counts as dark.
    ChartLook look;
    look.settings = m_chart_settings.settings();
    look.unit = temperature_unit_from_string(m_context.settings.settings().temperatureUnit.toStdString());
    look.dark = !is_light_theme(m_context.settings.settings().themeMode);
    m_chart->setLook(look);
    // Event marks are synced again once the new look is on the chart.
    m_chart->syncEvents(m_roasting.state());
    refreshNow();
}

void RoastingView::refreshNow()
{
    const auto &state = m_roasting.state();
    const auto &settings = m_roasting.roasting_settings();
    const auto unit = settings.temperature_unit;

    // The store supplies a translation key and, in some states, a number of seconds that is passed
    // to the translation as its seconds value.
    const auto label = m_roasting.recordLabel();
    QHash<QString, QString> values;
    if (label.seconds)
        values.insert(QStringLiteral("seconds"), QString::number(*label.seconds));
    m_record->setText(m_context.translator.t(QStringLiteral("roasting:") + qs(label.key), values));
    // The colour is chosen by the integer value of recordColour(), which has to stay within these
    // three entries.
    static const char *colours[] = {"#dc2626", "#2563eb", "#16a34a"};
    m_record->setStyleSheet(QStringLiteral("QPushButton#recordButton { background: %1; color: white; font-size: 18px;"
                                           " font-weight: 700; border-radius: 8px; padding: 6px 18px; }")
                                .arg(QLatin1String(colours[static_cast<int>(m_roasting.recordColour())])));

    // The clock counts from the charge event, or from zero when no charge is recorded. For
    // example, elapsed 300 s with charge at 45 s shows 255 s.
    const double charge = state.events().has(EventType::charge) ? state.events().find(EventType::charge)->time : 0;
    m_clock->setText(QString::fromStdString(format_roast_time(state.elapsed_time() - charge)));

    const auto &latest = state.latest_point();
    // Before the first point arrives, both readouts are formatted from nullopt.
    m_bt->setText(QString::fromStdString(format_temperature(latest ? std::optional(latest->bt) : std::nullopt, unit)));
    m_et->setText(QString::fromStdString(format_temperature(latest ? std::optional(latest->et) : std::nullopt, unit)));
    const auto ror = gauge_ror(state, settings);
    const QString per_minute = qs(unit_label(unit)) + QStringLiteral("/min");
    // Each rate label is the name, the value in display units with one decimal, then the unit per
    // minute. A display value of 12.34 shows as 12.3, and a missing value shows as a dash.
    const auto rate = [&](const std::optional<double> &value, const std::string &name) {
        const QString number = value ? QString::number(to_display_delta(*value, unit), 'f', 1) : QStringLiteral("-");
        return QString::fromStdString(name) + QLatin1Char(' ') + number + QLatin1Char(' ') + per_minute;
    };
    m_bt_ror->setText(rate(ror.bean, ror.bean_label));
    m_et_ror->setText(rate(ror.air, ror.air_label));

    // Both the check state and the enabled state are read from the roast state on every refresh.
    for (const auto &[type, button] : m_event_buttons) {
        const auto event_type = static_cast<EventType>(type);
        button->setChecked(state.events().has(event_type));
        button->setEnabled(state.can_toggle_event(event_type));
    }

    TimeRangeInput range;
    const auto &axis = m_chart_settings.settings().timeAxis;
    // Axis bounds that cannot be parsed fall back to 0 and 960.
    range.axis_min = parse_time_setting(axis.min.toStdString()).value_or(0);
    range.axis_max = parse_time_setting(axis.max.toStdString()).value_or(960);
    // The start delay counts toward the range only when it is enabled and the roast is counting
    // down or has a data offset.
    range.start_delay_shown = settings.start_delay_enabled && (state.is_counting_down() || state.data_offset());
    range.start_delay = settings.start_delay_seconds;
    range.elapsed = state.elapsed_time();
    range.charge_time = charge;
    // chart_time_range combines the axis bounds, delay, elapsed time and charge time into the
    // bounds set on the chart.
    const auto bounds = chart_time_range(range);
    m_chart->setTimeRange(bounds.lower, bounds.upper);
}

}  // namespace quelvane::ui

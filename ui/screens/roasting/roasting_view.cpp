/*
 * Builds the roasting screen: a header with the record button, roast clock, status slot and one
 * toggle per event type; an optional replay bar; the chart with gauges beside it; the switch bar;
 * chips, drawer button and standby note laid over the chart; and the sliding drawer. Store signals
 * resync the chart at once but reach the readouts through a 100 ms single-shot timer that calls
 * `refreshNow`. `applyLook` and `applyOverlayCurves` push settings and loaded curves into the
 * chart and then refresh. `placeChartOverlays` repositions the floating widgets whenever the chart
 * is resized.
 */
#include "screens/roasting/roasting_view.h"

#include "roasting/chart_axes.h"
#include "roasting/live_phases.h"
#include "roasting/roast_event.h"
#include "screens/roasting/chart_legend.h"
#include "screens/roasting/connection_banner.h"
#include "screens/roasting/countdown_overlay.h"
#include "screens/roasting/figure_font.h"
#include "screens/roasting/gauge_panel.h"
#include "screens/roasting/overlay_chip.h"
#include "screens/roasting/phase_panel.h"
#include "screens/roasting/replay_bar.h"
#include "screens/roasting/roasting_keys.h"
#include "screens/roasting/roasting_drawer.h"
#include "screens/roasting/standby_note.h"
#include "screens/roasting/switch_bar.h"
#include "services/translator.h"
#include "stores/background_curve_store.h"
#include "stores/chart_settings_store.h"
#include "stores/device_store.h"
#include "stores/general_settings_store.h"
#include "stores/reference_curve_store.h"
#include "stores/replay_store.h"
#include "stores/roasting_store.h"
#include "widgets/accessibility.h"
#include "widgets/chart_curve.h"
#include "widgets/chart_overlay_layout.h"
#include "widgets/handoff_indicator.h"
#include "widgets/icons.h"
#include "widgets/phase_palette.h"
#include "widgets/roast_chart.h"
#include "widgets/roasting_shortcuts.h"
#include "widgets/tab_order.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quelvane::ui {
namespace {

// Uses the explicit length, so the view need not end in a NUL.
QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

RoastingView::RoastingView(UiContext &context, RoastingStore &roasting, ChartSettingsStore &chart, QWidget *parent)
    : QWidget(parent), m_context(context), m_roasting(roasting), m_chart_settings(chart)
{
    setObjectName(QStringLiteral("roastingView"));
    auto *column = new QVBoxLayout(this);

    // Header: record button, roast clock, event buttons.
    auto *header = new QHBoxLayout;
    header->addWidget(new ConnectionBanner(m_context, this));
    m_record = new QPushButton(this);
    m_record->setObjectName(QStringLiteral("recordButton"));
    m_record->setMinimumSize(160, 48);
    // A click leaves the keyboard where it was, so Space and the event keys keep working after the
    // mouse; Tab still reaches every button.
    m_record->setFocusPolicy(Qt::TabFocus);
    m_record->setToolTip(shortcut_tool_tip(m_context.translator, m_context.translator.t(QStringLiteral("roasting:shortcuts.record")),
                                           record_shortcut_key));
    // Press, release and click go to the store separately, so it can tell a hold from a click;
    // `RoastingKeys` drives the same three calls for Space.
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
    // Status indicators of other parts of the application take their place here, beside the clock.
    m_header_status = new QHBoxLayout;
    m_header_status->setObjectName(QStringLiteral("headerStatusSlot"));
    header->addLayout(m_header_status);
    // The handoff indicator exists only when the context provides a handoff.
    if (m_context.handoff)
        m_header_status->addWidget(new HandoffIndicator(m_context.translator, m_roasting, *m_context.handoff, {}, this));
    header->addStretch(1);
    // One button per event, the turning point included: a detected one can be taken back by hand.
    for (const auto &info : event_types()) {
        auto *button = new QPushButton(qs(info.label), this);
        button->setMinimumHeight(40);
        // `%1` becomes the event's colour, used for the border and for the checked background.
        button->setStyleSheet(QStringLiteral("QPushButton { border: 2px solid %1; border-radius: 6px; padding: 4px 10px;"
                                             " font-weight: 600; } QPushButton:checked { background: %1; color: #09090b; }")
                                  .arg(qs(info.color)));
        button->setCheckable(true);
        act_on_press(button, PressRole::Toggle);
        button->setFocusPolicy(Qt::TabFocus);
        if (const auto key = shortcut_for_event(info.type))
            button->setToolTip(shortcut_tool_tip(m_context.translator, shortcut_event_name(m_context.translator, info.type), *key));
        const EventType type = info.type;
        // Refreshing at once makes the button's checked state follow the store's answer, not just
        // the click.
        connect(button, &QPushButton::clicked, this, [this, type] {
            m_roasting.toggleEvent(type);
            refreshNow();
        });
        header->addWidget(button);
        // The type is kept as an int beside its button; `refreshNow` casts it back to set checked
        // and enabled.
        m_event_buttons.emplace_back(static_cast<int>(type), button);
    }
    column->addLayout(header);

    // The replay bar, while log replay is on and no roaster is connected (or a replay runs).
    if (m_context.replay) {
        m_replay_bar = new ReplayBar(*m_context.replay, m_context.translator, {}, this);
        column->addWidget(m_replay_bar);
        // The bar's visibility is re-evaluated when the device status or general settings change;
        // replay changes only schedule a readout refresh.
        connect(&m_context.device, &DeviceStore::statusChanged, this, &RoastingView::refreshReplay);
        connect(&m_context.settings, &GeneralSettingsStore::changed, this, &RoastingView::refreshReplay);
        connect(m_context.replay, &ReplayStore::changed, this, &RoastingView::scheduleRefresh);
    }

    // Chart and gauges.
    auto *body = new QHBoxLayout;
    m_chart = new RoastChart(this);
    m_chart->setMinimumHeight(200);
    m_chart->setAccessibleName(m_context.translator.t(QStringLiteral("roasting:chart.name")));
    // The badge is a child of the chart and draws over it.
    new MonitoringBadge(m_context.translator, m_roasting, m_chart);
    body->addWidget(m_chart, 1);
    m_gauges = new GaugePanel(m_context, this);
    m_gauges->setMinimumWidth(240);
    body->addWidget(m_gauges);
    column->addLayout(body, 1);
    column->addWidget(new SwitchBar(m_context, this));

    // All flags start on; the same vector seeds the drawer's legend, whose `flagsChanged` signal
    // comes back through `setVisibility`.
    m_visibility.assign(13, true);
    m_visibility[10] = false;  // the gradient is for those who ask for it

    // Over the chart: the loaded curves' chips at its top left, the drawer's button at its top right,
    // the standby band at its top.
    m_chips = new QWidget(m_chart);
    m_chips->setObjectName(QStringLiteral("chartChips"));
    auto *chips = new QVBoxLayout(m_chips);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(4);
    chips->addWidget(new OverlayChip(m_context, OverlayChip::Kind::reference, m_chips));
    chips->addWidget(new OverlayChip(m_context, OverlayChip::Kind::background, m_chips));
    m_drawer_button = new QToolButton(m_chart);
    m_drawer_button->setObjectName(QStringLiteral("drawerButton"));
    // The drawer's outside-press filter skips widgets with this property, so this button's click
    // toggles the drawer.
    m_drawer_button->setProperty("opensDrawer", true);
    // A button reads "&" as the mark of its shortcut letter: "Controls & Legend" keeps it as written.
    m_drawer_button->setText(m_context.translator.t(QStringLiteral("roasting:drawer.open")).replace(QLatin1Char('&'), QStringLiteral("&&")));
    m_drawer_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_drawer_button->setIconSize(QSize(20, 20));
    m_drawer_button->setFocusPolicy(Qt::TabFocus);
    m_standby = new StandbyNote(m_context.translator, m_chart);
    // Lets `eventFilter` catch the chart's resizes and move the overlays.
    m_chart->installEventFilter(this);
    // The drawer is a child of the view, not of the chart, so `place` can size it from the chart's
    // top down to the view's bottom.
    m_drawer = new RoastingDrawer(m_context, m_visibility, this);
    // Tab goes from the button into the drawer it opens, not past the whole screen first.
    tab_after(m_drawer, m_drawer_button);
    connect(m_drawer_button, &QToolButton::clicked, this, [this] { m_drawer->isOpen() ? m_drawer->close() : m_drawer->open(); });
    connect(m_drawer, &RoastingDrawer::openChanged, this, [this](bool open) {
        // Opened from the keyboard, the keyboard goes in; closed with it inside, back to the button.
        QWidget *focus = QApplication::focusWidget();
        if (open && focus == m_drawer_button)
            m_drawer->tabs().tabBar()->setFocus(Qt::TabFocusReason);
        else if (!open && focus && m_drawer->isAncestorOf(focus))
            m_drawer_button->setFocus(Qt::TabFocusReason);
    });
    connect(&m_drawer->legend(), &ChartLegend::flagsChanged, this, &RoastingView::setVisibility);
    m_countdown = new CountdownOverlay(this);
    setFocusPolicy(Qt::ClickFocus);
    // The key handler takes the view as its QObject parent and dies with it; after a key marks an
    // event, the view refreshes without waiting for the timer.
    new RoastingKeys(*this, m_roasting, [this] { refreshNow(); });

    // Samples arrive many times a second; the readouts follow at a pace the eye can use.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(100);
    connect(&m_refresh, &QTimer::timeout, this, &RoastingView::refreshNow);
    // The chart follows each new point at once; only the readouts wait for the timer.
    connect(&m_roasting, &RoastingStore::pointsChanged, this, [this] {
        m_chart->sync(m_roasting.state(), m_roasting.roasting_settings());
        scheduleRefresh();
    });
    // A changed event list also resyncs the chart's event marks.
    connect(&m_roasting, &RoastingStore::eventsChanged, this, [this] {
        m_chart->sync(m_roasting.state(), m_roasting.roasting_settings());
        m_chart->syncEvents(m_roasting.state());
        scheduleRefresh();
    });
    connect(&m_roasting, &RoastingStore::flagsChanged, this, &RoastingView::scheduleRefresh);
    connect(&m_roasting, &RoastingStore::readoutsChanged, this, &RoastingView::scheduleRefresh);
    connect(&m_chart_settings, &ChartSettingsStore::changed, this, &RoastingView::applyLook);
    connect(&m_context.settings, &GeneralSettingsStore::changed, this, &RoastingView::applyLook);

    if (m_context.background)
        connect(m_context.background, &BackgroundCurveStore::changed, this, &RoastingView::applyOverlayCurves);
    if (m_context.reference)
        connect(m_context.reference, &ReferenceCurveStore::changed, this, &RoastingView::applyOverlayCurves);

    // The look goes first so the chart has its unit, colours and phases before the first sync, and
    // the overlays are placed last, once every floating widget exists.
    applyLook();
    applyOverlayCurves();
    refreshReplay();
    m_chart->setVisibility(m_visibility);
    m_chart->sync(m_roasting.state(), m_roasting.roasting_settings());
    m_chart->syncEvents(m_roasting.state());
    refreshNow();
    placeChartOverlays();
}

PhasePanel &RoastingView::phasePanel()
{
    // The phase panel lives inside the gauge panel.
    return m_gauges->phases();
}

void RoastingView::setVisibility(const std::vector<bool> &flags)
{
    m_visibility = flags;
    m_chart->setVisibility(m_visibility);
}

bool RoastingView::eventFilter(QObject *watched, QEvent *event)
{
    // The resize is only observed, never consumed.
    if (watched == m_chart && event->type() == QEvent::Resize)
        placeChartOverlays();
    return QWidget::eventFilter(watched, event);
}

void RoastingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Coming to the roasting screen puts the keyboard on it (unless a field here is being typed
    // in), so the roasting keys work without a click first.
    const QWidget *focus = QApplication::focusWidget();
    // Focus is taken only when it is not already inside this screen, so typing in one of its
    // fields is not interrupted.
    if (!focus || !isAncestorOf(focus))
        setFocus(Qt::OtherFocusReason);
}

void RoastingView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the drawer's top level with the chart's top as the view resizes.
    if (m_drawer)
        m_drawer->place(m_chart->geometry().top());
}

void RoastingView::placeChartOverlays()
{
    // Inside the plot's frame: clear of the temperature axis on the left and the phase boxes above.
    constexpr int inset_left = 64;
    constexpr int inset_top = 48;
    m_chips->adjustSize();
    m_chips->move(inset_left, inset_top);
    m_chips->raise();
    m_drawer_button->adjustSize();
    // The drawer button sits 58 px in from the chart's right edge and 4 px from its top.
    m_drawer_button->move(m_chart->width() - m_drawer_button->width() - 58, 4);
    m_drawer_button->raise();
    // E.g. a chart 1000 px wide gives a note 760 px wide at x 120; at 600 px it gives 472 px at x
    // 64, the left inset.
    const int note_width = std::min(m_chart->width() - 2 * inset_left, 760);
    m_standby->resize(note_width, m_standby->sizeHint().height());
    m_standby->move((m_chart->width() - note_width) / 2, inset_top);
    m_standby->raise();
    m_drawer->place(m_chart->geometry().top());
}

// Calls while the timer runs are dropped and the timer is not restarted, so a steady stream of
// samples still yields one `refreshNow` per 100 ms.
void RoastingView::scheduleRefresh()
{
    if (!m_refresh.isActive())
        m_refresh.start();
}

// Either store may be absent and is then skipped; a store with no curve loaded passes
// `std::nullopt`, with visibility sent separately.
void RoastingView::applyOverlayCurves()
{
    if (const auto *store = m_context.reference) {
        const auto &curve = store->referenceCurve();
        m_chart->setReferenceCurve(curve ? std::optional(chart_curve_from_overlay(*curve)) : std::nullopt, store->isVisible());
    }
    if (const auto *store = m_context.background) {
        const auto &curve = store->curve();
        const auto &chosen = store->series();
        // Each background series is shown only if the store's chosen series names it.
        ChartBackgroundSeries series;
        series.bt = chosen.shows(QStringLiteral("bt"));
        series.et = chosen.shows(QStringLiteral("et"));
        series.bt_ror = chosen.shows(QStringLiteral("btRor"));
        series.et_ror = chosen.shows(QStringLiteral("etRor"));
        series.power = chosen.shows(QStringLiteral("power"));
        series.fan = chosen.shows(QStringLiteral("fan"));
        series.damper = chosen.shows(QStringLiteral("damper"));
        series.drum = chosen.shows(QStringLiteral("drum"));
        m_chart->setBackgroundCurve(curve ? std::optional(chart_curve_from_overlay(*curve)) : std::nullopt,
                                    store->isVisible(), store->opacity(), series);
    }
    // The refresh recomputes the time range, which depends on the visible overlays' durations.
    refreshNow();
}

void RoastingView::refreshReplay()
{
    if (!m_replay_bar)
        return;
    const bool connected = m_context.device.status() == DeviceStore::connected;
    // The bar shows when replay is enabled and no roaster is connected, and always while a replay
    // is active.
    m_replay_bar->setVisible((m_context.settings.settings().replayEnabled && !connected) || m_context.replay->active());
}

void RoastingView::applyLook()
{
    const auto &general = m_context.settings.settings();
    ChartLook look;
    look.settings = m_chart_settings.settings();
    look.unit = temperature_unit_from_string(general.temperatureUnit.toStdString());
    look.dark = !is_light_theme(general.themeMode);
    const PhaseRange *phases[] = {&general.dryingPhase, &general.maillardPhase, &general.developmentPhase};
    const char *strip_keys[] = {"roasting:phase.drying", "roasting:phase.maillard", "roasting:phase.development"};
    // Index 0 to 2 run drying, Maillard, development in the same order across ranges, names and
    // the strip keys.
    for (std::size_t i = 0; i < 3; ++i) {
        look.phases[i] = quelvane::PhaseRange{phases[i]->min, phases[i]->max};
        look.strip_names[i] = m_context.translator.t(QLatin1String(strip_keys[i]));
    }
    look.phase_colours = phase_palette(general);
    m_gauges->phases().setColours(look.phase_colours);
    // The readouts wear their curve's colour, made readable on the light theme as the curves are.
    m_gauges->applyColours(look.settings.colors, look.dark);
    // The icon's colour follows the theme so it stays readable on both dark and light.
    m_drawer_button->setIcon(app_icon(AppIcon::tune, QColor(look.dark ? QStringLiteral("#fafafa") : QStringLiteral("#18181b"))));
    m_chart->setLook(look);
    m_chart->syncEvents(m_roasting.state());
    refreshNow();
}

void RoastingView::refreshNow()
{
    const auto &state = m_roasting.state();
    const auto &settings = m_roasting.roasting_settings();
    const auto unit = settings.temperature_unit;

    // The chart is a picture: assistive technology gets what it shows now in words.
    if (const auto latest = state.latest_point()) {
        m_chart->setAccessibleDescription(m_context.translator.t(
            QStringLiteral("roasting:chart.summary"),
            {{QStringLiteral("time"), QString::fromStdString(format_roast_time(m_roasting.roastClock()))},
             {QStringLiteral("bt"), QString::fromStdString(format_temperature(latest->bt, unit))},
             {QStringLiteral("et"), QString::fromStdString(format_temperature(latest->et, unit))}}));
    } else {
        m_chart->setAccessibleDescription(m_context.translator.t(QStringLiteral("roasting:chart.empty")));
    }

    // The record label may carry a seconds count, which its translation receives as the `seconds`
    // placeholder.
    const auto label = m_roasting.recordLabel();
    QHash<QString, QString> values;
    if (label.seconds)
        values.insert(QStringLiteral("seconds"), QString::number(*label.seconds));
    m_record->setText(m_context.translator.t(QStringLiteral("roasting:") + qs(label.key), values));
    // Indexed by the integer value of `recordColour()`, which must stay within these three
    // entries.
    static const char *colours[] = {"#dc2626", "#2563eb", "#16a34a"};
    m_record->setStyleSheet(QStringLiteral("QPushButton#recordButton { background: %1; color: white; font-size: 18px;"
                                           " font-weight: 700; border-radius: 8px; padding: 6px 18px; }")
                                .arg(QLatin1String(colours[static_cast<int>(m_roasting.recordColour())])));

    // Without a charge event the clock counts from 0.
    const double charge = state.events().has(EventType::charge) ? state.events().find(EventType::charge)->time : 0;
    if (state.is_counting_down()) {
        m_clock->setText(QString::number(state.countdown_seconds()));
        m_clock->setStyleSheet(QStringLiteral("color: #3b82f6;"));
    } else {
        // The clock shows time since charge, e.g. a roast clock of 245 s with charge at 65 s shows
        // 180 s.
        m_clock->setText(QString::fromStdString(format_roast_time(m_roasting.roastClock() - charge)));
        m_clock->setStyleSheet(QString());
    }

    for (const auto &[type, button] : m_event_buttons) {
        const auto event_type = static_cast<EventType>(type);
        button->setChecked(state.events().has(event_type));
        button->setEnabled(state.can_toggle_event(event_type));
    }

    const ReadoutState readouts = m_roasting.readouts();
    const double clock = m_roasting.roastClock();
    std::optional<DevelopmentReadout> development;
    // The development readout is built only when readouts exist; otherwise the phase panel gets
    // `std::nullopt`.
    if (readouts.freshness != Freshness::absent)
        development = development_readout(state.events(), state.first_crack_time(), clock);
    m_gauges->phases().display(live_phase_bar(state.events(), clock), development);

    // A replayed roast shows its log in place of the burner, drum and damper readouts.
    const bool replay_session = state.session_id() && state.session_id()->starts_with("replay-") && m_context.replay;
    m_gauges->refresh(state, replay_session, readouts);

    m_countdown->showSeconds(state.is_counting_down() ? std::optional(state.countdown_seconds()) : std::nullopt);
    // The standby note shows only in standby with no countdown and no roast running.
    const bool standby = state.is_standby() && !state.is_counting_down() && !state.is_roasting();
    m_standby->setVisible(standby);
    if (standby)
        m_standby->showLogged(state.points().empty() ? 0 : state.points().back().timestamp);
    if (replay_session) {
        const auto &replay = *m_context.replay;
        const auto t = [&](const char *key) { return m_context.translator.t(QStringLiteral("roasting:replay.") + QLatin1String(key)); };
        const auto time = [](double seconds) { return QString::fromStdString(format_roast_time(seconds)); };
        QStringList rows{t("infoTitle"),
                         t("file") + QStringLiteral(": ") + (replay.displayName().isEmpty() ? QStringLiteral("-") : replay.displayName()),
                         t("duration") + QStringLiteral(": ") + time(replay.totalTime()),
                         t("points") + QStringLiteral(": ") + QString::number(replay.pointCount()),
                         t("elapsed") + QStringLiteral(": ") + time(replay.elapsed())};
        for (const auto &event : state.events().events()) {
            QString name = qs(to_string(event.type));
            // Only the first underscore becomes a space: a name "a_b_c" shows as "A B_C".
            if (const auto at = name.indexOf(QLatin1Char('_')); at >= 0)
                name[at] = QLatin1Char(' ');
            rows << name.toUpper() + QStringLiteral(": ") + time(event.time) + QStringLiteral(" / ")
                        + QString::fromStdString(format_temperature(event.bt, unit));
        }
        m_gauges->replayInfo()->setText(rows.join(QLatin1Char('\n')));
    }

    TimeRangeInput range;
    const auto &axis = m_chart_settings.settings().timeAxis;
    // Axis limits that fail to parse fall back to 0 and 960 seconds.
    range.axis_min = parse_time_setting(axis.min.toStdString()).value_or(0);
    range.axis_max = parse_time_setting(axis.max.toStdString()).value_or(960);
    // The start delay widens the range only when enabled and a countdown runs or the data has an
    // offset.
    range.start_delay_shown = settings.start_delay_enabled && (state.is_counting_down() || state.data_offset());
    range.start_delay = settings.start_delay_seconds;
    // Overlay durations count only for a curve that is loaded and visible.
    if (const auto *reference = m_context.reference; reference && reference->referenceCurve() && reference->isVisible())
        range.reference_duration = reference->referenceCurve()->totalDuration();
    if (const auto *background = m_context.background; background && background->curve() && background->isVisible())
        range.background_duration = background->curve()->totalDuration();
    range.elapsed = state.elapsed_time();
    range.charge_time = charge;
    const auto bounds = chart_time_range(range);
    m_chart->setTimeRange(bounds.lower, bounds.upper);
}

}  // namespace quelvane::ui

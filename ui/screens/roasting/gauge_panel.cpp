/*
 * Builds the roasting screen's side column: a scrolling, drag-reorderable list of cards for the
 * phase bar, the air and bean temperatures with their rates of rise, editable burner, drum and
 * damper values, replay details and the manual control bar. Each panel's sensor setup comes from
 * the active roaster's register map laid over built-in defaults, and it sets the captions. Colours
 * arrive through applyColours and are repainted when readings go stale, and refresh pushes each
 * sample into the cards. Every card must exist before apply_sensors runs, because captions, cards
 * and editable fields are looked up by panel key with at().
 */
#include "screens/roasting/gauge_panel.h"

#include "data/roaster.h"
#include "roasting/gauge_readout.h"
#include "roasting/units.h"
#include "screens/roasting/control_command_bar.h"
#include "screens/roasting/figure_font.h"
#include "screens/roasting/panel_order_list.h"
#include "screens/roasting/phase_panel.h"
#include "screens/roasting/readout_text.h"
#include "screens/roasting/switch_bar.h"
#include "services/translator.h"
#include "stores/device_store.h"
#include "stores/general_settings_store.h"
#include "stores/list_preferences_store.h"
#include "stores/roasting_store.h"
#include "widgets/accessibility.h"
#include "widgets/chart_overlay_layout.h"
#include "widgets/icons.h"
#include "widgets/widget_helpers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace quelvane::ui {
namespace {

// Copies a UTF-8 view into a QString by its explicit length, so the view need not end in a null
// byte.
QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Picks a chart colour key from the unit, then the sensor key: °C or °F with a key starting "air"
// gives "air", one starting "bean" gives "beans", and any other temperature gives "ror"; % gives
// "power", Hz "speed", Pa "pressure", and anything else "ror". The default damper, in %, therefore
// takes the "power" colour.
QString colour_key_for(const QString &sensor_key, const QString &unit)
{
    if (unit == QStringLiteral("°C") || unit == QStringLiteral("°F")) {
        if (sensor_key.startsWith(QStringLiteral("air")))
            return QStringLiteral("air");
        if (sensor_key.startsWith(QStringLiteral("bean")))
            return QStringLiteral("beans");
        return QStringLiteral("ror");
    }
    if (unit == QStringLiteral("%"))
        return QStringLiteral("power");
    if (unit == QStringLiteral("Hz"))
        return QStringLiteral("speed");
    if (unit == QStringLiteral("Pa"))
        return QStringLiteral("pressure");
    return QStringLiteral("ror");
}

/// The sample's own field a readout falls back on when no data block names its sensor.
std::optional<double> sample_value(const DataPoint &point, const QString &panel)
{
    if (panel == QStringLiteral("burner"))
        return point.power;
    if (panel == QStringLiteral("drum"))
        return point.drum_speed;
    if (panel == QStringLiteral("damper"))
        return point.pressure;
    return std::nullopt;
}

// These are the panels whose cards hold an EditableControlValue rather than a plain label; refresh
// fills them from the sample and hides them during a replay.
const QStringList &editable_panels()
{
    static const QStringList panels{QStringLiteral("burner"), QStringLiteral("drum"), QStringLiteral("damper")};
    return panels;
}

}  // namespace

// Returns the five side-panel sensors in a fixed order. Each starts from its built-in default (no
// name, its default unit, one decimal for temperatures and none otherwise, enabled) and is
// overridden field by field from the register map's "sensors" entry of the same sensor key. A
// missing map, a non-object entry or a field of the wrong type keeps the default.
std::vector<SidePanelSensor> side_panel_sensors(const std::optional<Json> &register_map)
{
    std::vector<SidePanelSensor> out{
        {QStringLiteral("et"), QStringLiteral("air"), {}, QStringLiteral("°C"), 1, true, {}},
        {QStringLiteral("bt"), QStringLiteral("bean"), {}, QStringLiteral("°C"), 1, true, {}},
        {QStringLiteral("burner"), QStringLiteral("burner"), {}, QStringLiteral("%"), 0, true, {}},
        {QStringLiteral("drum"), QStringLiteral("drum"), {}, QStringLiteral("Hz"), 0, true, {}},
        {QStringLiteral("damper"), QStringLiteral("damper"), {}, QStringLiteral("%"), 0, true, {}},
    };
    const Json *sensors = nullptr;
    if (register_map && register_map->is_object())
        if (const auto it = register_map->find("sensors"); it != register_map->end() && it->is_object())
            sensors = &*it;
    for (SidePanelSensor &sensor : out) {
        if (sensors) {
            const auto it = sensors->find(sensor.sensorKey.toStdString());
            if (it != sensors->end() && it->is_object()) {
                const Json &s = *it;
                if (const auto v = s.find("enabled"); v != s.end() && v->is_boolean())
                    sensor.enabled = v->get<bool>();
                if (const auto v = s.find("name"); v != s.end() && v->is_string())
                    sensor.name = QString::fromStdString(v->get<std::string>());
                if (const auto v = s.find("unit"); v != s.end() && v->is_string())
                    sensor.unit = QString::fromStdString(v->get<std::string>());
                // Only integer counts are taken, clamped to 0..3: 5 becomes 3 and -1 becomes 0,
                // while 1.5 is ignored and the default stays.
                if (const auto v = s.find("decimalPlaces"); v != s.end() && v->is_number_integer())
                    sensor.decimals = std::clamp(v->get<int>(), 0, 3);
            }
        }
        // The colour key is chosen after the overrides, so a register map that changes a sensor's
        // unit also changes its colour.
        sensor.colourKey = colour_key_for(sensor.sensorKey, sensor.unit);
    }
    return out;
}

// These are the eight keys the constructor adds to the panel list, in the order it adds them.
const QStringList &GaugePanel::panel_keys()
{
    static const QStringList keys{QStringLiteral("phaseBar"), QStringLiteral("et"),     QStringLiteral("bt"),
                                  QStringLiteral("burner"),   QStringLiteral("drum"),   QStringLiteral("damper"),
                                  QStringLiteral("replay"),   QStringLiteral("controlSliders")};
    return keys;
}

GaugePanel::GaugePanel(UiContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("gaugePanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // A roaster with many controls makes the column taller than the window: it scrolls, the chart stays.
    auto *scroll = m_scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("gaugeScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside, which it scrolls into view
    auto *holder = m_holder = new QWidget(scroll);
    auto *holder_column = new QVBoxLayout(holder);
    holder_column->setContentsMargins(0, 0, 6, 0);
    m_list = new PanelOrderList(holder);
    holder_column->addWidget(m_list);
    // The stretch keeps the cards packed at the top when the column is shorter than the view.
    holder_column->addStretch(1);
    scroll->setWidget(holder);
    column->addWidget(scroll);

    // Creates one card: a frame tagged with its panel key, a caption, an age warning (for et and
    // bt only) and a drag handle. It registers the caption and frame under the key for
    // apply_sensors, paint_values and refresh, and the caller adds the readout below the header.
    const auto card = [&](const QString &key) {
        auto *frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("gaugeCard"));
        frame->setProperty("panel", key);
        auto *layout = new QVBoxLayout(frame);
        layout->setContentsMargins(10, 6, 10, 6);
        layout->setSpacing(0);
        auto *head = new QHBoxLayout;
        auto *caption = new QLabel(frame);
        caption->setObjectName(QStringLiteral("gaugeCaption"));
        caption->setTextFormat(Qt::PlainText);  // a register map's names are the user's text
        head->addWidget(caption, 1);
        if (key == QStringLiteral("et") || key == QStringLiteral("bt")) {
            auto *age = new QLabel(frame);
            age->setObjectName(key + QStringLiteral("Age"));
            age->setProperty("warningText", true);  // the theme's amber for text
            age->hide();
            head->addWidget(age);
            m_ages[key] = age;
        }
        auto *handle = new QLabel(icon_text(AppIcon::dragHandle), frame);
        handle->setObjectName(QStringLiteral("dragHandle"));
        handle->setFont(icon_font(18));
        handle->setToolTip(m_context.translator.t(QStringLiteral("roasting:panel.dragHint")));
        // The icon font's glyph is no text to read out, and the handle only answers a pointer.
        mark_decorative(handle);
        head->addWidget(handle);
        layout->addLayout(head);
        m_captions[key] = caption;
        m_cards[key] = frame;
        return std::pair{frame, layout};
    };

    m_phases = new PhasePanel(m_context.translator, this);
    m_list->addPanel(QStringLiteral("phaseBar"), m_phases);

    // The air and bean cards show the reading in 40 px figures with its rate of rise below it;
    // refresh and paint_values write through the pointers stored here.
    for (const QString &key : {QStringLiteral("et"), QStringLiteral("bt")}) {
        auto [frame, layout] = card(key);
        auto *value = new QLabel(no_reading(), frame);
        value->setObjectName(key + QStringLiteral("Value"));
        value->setFont(figure_font(40));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(value);
        auto *ror = new QLabel(no_reading(), frame);
        ror->setObjectName(key + QStringLiteral("Ror"));
        ror->setFont(figure_font(20));
        ror->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(ror);
        (key == QStringLiteral("et") ? m_et : m_bt) = value;
        (key == QStringLiteral("et") ? m_et_ror : m_bt_ror) = ror;
        m_list->addPanel(key, frame);
    }
    // Burner, drum and damper get frameless editable fields at 30 px, kept in m_editable under
    // their panel key.
    for (const QString &key : editable_panels()) {
        auto [frame, layout] = card(key);
        auto *value = new EditableControlValue(m_context, key, frame);
        value->setFont(figure_font(30));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setFrame(false);
        layout->addWidget(value);
        m_editable[key] = value;
        m_list->addPanel(key, frame);
    }
    m_replay_info = new QLabel(this);
    m_replay_info->setObjectName(QStringLiteral("replayInfo"));
    m_replay_info->setTextFormat(Qt::PlainText);
    m_replay_info->setFont(figure_font(13));
    m_list->addPanel(QStringLiteral("replay"), m_replay_info);
    // The manual control bar is parented to this panel and handed to the list as its last card.
    m_list->addPanel(QStringLiteral("controlSliders"), new ControlCommandBar(m_context, this));

    // The list reports the order of the cards it shows. That order is merged into the stored
    // order, normalised against the defaults, before saving, rather than replacing it.
    connect(m_list, &PanelOrderList::orderChanged, this, [this](const QStringList &shown) {
        if (!m_context.listPreferences)
            return;
        const QStringList stored = normalised_panel_order(m_context.listPreferences->preferences().gaugePanelOrder,
                                                          ListPreferences::default_gauge_panel_order());
        m_context.listPreferences->setGaugePanelOrder(merge_panel_order(stored, shown));
    });
    // Without list preferences the list keeps its build order and drags are not saved.
    if (m_context.listPreferences)
        connect(m_context.listPreferences, &ListPreferencesStore::changed, this, &GaugePanel::apply_stored_order);
    // A change of active roaster or of the general settings rebuilds sensors and captions.
    connect(&m_context.device, &DeviceStore::changed, this, &GaugePanel::apply_sensors);
    connect(&m_context.settings, &GeneralSettingsStore::changed, this, &GaugePanel::apply_sensors);
    // Both run once here, so the column starts with current captions and the saved order instead
    // of waiting for the first change signal.
    apply_sensors();
    apply_stored_order();
}

void GaugePanel::apply_stored_order()
{
    if (!m_context.listPreferences)
        return;
    m_list->applyOrder(normalised_panel_order(m_context.listPreferences->preferences().gaugePanelOrder,
                                              ListPreferences::default_gauge_panel_order()));
}

void GaugePanel::apply_sensors()
{
    const auto &active = m_context.device.activeRoaster();
    // With no active roaster there is no register map and every default applies.
    m_sensors = side_panel_sensors(active ? roaster_from_json(*active).registerMap : std::nullopt);
    const auto unit = temperature_unit_from_string(m_context.settings.settings().temperatureUnit.toStdString());
    for (const SidePanelSensor &sensor : m_sensors) {
        QString name = sensor.name;
        QString shown_unit = sensor.unit;
        // Air and bean captions always carry the display temperature unit from the general
        // settings, whatever unit the register map gives; other panels keep the map's unit.
        if (sensor.panel == QStringLiteral("et") || sensor.panel == QStringLiteral("bt")) {
            if (name.isEmpty())
                name = m_context.translator.t(QStringLiteral("roasting:gauge.") + sensor.panel);
            shown_unit = qs(unit_label(unit));
        } else if (name.isEmpty()) {
            name = m_context.translator.t(QStringLiteral("roasting:panel.") + sensor.panel);
        }
        // For example, a name "Drum" with unit "Hz" gives "Drum (Hz)"; an empty unit leaves the
        // name on its own.
        const QString caption = shown_unit.isEmpty() ? name : name + QStringLiteral(" (") + shown_unit + QLatin1Char(')');
        m_captions.at(sensor.panel)->setText(caption);
        // The field is read out by its caption, as the register map names it (a buddy would take an
        // "&" in that name for a shortcut).
        if (const auto editable = m_editable.find(sensor.panel); editable != m_editable.end())
            editable->second->setAccessibleName(caption);
    }
    // Re-applies the last chart colours, because a changed unit may change a sensor's colour key.
    applyColours(m_colours, m_dark);
}

// Keeps the chart's series colours and theme so that stale changes and sensor updates can repaint
// with them later.
void GaugePanel::applyColours(const std::map<QString, QString> &chart_colours, bool dark)
{
    m_colours = chart_colours;
    m_dark = dark;
    paint_values();
}

void GaugePanel::paint_values()
{
    // Nothing is styled until applyColours gets a non-empty map; the constructor's call through
    // apply_sensors passes the still-empty one.
    if (m_colours.empty())
        return;
    const auto colour = [&](const QString &key) {
        const auto it = m_colours.find(key);
        // A key missing from the chart's map falls back on a grey, passed through the theme like
        // any series colour.
        return themed_series_colour(QColor(it == m_colours.end() ? QStringLiteral("#a1a1aa") : it->second), m_dark).name();
    };
    // A stale reading keeps its caption's colour and loses its own, so it cannot pass for a live one.
    const QString muted = QStringLiteral("#71717a");
    // While stale, captions keep their series colour but values and rates turn the muted grey.
    for (const SidePanelSensor &sensor : m_sensors) {
        const QString caption_ink = colour(sensor.colourKey);
        const QString ink = m_stale ? muted : caption_ink;
        m_captions.at(sensor.panel)->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600; color: %1;").arg(caption_ink));
        if (sensor.panel == QStringLiteral("et"))
            m_et->setStyleSheet(QStringLiteral("color: %1;").arg(ink));
        else if (sensor.panel == QStringLiteral("bt"))
            m_bt->setStyleSheet(QStringLiteral("color: %1;").arg(ink));
        else
            m_editable.at(sensor.panel)->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(ink));
    }
    const QString ror = QStringLiteral("color: %1;").arg(m_stale ? muted : colour(QStringLiteral("ror")));
    m_et_ror->setStyleSheet(ror);
    m_bt_ror->setStyleSheet(ror);
}

// Writes one sample into the cards. With absent readings every value, rate and editable field
// shows no reading; with stale ones the age labels appear and values turn grey; a replay session
// hides the editable cards and shows the replay details.
void GaugePanel::refresh(const RoastState &state, bool replay_session, const ReadoutState &readouts)
{
    // Without a roasting store, default settings decide the unit and the rates.
    const RoastingSettings settings = m_context.roasting ? m_context.roasting->roasting_settings() : RoastingSettings{};
    const auto unit = settings.temperature_unit;
    const bool absent = readouts.freshness == Freshness::absent;
    // Absent freshness counts as no sample even when the state still holds one.
    const DataPoint *latest = absent || !state.latest_point() ? nullptr : &*state.latest_point();
    const auto temperature = [&](std::optional<double> celsius) {
        return celsius ? QString::fromStdString(format_temperature(celsius, unit)) : no_reading();
    };
    m_bt->setText(temperature(latest ? std::optional(latest->bt) : std::nullopt));
    m_et->setText(temperature(latest ? std::optional(latest->et) : std::nullopt));
    // Read out with what they measure, and "no reading" in place of the dash.
    const Translator &tr = m_context.translator;
    const auto spoken = [&](QLabel *label, const char *key, const DataPoint *point) {
        label->setAccessibleName(tr.t(QLatin1String(key)) + QLatin1Char(' ') +
                                 (point ? label->text() : tr.t(QStringLiteral("roasting:gauge.noReading"))));
    };
    spoken(m_bt, "roasting:gauge.bt", latest);
    spoken(m_et, "roasting:gauge.et", latest);
    // Rates are cleared along with the readings when absent, so an old rate cannot sit beside a
    // dash.
    GaugeRor ror = gauge_ror(state, settings);
    if (absent)
        ror.bean = ror.air = std::nullopt;
    const QString per_minute = qs(unit_label(unit)) + QStringLiteral("/min");
    // Each rate reads as its label, the value to one decimal in display units, then the unit per
    // minute; with no value only the number turns into the dash.
    const auto rate = [&](const std::optional<double> &value, const std::string &name) {
        const QString number = value ? QString::number(to_display_delta(*value, unit), 'f', 1) : no_reading();
        return QString::fromStdString(name) + QLatin1Char(' ') + number + QLatin1Char(' ') + per_minute;
    };
    m_bt_ror->setText(rate(ror.bean, ror.bean_label));
    m_et_ror->setText(rate(ror.air, ror.air_label));

    const bool stale = readouts.freshness == Freshness::stale;
    for (auto &[key, age] : m_ages) {
        age->setVisible(stale);
        if (stale)
            age->setText(m_context.translator.t(QStringLiteral("roasting:gauge.readingAge"),
                                                {{QStringLiteral("seconds"), QString::number(readouts.age_seconds)}}));
    }
    // Colours are restyled only when staleness flips, not on every sample.
    if (stale != m_stale) {
        m_stale = stale;
        paint_values();
    }

    for (const SidePanelSensor &sensor : m_sensors) {
        QWidget *card = m_cards.at(sensor.panel);
        const bool editable_panel = m_editable.count(sensor.panel) > 0;
        // A replayed roast shows its log in place of the burner, drum and damper.
        card->setVisible(sensor.enabled && !(editable_panel && replay_session));
        if (!editable_panel)
            continue;
        std::optional<double> value;
        // A data block named by the sensor key wins; without one, the sample's own field stands
        // in; with no sample, the field shows no reading.
        if (latest) {
            value = latest->block_value(sensor.sensorKey.toStdString());
            if (!value)
                value = sample_value(*latest, sensor.panel);
        }
        m_editable.at(sensor.panel)->showReading(value, sensor.decimals);
    }
    m_replay_info->setVisible(replay_session);
    // This runs after the visibility changes, because hidden or shown cards change the widest
    // readout.
    fit_width();
}

void GaugePanel::fit_width()
{
    // The column scrolls up and down only: it is as wide as its widest readout needs.
    const int wanted = m_holder->minimumSizeHint().width() + m_scroll->verticalScrollBar()->sizeHint().width();
    // The scroll bar's width is added so a vertical bar does not squeeze the readouts: a 220 px
    // holder with a 12 px bar gives 232. The width is set only on a change, so an unchanged sample
    // causes no relayout.
    if (m_scroll->minimumWidth() != wanted)
        m_scroll->setMinimumWidth(wanted);
}

}  // namespace quelvane::ui

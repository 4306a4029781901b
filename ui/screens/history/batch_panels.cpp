/*
 * Builds the read-only widgets of a batch's detail: framed panels, an events list beside a phase
 * bar, a thinned data table, a table of control changes and a star rating string. The helpers in
 * the anonymous namespace do shared work: number turns optional values into text, table makes a
 * non-editable table, and put fills a centred cell. events_and_phases wraps events_list and
 * phases_list, each in its own panel. Every caption and header comes from the Translator. Table
 * times are measured from the first data point through duration_text, and each widget gets a Qt
 * parent.
 */
#include "screens/history/batch_panels.h"

#include "data/duration_text.h"
#include "roasting/roast_event.h"
#include "screens/history/batch_columns.h"
#include "services/translator.h"
#include "widgets/phase_palette.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace quelvane::ui::batch_panels {
namespace {

// Uses the C locale so the decimal mark is always "." whatever the user's locale; a missing, NaN
// or infinite value becomes "-", and 204.6 with 0 decimals gives "205".
QString number(std::optional<double> value, int decimals)
{
    if (!value || !std::isfinite(*value))
        return QStringLiteral("-");
    return QLocale::c().toString(*value, 'f', decimals);
}

// The row count is fixed up front from `rows` and the column count from `headers`; callers then
// fill every cell with put.
QTableWidget *table(const QStringList &headers, int rows, QWidget *parent)
{
    auto *t = new QTableWidget(rows, static_cast<int>(headers.size()), parent);
    t->setHorizontalHeaderLabels(headers);
    t->verticalHeader()->setVisible(false);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // 32 × 16 caps the table at 512 pixels, so a long table scrolls inside itself rather than
    // stretching the panel.
    t->setMaximumHeight(32 * 16);
    t->setTabKeyNavigation(false);  // Tab goes on past the table; the arrows read it
    return t;
}

// Each call makes a new item that the table takes over; a later call on the same cell replaces it.
void put(QTableWidget *t, int row, int column, const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    t->setItem(row, column, item);
}

// One grid row per event: time, a coloured pill, BT in the display unit and, for automatic events,
// a note in column 3.
QWidget *events_list(const QList<BatchEvent> &events, TemperatureUnit unit, const Translator &t, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    // An empty list gets a translated "no events" label rather than an empty grid.
    if (events.isEmpty()) {
        grid->addWidget(new QLabel(t.t(QStringLiteral("history:detail.noEvents")), box), 0, 0);
        return box;
    }
    int row = 0;
    for (const BatchEvent &event : events) {
        QString label = event.eventType;
        QString colour = QStringLiteral("#888888");
        // Only recognised event types get their label and colour; any other type keeps its stored
        // string and the grey fallback.
        if (const auto type = event_type_from_string(event.eventType.toStdString())) {
            const auto &info = event_type_info(*type);
            label = QString::fromUtf8(info.label.data(), static_cast<qsizetype>(info.label.size()));
            colour = QString::fromUtf8(info.color.data(), static_cast<qsizetype>(info.color.size()));
        }
        grid->addWidget(new QLabel(duration_text(event.time), box), row, 0);
        // plain_label keeps a stored, unrecognised type string from being read as markup.
        auto *pill = plain_label(label, box);
        pill->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 8px; padding: 1px 8px;"
                                           " font-weight: 700;")
                                .arg(colour));
        grid->addWidget(pill, row, 1);
        // BT is converted to the display unit and rounded to a whole degree before the unit label
        // is added; an event with no BT shows "-".
        const QString bt = event.bt ? QString::number(std::lround(to_display_temperature(*event.bt, unit))) +
                                          QString::fromUtf8(unit_label(unit).data())
                                    : QStringLiteral("-");
        grid->addWidget(new QLabel(bt, box), row, 2);
        if (event.automatic)
            grid->addWidget(new QLabel(t.t(QStringLiteral("history:detail.auto")), box), row, 3);
        ++row;
    }
    // Stretching the spare fifth column keeps the four content columns packed to the left.
    grid->setColumnStretch(4, 1);
    return box;
}

// Draws a horizontal bar of phase segments sized by percentage, then one rich-text line per phase
// with its colour dot, times and share.
QWidget *phases_list(const QList<BatchPhase> &phases, const Translator &t, const PhaseColours &palette, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    // With no phases the box stays empty; events_and_phases still shows the panel if there are
    // events.
    if (phases.isEmpty())
        return box;
    auto *bar = new QHBoxLayout;
    bar->setSpacing(0);
    for (const BatchPhase &phase : phases) {
        // Only segments of 10% or more get a text label; an 8.4% phase is drawn without text.
        auto *segment = new QLabel(phase.percentage >= 10 ? QString::number(std::lround(phase.percentage)) + QLatin1Char('%')
                                                          : QString(),
                                   box);
        segment->setAlignment(Qt::AlignCenter);
        segment->setMinimumHeight(20);
        segment->setStyleSheet(QStringLiteral("background: %1; color: white; font-weight: 600;").arg(phase_colour(palette, phase.phase.toStdString()).name()));
        // Stretch factors are relative widths, so 25/50/25 splits the bar in those proportions;
        // the floor of 1 keeps a 0.3% phase, which rounds to 0, visible.
        bar->addWidget(segment, std::max(1, static_cast<int>(std::lround(phase.percentage))));
    }
    column->addLayout(bar);
    for (const BatchPhase &phase : phases) {
        // The phase name is looked up under "history:phase." plus the stored phase key, and it is
        // escaped below because the line is rich text.
        const QString name = t.t(QStringLiteral("history:phase.") + phase.phase);
        auto *line = new QLabel(QStringLiteral("<span style=\"color:%1\">●</span> %2 %3 → %4 (%5, %6%)")
                                    .arg(phase_colour(palette, phase.phase.toStdString()).name(), name.toHtmlEscaped(), duration_text(phase.startTime),
                                         duration_text(phase.endTime), duration_text(phase.duration),
                                         QLocale::c().toString(phase.percentage, 'f', 1)),
                                box);
        // Rich text is needed for the coloured dot span; the only text not generated here is the
        // translated name, escaped above.
        line->setTextFormat(Qt::RichText);
        column->addWidget(line);
    }
    return box;
}

}  // namespace

// The frame's QVBoxLayout is what `frame->layout()` returns to callers; the heading is its first
// item and later bodies go beneath it, top-aligned.
QFrame *panel(const QString &title, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("historyPanel"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(frame);
    column->setAlignment(Qt::AlignTop);
    auto *heading = new QLabel(title, frame);
    heading->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 14px;"));
    column->addWidget(heading);
    return frame;
}

// The format is set before the text so Qt never auto-detects stored text as rich text.
QLabel *plain_label(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// A translucent grey placeholder of at least `height` pixels; its object name lets stylesheets and
// lookups find it.
QFrame *loading_box(int height, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("loadingBox"));
    box->setMinimumHeight(height);
    box->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.18); border-radius: 6px;"));
    return box;
}

// Callers must handle the null return; otherwise the events and phases panels sit side by side
// with equal stretch.
QWidget *events_and_phases(const BatchCurve &curve, TemperatureUnit unit, const Translator &t, const PhaseColours &palette,
                           QWidget *parent)
{
    if (curve.events.isEmpty() && curve.phases.isEmpty())
        return nullptr;
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *events = panel(t.t(QStringLiteral("history:detail.events")), row);
    events->layout()->addWidget(events_list(curve.events, unit, t, events));
    auto *phases = panel(t.t(QStringLiteral("history:detail.phases")), row);
    phases->layout()->addWidget(phases_list(curve.phases, t, palette, phases));
    layout->addWidget(events, 1);
    layout->addWidget(phases, 1);
    return row;
}

// Examples: count 0 gives {}, 1 gives {0}, 61 gives {0, 30, 60}, and 65 gives {0, 30, 60, 64}.
std::vector<std::size_t> thinned_indices(std::size_t count)
{
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < count; i += 30)
        out.push_back(i);
    // The count > 0 check matters because `out` is empty when count is 0, and back() on it would
    // be undefined.
    if (count > 0 && out.back() != count - 1)
        out.push_back(count - 1);
    return out;
}

// Shows one row per thinned index; BT, ET, power and pressure have no decimals, while RoR and drum
// speed have one.
QTableWidget *data_table(const std::vector<DataPoint> &points, const Translator &t, QWidget *parent)
{
    const auto rows = thinned_indices(points.size());
    auto *out = table({t.t(QStringLiteral("history:data.time")), QStringLiteral("BT"), QStringLiteral("ET"),
                       QStringLiteral("RoR"), t.t(QStringLiteral("history:data.power")),
                       t.t(QStringLiteral("history:data.drum")), QStringLiteral("Pa")},
                      static_cast<int>(rows.size()), parent);
    out->setObjectName(QStringLiteral("detailData"));
    out->setAccessibleName(t.t(QStringLiteral("history:detail.detailData")));
    // With no points the base is 0, but the loop then has no rows to fill.
    const double first = points.empty() ? 0 : points.front().timestamp;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const DataPoint &p = points[rows[r]];
        const int row = static_cast<int>(r);
        put(out, row, 0, duration_text(p.timestamp - first));
        put(out, row, 1, number(p.bt, 0));
        put(out, row, 2, number(p.et, 0));
        put(out, row, 3, number(p.ror, 1));
        put(out, row, 4, number(p.power, 0));
        put(out, row, 5, number(p.drum_speed, 1));
        put(out, row, 6, number(p.pressure, 0));
    }
    return out;
}

// Each control event fills only the column of its own type; every other column shows "-".
QTableWidget *control_table(const BatchCurve &curve, TemperatureUnit unit, const Translator &t, QWidget *parent)
{
    // The suffix is " (" + unit label + ")", added to each temperature header.
    const QString u = QStringLiteral(" (") + QString::fromUtf8(unit_label(unit).data()) + QLatin1Char(')');
    auto *out = table({t.t(QStringLiteral("history:data.time")), t.t(QStringLiteral("history:data.setpoints")) + u,
                       QStringLiteral("ET") + u, QStringLiteral("BT") + u, t.t(QStringLiteral("history:data.powerPct")),
                       t.t(QStringLiteral("history:data.drumHz")), QStringLiteral("Pa")},
                      static_cast<int>(curve.controlEvents.size()), parent);
    out->setObjectName(QStringLiteral("controlEvents"));
    out->setAccessibleName(t.t(QStringLiteral("history:detail.controlEvents")));
    // Times are measured from the first data point when there is one, so they line up with the
    // data table; otherwise from the first control change, else 0.
    const double first = !curve.points.empty() ? curve.points.front().timestamp
                                               : (curve.controlEvents.empty() ? 0 : curve.controlEvents.front().timestamp);
    for (std::size_t r = 0; r < curve.controlEvents.size(); ++r) {
        const ControlEvent &c = curve.controlEvents[r];
        const int row = static_cast<int>(r);
        // Compares the stored integer type with the enum and gives the value only on a match, so
        // number() prints "-" for the other columns.
        const auto value_if = [&](ControlType type) {
            return c.type == static_cast<int>(type) ? std::optional(c.value) : std::nullopt;
        };
        put(out, row, 0, duration_text(c.timestamp - first));
        const auto air = value_if(ControlType::air);
        // Air changes are setpoint temperatures, so they alone are converted to the display unit.
        put(out, row, 1, air ? number(to_display_temperature(*air, unit), 0) : QStringLiteral("-"));
        // Stored control changes carry no temperatures.
        put(out, row, 2, QStringLiteral("-"));
        put(out, row, 3, QStringLiteral("-"));
        put(out, row, 4, number(value_if(ControlType::power), 0));
        put(out, row, 5, number(value_if(ControlType::drum_speed), 1));
        put(out, row, 6, number(value_if(ControlType::pressure), 0));
    }
    return out;
}

QString rating_stars(int rating)
{
    // The rating is clamped so the result is always five characters: 7 gives five filled stars,
    // and -1 gives five hollow stars.
    const int filled = std::clamp(rating, 0, 5);
    return QString(filled, QChar(0x2605)) + QString(5 - filled, QChar(0x2606));
}

}  // namespace quelvane::ui::batch_panels

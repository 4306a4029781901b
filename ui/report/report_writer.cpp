/*
 * Draws a batch's roast report on one PDF page, working down the page with a running y coordinate:
 * title and date, a two-column grid of details, the chart, three columns of figures, then the
 * notes and a footer. Figures formats each value in the display units and gives "-" for absent
 * weights and percentages. The draw_ helpers share the page's fonts and colours. The chart is a
 * RoastChart fed from a RoastState rebuilt from the batch and painted straight onto the PDF
 * painter, so it looks the same as the roasting screen's chart.
 */
#include "report/report_writer.h"

#include "data/duration_text.h"
#include "roasting/roast_figures.h"
#include "roasting/roast_state.h"
#include "services/translator.h"
#include "widgets/qcustomplot_include.h"
#include "widgets/roast_chart.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace quelvane::ui {
namespace {

constexpr int dpi = 96;      // page units: 1/96 inch, so the chart's pixel fonts keep their screen size
constexpr int margin = 48;   // half an inch
constexpr int line = 18;     // one line of body text
// Grams in one avoirdupois pound, used to show weights in lb.
constexpr double grams_per_pound = 453.59237;

const QColor ink(0x1f, 0x23, 0x28);
const QColor muted(0x6b, 0x72, 0x80);
const QColor rule(0xd1, 0xd5, 0xdb);

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

QFont font_of(int pixels, bool bold = false)
{
    // Each call builds a fresh font sized in pixels, which on this page are 1/96 inch.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

/// The texts and numbers of the page, in the display units.
class Figures
{
public:
    Figures(const Translator &translator, const ReportOptions &options) : m_t(translator), m_options(options) {}

    // Keys are looked up under "report:", so t("bean") asks for "report:bean"; the values fill the
    // text's placeholders.
    QString t(const char *key, const QHash<QString, QString> &values = {}) const
    {
        return m_t.t(QStringLiteral("report:") + QLatin1String(key), values);
    }
    QString temperature(std::optional<double> celsius) const
    {
        return qs(format_temperature(celsius, m_options.temperature_unit));
    }
    QString time(std::optional<double> seconds) const
    {
        return duration_text(seconds);
    }
    QString weight(std::optional<double> grams) const
    {
        if (!grams)
            return QStringLiteral("-");
        const bool pounds = m_options.weight_unit == QStringLiteral("lb");
        // Worked: 1200 g reads "1.200 kg", or 1200 / 453.59237 = 2.6455, shown as "2.65 lb" with
        // two decimals.
        const double value = pounds ? *grams / grams_per_pound : *grams / 1000;
        return QString::number(value, 'f', pounds ? 2 : 3) + (pounds ? QStringLiteral(" lb") : QStringLiteral(" kg"));
    }
    static QString percent(std::optional<double> value)
    {
        // Missing, NaN and infinite values read "-"; 18.26 reads "18.3 %".
        return value && std::isfinite(*value) ? QString::number(*value, 'f', 1) + QStringLiteral(" %") : QStringLiteral("-");
    }
    static QString or_dash(const QString &text) { return text.isEmpty() ? QStringLiteral("-") : text; }

private:
    const Translator &m_t;
    // Both members are references, so a Figures must not outlive the translator and options it was
    // built from.
    const ReportOptions &m_options;
};

/// A label and its value on one line, the value in plain text.
void draw_pair(QPainter &painter, const QRect &rect, const QString &label, const QString &value, int label_width)
{
    painter.setFont(font_of(12));
    painter.setPen(muted);
    painter.drawText(QRect(rect.left(), rect.top(), label_width, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    painter.setPen(ink);
    const QRect value_rect(rect.left() + label_width, rect.top(), rect.width() - label_width, rect.height());
    // Long values are cut with an ellipsis to fit the space left after the label.
    const QString shown = painter.fontMetrics().elidedText(value, Qt::ElideRight, value_rect.width());
    painter.drawText(value_rect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

int draw_heading(QPainter &painter, int x, int y, int width, const QString &text)
{
    painter.setFont(font_of(13, true));
    painter.setPen(ink);
    painter.drawText(QRect(x, y, width, line + 2), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.setPen(QPen(rule, 1));
    painter.drawLine(x, y + line + 4, x + width, y + line + 4);
    // Returns where content under the heading starts: the rule lies 22 px below y, and content
    // begins 28 px below y.
    return y + line + 10;
}

/// A framed box that says what the batch lacks, where that part of the report would be.
void draw_missing(QPainter &painter, const QRect &rect, const QString &text)
{
    painter.setPen(QPen(rule, 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
    painter.setFont(font_of(13));
    painter.setPen(muted);
    // The text is inset 12 px at the sides and 8 px top and bottom, and wraps inside the box.
    painter.drawText(rect.adjusted(12, 8, -12, -8), Qt::AlignCenter | Qt::TextWordWrap, text);
}

RoastState state_of(const BatchReport &batch)
{
    // Replays the stored samples, then control changes, then events into a fresh state, so the
    // chart can be built from a finished batch through the same calls as any RoastState.
    RoastState state;
    for (const DataPoint &point : batch.points)
        state.add_data_point(point, point.timestamp);
    for (const ControlEvent &change : batch.control_events)
        state.add_control_event(change);
    for (const RoastEvent &event : batch.events.events())
        state.add_event(event);
    return state;
}

void draw_chart(QCPPainter &painter, const QRect &rect, const BatchReport &batch, const ReportOptions &options)
{
    const RoastState state = state_of(batch);
    RoastChart chart;
    ChartLook look;
    look.settings = options.chart;
    look.unit = options.temperature_unit;
    look.phase_colours = options.phase_colours;
    look.dark = false;  // paper is white
    // Filled areas under the curves help on a screen; on paper they hide the grid and each other.
    look.settings.appearance.colorGradients = false;
    chart.setLook(look);
    // Every series starts visible except the gradient series, which stays hidden on paper.
    std::vector<bool> flags(chart_series_count, true);
    flags[static_cast<int>(ChartSeries::gradient)] = false;
    chart.setVisibility(flags);

    // The finished roast fills the width: from the time axis' start (or the first point, when earlier)
    // to a minute after the last point.
    const RoastEvent *charge = batch.events.find(EventType::charge);
    // Chart times are counted from charge; without a charge event they stay as stored.
    const double origin = charge ? charge->time : 0;
    const double axis_min = parse_time_setting(options.chart.timeAxis.min.toStdString()).value_or(0);
    // Needs at least one point; write draws the missing-curve box instead when there are none.
    // Worked: axis minimum 0, charge at 100 s and first point at 95 s give lower = -5.
    const double lower = std::min(axis_min, batch.points.front().timestamp - origin);
    // The span is at least a minute, even for a single point; a last point 700 s after charge
    // gives upper = 760.
    const double upper = std::max(lower + 60, batch.points.back().timestamp - origin + 60);
    chart.resize(rect.size());
    chart.setTimeRange(lower, upper);
    // sync draws the curves and syncEvents the event lines and labels; both run after setTimeRange
    // because the label placement in syncEvents reads the time range.
    chart.sync(state, options.roasting);
    chart.syncEvents(state);

    painter.save();
    painter.translate(rect.topLeft());
    // Translating first puts the plot's origin at the chart rect's corner; save and restore keep
    // that offset from reaching later drawing.
    chart.plot().toPainter(&painter, rect.width(), rect.height());
    painter.restore();
}

}  // namespace

ReportWriter::ReportWriter(const Translator &translator, ReportOptions options)
    : m_translator(translator), m_options(std::move(options))
{
}

std::optional<QString> ReportWriter::write(const BatchReport &batch, const QString &path) const
{
    const Figures f(m_translator, m_options);
    QPdfWriter pdf(path);
    pdf.setResolution(dpi);
    pdf.setPageSize(QPageSize(m_options.page_size));
    // The page has no printer margins; the layout applies its own margin inside the full page
    // rect.
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setTitle(batch.name.isEmpty() ? f.t("title") : batch.name);
    pdf.setCreator(QStringLiteral("Quelvane Scope"));

    QCPPainter painter;
    // A failed begin, such as on a path that cannot be opened, returns the translated error naming
    // the absolute path.
    if (!painter.begin(&pdf))
        return f.t("cannotWrite", {{QStringLiteral("path"), QFileInfo(path).absoluteFilePath()}});
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // The page rectangle in the same 1/96-inch units as the resolution set above.
    const QRect page = pdf.pageLayout().paintRectPixels(dpi);
    const int left = page.left() + margin;
    const int width = page.width() - 2 * margin;
    int y = page.top() + margin;

    // Title: the batch name and when it was roasted.
    const QDateTime started = QDateTime::fromString(batch.start_time, Qt::ISODateWithMs);
    // A start time that does not parse as ISO 8601 with milliseconds leaves the date empty instead
    // of showing an invalid date.
    const QString when = started.isValid() ? started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
    painter.setPen(ink);
    painter.setFont(font_of(22, true));
    const QString title = batch.name.isEmpty() ? f.t("title") : batch.name;
    // The title gets the left three quarters, elided, so it stays clear of the right-aligned date.
    painter.drawText(QRect(left, y, width * 3 / 4, 30), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(title, Qt::ElideRight, width * 3 / 4));
    painter.setFont(font_of(13));
    painter.setPen(muted);
    painter.drawText(QRect(left, y, width, 30), Qt::AlignRight | Qt::AlignVCenter, when);
    y += 36;

    // Who, what and on which machine.
    const int column = width / 2;
    const int label_width = 110;
    const std::pair<QString, QString> details[] = {
        {f.t("bean"), batch.bean},          {f.t("operator"), batch.operator_name},
        {f.t("profile"), batch.profile},    {f.t("roastLevel"), batch.roast_level},
        {f.t("roaster"), batch.roaster},    {f.t("batchId"), batch.id},
    };
    // The six cells fill three rows of two, even indices on the left and odd on the right; i = 3
    // lands in row 1, right column.
    for (int i = 0; i < 6; ++i) {
        const QRect cell(left + (i % 2) * column, y + (i / 2) * line, column - 12, line);
        draw_pair(painter, cell, details[i].first, Figures::or_dash(details[i].second), label_width);
    }
    // Moves past the three rows plus 12 px of spacing.
    y += 3 * line + 12;

    // The chart, as the roasting screen draws it.
    const QRect chart_rect(left, y, width, page.height() * 2 / 5);
    if (batch.points.empty())
        draw_missing(painter, chart_rect, f.t("noCurve"));
    else
        draw_chart(painter, chart_rect, batch, m_options);
    y = chart_rect.bottom() + 16;

    // Figures in three columns: events, roast and phases, weights.
    const int third = width / 3;
    const RoastFigures figures = compute_roast_figures(batch.events);
    const RoastEvent *charge = batch.events.find(EventType::charge);
    const double origin = charge ? charge->time : 0;
    // Event times are shown relative to charge, like the chart's time axis; an event the batch
    // lacks passes no value to the formatters.
    const auto event_time = [&](EventType type) -> std::optional<double> {
        const RoastEvent *event = batch.events.find(type);
        return event ? std::optional(event->time - origin) : std::nullopt;
    };
    const auto event_temp = [&](EventType type) -> std::optional<double> {
        const RoastEvent *event = batch.events.find(type);
        return event ? std::optional(event->bt) : std::nullopt;
    };
    const int top = y;

    int column_y = draw_heading(painter, left, top, third - 16, f.t("events"));
    // With no events at all, a box five lines tall stands in for the five event rows.
    if (batch.events.events().empty()) {
        draw_missing(painter, QRect(left, column_y, third - 16, 5 * line), f.t("noEvents"));
        column_y += 5 * line;
    } else {
        const std::pair<const char *, EventType> rows[] = {
            {"charge", EventType::charge}, {"turningPoint", EventType::tp}, {"dryEnd", EventType::dry_end},
            {"firstCrack", EventType::fc_start}, {"drop", EventType::drop},
        };
        for (const auto &[key, type] : rows) {
            draw_pair(painter, QRect(left, column_y, third - 16, line), f.t(key),
                      f.time(event_time(type)) + QStringLiteral("   ") + f.temperature(event_temp(type)), 96);
            column_y += line;
        }
    }
    int bottom = column_y;

    const int roast_x = left + third;
    column_y = draw_heading(painter, roast_x, top, third - 16, f.t("roast"));
    const std::pair<QString, QString> roast_rows[] = {
        {f.t("roastingTime"), f.time(figures.roasting_time)},
        {f.t("developmentTime"), f.time(figures.development_time)},
        {f.t("developmentRatio"), Figures::percent(figures.development_ratio)},
    };
    // Labels take what the longest of their group needs (capped), so the figures beside them fit whole.
    painter.setFont(font_of(12));
    // Each group's label width is its widest label plus 12 px, at most 130 px; the font is set
    // just above because the metrics come from the painter's current font.
    const auto fitted_label_width = [&painter](const QStringList &labels) {
        int widest = 0;
        for (const QString &label : labels)
            widest = std::max(widest, painter.fontMetrics().horizontalAdvance(label) + 12);
        return std::min(widest, 130);
    };
    QStringList roast_labels;
    for (const auto &[label, value] : roast_rows)
        roast_labels << label;
    const int roast_label_width = fitted_label_width(roast_labels);
    QStringList phase_labels;
    for (const PhaseRecord &phase : figures.phases)
        phase_labels << f.t(("phase." + phase.phase).c_str());
    const int phase_label_width = fitted_label_width(phase_labels);
    for (const auto &[label, value] : roast_rows) {
        draw_pair(painter, QRect(roast_x, column_y, third - 16, line), label, value, roast_label_width);
        column_y += line;
    }
    // Without phases, a wrapped note two lines tall takes their place.
    if (figures.phases.empty()) {
        painter.setFont(font_of(12));
        painter.setPen(muted);
        painter.drawText(QRect(roast_x, column_y, third - 16, 2 * line), Qt::AlignLeft | Qt::TextWordWrap,
                         f.t("noPhases"));
        column_y += 2 * line;
    }
    for (const PhaseRecord &phase : figures.phases) {
        const QString value = f.time(phase.duration) + QStringLiteral("  (") + Figures::percent(phase.percentage) +
                              QLatin1Char(')');
        draw_pair(painter, QRect(roast_x, column_y, third - 16, line), f.t(("phase." + phase.phase).c_str()), value,
                  phase_label_width);
        column_y += line;
    }
    // bottom tracks the lowest of the columns so the notes start below all three.
    bottom = std::max(bottom, column_y);

    const int weight_x = left + 2 * third;
    column_y = draw_heading(painter, weight_x, top, third, f.t("weights"));
    const WeightLoss loss = compute_weight_loss(batch.charge_weight, batch.drop_weight);
    const std::pair<QString, QString> weight_rows[] = {
        {f.t("chargeWeight"), f.weight(batch.charge_weight)},
        {f.t("dropWeight"), f.weight(batch.drop_weight)},
        {f.t("weightLoss"), loss.amount ? f.weight(loss.amount) + QStringLiteral("  (") + Figures::percent(loss.percent) +
                                              QLatin1Char(')')
                                        : QStringLiteral("-")},
    };
    for (const auto &[label, value] : weight_rows) {
        // The weights column is the last one, so it takes the full third without the 16 px gap the
        // others keep.
        draw_pair(painter, QRect(weight_x, column_y, third, line), label, value, 110);
        column_y += line;
    }
    bottom = std::max(bottom, column_y);

    // Notes fill what is left above the footer.
    y = bottom + 16;
    const int footer = page.bottom() - margin;
    y = draw_heading(painter, left, y, width, f.t("notes"));
    painter.setFont(font_of(12));
    // Without notes, a placeholder text is shown in the muted colour.
    painter.setPen(batch.notes.isEmpty() ? muted : ink);
    // The notes box reaches two lines above the footer line, but stays at least one line tall even
    // when the columns end below that point.
    const QRect notes_rect(left, y, width, std::max(line, footer - 2 * line - y));
    painter.drawText(notes_rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     batch.notes.isEmpty() ? f.t("noNotes") : batch.notes);

    painter.setFont(font_of(10));
    painter.setPen(muted);
    // The footer names the temperature and weight units the figures are shown in.
    painter.drawText(QRect(left, footer - line, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                     f.t("footer", {{QStringLiteral("unit"), qs(std::string(unit_label(m_options.temperature_unit)))},
                                    {QStringLiteral("weightUnit"), m_options.weight_unit}}));
    // end finishes the file; a failure there gives the same cannot-write error as a failed begin.
    if (!painter.end())
        return f.t("cannotWrite", {{QStringLiteral("path"), QFileInfo(path).absoluteFilePath()}});
    return std::nullopt;
}

}  // namespace quelvane::ui

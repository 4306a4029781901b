/*
 * Overlays up to three stored batches on one RoastChart. The constructor lays out a back button,
 * title, legend row, status label and chart. compare() reads each batch curve, then replaces the
 * legend and the graphs tagged "compare". For each batch it draws BT, ET and BT RoR shifted so its
 * charge sits at time zero, plus a dashed line and label for every other known event. A generation
 * counter and a QPointer drop the results of a call that a newer call, or the widget's deletion,
 * has overtaken.
 */
#include "screens/history/compare_view.h"

#include "data/batch_curve.h"
#include "data/library_database.h"
#include "screens/history/batch_columns.h"
#include "screens/history/batch_panels.h"
#include "services/translator.h"
#include "stores/chart_settings_store.h"
#include "stores/general_settings_store.h"
#include "stores/roasting_store.h"
#include "widgets/accessibility.h"
#include "widgets/phase_palette.h"
#include "widgets/qcustomplot_include.h"
#include "widgets/roast_chart.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <limits>

namespace quelvane::ui {
namespace {

// One colour per batch slot; the array size is tied to max_batches, so after truncation every
// index b is in range.
constexpr std::array<const char *, CompareView::max_batches> batch_colours{"#3b82f6", "#f97316", "#22c55e"};

}  // namespace

CompareView::CompareView(UiContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("compareView"));
    const Translator &t = m_context.translator;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    auto *header = new QHBoxLayout;
    auto *back = new QPushButton(t.t(QStringLiteral("history:detail.back")), this);
    back->setObjectName(QStringLiteral("back"));
    connect(back, &QPushButton::clicked, this, &CompareView::back);
    auto *title = new QLabel(t.t(QStringLiteral("history:compare.title")), this);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    header->addWidget(back);
    header->addWidget(title, 1);
    column->addLayout(header);
    m_legend = new QHBoxLayout;
    column->addLayout(m_legend);
    m_status = new QLabel(this);
    column->addWidget(m_status);
    m_chart = new RoastChart(this);
    m_chart->setMinimumHeight(400);
    column->addWidget(m_chart, 1);
}

QCoro::Task<void> CompareView::compare(QList<RoastSession> sessions)
{
    QPointer self(this);
    // Each call bumps the generation; an older call that finishes later sees the mismatch and
    // returns without drawing.
    const int generation = ++m_generation;
    if (sessions.size() > max_batches)
        sessions = sessions.mid(0, max_batches);
    m_status->setText(m_context.translator.t(QString::fromUtf8("common:loading")));
    const LibraryDatabase db(m_context.backend);
    std::vector<BatchCurve> curves;
    for (const RoastSession &s : sessions)
        curves.push_back(co_await read_batch_curve(db, s.id));
    if (!self || generation != m_generation)
        co_return;
    m_status->clear();

    const auto &general = m_context.settings.settings();
    ChartLook look;
    if (m_context.chart)
        look.settings = m_context.chart->settings();
    look.unit = temperature_unit_from_string(general.temperatureUnit.toStdString());
    look.dark = !is_light_theme(general.themeMode);
    look.phase_colours = phase_palette(general);
    m_chart->setLook(look);
    // All fifteen visibility flags are switched off so that only the graphs added below are seen.
    m_chart->setVisibility(std::vector<bool>(15, false));

    QCustomPlot &plot = m_chart->plot();
    // Only the graphs this view added go: the chart's own series stay (hidden).
    for (int i = plot.graphCount() - 1; i >= 0; --i)
        if (plot.graph(i)->property("compare").toBool())
            plot.removeGraph(i);
    // Every item on the plot is removed, including the previous call's event lines and labels.
    plot.clearItems();
    // Legend widgets are deleted later, but each layout item is deleted at once, since takeAt
    // hands it over.
    while (QLayoutItem *item = m_legend->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }

    const RoastingSettings settings = m_context.roasting ? m_context.roasting->roasting_settings() : RoastingSettings{};
    constexpr double blank = std::numeric_limits<double>::quiet_NaN();
    // Starting at 60 and 0 makes the time range span at least 0 to 60 seconds, and it also takes
    // in any negative times before charge.
    double longest = 60;
    double earliest = 0;
    QFont label_font = font();
    label_font.setPixelSize(10);
    label_font.setBold(true);
    for (std::size_t b = 0; b < curves.size(); ++b) {
        const BatchCurve &curve = curves[b];
        const QColor colour(QString::fromLatin1(batch_colours[b]));
        const RoastSession &session = sessions[static_cast<qsizetype>(b)];
        // A batch with no name, or an empty one, is labelled by its start date in the default
        // locale.
        const QString name = session.name && !session.name->isEmpty() ? *session.name : list_date(session.startTime, QLocale());

        auto *dot = new QLabel(QString::fromUtf8("●"), this);
        dot->setStyleSheet(QString::fromUtf8("color: %1; font-size: 16px;").arg(colour.name()));
        mark_decorative(dot);  // the curve's colour, for the eye beside the batch's name
        m_legend->addWidget(dot);
        m_legend->addWidget(batch_panels::plain_label(name, this));
        m_legend->addSpacing(16);

        // The charge time is subtracted from every timestamp: a point at 95 s in a batch charged
        // at 35 s lands at x = 60.
        const double charge = batch_charge_time(curve.events);
        const BatchRor ror = batch_ror(curve.points, curve.events, settings);
        QVector<double> keys, bt, et, bt_ror;
        for (std::size_t i = 0; i < curve.points.size(); ++i) {
            keys.append(curve.points[i].timestamp - charge);
            bt.append(curve.points[i].bt);
            et.append(curve.points[i].et);
            // A missing RoR value becomes NaN, which breaks the line instead of drawing a false
            // zero.
            bt_ror.append(ror.bt[i].value_or(blank));
        }
        if (!keys.isEmpty()) {
            longest = std::max(longest, keys.back());
            earliest = std::min(earliest, keys.front());
        }
        // The "compare" tag lets the next call remove exactly these graphs; setData is told the
        // keys are sorted, so timestamps must ascend.
        const auto add = [&](const QVector<double> &values, QCPAxis *axis, Qt::PenStyle style, double width) {
            QCPGraph *graph = plot.addGraph(plot.xAxis, axis);
            graph->setProperty("compare", true);
            graph->setPen(QPen(colour, width, style));
            graph->setData(keys, values, true);
        };
        add(bt, plot.yAxis, Qt::SolidLine, 2);
        add(et, plot.yAxis, Qt::DashLine, 1.5);
        add(bt_ror, plot.yAxis2, Qt::DotLine, 1.5);

        for (const BatchEvent &event : curve.events) {
            const auto type = event_type_from_string(event.eventType.toStdString());
            // Charge is skipped because alignment already puts it at x = 0; unrecognised types are
            // skipped too.
            if (!type || *type == EventType::charge)
                continue;
            const double x = event.time - charge;
            auto *line = new QCPItemStraightLine(&plot);
            // Two points at the same x with different y give a vertical line across the whole
            // plot.
            line->point1->setCoords(x, 0);
            line->point2->setCoords(x, 1);
            QColor faint = colour;
            faint.setAlpha(0x70);
            line->setPen(QPen(faint, 1, Qt::DashLine));
            const auto &info = event_type_info(*type);
            auto *label = new QCPItemText(&plot);
            label->setClipToAxisRect(true);
            label->setFont(label_font);
            label->setColor(colour);
            label->setText(QString::fromUtf8(info.label.data(), static_cast<qsizetype>(info.label.size())));
            // With a positive BT the label hangs under that point, and its top padding grows 12 px
            // per batch so labels of the same event stack; otherwise it sits at 0.9, 0.86 or 0.82
            // of the axis rect's height for b = 0, 1 or 2.
            if (event.bt && *event.bt > 0) {
                label->position->setCoords(x, *event.bt);
                label->setPositionAlignment(Qt::AlignHCenter | Qt::AlignTop);
                label->setPadding(QMargins(0, 6 + 12 * static_cast<int>(b), 0, 0));
            } else {
                label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
                label->position->setCoords(x, 0.9 - 0.04 * static_cast<double>(b));
            }
        }
    }
    m_legend->addStretch(1);
    // m_drawn is set only after drawing, and batchCount reports it.
    m_drawn = static_cast<int>(curves.size());
    m_chart->setTimeRange(earliest, longest);
    // A queued replot merges this redraw with any others already pending.
    plot.replot(QCustomPlot::rpQueuedReplot);
}

}  // namespace quelvane::ui

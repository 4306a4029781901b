/*
 * Builds the chip that names a loaded reference or background curve over the chart, along with
 * helpers that word the curve's figures. The chip reads its curve and visibility from the store
 * chosen by its Kind, and its eye and remove buttons go straight to that store. It redraws in
 * refresh() whenever that store, the general settings or the chart settings change. refresh()
 * hides the chip when the store has no curve. Otherwise it sets the swatch colour, the name, the
 * icons, the detail text from overlay_detail_lines and the phase strip, then resizes itself and
 * its parent holder.
 */
#include "screens/roasting/overlay_chip.h"

#include "services/translator.h"
#include "stores/background_curve_store.h"
#include "stores/chart_settings_store.h"
#include "stores/general_settings_store.h"
#include "stores/reference_curve_store.h"
#include "widgets/accessibility.h"
#include "widgets/icons.h"
#include "widgets/widget_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace quelvane::ui {
namespace {

QString roast_time(double seconds)
{
    return QString::fromStdString(format_roast_time(seconds));
}

/// Drying, Maillard and development side by side by their shares of the roast.
class PhaseShareStrip : public QWidget
{
public:
    // A fixed 8 px strip that draws nothing until setShares gives it a positive total.
    explicit PhaseShareStrip(QWidget *parent) : QWidget(parent) { setFixedHeight(8); }

    // Negative shares count as zero.
    void setShares(double drying, double maillard, double development)
    {
        m_shares = {std::max(0.0, drying), std::max(0.0, maillard), std::max(0.0, development)};
        update();
    }

protected:
    // Splits the width in proportion to the shares, in the order drying, Maillard, development: at
    // 200 px, shares of 40, 45 and 15 give 80, 90 and 30 px.
    void paintEvent(QPaintEvent *) override
    {
        const double total = m_shares[0] + m_shares[1] + m_shares[2];
        if (total <= 0)
            return;
        static const QColor colours[] = {QColor(0x60, 0xa5, 0xfa), QColor(0xf9, 0x73, 0x16), QColor(0xea, 0xb3, 0x08)};
        QPainter painter(this);
        double x = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            const double w = width() * m_shares[i] / total;
            painter.fillRect(QRectF(x, 0, w, height()), colours[i]);
            x += w;
        }
    }

private:
    std::array<double, 3> m_shares{};
};

}  // namespace

// Pounds keep one decimal. Grams and kilograms are both turned into grams first, and any unit
// other than "kg" or "lb" counts as grams. So 0.85 kg gives "850 g", 1500 g gives "1.5 kg", and 2
// lb gives "2.0 lb".
QString overlay_weight_text(double weight, const std::string &unit)
{
    if (unit == "lb")
        return QString::number(weight, 'f', 1) + QStringLiteral(" lb");
    const double grams = unit == "kg" ? weight * 1000 : weight;
    if (grams >= 1000)
        return QString::number(grams / 1000, 'f', 1) + QStringLiteral(" kg");
    return QString::number(grams, 'f', 0) + QStringLiteral(" g");
}

QStringList overlay_detail_lines(const OverlayCurve &curve, TemperatureUnit unit, const Translator &translator)
{
    const auto t = [&](const char *key) { return translator.t(QStringLiteral("roasting:chip.") + QLatin1String(key)); };
    // A temperature that is missing or not finite shows as "-"; any other converts from Celsius to
    // the display unit with one decimal.
    const auto degrees = [&](const std::optional<double> &celsius) {
        return celsius && std::isfinite(*celsius) ? QString::number(to_display_temperature(*celsius, unit), 'f', 1) + QStringLiteral("°")
                                                  : QStringLiteral("-");
    };
    QStringList lines;
    lines << t("chargeBt") + QLatin1Char(' ') + degrees(curve.chargeBt) + QStringLiteral("   ") + t("tp") + QLatin1Char(' ')
                 + degrees(curve.tpBt);
    lines << t("fc") + QLatin1Char(' ') + degrees(curve.fcBt) + QStringLiteral("   ") + t("drop") + QLatin1Char(' ')
                 + degrees(curve.dropBt);
    if (const auto &p = curve.phases) {
        // The rise goes through to_display_delta, which converts a temperature difference rather
        // than an absolute temperature.
        const auto phase = [&](const char *key, double time, double pct, double rise) {
            return t(key) + QLatin1Char(' ') + roast_time(time) + QLatin1Char(' ') + QString::number(pct, 'f', 0)
                   + QStringLiteral("% +") + QString::number(to_display_delta(rise, unit), 'f', 1) + QStringLiteral("°");
        };
        lines << phase("drying", p->dryingTime, p->dryingPct, p->dryingTempRise);
        lines << phase("maillard", p->maillardTime, p->maillardPct, p->maillardTempRise);
        lines << phase("development", p->developmentTime, p->developmentPct, p->developmentTempRise);
    }
    // The total time is the log's own when it has one, else the curve's duration. The weight joins
    // only when positive and the roaster name only when not empty, all separated by commas.
    QStringList total{roast_time(curve.metadata.totalRoastTime.value_or(curve.totalDuration()))};
    if (curve.metadata.weight && *curve.metadata.weight > 0)
        total << overlay_weight_text(*curve.metadata.weight, curve.metadata.weightUnit);
    if (curve.metadata.roasterName && !curve.metadata.roasterName->empty())
        total << QString::fromStdString(*curve.metadata.roasterName);
    lines << t("total") + QLatin1Char(' ') + total.join(QStringLiteral(", "));
    return lines;
}

OverlayChip::OverlayChip(UiContext &context, Kind kind, QWidget *parent) : QFrame(parent), m_context(context), m_kind(kind)
{
    setObjectName(kind == Kind::reference ? QStringLiteral("referenceChip") : QStringLiteral("backgroundChip"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    const Translator &tr = m_context.translator;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 6, 4);
    column->setSpacing(2);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    m_swatch = new QLabel(this);
    m_swatch->setFixedSize(14, 14);
    mark_decorative(m_swatch);  // the curve's colour; the words beside it name the curve
    head->addWidget(m_swatch);
    auto *kind_label = new QLabel(tr.t(kind == Kind::reference ? QStringLiteral("roasting:chip.reference")
                                                               : QStringLiteral("roasting:chip.background")),
                                  this);
    kind_label->setObjectName(QStringLiteral("gaugeCaption"));
    head->addWidget(kind_label);
    m_name = plain_label(QString(), this, "chipName");  // the log's title is the user's text
    m_name->setStyleSheet(QStringLiteral("font-weight: 600;"));
    m_name->setMaximumWidth(260);
    head->addWidget(m_name, 1);
    const auto tool = [&](const char *name, const QString &tip) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(tip);
        // Icons only, and one set per curve: the name says which curve it acts on.
        button->setAccessibleName(kind_label->text() + QStringLiteral(": ") + tip);
        button->setAutoRaise(true);
        button->setIconSize(QSize(18, 18));
        head->addWidget(button);
        return button;
    };
    m_expand = tool("chipExpand", tr.t(QStringLiteral("roasting:chip.details")));
    m_expand->setCheckable(true);
    m_eye = tool("chipVisibility", tr.t(QStringLiteral("roasting:chip.toggle")));
    m_remove = tool("chipRemove", tr.t(QStringLiteral("roasting:chip.remove")));
    column->addLayout(head);

    m_detail = new QWidget(this);
    auto *detail = new QVBoxLayout(m_detail);
    detail->setContentsMargins(0, 2, 0, 2);
    m_phase_bar = new PhaseShareStrip(m_detail);
    detail->addWidget(m_phase_bar);
    m_lines = plain_label(QString(), m_detail, "chipDetails");
    detail->addWidget(m_lines);
    m_detail->hide();
    column->addWidget(m_detail);

    // Opening or closing the fold-out refreshes the chip, so the expand icon switches between add
    // and remove.
    connect(m_expand, &QToolButton::toggled, this, [this](bool open) {
        m_detail->setVisible(open);
        refresh();
    });
    // A chip whose store is absent connects nothing, and because curve() then finds nothing, the
    // chip stays hidden.
    if (m_kind == Kind::reference && m_context.reference) {
        connect(m_eye, &QToolButton::clicked, m_context.reference, &ReferenceCurveStore::toggleVisibility);
        connect(m_remove, &QToolButton::clicked, m_context.reference, &ReferenceCurveStore::removeCurve);
        connect(m_context.reference, &ReferenceCurveStore::changed, this, &OverlayChip::refresh);
    }
    if (m_kind == Kind::background && m_context.background) {
        connect(m_eye, &QToolButton::clicked, m_context.background, &BackgroundCurveStore::toggleVisibility);
        connect(m_remove, &QToolButton::clicked, m_context.background, &BackgroundCurveStore::removeCurve);
        connect(m_context.background, &BackgroundCurveStore::changed, this, &OverlayChip::refresh);
    }
    // Changes to general or chart settings refresh the temperature unit in the details and the
    // swatch colour.
    connect(&m_context.settings, &GeneralSettingsStore::changed, this, &OverlayChip::refresh);
    if (m_context.chart)
        connect(m_context.chart, &ChartSettingsStore::changed, this, &OverlayChip::refresh);
    refresh();
}

const OverlayCurve *OverlayChip::curve() const
{
    // Null when there is no store or the store holds no curve; otherwise it points into the
    // store's own curve.
    if (m_kind == Kind::reference)
        return m_context.reference && m_context.reference->referenceCurve() ? &*m_context.reference->referenceCurve() : nullptr;
    return m_context.background && m_context.background->curve() ? &*m_context.background->curve() : nullptr;
}

bool OverlayChip::curveVisible() const
{
    if (m_kind == Kind::reference)
        return m_context.reference && m_context.reference->isVisible();
    return m_context.background && m_context.background->isVisible();
}

void OverlayChip::refresh()
{
    const OverlayCurve *shown = curve();
    setVisible(shown != nullptr);
    // With no curve the chip hides, and the holder shrinks around the chips that are left.
    if (!shown) {
        if (parentWidget())
            parentWidget()->adjustSize();
        return;
    }
    const bool visible = curveVisible();
    // The swatch uses the chart's beans colour, or a fixed colour when there is no chart store.
    QColor colour(m_context.chart ? m_context.chart->settings().colors.at(QStringLiteral("beans")) : QStringLiteral("#e8524a"));
    // A background curve's swatch takes the store's opacity but never below 0.2: an opacity of 0.1
    // gives 0.2, and 0.6 stays 0.6. A hidden curve's swatch then drops to 0.25 whatever its kind.
    if (m_kind == Kind::background && m_context.background)
        colour.setAlphaF(static_cast<float>(std::max(0.2, m_context.background->opacity())));
    if (!visible)
        colour.setAlphaF(0.25F);
    m_swatch->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(colour.name(QColor::HexArgb)));
    // A curve without a name is shown by its file path.
    m_name->setText(QString::fromStdString(shown->name.empty() ? shown->filePath : shown->name));
    // The icons are drawn again in the palette's text colour on every refresh.
    const QColor ink = palette().color(QPalette::WindowText);
    m_eye->setIcon(app_icon(visible ? AppIcon::visible : AppIcon::hidden, ink));
    m_remove->setIcon(app_icon(AppIcon::close, ink));
    m_expand->setIcon(app_icon(m_expand->isChecked() ? AppIcon::remove : AppIcon::add, ink));

    // The unit is read from the settings on each refresh, so a unit change rewrites the detail
    // lines.
    const auto unit = temperature_unit_from_string(m_context.settings.settings().temperatureUnit.toStdString());
    m_lines->setText(overlay_detail_lines(*shown, unit, m_context.translator).join(QLatin1Char('\n')));
    const auto &phases = shown->phases;
    m_phase_bar->setVisible(phases.has_value());
    // m_phase_bar is created as a PhaseShareStrip in the constructor, which this cast relies on.
    if (phases)
        static_cast<PhaseShareStrip *>(m_phase_bar)->setShares(phases->dryingPct, phases->maillardPct, phases->developmentPct);
    adjustSize();
    // The chips float over the chart in a holder of their own, which follows their size.
    if (parentWidget())
        parentWidget()->adjustSize();
}

}  // namespace quelvane::ui

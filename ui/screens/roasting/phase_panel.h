#pragma once

#include "roasting/live_phases.h"

#include <QColor>
#include <QWidget>

#include <array>

class QLabel;

namespace quelvane::ui {

class Translator;

/// The phase bar of the side panel: the roast so far split into drying, Maillard and development,
/// with a line per phase below it, and the development time and DTR readout above it.
class PhasePanel : public QWidget
{
    Q_OBJECT

public:
    PhasePanel(const Translator &translator, QWidget *parent = nullptr);

    void setColours(const std::array<QColor, 3> &colours);
    /// The phase bar and the development readout; without a readout (no live reading) it shows "—".
    void display(const LivePhaseBar &bar, const std::optional<DevelopmentReadout> &development);

    /// The texts of the readout and legend, for tests.
    QString developmentText() const;
    QString ratioText() const;
    QStringList legendLines() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString segmentLabel(LivePhaseLabel label) const;

    const Translator &m_translator;
    std::array<QColor, 3> m_colours;
    LivePhaseBar m_bar;
    std::optional<DevelopmentReadout> m_readout;
    QLabel *m_development = nullptr;
    QLabel *m_ratio = nullptr;
    std::array<QLabel *, 3> m_legend{};
    QRect m_bar_rect;
};

}  // namespace quelvane::ui

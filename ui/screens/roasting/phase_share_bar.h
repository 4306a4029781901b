#pragma once

#include <QColor>
#include <QWidget>

#include <vector>

namespace quelvane::ui {

/// One phase of a finished roast in the share bar.
struct PhaseShare
{
    double percentage = 0;  ///< of the roasting time
    QColor colour;
};

/// A bar split by how much of the roast each phase took, with the share written inside every
/// segment wide enough to hold it (15 % and more).
class PhaseShareBar : public QWidget
{
public:
    explicit PhaseShareBar(std::vector<PhaseShare> phases, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {500, 22}; }
    /// The text written inside each segment, empty where the segment is too narrow.
    static QString segmentText(double percentage);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<PhaseShare> m_phases;
};

}  // namespace quelvane::ui

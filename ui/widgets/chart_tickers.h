#pragma once

#include "roasting/units.h"

#include "widgets/qcustomplot_include.h"

namespace quelvane::ui {

/// The time axis: m:ss labels (a "-" before charge), spacing step, 2, 5 or 10 × step with at least
/// 50 px between ticks.
class RoastTimeTicker : public QCPAxisTicker
{
public:
    void setStep(double seconds) { m_step = seconds; }
    void setPixels(double pixels) { m_pixels = pixels; }

    void generate(const QCPRange &range, const QLocale &locale, QChar formatChar, int precision, QVector<double> &ticks,
                  QVector<double> *subTicks, QVector<QString> *tickLabels) override;

private:
    double m_step = 60;
    double m_pixels = 800;
};

/// A value axis whose data are held in °C (or °C/min): ticks at round values of the display unit,
/// labelled in it.
class DisplayUnitTicker : public QCPAxisTicker
{
public:
    enum class Kind { temperature, rate };
    explicit DisplayUnitTicker(Kind kind) : m_kind(kind) {}

    void setStep(double step) { m_step = step; }
    void setUnit(TemperatureUnit unit) { m_unit = unit; }
    void setPixels(double pixels) { m_pixels = pixels; }
    void setMinimumSpacing(double pixels) { m_min_pixels = pixels; }

    void generate(const QCPRange &range, const QLocale &locale, QChar formatChar, int precision, QVector<double> &ticks,
                  QVector<double> *subTicks, QVector<QString> *tickLabels) override;

private:
    Kind m_kind;
    double m_step = 20;
    TemperatureUnit m_unit = TemperatureUnit::celsius;
    double m_pixels = 500;
    double m_min_pixels = 20;
};

}  // namespace quelvane::ui

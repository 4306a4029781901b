#pragma once

#include "widgets/screen_context.h"

#include <QWidget>

class QLabel;

namespace quelvane::ui {

/// The roast phases table: Drying, Maillard and Development with their temperature range (typed in
/// the display unit, kept in °C) and colour. A range whose minimum is not below its maximum is
/// refused with a message and the stored range shown again.
class PhaseSettingsSection : public QWidget
{
    Q_OBJECT

public:
    explicit PhaseSettingsSection(UiContext &context, QWidget *parent = nullptr);

private:
    void showStored();
    void submit(const QString &phase, double min_celsius, double max_celsius);

    UiContext &m_context;
    QLabel *m_error = nullptr;
};

}  // namespace quelvane::ui

#pragma once

#include <QFrame>
#include <QLabel>
#include <QWidget>

#include <functional>

class QProgressBar;
class QPushButton;
class QToolButton;

namespace quelvane::ui {

class HandoffSender;
class RoastingStore;
class Translator;

/// The monitoring line, "Monitoring — Roasting on {{device}}" ("another device" when it is not known).
QString handoff_monitoring_text(const Translator &translator, const QString &device);

/// The eye sign and the monitoring line side by side, or the eye alone with the line as its tool tip
/// where room is short.
class MonitoringLine : public QWidget
{
    Q_OBJECT

public:
    enum class Form { iconAndText, iconOnly };

    MonitoringLine(const Translator &translator, int icon_size, Form form, QWidget *parent);
    void setDevice(const QString &device);

private:
    const Translator &m_tr;
    Form m_form;
    QLabel *m_text = nullptr;
};

/// The roasting screen header's part of a handoff: the Handoff button while one is possible, the
/// send progress, the wait for acceptance with its cancel button, and the monitoring sign (the
/// line itself is the badge over the chart: the header has no room to spare for it).
class HandoffIndicator : public QWidget
{
    Q_OBJECT

public:
    /// Asks before handing over; null: the confirmation dialog.
    using Confirm = std::function<bool()>;

    HandoffIndicator(const Translator &translator, RoastingStore &roasting, HandoffSender &sender,
                     Confirm confirm = {}, QWidget *parent = nullptr);

private:
    void refresh();
    bool confirm();

    const Translator &m_tr;
    RoastingStore &m_roasting;
    HandoffSender &m_sender;
    Confirm m_confirm;
    QPushButton *m_button = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_waiting = nullptr;
    QToolButton *m_cancel = nullptr;
    MonitoringLine *m_monitoring = nullptr;
};

/// The monitoring line as a badge over the chart, at its top centre, while this device monitors a
/// roast it handed over.
class MonitoringBadge : public QFrame
{
    Q_OBJECT

public:
    MonitoringBadge(const Translator &translator, RoastingStore &roasting, QWidget *chart);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void place();

    RoastingStore &m_roasting;
    MonitoringLine *m_line = nullptr;
};

}  // namespace quelvane::ui

#pragma once

#include <QFrame>

class QLabel;

namespace quelvane::ui {

class Translator;

/// The band across the top of the chart while the workspace is in standby: it says the roaster's
/// samples are being logged ahead of the roast, how long so far, and how to start or leave.
class StandbyNote : public QFrame
{
    Q_OBJECT

public:
    StandbyNote(const Translator &translator, QWidget *parent);

    /// Seconds of samples logged in standby so far.
    void showLogged(double seconds);
    QString text() const;

private:
    QLabel *m_title = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_hint = nullptr;
};

}  // namespace quelvane::ui

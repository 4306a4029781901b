/*
 * Builds a blue banner holding an icon, a translated title, a fixed-width time label and a
 * wrapping hint, and keeps it hidden until its owner shows it. showLogged rewrites only the time
 * label, so a caller can call it on every tick. text() joins title, time and hint with single
 * spaces into one string.
 */
#include "screens/roasting/standby_note.h"

#include "roasting/units.h"
#include "services/translator.h"
#include "widgets/accessibility.h"
#include "widgets/icons.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace quelvane::ui {

StandbyNote::StandbyNote(const Translator &translator, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("standbyNote"));
    // The object-name selector keeps the blue background on this frame and off its child widgets,
    // and the second rule makes every label inside it white.
    setStyleSheet(QStringLiteral("QFrame#standbyNote { background: rgba(37, 99, 235, 0.88); border-radius: 8px; }"
                                 " QFrame#standbyNote QLabel { color: white; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(12);
    auto *icon = new QLabel(icon_text(AppIcon::standby), this);
    icon->setFont(icon_font(26));
    mark_decorative(icon);  // the icon font's glyph; the title beside it says the same
    row->addWidget(icon);
    m_title = new QLabel(translator.t(QStringLiteral("roasting:standby.title")), this);
    m_title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 800;"));
    row->addWidget(m_title);
    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("standbyTime"));
    // A fixed-pitch font gives every digit the same width, so the time label does not change width
    // as the count goes up.
    QFont figures = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    figures.setPixelSize(20);
    figures.setBold(true);
    m_time->setFont(figures);
    row->addWidget(m_time);
    m_hint = new QLabel(translator.t(QStringLiteral("roasting:standby.hint")), this);
    m_hint->setStyleSheet(QStringLiteral("font-size: 14px;"));
    m_hint->setWordWrap(true);
    // Stretch factor 1 gives the hint all the leftover width, so a long translation wraps instead
    // of widening the band.
    row->addWidget(m_hint, 1);
    // Starts hidden, and the owner decides when to show it.
    hide();
}

void StandbyNote::showLogged(double seconds)
{
    // Negative input is clamped to zero, so -0.4 seconds is formatted as 0 seconds.
    m_time->setText(QString::fromStdString(format_roast_time(std::max(0.0, seconds))));
}

QString StandbyNote::text() const
{
    return m_title->text() + QLatin1Char(' ') + m_time->text() + QLatin1Char(' ') + m_hint->text();
}

}  // namespace quelvane::ui

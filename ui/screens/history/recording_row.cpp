/*
 * Shows a highlighted row for the roast the roasting store is recording or stopping, with its
 * roast clock and loaded profile name, and hides itself otherwise. The constructor builds the row,
 * connects the store's flag and readout signals to refresh, and calls refresh once so the current
 * state shows before any signal arrives. A left click released on the frame and the flat open
 * button both navigate to the roasting screen.
 */
#include "screens/history/recording_row.h"

#include "roasting/units.h"
#include "services/translator.h"
#include "stores/roasting_store.h"
#include "widgets/accessibility.h"
#include "widgets/navigator.h"
#include "widgets/widget_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace quelvane::ui {

RecordingRow::RecordingRow(UiContext &context, QWidget *parent) : QFrame(parent), m_context(context)
{
    setObjectName(QStringLiteral("recordingRow"));
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("#recordingRow { border: 1px solid #ef4444; border-radius: 6px; background: rgba(239, 68, 68, 0.12); }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    auto *dot = new QLabel(QStringLiteral("●"), this);
    dot->setStyleSheet(QStringLiteral("color: #ef4444;"));
    mark_decorative(dot);  // the red of recording; the title says it
    row->addWidget(dot);
    m_title = new QLabel(m_context.translator.t(QStringLiteral("history:recording.title")), this);
    m_title->setObjectName(QStringLiteral("recordingTitle"));
    m_title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    row->addWidget(m_title);
    m_clock = plain_label(QString(), this, "recordingClock");
    row->addWidget(m_clock);
    m_profile = plain_label(QString(), this, "mutedText");
    row->addWidget(m_profile, 1);
    // The whole row answers a click; the keyboard and screen readers get a button that does the same.
    auto *open = new QPushButton(m_context.translator.t(QStringLiteral("history:recording.open")), this);
    open->setObjectName(QStringLiteral("backToRoasting"));
    open->setFlat(true);
    connect(open, &QPushButton::clicked, this, [this] { m_context.navigator.navigate(Navigator::roasting); });
    row->addWidget(open);

    // The roasting store may be absent; then nothing is connected and the single refresh below
    // keeps the row hidden.
    if (m_context.roasting) {
        connect(m_context.roasting, &RoastingStore::flagsChanged, this, &RecordingRow::refresh);
        connect(m_context.roasting, &RoastingStore::readoutsChanged, this, &RecordingRow::refresh);
    }
    // Without this first call the row would stay visible and blank until the store next signals.
    refresh();
}

void RecordingRow::refresh()
{
    const RoastingStore *roasting = m_context.roasting;
    // Recording, or stopped and waiting for its save: either way not in the list yet.
    const bool shown = roasting && (roasting->state().is_roasting() || roasting->state().is_stopping());
    setVisible(shown);
    if (!shown)
        return;
    // Refreshing on readoutsChanged is what keeps this clock moving during the roast.
    m_clock->setText(QString::fromStdString(format_roast_time(roasting->roastClock())));
    const auto &profile = roasting->loadedProfile();
    m_profile->setText(profile ? QString::fromStdString(profile->name) : QString());
}

void RecordingRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the row and released outside does not navigate, because only a
    // release inside the row counts.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_context.navigator.navigate(Navigator::roasting);
    // The base handler runs whether or not the release navigated.
    QFrame::mouseReleaseEvent(event);
}

}  // namespace quelvane::ui

/*
 * Decides whether a roast that just stopped is stored on this device. It does so by asking the
 * live-session table to end the handed-off session, but only while this device receives or
 * monitors one.
 */
#include "handoff/handoff_ownership.h"

#include "handoff/live_session_table.h"
#include "stores/roasting_store.h"

#include <QDebug>

namespace quelvane::ui {

QCoro::Task<bool> stores_stopped_roast(const RoastingStore &roasting, LiveSessionTable &table)
{
    const HandoffMode mode = roasting.handoff().mode;
    const auto &session_id = roasting.state().session_id();
    if ((mode != HandoffMode::receiving && mode != HandoffMode::monitoring) || !session_id)
        co_return true;
    // An empty answer means the service could not say who ends the roast, so value_or(true) stores
    // it here.
    const auto ended_here = co_await table.end_handed_off(QString::fromStdString(*session_id));
    if (!ended_here)
        qWarning("[handoff] the service could not say which device ends the roast: storing it here");
    co_return ended_here.value_or(true);
}

}  // namespace quelvane::ui

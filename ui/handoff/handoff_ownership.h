#pragma once

#include <QCoro/QCoroTask>

namespace quelvane::ui {

class LiveSessionTable;
class RoastingStore;

/// Whether this device stores the roast that just stopped here. A roast handed over belongs to one
/// device at a time, and only that one stores it: while this device receives it or monitors it, the
/// device whose stop ends the handoff first stores it, and the other finds it ended and keeps no copy.
/// When the service cannot say, the roast is stored here rather than lost.
QCoro::Task<bool> stores_stopped_roast(const RoastingStore &roasting, LiveSessionTable &table);

}  // namespace quelvane::ui

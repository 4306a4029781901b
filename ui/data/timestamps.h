#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace quelvane::ui {

/// Where the library stores read the time; tests hand in a fixed clock.
using LibraryClock = std::function<QDateTime()>;

/// The one form the library writes: ISO-8601 UTC with milliseconds and "Z"
/// ("2026-03-01T08:30:00.250Z"), so text order is time order.
QString iso_timestamp(const QDateTime &time);

/// The clock's time in that form (the system clock when `clock` is empty).
QString now_text(const LibraryClock &clock);

}  // namespace quelvane::ui

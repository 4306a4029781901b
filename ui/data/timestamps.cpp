/*
 * Formats times as the library's fixed UTC timestamp text, from a given clock or the system clock.
 */
#include "data/timestamps.h"

namespace quelvane::ui {

QString iso_timestamp(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QString now_text(const LibraryClock &clock)
{
    return iso_timestamp(clock ? clock() : QDateTime::currentDateTimeUtc());
}

}  // namespace quelvane::ui

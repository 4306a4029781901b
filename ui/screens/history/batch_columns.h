#pragma once

#include "data/batch_session.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <span>
#include <variant>

namespace quelvane::ui {

/// A column of the batch list: its key (stored in the list preferences) and whether it shows by default.
struct BatchColumn
{
    const char *key;
    bool shown_by_default;
};

/// Every column, in display order.
std::span<const BatchColumn> batch_columns();
/// The keys shown when nothing is stored.
QStringList default_batch_columns();
/// `stored` without unknown keys, in display order; the defaults when nothing is stored.
QStringList visible_batch_columns(const std::optional<QStringList> &stored);
/// A stored time stamp in the user's locale (year, short month, day, hour, two-digit minute); empty
/// stays empty and a text that is no date shows as stored.
QString list_date(const QString &stored, const QLocale &locale);

/// The text of one cell.
QString batch_cell(const RoastSession &session, const QString &column, const QLocale &locale);

/// What a column sorts by: numbers by value, texts locale-aware.
using SortValue = std::variant<double, QString>;
SortValue batch_sort_value(const RoastSession &session, const QString &column);
/// Negative, zero or positive as `a` sorts before, with or after `b`.
int compare_sort_values(const SortValue &a, const SortValue &b);

/// Whether the batch matches the search text: the lower-cased text in its name, bean, profile or
/// roaster, or the text as typed in its start time. An empty text matches every batch.
bool batch_matches(const RoastSession &session, const QString &search);
/// The lower-cased texts the search looks in, computed once per batch so a keystroke only scans.
QString search_haystack(const RoastSession &session);
/// `batch_matches` over a precomputed haystack.
bool haystack_matches(const QString &haystack, const QString &start_time, const QString &search);

}  // namespace quelvane::ui

/*
 * Describes the batch list's columns, builds the text of each cell, supplies sort keys with a
 * comparator, and matches search text. The `columns` table is the only source of column order: the
 * default list, the visible list and the exported span all walk it. Cells and sort keys pick their
 * field by comparing the column key, and a sort key with no number or raw text of its own falls
 * back to the cell text in the C locale. Search lowers the name, bean, profile and roaster once
 * into a haystack so that each keystroke only scans it.
 */
#include "screens/history/batch_columns.h"

#include "data/duration_text.h"

#include <QDateTime>

#include <array>
#include <cmath>

namespace quelvane::ui {
namespace {

// Display order; each key is the text stored in the list preferences and also the text that
// batch_cell and batch_sort_value compare against, so a key with no branch there gets an empty
// cell.
constexpr std::array<BatchColumn, 13> columns{{
    {"name", true},           {"duration", true},  {"beanType", true},   {"profile", true},
    {"roasterModel", true},   {"startWeight", false}, {"endWeight", false}, {"weightLoss", false},
    {"weightLossRate", false}, {"operator", false}, {"createdDate", true}, {"updatedDate", true},
    {"syncTime", true},
}};

// Missing, zero, NaN and infinite weights all show as an empty cell. The C locale keeps '.' as the
// decimal point, and 'g' with 12 significant digits drops trailing zeros: 250.0 gives "250g" and
// 1234.5 gives "1234.5g".
QString grams(std::optional<double> value)
{
    if (!value || *value == 0 || !std::isfinite(*value))
        return {};
    return QLocale::c().toString(*value, 'g', 12) + QLatin1Char('g');
}

}  // namespace

std::span<const BatchColumn> batch_columns()
{
    return columns;
}

// Keeps table order, so the defaults come out in display order whatever order the flags appear in.
QStringList default_batch_columns()
{
    QStringList keys;
    for (const auto &column : columns)
        if (column.shown_by_default)
            keys.append(QLatin1String(column.key));
    return keys;
}

// The stored order and any duplicate keys are ignored because the output follows the table, one
// entry per known column. A stored list that is present but empty yields no columns, not the
// defaults.
QStringList visible_batch_columns(const std::optional<QStringList> &stored)
{
    if (!stored)
        return default_batch_columns();
    QStringList keys;
    for (const auto &column : columns)
        if (stored->contains(QLatin1String(column.key)))
            keys.append(QLatin1String(column.key));
    return keys;
}

// Parses ISO 8601 with milliseconds and converts to local time before formatting, so month names
// follow `locale`. Text that does not parse is returned unchanged.
QString list_date(const QString &stored, const QLocale &locale)
{
    if (stored.isEmpty())
        return {};
    const QDateTime when = QDateTime::fromString(stored, Qt::ISODateWithMs);
    if (!when.isValid())
        return stored;
    return locale.toString(when.toLocalTime(), QStringLiteral("MMM d, yyyy HH:mm"));
}

// An unknown column key gives an empty cell. The name column falls back to the start date when the
// name is missing or empty.
QString batch_cell(const RoastSession &s, const QString &column, const QLocale &locale)
{
    if (column == QLatin1String("name"))
        return s.name && !s.name->isEmpty() ? *s.name : list_date(s.startTime, locale);
    if (column == QLatin1String("duration"))
        return s.roastingTime ? duration_text(s.roastingTime) : QString();
    if (column == QLatin1String("beanType"))
        return s.beanName.value_or(QString());
    if (column == QLatin1String("profile"))
        return s.profileName.value_or(QString());
    if (column == QLatin1String("roasterModel"))
        return s.roasterText();
    if (column == QLatin1String("startWeight"))
        return grams(s.chargeWeight);
    if (column == QLatin1String("endWeight"))
        return grams(s.dropWeight);
    if (column == QLatin1String("weightLoss"))
        return grams(s.weightLossAmount);
    if (column == QLatin1String("weightLossRate"))
        return s.weightLoss ? QLocale::c().toString(*s.weightLoss, 'f', 1) + QLatin1Char('%') : QString();
    if (column == QLatin1String("operator"))
        return s.operatorName.value_or(QString());
    if (column == QLatin1String("createdDate"))
        return list_date(s.createdAt, locale);
    if (column == QLatin1String("updatedDate"))
        return list_date(s.updatedAt, locale);
    if (column == QLatin1String("syncTime"))
        return s.syncedAt ? list_date(*s.syncedAt, locale) : QString();
    return {};
}

// Numeric columns treat a missing value as 0, so missing sorts together with zero. The name sorts
// by its raw text, which is empty when there is no name, unlike the cell, which shows the date
// instead. Dates sort by their stored text. Columns not listed here sort by their C-locale cell
// text.
SortValue batch_sort_value(const RoastSession &s, const QString &column)
{
    if (column == QLatin1String("name"))
        return s.name.value_or(QString());
    if (column == QLatin1String("duration"))
        return s.roastingTime.value_or(0);
    if (column == QLatin1String("startWeight"))
        return s.chargeWeight;
    if (column == QLatin1String("endWeight"))
        return s.dropWeight.value_or(0);
    if (column == QLatin1String("weightLoss"))
        return s.weightLossAmount.value_or(0);
    if (column == QLatin1String("weightLossRate"))
        return s.weightLoss.value_or(0);
    if (column == QLatin1String("createdDate"))
        return s.createdAt;
    if (column == QLatin1String("updatedDate"))
        return s.updatedAt;
    if (column == QLatin1String("syncTime"))
        return s.syncedAt.value_or(QString());
    return batch_cell(s, column, QLocale::c());
}

// Two numbers compare by value; NaN compares equal to anything. In a mixed pair the number becomes
// its text, and the two texts are compared locale-aware, so 10 and "9" compare as the strings "10"
// and "9".
int compare_sort_values(const SortValue &a, const SortValue &b)
{
    if (const auto *x = std::get_if<double>(&a)) {
        if (const auto *y = std::get_if<double>(&b))
            return *x < *y ? -1 : (*x > *y ? 1 : 0);
    }
    const auto text = [](const SortValue &v) {
        if (const auto *number = std::get_if<double>(&v))
            return QString::number(*number);
        return std::get<QString>(v);
    };
    return QString::localeAwareCompare(text(a), text(b));
}

// Joins the fields with U+001F and lowers the whole result once.
QString search_haystack(const RoastSession &s)
{
    // A separator no typed text holds keeps a match from spanning two fields.
    return QStringList{s.name.value_or(QString()), s.beanName.value_or(QString()), s.profileName.value_or(QString()),
                       s.roasterText()}
        .join(QChar(0x1F))
        .toLower();
}

// The haystack is already lower case, so only the search text is lowered for it. The start time is
// checked against the search exactly as typed.
bool haystack_matches(const QString &haystack, const QString &start_time, const QString &search)
{
    if (search.isEmpty())
        return true;
    return haystack.contains(search.toLower()) || start_time.contains(search, Qt::CaseSensitive);
}

// Builds a new haystack on every call; list filtering can call haystack_matches with a cached
// haystack instead.
bool batch_matches(const RoastSession &s, const QString &search)
{
    return haystack_matches(search_haystack(s), s.startTime, search);
}

}  // namespace quelvane::ui

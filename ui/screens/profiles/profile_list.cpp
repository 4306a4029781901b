/*
 * Supplies the profile list's column set and the pure steps that turn a full profile list into one
 * shown page: filter by a text query, sort in place by a column key, and work out which slice of
 * rows forms a page. The column keys listed in profile_columns_all are the same strings sort_value
 * switches on, and any key it does not list sorts by name. None of these functions keep state:
 * filter and sort each work on a whole list, and page_window only does the index arithmetic.
 */
#include "screens/profiles/profile_list.h"

#include <QCollator>

#include <algorithm>
#include <variant>

namespace quelvane::ui {

const QList<ProfileColumn> &profile_columns_all()
{
    // Function-local static, built once on first call and returned by reference, so the order here
    // is the column order for every reader.
    static const QList<ProfileColumn> all{
        {QStringLiteral("name"), true},         {QStringLiteral("duration"), true},
        {QStringLiteral("startWeight"), false}, {QStringLiteral("expectedWeightLoss"), false},
        {QStringLiteral("triggerCount"), false}, {QStringLiteral("roaster"), true},
        {QStringLiteral("creator"), false},     {QStringLiteral("createdAt"), true},
        {QStringLiteral("updatedAt"), true},    {QStringLiteral("syncedAt"), true}};
    return all;
}

// Keys of the columns marked shown by default, in table order: name, duration, roaster, createdAt,
// updatedAt, syncedAt.
QStringList default_profile_columns()
{
    QStringList keys;
    for (const ProfileColumn &column : profile_columns_all())
        if (column.shownByDefault)
            keys << column.key;
    return keys;
}

QList<Profile> filter_profiles(const QList<Profile> &profiles, const QString &query)
{
    // A query of only spaces counts as empty and returns the list unchanged; a profile without a
    // roaster id can match only on name or description.
    const QString needle = query.trimmed();
    if (needle.isEmpty())
        return profiles;
    QList<Profile> kept;
    for (const Profile &p : profiles) {
        if (p.name.contains(needle, Qt::CaseInsensitive) || p.description.contains(needle, Qt::CaseInsensitive)
            || p.roasterId.value_or(QString()).contains(needle, Qt::CaseInsensitive))
            kept.append(p);
    }
    return kept;
}

namespace {

using SortValue = std::variant<double, QString>;

// Each column yields the same variant alternative for every profile, so the comparator can read
// both sides as one type; unset numbers sort as 0, unset texts as empty, and any unlisted key
// sorts by name.
SortValue sort_value(const Profile &p, const QString &column)
{
    if (column == QStringLiteral("duration"))
        return static_cast<double>(p.totalTime);
    if (column == QStringLiteral("startWeight"))
        return p.startWeight.value_or(0);
    if (column == QStringLiteral("expectedWeightLoss"))
        return p.expectedWeightLoss.value_or(0);
    if (column == QStringLiteral("triggerCount"))
        return static_cast<double>(p.triggerCount);
    if (column == QStringLiteral("roaster"))
        return p.roasterId.value_or(QString());
    if (column == QStringLiteral("creator"))
        return p.beanId.value_or(QString());
    if (column == QStringLiteral("createdAt"))
        return p.createdAt;
    if (column == QStringLiteral("updatedAt"))
        return p.updatedAt;
    if (column == QStringLiteral("syncedAt"))
        return p.syncedAt.value_or(QString());
    return p.name;
}

}  // namespace

void sort_profiles(QList<Profile> &profiles, const QString &column, bool ascending)
{
    // Numeric mode orders runs of digits by value, so "Roast 2" comes before "Roast 10".
    QCollator collator;
    collator.setNumericMode(true);
    std::stable_sort(profiles.begin(), profiles.end(), [&](const Profile &a, const Profile &b) {
        // Favourites lead whatever the direction; ascending only flips the order inside each
        // group, and the stable sort keeps the earlier order for equal values.
        if (a.isFavorite != b.isFavorite)
            return a.isFavorite;
        const SortValue va = sort_value(a, column);
        const SortValue vb = sort_value(b, column);
        int order = 0;
        if (const auto *na = std::get_if<double>(&va))
            order = *na < std::get<double>(vb) ? -1 : (*na > std::get<double>(vb) ? 1 : 0);
        else
            order = collator.compare(std::get<QString>(va), std::get<QString>(vb));
        return ascending ? order < 0 : order > 0;
    });
}

PageWindow page_window(int total, int page_size, int page)
{
    PageWindow window;
    // Worked case: total 45, page_size 10, page 7 gives pages 5, page 5, first 40, count 5; total
    // 0 still gives one page with count 0, and a page_size below 1 is treated as 1.
    const int size = std::max(1, page_size);
    window.pages = std::max(1, (total + size - 1) / size);
    window.page = std::clamp(page, 1, window.pages);
    window.first = (window.page - 1) * size;
    window.count = std::clamp(total - window.first, 0, size);
    return window;
}

}  // namespace quelvane::ui

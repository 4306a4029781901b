#pragma once

#include "data/profile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace quelvane::ui {

/// The columns of the profile list: their keys, in order, and whether each shows by default.
struct ProfileColumn
{
    QString key;
    bool shownByDefault = true;
};
const QList<ProfileColumn> &profile_columns_all();
QStringList default_profile_columns();

/// Keeps the profiles whose name, description or roaster id contains `query` (any case).
QList<Profile> filter_profiles(const QList<Profile> &profiles, const QString &query);

/// Favourites first; within each group by `column` ("name", "duration", "startWeight",
/// "expectedWeightLoss", "triggerCount", "roaster", "creator", "createdAt", "updatedAt", "syncedAt").
/// Numbers compare as numbers, texts in the locale's order.
void sort_profiles(QList<Profile> &profiles, const QString &column, bool ascending);

/// One page of a list: the first row's index and the number of pages (at least 1).
struct PageWindow
{
    int first = 0;
    int count = 0;  ///< rows on this page
    int page = 1;   ///< 1-based, clamped into range
    int pages = 1;
};
PageWindow page_window(int total, int page_size, int page);

}  // namespace quelvane::ui

#pragma once

#include <QList>
#include <QSet>
#include <QString>

namespace quelvane::ui {

/// The ids of `items`, each of which has an `id`.
template <class T>
QSet<QString> ids_of(const QList<T> &items)
{
    QSet<QString> ids;
    for (const T &item : items)
        ids.insert(item.id);
    return ids;
}

/// A list read anew from the database, with what changed here while the read was under way: the
/// read began when the list held `held_before` and it holds `held_now` once the rows arrive. Items
/// added here meanwhile are not in the rows and must not vanish; items removed here meanwhile are
/// still in them and must not come back. The added ones go first, as the newest.
template <class T>
QList<T> keep_changes_made_meanwhile(QList<T> read, const QSet<QString> &held_before, const QList<T> &held_now)
{
    const QSet<QString> now = ids_of(held_now);
    const QSet<QString> read_ids = ids_of(read);
    read.removeIf([&](const T &item) { return held_before.contains(item.id) && !now.contains(item.id); });
    for (auto it = held_now.crbegin(); it != held_now.crend(); ++it)
        if (!held_before.contains(it->id) && !read_ids.contains(it->id))
            read.prepend(*it);
    return read;
}

}  // namespace quelvane::ui

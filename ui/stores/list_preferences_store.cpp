/*
 * Keeps the column and page-size preferences of the batch, profile and trigger lists, plus the
 * gauge panel order. They are loaded from storage once and written back whole on each change. Each
 * setter copies the record, changes one member and passes the copy to commit. commit discards
 * records equal to the current one, so storage and changed are touched only on a real difference.
 */
#include "stores/list_preferences_store.h"

#include "services/local_storage.h"

namespace quelvane::ui {
namespace {

// visibleColumns of nullopt is written as JSON null rather than an empty array. merge_list turns
// null back into nullopt, so "no choice made" and "no columns" stay distinct.
Json list_json(const ListPreference &list)
{
    Json columns = nullptr;
    if (list.visibleColumns) {
        columns = Json::array();
        for (const QString &key : *list.visibleColumns)
            columns.push_back(key.toStdString());
    }
    return Json{{"visibleColumns", std::move(columns)}, {"pageSize", list.pageSize}};
}

// Non-string entries are dropped, so ["a", 1, "b"] reads as ["a", "b"].
QStringList text_list(const Json &array)
{
    QStringList out;
    for (const Json &entry : array)
        if (entry.is_string())
            out.append(QString::fromStdString(entry.get<std::string>()));
    return out;
}

void merge_list(ListPreference &list, const Json &stored)
{
    if (!stored.is_object())
        return;
    // A missing key keeps the default. An array replaces the columns and null clears them; any
    // other type is ignored.
    if (const auto it = stored.find("visibleColumns"); it != stored.end()) {
        if (it->is_array())
            list.visibleColumns = text_list(*it);
        else if (it->is_null())
            list.visibleColumns.reset();
    }
    // Only a positive integer is accepted, so 0, -5 or 25.5 keep the default page size.
    if (const auto it = stored.find("pageSize"); it != stored.end() && it->is_number_integer() && it->get<int>() > 0)
        list.pageSize = it->get<int>();
}

}  // namespace

QStringList ListPreferences::default_gauge_panel_order()
{
    return {QStringLiteral("roastTimer"), QStringLiteral("devTimer"), QStringLiteral("phaseBar"),
            QStringLiteral("et"),         QStringLiteral("bt"),       QStringLiteral("burner"),
            QStringLiteral("drum"),       QStringLiteral("damper"),   QStringLiteral("replay"),
            QStringLiteral("controlSliders")};
}

Json to_json(const ListPreferences &p)
{
    Json order = Json::array();
    for (const QString &key : p.gaugePanelOrder)
        order.push_back(key.toStdString());
    return Json{{"batchList", list_json(p.batchList)},
                {"profileList", list_json(p.profileList)},
                {"triggerList", list_json(p.triggerList)},
                {"gaugePanelOrder", std::move(order)}};
}

ListPreferences list_preferences_from_json(const Json &stored)
{
    // Starts from the defaults, and each group is merged independently, so one malformed group
    // does not affect the others.
    ListPreferences p;
    if (!stored.is_object())
        return p;
    if (const auto it = stored.find("batchList"); it != stored.end())
        merge_list(p.batchList, *it);
    if (const auto it = stored.find("profileList"); it != stored.end())
        merge_list(p.profileList, *it);
    if (const auto it = stored.find("triggerList"); it != stored.end())
        merge_list(p.triggerList, *it);
    // Taken as stored, without checking against default_gauge_panel_order; an empty array yields
    // an empty order.
    if (const auto it = stored.find("gaugePanelOrder"); it != stored.end() && it->is_array())
        p.gaugePanelOrder = text_list(*it);
    return p;
}

ListPreferencesStore::ListPreferencesStore(LocalStorage &storage, QObject *parent)
    : QObject(parent), m_storage(storage),
      m_preferences(list_preferences_from_json(storage.get(storage_key).value_or(Json())))
{
}

void ListPreferencesStore::setBatchColumns(std::optional<QStringList> columns)
{
    ListPreferences next = m_preferences;
    next.batchList.visibleColumns = std::move(columns);
    commit(std::move(next));
}

void ListPreferencesStore::setBatchPageSize(int size)
{
    ListPreferences next = m_preferences;
    // The size is stored as given. The positive-integer check applies only when reading from
    // storage.
    next.batchList.pageSize = size;
    commit(std::move(next));
}

void ListPreferencesStore::setProfileColumns(std::optional<QStringList> columns)
{
    ListPreferences next = m_preferences;
    next.profileList.visibleColumns = std::move(columns);
    commit(std::move(next));
}

void ListPreferencesStore::setProfilePageSize(int size)
{
    ListPreferences next = m_preferences;
    next.profileList.pageSize = size;
    commit(std::move(next));
}

void ListPreferencesStore::setTriggerPageSize(int size)
{
    ListPreferences next = m_preferences;
    next.triggerList.pageSize = size;
    commit(std::move(next));
}

void ListPreferencesStore::setGaugePanelOrder(QStringList order)
{
    ListPreferences next = m_preferences;
    next.gaugePanelOrder = std::move(order);
    commit(std::move(next));
}

void ListPreferencesStore::commit(ListPreferences next)
{
    // The defaulted comparison covers every list and the panel order, so setting an unchanged
    // value neither writes storage nor emits.
    if (next == m_preferences)
        return;
    m_preferences = std::move(next);
    m_storage.set(storage_key, to_json(m_preferences));
    Q_EMIT changed();
}

}  // namespace quelvane::ui

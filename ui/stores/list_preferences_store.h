#pragma once

#include "lib/json.h"

#include <QObject>
#include <QStringList>

#include <optional>

namespace quelvane::ui {

class LocalStorage;

/// Column and page-size choices of one list; no stored columns means the list's defaults.
struct ListPreference
{
    std::optional<QStringList> visibleColumns;
    int pageSize = 25;

    friend bool operator==(const ListPreference &, const ListPreference &) = default;
};

struct ListPreferences
{
    ListPreference batchList;
    ListPreference profileList;
    ListPreference triggerList;
    QStringList gaugePanelOrder = default_gauge_panel_order();

    static QStringList default_gauge_panel_order();
    friend bool operator==(const ListPreferences &, const ListPreferences &) = default;
};

Json to_json(const ListPreferences &preferences);
/// The stored record over the defaults; members of the wrong type are ignored.
ListPreferences list_preferences_from_json(const Json &stored);

/// The lists' persisted choices under "quelvane-list-preferences"; every change is written at once.
class ListPreferencesStore : public QObject
{
    Q_OBJECT

public:
    static inline const QString storage_key = QStringLiteral("quelvane-list-preferences");

    explicit ListPreferencesStore(LocalStorage &storage, QObject *parent = nullptr);

    const ListPreferences &preferences() const { return m_preferences; }

    void setBatchColumns(std::optional<QStringList> columns);
    void setBatchPageSize(int size);
    void setProfileColumns(std::optional<QStringList> columns);
    void setProfilePageSize(int size);
    void setTriggerPageSize(int size);
    void setGaugePanelOrder(QStringList order);

Q_SIGNALS:
    void changed();

private:
    void commit(ListPreferences next);

    LocalStorage &m_storage;
    ListPreferences m_preferences;
};

}  // namespace quelvane::ui

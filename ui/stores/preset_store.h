#pragma once

#include "data/library_database.h"
#include "data/roaster_preset.h"
#include "data/timestamps.h"

#include <QList>
#include <QObject>

#include <functional>

namespace quelvane::ui {

class BackendClient;

/// The roaster presets (not persisted): built-in presets first, then the user's by name.
class PresetStore : public QObject
{
    Q_OBJECT

public:
    /// The remote catalogue's built-in presets; empty (or failing) without a remote service.
    using CatalogueSource = std::function<QCoro::Task<QList<RoasterPreset>>()>;

    PresetStore(BackendClient *backend, LibraryClock clock = {}, QObject *parent = nullptr);

    void setCatalogueSource(CatalogueSource source) { m_catalogue = std::move(source); }

    const QList<RoasterPreset> &presets() const { return m_presets; }
    QList<RoasterPreset> builtInPresets() const;
    QList<RoasterPreset> userPresets() const;
    std::optional<RoasterPreset> find(const QString &id) const;
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }

    /// The remote catalogue, then the presets shipped in the local database, then the user's.
    QCoro::Task<void> loadPresets();
    QCoro::Task<StoreResult<RoasterPreset>> createPreset(RoasterPreset draft);
    /// Changes a user preset; built-in presets are read only and left as they are.
    QCoro::Task<StoreResult<RoasterPreset>> updatePreset(RoasterPreset preset);
    QCoro::Task<StoreResult<void>> deletePreset(QString id);

Q_SIGNALS:
    void changed();
    /// A user preset was created or changed here (for the push that follows).
    void presetWritten(const quelvane::ui::RoasterPreset &preset);
    /// A user preset was deleted here (for the remote half of the deletion).
    void presetDeleted(const QString &id);

private:
    LibraryDatabase m_db;
    LibraryClock m_clock;
    CatalogueSource m_catalogue;
    QList<RoasterPreset> m_presets;
    bool m_loading = false;
    std::optional<QString> m_error;
};

}  // namespace quelvane::ui

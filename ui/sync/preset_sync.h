#pragma once

#include "data/deletion_log.h"
#include "data/roaster_preset.h"
#include "sync/sync_access.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>

#include <QCoro/QCoroTask>

namespace quelvane::ui {

class PresetStore;

/// A roaster maker of the remote catalogue.
struct Manufacturer
{
    QString id;
    QString name;
    QString logoUrl;
    QString country;
};

/// The presets' side of the remote service: the built-in catalogue, single lookups (auto-connect,
/// the form's reload), pushes and deletions of the user's own presets, and the makers' list.
class PresetSync : public QObject
{
    Q_OBJECT

public:
    PresetSync(SyncServices services, PresetStore &presets, QObject *parent = nullptr);

    /// Every built-in preset of the remote catalogue; none (logged) when it cannot be read.
    QCoro::Task<QList<RoasterPreset>> catalogue();
    /// One remote preset (built-in or the user's own) by id.
    QCoro::Task<PresetLookup> fetchPresetById(QString id);
    /// Upserts a user preset (when pushes are on and the library is the signed-in account's).
    QCoro::Task<bool> push(RoasterPreset preset);
    /// Deletes a user preset deleted here on the server; the recorded deletion is forgotten once the
    /// server confirmed it (the roaster sync sends what is left).
    QCoro::Task<void> sendDeletion(QString id);

    /// The makers, read once per sign-in (ordered by name); empty until read or without a service.
    const QList<Manufacturer> &manufacturers() const { return m_manufacturers; }
    QCoro::Task<void> loadManufacturers();
    /// The maker whose name equals `name`, ignoring case.
    std::optional<Manufacturer> manufacturer(const QString &name) const;
    /// The maker's logo file once it has been downloaded; empty until then, or when it has none or
    /// the download failed. Asking starts the one download. The card decodes it and shows the maker's
    /// initials when it does not decode: a picture is the widgets' business, not the sync's.
    QByteArray logo(const QString &manufacturer_name);

    /// The store's catalogue source, pushes and deletions, until `this` goes.
    void followStore();

Q_SIGNALS:
    void manufacturersChanged();

private:
    SyncServices m_services;
    PresetStore &m_presets;
    DeletionLog m_deletions;
    QList<Manufacturer> m_manufacturers;
    QNetworkAccessManager m_images;
    QHash<QString, QByteArray> m_logos;  // by address; empty marks a download under way or failed
};

}  // namespace quelvane::ui

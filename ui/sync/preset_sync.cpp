/*
 * Connects the preset store to the remote tables service, and keeps the makers' list with a logo
 * cache. followStore gives the store a catalogue source and turns each written or deleted preset
 * into a push or a remote deletion. catalogue and fetchPresetById read the presets table, push
 * upserts by id, and sendDeletion removes a row owned by the signed-in account. loadManufacturers
 * replaces the makers' list, manufacturer searches it, and logo downloads each maker's picture
 * once into a hash keyed by its address. After each await the coroutines recheck a guarded
 * pointer, because the object may have been destroyed in the meantime.
 */
#include "sync/preset_sync.h"

#include "services/remote_table_client.h"
#include "stores/preset_store.h"
#include "sync/sync_rows.h"

#include <QDebug>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

namespace quelvane::ui {
namespace {

const QString presets_table = QStringLiteral("roaster_presets");
const QString makers_table = QStringLiteral("manufacturers");
const QString log_prefix = QStringLiteral("[preset-sync]");
const QString id_column = QStringLiteral("id");

}  // namespace

PresetSync::PresetSync(SyncServices services, PresetStore &presets, QObject *parent)
    : QObject(parent), m_services(services), m_presets(presets), m_deletions(services.backend)
{
}

void PresetSync::followStore()
{
    // The store may run the catalogue source after this object is gone; the guarded pointer turns
    // that into an empty list instead of a call on a destroyed object.
    QPointer self(this);
    m_presets.setCatalogueSource([self]() -> QCoro::Task<QList<RoasterPreset>> {
        if (!self)
            co_return QList<RoasterPreset>{};
        co_return co_await self->catalogue();
    });
    // Each push or deletion is started and left to finish on its own, and its result is dropped;
    // with `this` as the context, both connections end when this object is destroyed.
    connect(&m_presets, &PresetStore::presetWritten, this,
            [this](const RoasterPreset &preset) { QCoro::connect(push(preset), this, [](bool) {}); });
    connect(&m_presets, &PresetStore::presetDeleted, this,
            [this](const QString &id) { QCoro::connect(sendDeletion(id), this, [] {}); });
}

QCoro::Task<QList<RoasterPreset>> PresetSync::catalogue()
{
    QList<RoasterPreset> presets;
    if (!m_services.tables.configured())
        co_return presets;
    RemoteQuery query;
    query.filters.push_back(RemoteFilter::eq(QStringLiteral("source"), RoasterPreset::built_in));
    const auto rows = co_await m_services.tables.select_all(presets_table, std::move(query));
    if (!rows.ok()) {
        qWarning().noquote() << "[usePresets] failed to fetch admin presets" << rows.error().message;
        co_return presets;
    }
    for (const QJsonValue &row : rows.value()) {
        // A row that fromAdminRow cannot turn into a preset comes back with an empty id and is
        // skipped, so one bad row does not cost the whole catalogue.
        RoasterPreset preset = fromAdminRow(to_json_value(row));
        if (!preset.id.isEmpty())
            presets.append(std::move(preset));
    }
    // The query asks for no order, so the list is sorted here by name with QString's operator<,
    // which is case-sensitive.
    std::sort(presets.begin(), presets.end(), [](const RoasterPreset &a, const RoasterPreset &b) { return a.name < b.name; });
    co_return presets;
}

QCoro::Task<PresetLookup> PresetSync::fetchPresetById(QString id)
{
    // An unconfigured service is reported like a failed read, not like a missing row, which
    // returns the default lookup below.
    if (!m_services.tables.configured())
        co_return PresetLookup{std::nullopt, true};
    RemoteQuery query;
    query.filters.push_back(RemoteFilter::eq(id_column, id));
    const auto row = co_await m_services.tables.select_single(presets_table, std::move(query));
    if (!row.ok()) {
        // No such row is an answer, not a failure: the caller says "not found" and goes on.
        if (row.error().code == QStringLiteral("PGRST116"))
            co_return PresetLookup{};
        qWarning().noquote() << "[preset-sync] fetchPresetById failed:" << row.error().message;
        co_return PresetLookup{std::nullopt, true};
    }
    RoasterPreset preset = fromAdminRow(to_json_value(row.value()));
    if (preset.id.isEmpty()) {
        qWarning().noquote() << "[preset-sync] fromAdminRow failed for:" << id;
        co_return PresetLookup{std::nullopt, true};
    }
    co_return PresetLookup{std::move(preset), false};
}

QCoro::Task<bool> PresetSync::push(RoasterPreset preset)
{
    // Built-in presets belong to the catalogue and are never pushed; a false result also covers
    // pushes being turned off.
    if (preset.isBuiltIn() || !auto_sync_enabled(m_services))
        co_return false;
    QPointer self(this);
    const SyncAccount account = co_await sync_account(m_services, log_prefix);
    if (!self || !account.ok())
        co_return false;
    // The row carries the account's user id, and the upsert on the id column overwrites the remote
    // copy when one exists.
    QJsonArray rows{preset_to_remote(preset, account.user_id)};
    const auto pushed = co_await m_services.tables.upsert(presets_table, std::move(rows), id_column);
    if (!pushed.ok()) {
        qWarning().noquote() << "[preset-sync] push failed:" << pushed.error().message;
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> PresetSync::sendDeletion(QString id)
{
    QPointer self(this);
    const SyncAccount account = co_await sync_account(m_services, log_prefix);
    if (!self || !account.ok())
        co_return;
    // Matching on the account's user id as well as the preset id limits the delete to the
    // signed-in user's own row.
    std::vector<RemoteFilter> filters{RemoteFilter::eq(id_column, id),
                                      RemoteFilter::eq(QStringLiteral("user_id"), account.user_id)};
    const auto removed = co_await m_services.tables.remove(presets_table, std::move(filters));
    if (!self)
        co_return;
    if (!removed.ok()) {
        qWarning().noquote() << "[preset-sync] remote delete failed (will retry on next sync):" << removed.error().message;
        co_return;
    }
    // The recorded deletion is cleared only after the server answered without error; after a
    // failure it stays in the log for a later sync to send.
    co_await m_deletions.clear(presets_table, id);
}

QCoro::Task<void> PresetSync::loadManufacturers()
{
    if (!m_services.tables.configured())
        co_return;
    QPointer self(this);
    RemoteQuery query;
    query.order = QStringLiteral("name.asc,id.asc");
    const auto rows = co_await m_services.tables.select_all(makers_table, std::move(query));
    if (!self)
        co_return;
    if (!rows.ok()) {
        qWarning().noquote() << "[manufacturer] fetch failed:" << rows.error().message;
        co_return;
    }
    QList<Manufacturer> makers;
    for (const QJsonValue &value : rows.value()) {
        const QJsonObject row = value.toObject();
        makers.append(Manufacturer{row.value(QStringLiteral("id")).toString(), row.value(QStringLiteral("name")).toString(),
                                   row.value(QStringLiteral("logo_url")).toString(),
                                   row.value(QStringLiteral("country")).toString()});
    }
    // The list is replaced only after a successful read, so a failed read keeps the makers read
    // before.
    m_manufacturers = std::move(makers);
    Q_EMIT manufacturersChanged();
}

std::optional<Manufacturer> PresetSync::manufacturer(const QString &name) const
{
    // This is a linear scan, so when two makers share a name apart from case, the first in the
    // list wins.
    for (const Manufacturer &maker : m_manufacturers) {
        if (maker.name.compare(name, Qt::CaseInsensitive) == 0)
            return maker;
    }
    return std::nullopt;
}

QByteArray PresetSync::logo(const QString &manufacturer_name)
{
    const auto maker = manufacturer(manufacturer_name);
    if (!maker)
        return {};
    const QUrl address(maker->logoUrl);
    // Only http and https addresses are fetched; an invalid or other address gives no logo and
    // starts no download.
    if (!address.isValid() || (address.scheme() != QStringLiteral("https") && address.scheme() != QStringLiteral("http")))
        return {};
    const auto known = m_logos.constFind(maker->logoUrl);
    if (known != m_logos.cend())
        return *known;
    // An empty entry is stored before the request, so calls made while the download runs return
    // empty without starting a second one. After a failure the entry stays empty and the download
    // is never retried.
    m_logos.insert(maker->logoUrl, QByteArray());
    QNetworkReply *reply = m_images.get(QNetworkRequest(address));
    connect(reply, &QNetworkReply::finished, this, [this, reply, url = maker->logoUrl] {
        reply->deleteLater();
        QByteArray picture = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
        if (!picture.isEmpty()) {
            m_logos.insert(url, picture);
            // Views that asked earlier got an empty picture; this signal lets them ask again and
            // find the bytes.
            Q_EMIT manufacturersChanged();
        } else {
            qWarning().noquote() << "[manufacturer] logo failed to load:" << url;
        }
    });
    return {};
}

}  // namespace quelvane::ui

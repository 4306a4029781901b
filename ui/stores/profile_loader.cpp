/*
 * Turns a stored profile into playback. load reads the profile's triggers from the database when
 * none were passed, converts the profile into a LoadedProfile and hands it with its setpoints and
 * triggers to PlaybackStore::loadProfile. If the profile names a reference roast, load_reference
 * then reads that batch and its events, builds an overlay curve from them and passes it to the
 * background sink. Database failures are logged with qWarning and do not stop the steps after
 * them.
 */
#include "stores/profile_loader.h"

#include "data/row_fields.h"
#include "data/timestamps.h"
#include "stores/playback_store.h"

namespace quelvane::ui {

ProfileLoader::ProfileLoader(BackendClient *backend, PlaybackStore &playback, BackgroundSink background)
    : m_db(backend), m_playback(playback), m_background(std::move(background))
{
}

QCoro::Task<void> ProfileLoader::load(Profile profile, std::vector<ProfileTrigger> triggers)
{
    // An empty list counts as none passed; without a database the profile loads with no triggers.
    if (triggers.empty() && m_db.available()) {
        auto rows = co_await m_db.query(
            QString::fromUtf8("SELECT * FROM profile_triggers WHERE profile_id = ?1 ORDER BY display_order ASC"),
            id_params(profile.id));
        // On a failed read the profile still loads, with no triggers.
        if (!rows.ok())
            qWarning("[ProfileLoad] Failed to load triggers from DB: %s", qUtf8Printable(rows.error().message));
        else
            for (const Json &row : rows.value())
                triggers.push_back(ProfileTrigger::from_row(row));
    }
    LoadedProfile loaded;
    loaded.id = profile.id.toStdString();
    loaded.name = profile.name.toStdString();
    // Optional fields are copied only when present; an empty bean id is also left unset.
    if (profile.productId)
        loaded.product_id = profile.productId->toStdString();
    if (profile.productName)
        loaded.product_name = profile.productName->toStdString();
    loaded.charge_temp = profile.chargeTemp;
    loaded.start_weight = profile.startWeight;
    loaded.expected_weight_loss = profile.expectedWeightLoss;
    if (profile.beanId && !profile.beanId->isEmpty())
        loaded.bean_id = profile.beanId->toStdString();
    // Playback is loaded before the reference read, so setpoints and triggers apply without
    // waiting for the background.
    m_playback.loadProfile(std::move(loaded), profile.setpoints, std::move(triggers));
    // Skipped when the id is absent or empty, or no database is available.
    if (profile.referenceRoastId && !profile.referenceRoastId->isEmpty() && m_db.available())
        co_await load_reference(*profile.referenceRoastId, profile.name);
}

QCoro::Task<void> ProfileLoader::load_reference(QString batch_id, QString profile_name)
{
    auto rows = co_await m_db.query(
        QString::fromUtf8("SELECT data_points_json, control_events_json, name, first_crack_temp, drop_temp, roasting_time, "
                          "charge_weight, roaster_name FROM roast_sessions WHERE id = ?1"),
        id_params(batch_id));
    // Zero rows and a failed query both stop here, with different log messages.
    if (!rows.ok() || rows.value().empty()) {
        qWarning("[ProfileLoad] Failed to load reference roast as background: %s",
                 rows.ok() ? "batch not found" : qUtf8Printable(rows.error().message));
        co_return;
    }
    auto events = co_await m_db.query(QString::fromUtf8("SELECT event_type, time FROM roast_events WHERE session_id = ?1"),
                                      id_params(batch_id));
    // Unreadable events only leave the curve without charge, first crack and drop times.
    if (!events.ok())
        qWarning("[ProfileLoad] reference roast events unreadable: %s", qUtf8Printable(events.error().message));

    const Json &row = rows.value().front();
    StoredBatchOverlaySource source;
    source.id = batch_id.toStdString();
    const QString name = row_text(row, "name").value_or(QString());
    // A batch with an empty or missing name is shown under the profile's name.
    source.name = (name.isEmpty() ? profile_name : name).toStdString();
    source.dataPoints = row.value("data_points_json", Json());
    source.controlEvents = row.value("control_events_json", Json());
    source.firstCrackTemp = row_number(row, "first_crack_temp");
    source.dropTemp = row_number(row, "drop_temp");
    source.roastingTime = row_number(row, "roasting_time");
    source.chargeWeight = row_number(row, "charge_weight");
    if (const auto roaster = row_text(row, "roaster_name"))
        source.roasterName = roaster->toStdString();
    // The import time is the current time from a default clock.
    source.importedAt = now_text({}).toStdString();
    if (events.ok()) {
        for (const Json &event : events.value()) {
            const QString type = row_text(event, "event_type").value_or(QString());
            const auto time = row_number(event, "time");
            // Only charge, fc_start and drop rows are used; with two rows of one type the later
            // one read wins.
            if (type == QLatin1String("charge"))
                source.chargeEventTime = time;
            else if (type == QLatin1String("fc_start"))
                source.firstCrackEventTime = time;
            else if (type == QLatin1String("drop"))
                source.dropEventTime = time;
        }
    }
    // A batch without stored points gives no background; the setpoints and triggers apply all the same.
    if (auto curve = overlay_from_stored_batch(source); curve && m_background)
        m_background(std::move(*curve));
}

}  // namespace quelvane::ui

/*
 * Builds the roasting header's connection text. roaster_description picks one address from the
 * roaster record in a fixed order and appends the poll interval. connection_banner_text combines
 * that description with the device status, the loaded profile's name and the time the connection
 * was lost, and returns the text with a connected flag. ConnectionBanner recomputes everything on
 * device, status and playback changes, then sets the text and a green or red background.
 */
#include "screens/roasting/connection_banner.h"

#include "data/roaster.h"
#include "services/translator.h"
#include "stores/device_store.h"
#include "stores/playback_store.h"

namespace quelvane::ui {
namespace {

QString with_port(const QString &host, const std::optional<int> &port)
{
    // Example: host "roaster" with port 8080 gives "roaster:8080"; with no port the host stands
    // alone.
    return port ? host + QLatin1Char(':') + QString::number(*port) : host;
}

}  // namespace

QString roaster_description(const Json &json, std::optional<int> poll_interval_ms)
{
    const Roaster roaster = roaster_from_json(json);
    QString address;
    // The external address is only used when external access is on and the address is not empty;
    // an empty address drops through to the next one. The wired address takes defaultPort.
    if (roaster.useExternalAccess && roaster.externalAccessUrl && !roaster.externalAccessUrl->isEmpty())
        address = with_port(*roaster.externalAccessUrl, roaster.externalPort);
    else if (roaster.wifiAddress && !roaster.wifiAddress->isEmpty())
        address = with_port(*roaster.wifiAddress, roaster.wifiPort);
    else if (roaster.ipAddress && !roaster.ipAddress->isEmpty())
        address = with_port(*roaster.ipAddress, roaster.defaultPort);
    QString text = roaster.name;
    if (!address.isEmpty())
        text += QStringLiteral(" - ") + address;
    // Example: name "R1", address "roaster:8080" and 500 ms give "R1 - roaster:8080, 500ms"; with
    // no address the name is followed directly by the interval.
    if (poll_interval_ms)
        text += QStringLiteral(", ") + QString::number(*poll_interval_ms) + QStringLiteral("ms");
    return text;
}

BannerText connection_banner_text(const Translator &translator, const QString &status, const std::optional<Json> &roaster,
                                  std::optional<int> poll_interval_ms, const std::optional<std::string> &profile_name,
                                  const std::optional<QDateTime> &lost_since)
{
    const auto t = [&](const char *key) { return translator.t(QStringLiteral("roasting:banner.") + QLatin1String(key)); };
    // Having no roaster takes precedence over any status and always counts as not connected.
    if (!roaster)
        return {t("noRoaster"), false};
    const QString description = roaster_description(*roaster, poll_interval_ms);
    // Any status string other than DeviceStore::connected is shown as lost.
    if (status != DeviceStore::connected) {
        // When a loss time is known it is shown as HH:mm:ss; the description follows after one
        // space in either form.
        const QString lost = lost_since ? translator.t(QStringLiteral("roasting:banner.lostSince"),
                                                       {{QStringLiteral("time"), lost_since->toString(QStringLiteral("HH:mm:ss"))}})
                                        : t("lost");
        return {lost + QLatin1Char(' ') + description, false};
    }
    QString text = t("connected") + QStringLiteral(" : ") + description;
    // The profile name only appears while connected.
    if (profile_name)
        text += QStringLiteral(" / ") + t("profile") + QStringLiteral(" : ") + QString::fromStdString(*profile_name);
    return {text, true};
}

ConnectionBanner::ConnectionBanner(UiContext &context, QWidget *parent) : QLabel(parent), m_context(context)
{
    setObjectName(QStringLiteral("connectionBanner"));
    setTextFormat(Qt::PlainText);  // roaster and profile names are the user's text
    setWordWrap(true);
    setMinimumWidth(160);
    setMaximumWidth(360);
    connect(&m_context.device, &DeviceStore::changed, this, &ConnectionBanner::refresh);
    connect(&m_context.device, &DeviceStore::statusChanged, this, &ConnectionBanner::refresh);
    // Without a playback store the banner never shows a profile.
    if (m_context.playback)
        connect(m_context.playback, &PlaybackStore::changed, this, &ConnectionBanner::refresh);
    refresh();
}

void ConnectionBanner::refresh()
{
    // Every refresh reads all of its state afresh, so any one of the connected signals is enough
    // to update it.
    const auto &profile = m_context.playback ? m_context.playback->loadedProfile() : std::nullopt;
    const BannerText banner =
        connection_banner_text(m_context.translator, m_context.device.status(), m_context.device.activeRoaster(),
                               m_context.device.activePollIntervalMs(),
                               profile ? std::optional(profile->name) : std::nullopt, m_context.device.lostSince());
    setText(banner.text);
    // The stylesheet is set again on each refresh; only the background colour depends on the
    // connected flag.
    setStyleSheet(QStringLiteral("QLabel#connectionBanner { color: white; background: %1; border-radius: 6px;"
                                 " padding: 4px 10px; font-weight: 600; }")
                      .arg(banner.connected ? QStringLiteral("#15803d") : QStringLiteral("#b91c1c")));
}

}  // namespace quelvane::ui

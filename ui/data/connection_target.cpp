/*
 * Chooses the address a roaster is reached at and builds the request objects sent to the backend
 * for connecting and probing. connection_target ranks external access first, then wireless, then
 * the wired address. Both requests use that target and the backend's name for the protocol.
 */
#include "data/connection_target.h"

namespace quelvane::ui {
namespace {

bool has_text(const std::optional<QString> &value)
{
    // A value holding only blanks counts as unset.
    return value && !value->trimmed().isEmpty();
}

}  // namespace

ConnectionTarget connection_target(const Roaster &r)
{
    // External access needs both the flag and a non-blank URL. With the flag set but a blank URL,
    // the choice falls through to wireless.
    if (r.useExternalAccess && has_text(r.externalAccessUrl))
        return {ConnectionTarget::Mode::External, *r.externalAccessUrl, r.externalPort, r.externalSamplingInterval};
    if (has_text(r.wifiAddress))
        return {ConnectionTarget::Mode::Wireless, *r.wifiAddress, r.wifiPort, r.wifiSamplingInterval};
    // The wired fallback may carry an empty host when no IP address is stored.
    return {ConnectionTarget::Mode::Wired, r.ipAddress.value_or(QString()), r.defaultPort, r.samplingInterval};
}

// Maps the roaster's protocol names to the backend's: "fidget" becomes "phidget" and "websocket"
// becomes "artisan". Any other name, including an unknown one, gives "modbus".
QString backend_protocol(const QString &protocol)
{
    if (protocol == QStringLiteral("s7"))
        return QStringLiteral("s7");
    if (protocol == QStringLiteral("fidget"))
        return QStringLiteral("phidget");
    if (protocol == QStringLiteral("websocket"))
        return QStringLiteral("artisan");
    return QStringLiteral("modbus");
}

Json connect_request(const Roaster &r)
{
    const ConnectionTarget target = connection_target(r);
    Json request = Json::object();
    request["portName"] = r.portName.value_or(QString()).toStdString();
    request["baudRate"] = r.baudRate.value_or(19200);
    request["protocol"] = backend_protocol(r.protocol).toStdString();
    request["ipAddress"] = target.host.toStdString();
    // The port and the poll interval are left out of the request when the chosen target has none.
    if (target.port)
        request["port"] = *target.port;
    request["connectionType"] = r.connectionType.toStdString();
    if (r.registerMap)
        request["registerMap"] = r.registerMap->dump();
    if (target.pollIntervalMs)
        request["pollIntervalMs"] = *target.pollIntervalMs;
    return request;
}

Json probe_request(const Roaster &r)
{
    const ConnectionTarget target = connection_target(r);
    Json request = Json::object();
    request["ip"] = target.host.toStdString();
    request["protocol"] = backend_protocol(r.protocol).toStdString();
    if (target.port)
        request["port"] = *target.port;
    return request;
}

}  // namespace quelvane::ui

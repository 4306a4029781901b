#pragma once

#include "lib/json.h"
#include "widgets/screen_context.h"

#include <QDateTime>
#include <QLabel>

#include <optional>

namespace quelvane::ui {

/// The roaster as the banner names it: its name, " - " and the address the connection uses (the
/// external address, else the Wi-Fi one, else the wired one, each with its port when set), then
/// ", " and the poll interval in ms when one is known.
QString roaster_description(const Json &roaster, std::optional<int> poll_interval_ms);

struct BannerText
{
    QString text;
    bool connected = false;
};

/// "Connected : <roaster>" (with " / Profile : <name>" while one is loaded), "Connection lost
/// <roaster>" for an active roaster not connected ("Connection lost since <time> <roaster>" when it
/// was connected before), or "No roaster selected".
BannerText connection_banner_text(const Translator &translator, const QString &status, const std::optional<Json> &roaster,
                                  std::optional<int> poll_interval_ms, const std::optional<std::string> &profile_name,
                                  const std::optional<QDateTime> &lost_since = std::nullopt);

/// The connection banner of the roasting screen's header: green while connected, red otherwise.
class ConnectionBanner : public QLabel
{
    Q_OBJECT

public:
    explicit ConnectionBanner(UiContext &context, QWidget *parent = nullptr);

    void refresh();

private:
    UiContext &m_context;
};

}  // namespace quelvane::ui

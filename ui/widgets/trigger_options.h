#pragma once

#include "roasting/command_map.h"
#include "roasting/event_settings.h"
#include "widgets/screen_context.h"

#include <QList>
#include <QString>

#include <optional>
#include <string>

namespace quelvane::ui {

struct TriggerConditionOption
{
    QString key;    ///< "time", "bt_ror", a sensor key, or "profile_event"
    QString label;  ///< user text when it is a sensor's name
    QString unit;
};

struct TriggerActionOption
{
    QString key;  ///< a command id or "notification"
    QString label;
    QString unit;
    bool isSwitch = false;
    double min = 0;
    std::optional<double> max;
    double step = 1;
};

/// What the trigger editor offers for a profile's roaster.
struct TriggerOptions
{
    QList<TriggerConditionOption> conditions;
    QList<TriggerActionOption> actions;
    QStringList events;  ///< event types of the profile-event condition
};

/// The options from a roaster's register map and command maps (a roaster without maps of its own
/// uses its preset's), and the automatic detections that are switched on.
TriggerOptions trigger_options(UiContext &context, const std::optional<QString> &roaster_id, const AutoDetect &detect);

/// The label of a condition kind or action key: its translation when one exists, else the given
/// fallback (a sensor or command label), else the key.
QString trigger_label(const Translator &tr, const QString &group, const QString &key, const QString &fallback = {});

/// A condition's comparison as written in a trigger's summary (">=", "<=", ">", "<", "=").
QString comparison_symbol(const std::string &operation);

}  // namespace quelvane::ui

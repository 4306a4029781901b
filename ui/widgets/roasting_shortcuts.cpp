/*
 * Maps the six roast events to digit keys through one fixed table, and turns keys and events into
 * translated text for tool tips and the shortcuts list. Lookups in both directions scan the same
 * table; its keys and its events are each distinct, so each lookup has at most one match.
 */
#include "widgets/roasting_shortcuts.h"

#include "services/translator.h"

#include <QKeySequence>

#include <array>

namespace quelvane::ui {
namespace {

// Digits 1 to 6 in roast order, charge first and drop last; event_shortcuts hands out this table
// as it stands, so callers see this order.
constexpr std::array<EventShortcut, 6> shortcuts{{
    {EventType::charge, Qt::Key_1},
    {EventType::dry_end, Qt::Key_2},
    {EventType::fc_start, Qt::Key_3},
    {EventType::fc_end, Qt::Key_4},
    {EventType::sc_start, Qt::Key_5},
    {EventType::drop, Qt::Key_6},
}};

// The header spells Space as a plain number; this check fails the build if it ever differs from
// Qt's key code.
static_assert(record_shortcut_key == Qt::Key_Space);

}  // namespace

std::span<const EventShortcut> event_shortcuts()
{
    return shortcuts;
}

// A linear scan over the six entries; a key with no event, Space included, gives nullopt.
std::optional<EventType> event_for_shortcut(int key)
{
    for (const auto &shortcut : shortcuts)
        if (shortcut.key == key)
            return shortcut.event;
    return std::nullopt;
}

std::optional<int> shortcut_for_event(EventType event)
{
    for (const auto &shortcut : shortcuts)
        if (shortcut.event == event)
            return shortcut.key;
    return std::nullopt;
}

QString shortcut_key_text(const Translator &translator, int key)
{
    // Space is named through the translator; every other key takes Qt's platform-native name, such
    // as "1" for Qt::Key_1.
    if (key == record_shortcut_key)
        return translator.t(QStringLiteral("roasting:shortcuts.space"));
    return QKeySequence(key).toString(QKeySequence::NativeText);
}

QString shortcut_tool_tip(const Translator &translator, const QString &what, int key)
{
    return translator.t(QStringLiteral("roasting:shortcuts.toolTip"),
                        {{QStringLiteral("action"), what}, {QStringLiteral("key"), shortcut_key_text(translator, key)}});
}

QString shortcut_event_name(const Translator &translator, EventType event)
{
    const auto key = to_string(event);
    // The translation key is the prefix followed by the event's to_string name, converted using
    // its explicit size, not a terminator.
    return translator.t(QStringLiteral("roasting:shortcuts.event.") + QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
}

}  // namespace quelvane::ui

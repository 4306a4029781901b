#pragma once

#include "roasting/roast_event.h"

#include <QString>

#include <optional>
#include <span>

namespace quelvane::ui {

class Translator;

/// The keys of keyboard-first roasting. Digits in roast order: they sit in the same place on every
/// keyboard layout and input method, where letters do not.
struct EventShortcut
{
    EventType event;
    int key;  ///< a `Qt::Key`
};

/// Space starts and stops recording, with the record button's hold rule.
inline constexpr int record_shortcut_key = 0x20;  // Qt::Key_Space

std::span<const EventShortcut> event_shortcuts();
std::optional<EventType> event_for_shortcut(int key);
std::optional<int> shortcut_for_event(EventType event);

/// The key as a roaster reads it on a tool tip or in the shortcuts list ("Space", "1", …).
QString shortcut_key_text(const Translator &translator, int key);
/// A button's tool tip naming what it does and its key ("Drop (6)").
QString shortcut_tool_tip(const Translator &translator, const QString &what, int key);
/// The event's name in the shortcuts list ("First crack start").
QString shortcut_event_name(const Translator &translator, EventType event);

}  // namespace quelvane::ui

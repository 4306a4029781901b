/*
 * Builds a settings panel that lists the roasting screen's keys in a two-column grid inside a
 * titled group box. Each row pairs a key's display text with the translated action it performs:
 * the record key comes first, then every event shortcut in the order event_shortcuts gives them. A
 * word-wrapped hint spans both columns below the rows.
 */
#include "screens/settings/shortcuts_section.h"

#include "services/translator.h"
#include "widgets/roasting_shortcuts.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace quelvane::ui {

ShortcutsSection::ShortcutsSection(const Translator &translator, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shortcutsSection"));
    // Every text is looked up under the "roasting:shortcuts." prefix, so "title" becomes the key
    // "roasting:shortcuts.title".
    const auto t = [&](const char *key) { return translator.t(QStringLiteral("roasting:shortcuts.") + QLatin1String(key)); };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *box = new QGroupBox(t("title"), this);
    auto *grid = new QGridLayout(box);
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(16);
    int row = 0;
    // Captures `row` by reference and advances it, so the hint added after the loop lands on the
    // first free row.
    const auto add = [&](int key, const QString &action) {
        auto *key_label = new QLabel(shortcut_key_text(translator, key), box);
        key_label->setObjectName(QStringLiteral("shortcutKey"));
        key_label->setTextFormat(Qt::PlainText);
        key_label->setAlignment(Qt::AlignCenter);
        key_label->setMinimumWidth(72);
        auto *action_label = new QLabel(action, box);
        action_label->setTextFormat(Qt::PlainText);
        grid->addWidget(key_label, row, 0);
        grid->addWidget(action_label, row, 1);
        ++row;
    };
    add(record_shortcut_key, t("record"));
    for (const auto &shortcut : event_shortcuts())
        add(shortcut.key, shortcut_event_name(translator, shortcut.event));
    auto *hint = new QLabel(t("hint"), box);
    hint->setObjectName(QStringLiteral("mutedText"));
    hint->setWordWrap(true);
    grid->addWidget(hint, row, 0, 1, 2);
    column->addWidget(box);
}

}  // namespace quelvane::ui

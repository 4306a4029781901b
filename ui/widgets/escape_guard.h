#pragma once

#include <QStringList>

class QDialog;
class QWidget;

namespace quelvane::ui {

class Translator;

/// What the fields under `root` hold now (texts, choices, ticks, numbers), to tell whether anything
/// was edited since.
QStringList form_state(const QWidget &root);

/// Escape closes `dialog` at once while its fields still hold what they hold now; once something was
/// typed or chosen it first asks whether to throw that away, so a stray key loses no work. Cancel
/// still closes at once: it says what it does. Call it once the dialog's fields are filled in.
void ask_before_escape_loses_edits(QDialog &dialog, const Translator &translator);

}  // namespace quelvane::ui

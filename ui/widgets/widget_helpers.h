#pragma once

#include <QLabel>
#include <QString>

namespace quelvane::ui {

/// A label that shows its text as it is: names typed by users are never read as markup.
QLabel *plain_label(const QString &text, QWidget *parent, const char *objectName = nullptr);

/// The first letters of the first two words of a maker's name (split on blanks and hyphens),
/// upper-cased: the tile shown where no logo is.
QString initials(const QString &manufacturer);

/// Fills `owner` with a frameless scroll area and returns the widget inside it, which grows with the
/// area: the page a tall tab lays its rows on.
QWidget *scrolled_page(QWidget *owner);

}  // namespace quelvane::ui

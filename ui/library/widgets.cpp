/*
 * Small widget and text helpers for the library views.
 */
#include "library/widgets.h"

#include <QRegularExpression>

namespace quelvane::ui {

QLabel *plain_label(const QString &text, QWidget *parent, const char *objectName)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    if (objectName != nullptr)
        label->setObjectName(QString::fromLatin1(objectName));
    return label;
}

// Runs of blanks or hyphens split words; the first letters of at most two are uppercased, so
// 'north-star works' gives 'NS'.
QString initials(const QString &manufacturer)
{
    static const QRegularExpression separators(QStringLiteral("[\\s-]+"));
    QString letters;
    for (const QString &word : manufacturer.split(separators, Qt::SkipEmptyParts).mid(0, 2))
        letters += word.at(0).toUpper();
    return letters;
}

}  // namespace quelvane::ui

#include "widgets/widget_helpers.h"

#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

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

QString initials(const QString &manufacturer)
{
    static const QRegularExpression separators(QStringLiteral("[\\s-]+"));
    QString letters;
    for (const QString &word : manufacturer.split(separators, Qt::SkipEmptyParts).mid(0, 2))
        letters += word.at(0).toUpper();
    return letters;
}

QWidget *scrolled_page(QWidget *owner)
{
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(owner);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes to the fields on the page, which it scrolls into view; the area is no stop of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *page = new QWidget(scroll);
    scroll->setWidget(page);
    outer->addWidget(scroll);
    return page;
}

}  // namespace quelvane::ui

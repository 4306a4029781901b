/*
 * Draws the footer of a paged list and turns clicks into requests: the four buttons emit the page
 * to go to, the size chooser emits the chosen size, and the owner is expected to answer by calling
 * show_window. show_window stores the current page and page count that the previous, next and last
 * buttons count from. Until the first show_window, the defaults of page 1 of 1 make those buttons
 * ask for pages 0, 2 and 1.
 */
#include "screens/profiles/page_bar.h"

#include "services/translator.h"
#include "widgets/widget_helpers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

#include <algorithm>

namespace quelvane::ui {

PageBar::PageBar(const Translator &translator, QString range_key, const QString &name, QWidget *parent)
    : QWidget(parent), m_translator(translator), m_range_key(std::move(range_key))
{
    setObjectName(name + QStringLiteral("PageBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_range = plain_label(QString(), this);
    m_range->setObjectName(name + QStringLiteral("Range"));
    row->addWidget(m_range, 1);
    m_page_size = new QComboBox(this);
    m_page_size->setObjectName(name + QStringLiteral("PageSize"));
    m_page_size->setAccessibleName(m_translator.t(QStringLiteral("common:pager.pageSize")));
    // Each item carries its size as data; show_window looks it up with findData, and the activated
    // handler reads it back.
    for (int size : page_sizes)
        m_page_size->addItem(QString::number(size), size);
    row->addWidget(m_page_size);
    const auto button = [&](const char *text, const char *part) {
        auto *b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(name + QString::fromLatin1(part));
        b->setFixedWidth(36);
        // "«" read out says nothing of where it goes.
        QString key = QString::fromLatin1(part);
        // Lowering the first letter turns a part such as "FirstPage" into the key
        // "common:pager.firstPage".
        key[0] = key[0].toLower();
        b->setAccessibleName(m_translator.t(QStringLiteral("common:pager.") + key));
        row->addWidget(b);
        return b;
    };
    m_first = button("«", "FirstPage");
    m_previous = button("‹", "PreviousPage");
    m_page = plain_label(QString(), this);
    m_page->setObjectName(name + QStringLiteral("Page"));
    row->addWidget(m_page);
    m_next = button("›", "NextPage");
    m_last = button("»", "LastPage");

    // activated fires only on a user's choice, so the setCurrentIndex call in show_window never
    // emits pageSizeChosen.
    connect(m_page_size, &QComboBox::activated, this, [this] { Q_EMIT pageSizeChosen(m_page_size->currentData().toInt()); });
    connect(m_first, &QPushButton::clicked, this, [this] { Q_EMIT pageRequested(1); });
    // Previous and next count from the page last shown. show_window disables them at the ends, so
    // from the buttons they never ask for a page before 1 or after the last.
    connect(m_previous, &QPushButton::clicked, this, [this] { Q_EMIT pageRequested(m_current - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { Q_EMIT pageRequested(m_current + 1); });
    connect(m_last, &QPushButton::clicked, this, [this] { Q_EMIT pageRequested(m_pages); });
}

int PageBar::valid_page_size(int size)
{
    // For example, 30 gives 25 and 50 stays 50.
    return std::ranges::find(page_sizes, size) != page_sizes.end() ? size : 25;
}

void PageBar::show_window(const PageWindow &window, int total, int page_size)
{
    m_current = window.page;
    m_pages = window.pages;
    // With 57 rows, first 50 and count 7, the range reads 51 to 57 of 57. With no rows the start
    // is 0 rather than first + 1.
    m_range->setText(m_translator.t(m_range_key, {{QStringLiteral("start"), QString::number(total == 0 ? 0 : window.first + 1)},
                                                  {QStringLiteral("end"), QString::number(window.first + window.count)},
                                                  {QStringLiteral("total"), QString::number(total)}}));
    // A size that is not in the list gives index -1, which leaves the chooser blank.
    m_page_size->setCurrentIndex(m_page_size->findData(page_size));
    m_page->setText(QStringLiteral("%1 / %2").arg(window.page).arg(window.pages));
    // On page 1 of 1 all four buttons are disabled.
    m_first->setEnabled(window.page > 1);
    m_previous->setEnabled(window.page > 1);
    m_next->setEnabled(window.page < window.pages);
    m_last->setEnabled(window.page < window.pages);
}

}  // namespace quelvane::ui

#pragma once

#include "screens/profiles/profile_list.h"

#include <QWidget>

#include <array>

class QComboBox;
class QLabel;
class QPushButton;

namespace quelvane::ui {

class Translator;

/// The footer of a paged list: the shown range with the total, the page size (10, 25, 50 or 100),
/// first, previous, "page / pages", next and last. It only shows a page and asks for another.
class PageBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::array<int, 4> page_sizes{10, 25, 50, 100};

    /// `range_key` is the text of the range with {{start}}, {{end}} and {{total}}; `name` prefixes
    /// the object names of the parts ("<name>Range", "<name>PageSize", "<name>Page", "<name>FirstPage" …).
    PageBar(const Translator &translator, QString range_key, const QString &name, QWidget *parent = nullptr);

    /// Shows `window` of a list of `total` rows at `page_size` rows a page.
    void show_window(const PageWindow &window, int total, int page_size);

    /// A page size from the list above, else the default of 25.
    static int valid_page_size(int size);

Q_SIGNALS:
    void pageRequested(int page);
    void pageSizeChosen(int size);

private:
    const Translator &m_translator;
    QString m_range_key;
    QLabel *m_range = nullptr;
    QComboBox *m_page_size = nullptr;
    QLabel *m_page = nullptr;
    QPushButton *m_first = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_last = nullptr;
    int m_current = 1;
    int m_pages = 1;
};

}  // namespace quelvane::ui

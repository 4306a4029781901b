#pragma once

#include "data/batch_session.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QLocale>
#include <QSet>
#include <QStringList>

#include <functional>
#include <span>
#include <vector>

namespace quelvane::ui {

/// The batch list as a table over the filtered, sorted rows of one page: column 0 is the selection
/// check box, then the visible columns. Searching, sorting and paging work on indices into the batch
/// list, so a keystroke over 10,000 batches scans precomputed texts and copies no record.
class BatchListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using HeaderText = std::function<QString(const QString &column)>;

    explicit BatchListModel(HeaderText header_text, QLocale locale = QLocale(), QObject *parent = nullptr);

    void setSessions(const QList<RoastSession> &sessions);
    /// How a batch waiting for a push is marked beside its check box.
    void setPendingMarker(QIcon icon, QString tooltip);
    /// A new search also empties the selection: a batch the search hides must not be deleted unseen.
    void setSearch(const QString &text);
    void setVisibleColumns(const QStringList &columns);
    /// The sorted column flips its direction; another column sorts descending.
    void sortBy(const QString &column);
    void setPageSize(int size);
    void setPage(int page);

    const QString &search() const { return m_search; }
    const QStringList &visibleColumns() const { return m_columns; }
    const QString &sortColumn() const { return m_sort_column; }
    bool sortDescending() const { return m_descending; }
    int pageSize() const { return m_page_size; }
    /// The page shown (a page beyond the last shows the last).
    int page() const;
    int pageCount() const;
    int matchCount() const { return static_cast<int>(m_order.size()); }
    /// Every batch of the list, matching the search or not.
    const QList<RoastSession> &sessions() const { return m_sessions; }
    /// Indices into `sessions()` of the batches the search matches, on every page, in display order.
    std::span<const int> matches() const { return m_order; }
    /// "{from} - {to} of {total}" as numbers.
    struct Range
    {
        int from = 0;
        int to = 0;
        int total = 0;
    };
    Range range() const;

    /// The batch on a row of the page.
    const RoastSession &sessionAt(int row) const;
    const QSet<QString> &selection() const { return m_selected; }
    void setSelected(const QString &id, bool selected);
    void clearSelection();
    /// Whether the page has rows and all of them are selected.
    bool pageSelected() const;
    void setPageSelected(bool selected);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

Q_SIGNALS:
    void selectionChanged();
    void pagingChanged();
    /// The batches or the search changed, so `matches()` may hold others (not sent for sorting or paging).
    void matchesChanged();

private:
    void refilter();
    void resort();
    std::size_t pageStart() const;

    HeaderText m_header_text;
    QLocale m_locale;
    QIcon m_pending_icon;
    QString m_pending_tooltip;
    QList<RoastSession> m_sessions;
    std::vector<QString> m_haystacks;  // lower-cased search texts, one per batch
    std::vector<int> m_order;          // indices of the matching batches in display order
    QString m_search;
    QStringList m_columns;
    QString m_sort_column = QStringLiteral("createdDate");
    bool m_descending = true;
    int m_page_size = 25;
    int m_page = 1;
    QSet<QString> m_selected;
};

}  // namespace quelvane::ui

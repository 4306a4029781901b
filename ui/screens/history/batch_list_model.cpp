/*
 * Keeps every batch with one precomputed search text each. refilter collects the indices of
 * matching batches into m_order and resort orders them stably; the page is a window of m_page_size
 * into m_order, worked out again on every rowCount and sessionAt call. The selection is a set of
 * ids, not rows, so it survives sorting and paging; a new search clears it and new sessions drop
 * ids that are gone. Changes that move rows go through begin/endResetModel, while selection
 * changes send dataChanged for the whole page and headerDataChanged for section 0 so the ballot
 * box follows.
 */
#include "screens/history/batch_list_model.h"

#include "screens/history/batch_columns.h"

#include <QColor>

#include <algorithm>

namespace quelvane::ui {

BatchListModel::BatchListModel(HeaderText header_text, QLocale locale, QObject *parent)
    : QAbstractTableModel(parent), m_header_text(std::move(header_text)), m_locale(std::move(locale)),
      m_columns(default_batch_columns())
{
}

void BatchListModel::setSessions(const QList<RoastSession> &sessions)
{
    beginResetModel();
    m_sessions = sessions;
    // Haystacks are rebuilt in the order of m_sessions, so haystack i always belongs to session i.
    m_haystacks.clear();
    m_haystacks.reserve(static_cast<std::size_t>(sessions.size()));
    for (const RoastSession &s : m_sessions)
        m_haystacks.push_back(search_haystack(s));
    // Deleted or vanished batches leave the selection.
    QSet<QString> present;
    // Only ids still present stay selected.
    for (const RoastSession &s : m_sessions)
        if (m_selected.contains(s.id))
            present.insert(s.id);
    m_selected = std::move(present);
    refilter();
    endResetModel();
    // m_page is kept; if the list shrank, page() clamps it to the last page.
    Q_EMIT pagingChanged();
    Q_EMIT selectionChanged();
    Q_EMIT matchesChanged();
}

void BatchListModel::setSearch(const QString &text)
{
    // The same text returns early, so the page and the selection stay.
    if (text == m_search)
        return;
    beginResetModel();
    m_search = text;
    m_page = 1;
    m_selected.clear();
    refilter();
    endResetModel();
    Q_EMIT pagingChanged();
    Q_EMIT selectionChanged();
    Q_EMIT matchesChanged();
}

void BatchListModel::setVisibleColumns(const QStringList &columns)
{
    // Only columnCount and the cells change; order and page stay.
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void BatchListModel::sortBy(const QString &column)
{
    beginResetModel();
    // Clicking one column twice gives descending, then ascending.
    if (column == m_sort_column) {
        m_descending = !m_descending;
    } else {
        m_sort_column = column;
        m_descending = true;
    }
    // Only a resort: the matching set is the same, so matchesChanged is not sent.
    m_page = 1;
    resort();
    endResetModel();
    Q_EMIT pagingChanged();
}

void BatchListModel::setPageSize(int size)
{
    // Zero or negative sizes are ignored, which also keeps the division in pageCount away from
    // zero.
    if (size <= 0)
        return;
    beginResetModel();
    m_page_size = size;
    m_page = 1;
    endResetModel();
    Q_EMIT pagingChanged();
}

void BatchListModel::setPage(int page)
{
    beginResetModel();
    // pageCount is at least 1, so the clamp bounds are always in order.
    m_page = std::clamp(page, 1, pageCount());
    endResetModel();
    Q_EMIT pagingChanged();
}

int BatchListModel::pageCount() const
{
    // Ceiling division: 51 matches at 25 a page gives (51 + 24) / 25 = 3 pages; no matches gives
    // 0, raised to 1.
    return std::max(1, static_cast<int>((m_order.size() + static_cast<std::size_t>(m_page_size) - 1) /
                                        static_cast<std::size_t>(m_page_size)));
}

int BatchListModel::page() const
{
    // m_page can exceed the page count after setSessions shrinks the list.
    return std::min(m_page, pageCount());
}

std::size_t BatchListModel::pageStart() const
{
    return static_cast<std::size_t>(page() - 1) * static_cast<std::size_t>(m_page_size);
}

BatchListModel::Range BatchListModel::range() const
{
    const int total = matchCount();
    if (total == 0)
        return {0, 0, 0};
    // Page 3 of 51 matches at 25 a page: from 51, to min(75, 51) = 51, total 51.
    const int from = (page() - 1) * m_page_size + 1;
    return {from, std::min(page() * m_page_size, total), total};
}

void BatchListModel::refilter()
{
    m_order.clear();
    // The start time is passed to the match along with the search text.
    for (int i = 0; i < static_cast<int>(m_sessions.size()); ++i)
        if (haystack_matches(m_haystacks[static_cast<std::size_t>(i)], m_sessions[i].startTime, m_search))
            m_order.push_back(i);
    resort();
}

void BatchListModel::resort()
{
    // The sort keys once per batch, then a stable sort: equal values keep the list order.
    std::vector<std::pair<SortValue, int>> keyed;
    keyed.reserve(m_order.size());
    // Each key is computed once per batch, not once per comparison.
    for (int i : m_order)
        keyed.emplace_back(batch_sort_value(m_sessions[i], m_sort_column), i);
    std::stable_sort(keyed.begin(), keyed.end(), [this](const auto &a, const auto &b) {
        const int order = compare_sort_values(a.first, b.first);
        // Equal keys compare false in both directions, so stable_sort keeps the filtered (list)
        // order for ties.
        return m_descending ? order > 0 : order < 0;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        m_order[i] = keyed[i].second;
}

const RoastSession &BatchListModel::sessionAt(int row) const
{
    // `row` counts from the top of the page and must be below rowCount().
    return m_sessions[m_order[pageStart() + static_cast<std::size_t>(row)]];
}

void BatchListModel::setSelected(const QString &id, bool selected)
{
    // An unchanged state sends no signals.
    if (selected == m_selected.contains(id))
        return;
    if (selected)
        m_selected.insert(id);
    else
        m_selected.remove(id);
    // The whole page is repainted because the check state and background of rows change; header
    // section 0 carries the ballot box.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, 0);
    Q_EMIT selectionChanged();
}

void BatchListModel::clearSelection()
{
    if (m_selected.isEmpty())
        return;
    m_selected.clear();
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, 0);
    Q_EMIT selectionChanged();
}

bool BatchListModel::pageSelected() const
{
    // An empty page counts as not selected, so the header shows an empty box.
    if (rowCount() == 0)
        return false;
    for (int row = 0; row < rowCount(); ++row)
        if (!m_selected.contains(sessionAt(row).id))
            return false;
    return true;
}

void BatchListModel::setPageSelected(bool selected)
{
    // Only the current page's rows change; selections on other pages stay.
    for (int row = 0; row < rowCount(); ++row) {
        if (selected)
            m_selected.insert(sessionAt(row).id);
        else
            m_selected.remove(sessionAt(row).id);
    }
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, 0);
    Q_EMIT selectionChanged();
}

int BatchListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    const std::size_t start = pageStart();
    if (start >= m_order.size())
        return 0;
    // The last page may be short: 51 matches, page 3, gives min(25, 51 - 50) = 1 row.
    return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(m_page_size), m_order.size() - start));
}

int BatchListModel::columnCount(const QModelIndex &parent) const
{
    // One more than the visible columns, for the check-box column.
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size()) + 1;
}

void BatchListModel::setPendingMarker(QIcon icon, QString tooltip)
{
    m_pending_icon = std::move(icon);
    m_pending_tooltip = std::move(tooltip);
}

QVariant BatchListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const RoastSession &s = sessionAt(index.row());
    // Column 0 holds only the check state and the pending marker; display text starts at column 1,
    // mapped to m_columns[column - 1].
    if (index.column() == 0) {
        if (role == Qt::CheckStateRole)
            return m_selected.contains(s.id) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DecorationRole && s.pendingSync)
            return m_pending_icon;
        if (role == Qt::ToolTipRole && s.pendingSync)
            return m_pending_tooltip;
    } else if (role == Qt::DisplayRole) {
        return batch_cell(s, m_columns[index.column() - 1], m_locale);
    }
    // Selected rows are tinted translucent blue in every column.
    if (role == Qt::BackgroundRole && m_selected.contains(s.id))
        return QColor(59, 130, 246, 40);
    // Every column answers UserRole with the batch id.
    if (role == Qt::UserRole)
        return s.id;
    return {};
}

bool BatchListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole)
        return false;
    // A partially checked value counts as unchecked.
    setSelected(sessionAt(index.row()).id, value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags BatchListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant BatchListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (section == 0) {
        // The header cannot hold a check box widget: a ballot box that a click on the header flips.
        if (role == Qt::DisplayRole)
            return pageSelected() ? QStringLiteral("☑") : QStringLiteral("☐");
        if (role == Qt::CheckStateRole)
            return pageSelected() ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    // Sections 1 to m_columns.size() map to visible columns; anything beyond has no header.
    if (role != Qt::DisplayRole || section > m_columns.size())
        return {};
    const QString &column = m_columns[section - 1];
    // Both triangles on every header, the active one filled.
    QString arrows = QStringLiteral("△▽");
    // Descending fills the down triangle, ascending the up one.
    if (column == m_sort_column)
        arrows = m_descending ? QStringLiteral("△▼") : QStringLiteral("▲▽");
    return m_header_text(column) + QStringLiteral("  ") + arrows;
}

}  // namespace quelvane::ui

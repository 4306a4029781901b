/*
 * Presents a list of profiles as a Qt table: a checkbox column for multi-selection, a favourite
 * star column, then one column per entry of profile_columns_all, found by offset from
 * first_data_column. setRows replaces all rows with a model reset, while the ticked ids live in a
 * set keyed by profile id, so ticks stay for profiles still present in a new row list. Display
 * texts come from cell_text, where the optional weight, roaster and bean formatters fall back to a
 * blank cell or the raw id when unset. Changing ticks through setData or setSelectedIds emits
 * selectionChanged.
 */
#include "screens/profiles/profile_table_model.h"

#include "screens/profiles/profile_list.h"
#include "services/translator.h"

#include <QDateTime>
#include <QLocale>

namespace quelvane::ui {

QString profile_date_text(const QString &stored)
{
    // An unparsable stamp is shown as stored; a valid one as the locale's short date plus the
    // local time in 24-hour form.
    const QDateTime time = QDateTime::fromString(normalized_timestamp(stored), Qt::ISODateWithMs);
    if (!time.isValid())
        return stored;
    const QLocale locale;
    return locale.toString(time.toLocalTime().date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + time.toLocalTime().time().toString(QStringLiteral("HH:mm"));
}

ProfileTableModel::ProfileTableModel(const Translator &translator, Formatters formatters, QObject *parent)
    : QAbstractTableModel(parent), m_translator(translator), m_format(std::move(formatters))
{
}

void ProfileTableModel::setRows(QList<Profile> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void ProfileTableModel::setSelectedIds(QSet<QString> ids)
{
    m_selected = std::move(ids);
    // With no rows index(-1, …) would be invalid, so the column-wide refresh is skipped, yet
    // selectionChanged is still sent.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, select_column), index(rowCount() - 1, select_column), {Qt::CheckStateRole});
    Q_EMIT selectionChanged();
}

QString ProfileTableModel::column_key(int column)
{
    // Offsets past the two fixed columns; any column outside the data range, the fixed ones
    // included, yields an empty key.
    const int data_index = column - first_data_column;
    if (data_index < 0 || data_index >= profile_columns_all().size())
        return {};
    return profile_columns_all().at(data_index).key;
}

// Inverse of column_key: the view column of a key, or -1 for an unknown one.
int ProfileTableModel::column_of(const QString &key)
{
    for (int i = 0; i < profile_columns_all().size(); ++i)
        if (profile_columns_all().at(i).key == key)
            return i + first_data_column;
    return -1;
}

int ProfileTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ProfileTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : first_data_column + static_cast<int>(profile_columns_all().size());
}

QString ProfileTableModel::cell_text(const Profile &p, const QString &key) const
{
    if (key == QStringLiteral("name"))
        return p.name;
    if (key == QStringLiteral("duration"))
        return profile_time_text(p.totalTime);
    // Without a weight formatter the start weight stays blank; expected loss shows one decimal,
    // e.g. 12.34 as "12.3%".
    if (key == QStringLiteral("startWeight"))
        return p.startWeight && m_format.weight ? m_format.weight(*p.startWeight) : QString();
    if (key == QStringLiteral("expectedWeightLoss"))
        return p.expectedWeightLoss ? QString::number(*p.expectedWeightLoss, 'f', 1) + QLatin1Char('%') : QString();
    if (key == QStringLiteral("triggerCount"))
        return QString::number(p.triggerCount);
    if (key == QStringLiteral("roaster"))
        return p.roasterId ? (m_format.roaster ? m_format.roaster(*p.roasterId) : *p.roasterId) : QString();
    if (key == QStringLiteral("creator"))
        return p.beanId ? (m_format.bean ? m_format.bean(*p.beanId) : *p.beanId) : QString();
    if (key == QStringLiteral("createdAt"))
        return profile_date_text(p.createdAt);
    if (key == QStringLiteral("updatedAt"))
        return profile_date_text(p.updatedAt);
    // A profile never synced shows a dash rather than a blank cell.
    if (key == QStringLiteral("syncedAt"))
        return p.syncedAt ? profile_date_text(*p.syncedAt) : QStringLiteral("—");
    return {};
}

QVariant ProfileTableModel::data(const QModelIndex &index, int role) const
{
    // Indices beyond the current rows return an empty value.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Profile &p = m_rows.at(index.row());
    if (index.column() == select_column)
        return role == Qt::CheckStateRole ? QVariant(m_selected.contains(p.id) ? Qt::Checked : Qt::Unchecked) : QVariant();
    if (index.column() == favourite_column) {
        if (role == Qt::DisplayRole)
            return p.isFavorite ? QStringLiteral("★") : QStringLiteral("☆");
        if (role == Qt::ToolTipRole)
            return m_translator.t(QStringLiteral("profiles:list.favorite"));
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignCenter);
        return {};
    }
    const QString key = column_key(index.column());
    if (role == Qt::DisplayRole) {
        QString text = cell_text(p, key);
        // The AI marker is added for display only; sorting and filtering read the profile's name,
        // not this text.
        if (key == QStringLiteral("name") && p.isAiGenerated)
            text += QStringLiteral("  [AI]");
        return text;
    }
    // Every data column returns the profile id under UserRole, so a view can reach the profile
    // from any cell.
    if (role == Qt::UserRole)
        return p.id;
    if (role == Qt::TextAlignmentRole) {
        // Numbers and dates align right, texts left.
        const bool right = key == QStringLiteral("duration") || key == QStringLiteral("startWeight")
                           || key == QStringLiteral("expectedWeightLoss") || key == QStringLiteral("triggerCount")
                           || key == QStringLiteral("createdAt") || key == QStringLiteral("updatedAt")
                           || key == QStringLiteral("syncedAt");
        return QVariant::fromValue(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft));
    }
    return {};
}

QVariant ProfileTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Both fixed columns get blank headers; data headers are translated from
    // profiles:columns.<key>.
    if (section == select_column || section == favourite_column)
        return QString();
    return m_translator.t(QStringLiteral("profiles:columns.") + column_key(section));
}

Qt::ItemFlags ProfileTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only the select column is checkable; no cell is editable.
    if (index.column() == select_column)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool ProfileTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != select_column || role != Qt::CheckStateRole)
        return false;
    const QString id = m_rows.at(index.row()).id;
    // Any state other than Checked, PartiallyChecked included, removes the id.
    if (value.value<Qt::CheckState>() == Qt::Checked)
        m_selected.insert(id);
    else
        m_selected.remove(id);
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    Q_EMIT selectionChanged();
    return true;
}

}  // namespace quelvane::ui

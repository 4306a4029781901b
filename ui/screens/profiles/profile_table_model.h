#pragma once

#include "data/profile.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QStringList>

#include <functional>

namespace quelvane::ui {

class Translator;

/// One page of the profile list: a selection box, the favourite star, then every data column (the
/// view hides the ones not chosen). Texts of user records are returned as they are.
class ProfileTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int select_column = 0;
    static constexpr int favourite_column = 1;
    static constexpr int first_data_column = 2;

    /// Display of a roaster id (its name), of a weight in kilograms (in the chosen unit) and of a bean
    /// id (its name).
    struct Formatters
    {
        std::function<QString(const QString &roaster_id)> roaster;
        std::function<QString(double kg)> weight;
        std::function<QString(const QString &bean_id)> bean;
    };

    ProfileTableModel(const Translator &translator, Formatters formatters, QObject *parent = nullptr);

    void setRows(QList<Profile> rows);
    const QList<Profile> &rows() const { return m_rows; }
    const QSet<QString> &selectedIds() const { return m_selected; }
    void setSelectedIds(QSet<QString> ids);
    /// The data column key of a model column, or empty for the selection and star columns.
    static QString column_key(int column);
    static int column_of(const QString &key);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

Q_SIGNALS:
    void selectionChanged();

private:
    QString cell_text(const Profile &profile, const QString &key) const;

    const Translator &m_translator;
    Formatters m_format;
    QList<Profile> m_rows;
    QSet<QString> m_selected;
};

/// A stored time stamp in the locale's medium date with hours and minutes; as stored when it does
/// not parse.
QString profile_date_text(const QString &stored);

}  // namespace quelvane::ui

#pragma once

#include "data/bean.h"
#include "data/library_database.h"
#include "data/timestamps.h"

#include <QList>
#include <QObject>

#include <optional>

namespace quelvane::ui {

class BackendClient;

/// The green-coffee lots (not persisted): newest first. The list changes only after the database
/// statement succeeded.
class BeanStore : public QObject
{
    Q_OBJECT

public:
    BeanStore(BackendClient *backend, LibraryClock clock = {}, QObject *parent = nullptr);

    const QList<Bean> &beans() const { return m_beans; }
    const std::optional<Bean> &selectedBean() const { return m_selected; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    std::optional<Bean> find(const QString &id) const;

    QCoro::Task<void> loadBeans();
    QCoro::Task<StoreResult<Bean>> createBean(Bean draft);
    QCoro::Task<StoreResult<Bean>> updateBean(Bean bean);
    /// Profiles lose their link to the bean; batches keep theirs and the bean's name.
    QCoro::Task<StoreResult<void>> deleteBean(QString id);
    void selectBean(std::optional<Bean> bean);

Q_SIGNALS:
    void changed();

private:
    LibraryDatabase m_db;
    LibraryClock m_clock;
    QList<Bean> m_beans;
    std::optional<Bean> m_selected;
    bool m_loading = false;
    std::optional<QString> m_error;
};

}  // namespace quelvane::ui

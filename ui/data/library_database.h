#pragma once

#include "lib/json.h"
#include "lib/result.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace quelvane::ui {

class BackendClient;

/// A failed library operation, with the text a screen shows.
struct StoreError
{
    QString message;
};

template <class T>
using StoreResult = Result<T, StoreError>;

/// The library stores' road to the database: the generic SQL commands of the back end.
class LibraryDatabase
{
public:
    explicit LibraryDatabase(BackendClient *backend) : m_backend(backend) {}

    /// False when the interface runs without the back end (nothing can be stored).
    bool available() const { return m_backend != nullptr; }

    /// `db_query`: the rows as JSON objects.
    QCoro::Task<StoreResult<Json>> query(QString sql, Json params = Json::array()) const;
    /// `db_query_table`: {"columns": [names], "rows": [[values]]}, the lean form for long lists.
    QCoro::Task<StoreResult<Json>> query_table(QString sql, Json params = Json::array()) const;
    /// `db_execute`: {rowsAffected, lastInsertId}.
    QCoro::Task<StoreResult<Json>> execute(QString sql, Json params = Json::array()) const;
    /// `db_execute_batch`: every statement in one transaction, or none.
    QCoro::Task<StoreResult<Json>> execute_batch(Json statements) const;

    /// One element of a batch.
    static Json statement(const QString &sql, Json params);

private:
    QCoro::Task<StoreResult<Json>> run(QString command, Json arguments) const;

    BackendClient *m_backend;
};

}  // namespace quelvane::ui

/*
 * Maps each call to a back-end command: query, query_table and execute pack sql and params through
 * statement into a "request", execute_batch sends its statement list as is, and run forwards the
 * command and turns any failure into a StoreError.
 */
#include "data/library_database.h"

#include "services/backend_client.h"

namespace quelvane::ui {

QCoro::Task<StoreResult<Json>> LibraryDatabase::query(QString sql, Json params) const
{
    return run(QString::fromLatin1("db_query"), Json{{"request", statement(sql, std::move(params))}});
}

QCoro::Task<StoreResult<Json>> LibraryDatabase::query_table(QString sql, Json params) const
{
    return run(QString::fromLatin1("db_query_table"), Json{{"request", statement(sql, std::move(params))}});
}

QCoro::Task<StoreResult<Json>> LibraryDatabase::execute(QString sql, Json params) const
{
    return run(QString::fromLatin1("db_execute"), Json{{"request", statement(sql, std::move(params))}});
}

QCoro::Task<StoreResult<Json>> LibraryDatabase::execute_batch(Json statements) const
{
    return run(QString::fromLatin1("db_execute_batch"), Json{{"statements", std::move(statements)}});
}

Json LibraryDatabase::statement(const QString &sql, Json params)
{
    return Json{{"sql", sql.toStdString()}, {"params", std::move(params)}};
}

QCoro::Task<StoreResult<Json>> LibraryDatabase::run(QString command, Json arguments) const
{
    // Without a back end every call fails with this message instead of using a null pointer.
    if (m_backend == nullptr)
        co_return StoreError{QString::fromLatin1("No back end")};
    CallOutcome outcome = co_await m_backend->call(std::move(command), std::move(arguments));
    // The back end's error text becomes the message a screen shows; on success the back end's JSON
    // answer is returned unchanged.
    if (!outcome.ok())
        co_return StoreError{QString::fromStdString(outcome.error().text)};
    co_return std::move(outcome).value();
}

}  // namespace quelvane::ui

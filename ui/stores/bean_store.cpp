/*
 * Keeps an in-memory copy of the beans table and the selected bean in step with the database. It
 * runs each statement through LibraryDatabase as a coroutine. Each write runs its statement first
 * and changes m_beans or m_selected only after it succeeds, then emits changed so views re-read
 * the accessors. Every coroutine takes a QPointer before its first co_await and checks it
 * afterwards, because the store can be destroyed while a statement is pending. A write that
 * finishes after that still returns its result to the caller.
 */
#include "stores/bean_store.h"

#include "data/row_fields.h"

#include <QPointer>
#include <QUuid>

namespace quelvane::ui {

BeanStore::BeanStore(BackendClient *backend, LibraryClock clock, QObject *parent)
    : QObject(parent), m_db(backend), m_clock(std::move(clock))
{
}

std::optional<Bean> BeanStore::find(const QString &id) const
{
    // Linear scan that returns a copy of the first bean with a matching id, or nullopt when none
    // matches, including on an empty list.
    for (const Bean &bean : m_beans) {
        if (bean.id == id)
            return bean;
    }
    return std::nullopt;
}

QCoro::Task<void> BeanStore::loadBeans()
{
    QPointer self(this);
    // The loading flag is raised and announced before the await so views can show progress while
    // the query runs.
    m_loading = true;
    Q_EMIT changed();
    auto rows = co_await m_db.query(QString::fromLatin1("SELECT * FROM beans ORDER BY created_at DESC"));
    // If the store was destroyed during the query, no member is touched and no signal is sent.
    if (!self)
        co_return;
    m_loading = false;
    // On failure the previously loaded list is kept and only the error text changes; on success
    // the list is rebuilt in the query's newest-first order.
    if (!rows.ok()) {
        m_error = rows.error().message;
    } else {
        m_error.reset();
        m_beans.clear();
        for (const Json &row : rows.value())
            m_beans.append(bean_from_row(row));
    }
    Q_EMIT changed();
}

QCoro::Task<StoreResult<Bean>> BeanStore::createBean(Bean draft)
{
    QPointer self(this);
    // The id is made on the client, so the returned bean already carries the key the row was
    // stored under.
    draft.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Both stamps get the same clock reading, so a fresh bean has createdAt equal to updatedAt.
    draft.createdAt = draft.updatedAt = now_text(m_clock);
    // bean_params yields the id followed by the 14 data columns (the UPDATE below binds them as ?1
    // to ?15), so the two stamps pushed next land on ?16 and ?17.
    Json params = bean_params(draft);
    params.push_back(draft.createdAt.toStdString());
    params.push_back(draft.updatedAt.toStdString());
    auto stored = co_await m_db.execute(
        QString::fromLatin1("INSERT INTO beans (id, %1, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
                       "?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)")
            .arg(QLatin1String(bean_columns)),
        std::move(params));
    if (!stored.ok())
        co_return stored.error();
    if (self) {
        // Prepending keeps the newest-first order that loadBeans builds from created_at DESC.
        m_beans.prepend(draft);
        Q_EMIT changed();
    }
    // The draft is returned even when the store is gone, so the caller still learns the new id.
    co_return draft;
}

QCoro::Task<StoreResult<Bean>> BeanStore::updateBean(Bean bean)
{
    QPointer self(this);
    // Only updatedAt is restamped; createdAt travels unchanged from the caller's copy and is not
    // written by the UPDATE.
    bean.updatedAt = now_text(m_clock);
    Json params = bean_params(bean);
    params.push_back(bean.updatedAt.toStdString());
    auto stored = co_await m_db.execute(
        QString::fromLatin1("UPDATE beans SET name=?2, origin=?3, farm=?4, variety=?5, process=?6, grade=?7, altitude=?8, "
                       "harvest_date=?9, moisture=?10, density=?11, screen_size=?12, supplier=?13, "
                       "purchase_price=?14, notes=?15, updated_at=?16 WHERE id=?1"),
        std::move(params));
    if (!stored.ok())
        co_return stored.error();
    if (self) {
        // Every list entry with this id is replaced. The selection is refreshed too, so
        // selectedBean never shows the pre-update values.
        for (Bean &b : m_beans) {
            if (b.id == bean.id)
                b = bean;
        }
        if (m_selected && m_selected->id == bean.id)
            m_selected = bean;
        Q_EMIT changed();
    }
    co_return bean;
}

QCoro::Task<StoreResult<void>> BeanStore::deleteBean(QString id)
{
    QPointer self(this);
    // id_params binds the id as ?1.
    auto removed = co_await m_db.execute(QString::fromLatin1("DELETE FROM beans WHERE id = ?1"), id_params(id));
    if (!removed.ok())
        co_return removed.error();
    if (self) {
        // Removes every entry carrying the id. The selection is cleared only if it was the deleted
        // bean.
        m_beans.removeIf(has_id(id));
        if (m_selected && m_selected->id == id)
            m_selected.reset();
        Q_EMIT changed();
    }
    co_return StoreResult<void>{};
}

void BeanStore::selectBean(std::optional<Bean> bean)
{
    // No database work: any bean or nullopt is accepted without checking that it is in the list.
    m_selected = std::move(bean);
    Q_EMIT changed();
}

}  // namespace quelvane::ui

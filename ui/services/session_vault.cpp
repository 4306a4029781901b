/*
 * Keeps the signed-in session either in process memory or in the system keychain through
 * QtKeychain jobs. The keychain vault runs each read, write and delete as a self-deleting job that
 * is awaited on its finished signal. The first error showing that no keychain can serve clears
 * m_available, and every later call then goes to the in-memory vault for the rest of the run.
 */
#include "services/session_vault.h"

#include <QCoro/QCoroSignal>

#include <qt6keychain/keychain.h>

namespace quelvane::ui {
namespace {

const QString service_name = QStringLiteral("quelvane-scope");
const QString session_key = QStringLiteral("auth-session");

// Errors that mean no keychain can serve us, as opposed to an entry that is simply missing.
bool keychain_unusable(QKeychain::Error error)
{
    // A missing entry or a failed deletion still means the keychain answered, so these errors do
    // not switch to memory.
    return error != QKeychain::NoError && error != QKeychain::EntryNotFound && error != QKeychain::CouldNotDeleteEntry;
}

// Runs a job to its end; the job deletes itself afterwards.
QCoro::Task<QKeychain::Error> run(QKeychain::Job *job)
{
    job->setAutoDelete(true);
    // With the insecure fallback off, the session is never written to a plaintext store.
    job->setInsecureFallback(false);
    job->setKey(session_key);
    // The awaiter is made before start, so a job that finishes at once is not missed.
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    QKeychain::Job *done = co_await std::move(finished);
    co_return done->error();
}

}  // namespace

QCoro::Task<std::optional<QByteArray>> MemorySessionVault::load()
{
    // QCoro moves from an lvalue handed to co_return, so hand it a copy.
    co_return std::optional<QByteArray>(m_session);
}

QCoro::Task<void> MemorySessionVault::store(QByteArray session)
{
    m_session = std::move(session);
    co_return;
}

QCoro::Task<void> MemorySessionVault::clear()
{
    m_session.reset();
    co_return;
}

KeychainSessionVault::KeychainSessionVault() = default;

QCoro::Task<std::optional<QByteArray>> KeychainSessionVault::load()
{
    if (!m_available)
        co_return co_await m_memory.load();
    auto *job = new QKeychain::ReadPasswordJob(service_name);
    std::optional<QByteArray> data;
    // The data is read in the slot while the job still exists, since the job deletes itself after
    // finishing.
    QObject::connect(job, &QKeychain::Job::finished, job, [&data, job] {
        if (job->error() == QKeychain::NoError)
            data = job->binaryData();
    });
    const QKeychain::Error error = co_await run(job);
    if (keychain_unusable(error)) {
        m_available = false;
        co_return std::nullopt;
    }
    co_return data;
}

QCoro::Task<void> KeychainSessionVault::store(QByteArray session)
{
    if (m_available) {
        auto *job = new QKeychain::WritePasswordJob(service_name);
        job->setBinaryData(session);
        const QKeychain::Error error = co_await run(job);
        if (!keychain_unusable(error))
            co_return;
        m_available = false;
    }
    co_await m_memory.store(std::move(session));
}

QCoro::Task<void> KeychainSessionVault::clear()
{
    // Memory is cleared first, so a session kept there after a fallback is gone whatever the
    // keychain answers.
    co_await m_memory.clear();
    if (m_available) {
        const QKeychain::Error error = co_await run(new QKeychain::DeletePasswordJob(service_name));
        if (keychain_unusable(error))
            m_available = false;
    }
}

}  // namespace quelvane::ui

#pragma once

#include "data/batch_session.h"
#include "data/library_database.h"
#include "services/remote_table_client.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quelvane::ui {

class AuthClient;
class GeneralSettingsStore;
class Translator;

/// What became of the batches a push was asked to send.
struct BatchPushResult
{
    QStringList sent;     ///< confirmed by the service: marked synced
    QStringList skipped;  ///< automatic sync is off, or nobody is signed in: nothing was sent
    QHash<QString, QString> failed;  ///< id → message: marked for a later push

    bool ok() const { return failed.isEmpty(); }
};

/// The result of a full batch sync: the counts, the errors (per batch, in order) and the merged list.
struct BatchSyncResult
{
    int pushed = 0;
    int pulled = 0;
    int updated = 0;
    int synced = 0;
    int deleted = 0;
    QStringList errors;
    QList<RoastSession> sessions;
};

/// Keeps the local batches and the service's copy in step: pushes a batch after it is saved (and the
/// ones still waiting), runs the full sync of the batch list, and sends soft deletions. Pushes of one
/// batch never overlap; the service replaces a batch's events and phases with its row in one
/// transaction, and a batch is marked synced only once the service confirmed it.
class BatchSync : public QObject
{
    Q_OBJECT

public:
    /// Claims the local library for an account; false refuses (another account's library).
    using ClaimOwner = std::function<QCoro::Task<bool>(QString user_id)>;

    struct Parts
    {
        BackendClient *backend = nullptr;
        AuthClient &auth;
        RemoteTableClient &remote;
        GeneralSettingsStore &settings;
        const Translator &translator;
        ClaimOwner claim;
    };

    /// Batches sent in one request at most; fewer when their curves are long (see `push_bytes_per_request`).
    static constexpr int push_batches_per_request = 50;
    static constexpr qsizetype push_bytes_per_request = 4 * 1024 * 1024;
    /// Batches whose full rows are fetched in one request when they are pulled or updated.
    static constexpr int fetch_batches_per_request = 25;

    explicit BatchSync(Parts parts, QObject *parent = nullptr);

    /// Sends the batches (skipped, with success, when automatic sync is off or nobody is signed in).
    QCoro::Task<BatchPushResult> push(QStringList ids);
    /// After a batch was saved: sends it and every batch still waiting for a push.
    QCoro::Task<BatchPushResult> pushAfterSave(QString id);
    /// Sends every batch whose push failed before.
    QCoro::Task<BatchPushResult> pushPending();
    /// The full sync of the listed batches (the ones not deleted here).
    QCoro::Task<BatchSyncResult> fullSync(QList<RoastSession> sessions);
    /// Sends a soft deletion made here (not gated by automatic sync). One that fails (or is cut off)
    /// stays marked on the row and goes again with the pending pushes and the next full sync.
    QCoro::Task<void> pushDeletion(QString id, QString deleted_at);

    bool isSyncing() const { return m_syncing; }

Q_SIGNALS:
    /// A full sync started or ended.
    void syncingChanged(bool syncing);
    /// How far a full sync is: `done` of `total` batches sent or fetched.
    void progress(int done, int total);
    /// The pushes of these batches ended (sent, skipped or failed): their rows changed.
    void pushFinished(const QStringList &ids);
    /// Internal: a push released its batches (others waiting for them may go on).
    void pushReleased();

private:
    struct Account
    {
        QString userId;
        std::optional<QString> refusal;  // the message when nothing may be sent
    };

    /// The signed-in, owning account; a refusal text (nobody signed in, another account's library).
    QCoro::Task<Account> account();
    /// Sends the batches for an account that may sync; waits for earlier pushes of the same batches.
    QCoro::Task<BatchPushResult> push_as(QString user_id, QStringList ids, bool report_progress);
    QCoro::Task<BatchPushResult> send_chunk(QString user_id, QStringList ids);
    QCoro::Task<void> mark_failed(QHash<QString, QString> failed);
    /// Sends the deletions whose push failed before (after checking the account, unless the caller did).
    QCoro::Task<void> send_pending_deletions(bool account_checked);
    /// Sends one deletion for an account that may sync; the row's mark goes once the service confirmed it.
    /// Marks a deleted batch's deletion as waiting for the service (or as taken by it).
    QCoro::Task<void> mark_deletion_pending(QString id, QString deleted_at, bool pending);
    QCoro::Task<void> send_deletion(QString id, QString deleted_at);
    /// `planned`: each updated batch's local `updated_at` (stored text) that the plan was made from.
    QCoro::Task<void> fetch_and_store(const QStringList &pull, const QStringList &update,
                                      const QHash<QString, QString> &planned, BatchSyncResult &result,
                                      QHash<QString, RoastSession> &merged);
    bool auto_sync() const;
    void step_progress(int count);

    LibraryDatabase m_db;
    AuthClient &m_auth;
    RemoteTableClient &m_remote;
    GeneralSettingsStore &m_settings;
    const Translator &m_tr;
    ClaimOwner m_claim;
    QSet<QString> m_pushing;  // batches a push is sending now
    QSet<QString> m_reviving;  // deleted on the service before their last change here: sent undeleted
    bool m_syncing = false;
    int m_progress_done = 0;
    int m_progress_total = 0;
};

}  // namespace quelvane::ui

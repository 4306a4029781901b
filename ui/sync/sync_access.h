#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace quelvane::ui {

class AuthClient;
class BackendClient;
class GeneralSettingsStore;
class RemoteTableClient;
class SyncOwner;
class Translator;

/// What every sync of the library works with; all outlive the syncs (the shell owns them).
struct SyncServices
{
    BackendClient &backend;
    AuthClient &auth;
    RemoteTableClient &tables;
    SyncOwner &owner;
    const GeneralSettingsStore &settings;
    const Translator &translator;
};

/// The account a push, a remote delete or a sync may act for, or why none may: nobody signed in, or
/// the library belongs to another account (translated texts, for the screen that asked).
struct SyncAccount
{
    QString user_id;
    QString refusal;

    bool ok() const { return refusal.isEmpty() && !user_id.isEmpty(); }
};

/// The signed-in user, checked against the library's owner (the first account claims it). Nothing is
/// sent, pulled or deleted for an account the library does not belong to.
QCoro::Task<SyncAccount> sync_account(SyncServices &services, QString log_prefix);

/// Whether pushes are switched on (the general setting; it gates pushes only, never pulls or the
/// remote half of a deletion).
bool auto_sync_enabled(const SyncServices &services);

}  // namespace quelvane::ui

namespace quelvane::ui {

/// The counts of a full sync of one table and the texts of what failed, in order.
struct SyncResult
{
    int pushed = 0;
    int pulled = 0;
    int updated = 0;
    int synced = 0;
    int deleted = 0;
    QStringList errors;
};

}  // namespace quelvane::ui

#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace quelvane::ui {

class AuthClient;
class ChartSettingsStore;
class GeneralSettingsStore;
class RemoteTableClient;
class RoastingStore;
class SettingsRowSync;
class Translator;

/// The remote copy of the general settings (with the chart and event settings they carry): pushed
/// after every local save while auto sync is on and someone is signed in, and compared with the
/// local record by the "Sync" button, the later instant winning.
class SettingsSync : public QObject
{
    Q_OBJECT

public:
    /// True when the library may sync with this account (it is the library's owner, or the library
    /// had none and now belongs to it).
    using ClaimOwner = std::function<QCoro::Task<bool>(QString user_id)>;

    struct Stores
    {
        GeneralSettingsStore &general;
        ChartSettingsStore &chart;
        RoastingStore &roasting;
        SettingsRowSync &row;
    };

    enum class Outcome
    {
        Pulled,
        Pushed,
        UpToDate,
        Failed,
    };
    struct Report
    {
        Outcome outcome = Outcome::Failed;
        QString error{};  // why it failed, shown as plain text
    };

    SettingsSync(Stores stores, AuthClient &auth, RemoteTableClient &tables, ClaimOwner claim_owner,
                 const Translator &translator, QObject *parent = nullptr);

    /// Sends the settings as they stand. Sends nothing (and counts as done) while auto sync is off;
    /// sends nothing and fails without a signed-in owner of the library. Pushes run one at a time.
    QCoro::Task<bool> push();
    /// The "Sync" button: pulls a later remote copy, pushes over an earlier or missing one.
    QCoro::Task<Report> sync();
    bool syncing() const { return m_syncing; }
    bool pushing() const { return m_pushing; }

Q_SIGNALS:
    void syncingChanged(bool syncing);

private:
    QCoro::Task<std::optional<QString>> owner_id();
    QCoro::Task<std::optional<QString>> send(QString user_id);
    QCoro::Task<Report> compare_and_sync();

    Stores m_stores;
    AuthClient &m_auth;
    RemoteTableClient &m_tables;
    ClaimOwner m_claim_owner;
    const Translator &m_translator;
    QString m_remote_updated_at;  // the instant the remote copy holds, as far as this run knows
    bool m_syncing = false;
    bool m_pushing = false;
    bool m_push_again = false;
};

}  // namespace quelvane::ui

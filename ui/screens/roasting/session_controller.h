#pragma once

#include "data/bean.h"
#include "roasting/journal_writer.h"
#include "roasting/monotonic_clock.h"
#include "roasting/session_requests.h"
#include "screens/roasting/save_preview_chart.h"
#include "stores/roasting_store.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace quelvane::ui {

class BackendClient;
class DeviceStore;
class GeneralSettingsStore;
class RecoveryPrompt;
class SaveDialog;
class ToastService;
class Translator;

/// What the session controller asks of the rest of the interface; every member has a working default.
struct SessionControllerOptions
{
    std::function<std::optional<LoadedProfile>()> loaded_profile;  ///< null: the roasting store's
    std::function<std::optional<QString>()> operator_name;         ///< null: nobody signed in
    /// A yes/no question before something is thrown away; null: a message box.
    std::function<bool(const QString &title, const QString &question)> confirm;
    std::function<QWidget *()> dialog_parent;  ///< null: dialogs of their own
    /// The chart settings' ranges and colours for the save dialog's preview; null: the defaults.
    std::function<SavePreviewScale()> preview_scale;
    /// The beans a batch can be stored with; null: none offered.
    std::function<QList<BeanChoice>()> beans;
    const MonotonicClock *clock = nullptr;     ///< null: the steady clock
    /// Whether this device stores the roast that just stopped; false when another device (the one
    /// it was handed to, or the one that took it back) stores it. Null: always.
    std::function<QCoro::Task<bool>()> stores_here;
    std::chrono::milliseconds journal_tick{500};
};

/// The stored life of a roast: starts the stored session when recording begins, keeps the recording's
/// journal in the database while it runs (on every screen), and at the stop saves the batch (at once
/// or through the save dialog), discards it, and exports its Artisan log. At start-up it offers the
/// recordings a crash left behind.
class SessionController : public QObject, public RoastSessionHooks
{
    Q_OBJECT

public:
    SessionController(BackendClient &backend, RoastingStore &roasting, GeneralSettingsStore &settings,
                      DeviceStore &device, ToastService &toasts, const Translator &translator,
                      SessionControllerOptions options = {}, QObject *parent = nullptr);
    ~SessionController() override;

    void onStart() override;
    void onReplayStart(const std::string &session_id) override;
    void onHandoffStart(const HandedOverRoast &roast) override;
    void onStop(const RoastState &state) override;

    /// A roast that is not stored yet: being recorded, waiting in the save dialog or being saved.
    bool hasUnsavedRoast() const;
    /// The open save dialog, if any.
    SaveDialog *saveDialog() const;
    /// The open recovery prompt, if any.
    RecoveryPrompt *recoveryPrompt() const;
    /// The last failed start or save; empty after a success.
    const QString &error() const { return m_error; }
    /// The last journal write failed: the roast being recorded would not survive a crash.
    bool journalFailing() const { return m_journal_failing; }
    /// The session record the roast being recorded here was started with (start time, charge weight,
    /// operator), for a handoff to carry to the other device.
    Json sessionRecord() const;

    /// Lists the recordings that never finished and, when there are any, opens the prompt that
    /// recovers or discards them.
    QCoro::Task<void> offerRecovery();

Q_SIGNALS:
    /// A batch was stored (its id).
    void batchSaved(const QString &sessionId);
    /// The stop is over: saved or discarded.
    void stopFinished();
    /// No journal write is out (a save waits for it, so the journal never outlives the batch).
    void journalIdle();
    void journalFailingChanged(bool failing);

private:
    QCoro::Task<void> start_session();
    QCoro::Task<void> store_handed_over(std::string session_id, Json session);
    QCoro::Task<void> stop_flow();
    /// The roast is stored on another device: this copy goes, without a deletion that would sync.
    QCoro::Task<void> drop_copy();
    /// Removes the stopped recording's row and journal outright, once no journal write is out.
    QCoro::Task<void> remove_recording();
    QCoro::Task<void> write_journal(bool force);
    /// The journal stopped (or started again) reaching the database: told once each way.
    void set_journal_failing(bool failing, const QString &error = {});
    QCoro::Task<void> save(SaveDetails details);
    QCoro::Task<void> discard();
    QCoro::Task<void> export_log(Json request);
    void open_dialog(const QString &error = {});
    void close_dialog();
    void finish_stop(StopOutcome outcome);
    bool confirm(const QString &title, const QString &question) const;
    std::optional<LoadedProfile> loaded_profile() const;
    QString default_name() const;
    Json export_request(const Json &saved, const SaveDetails &details) const;

    BackendClient &m_backend;
    RoastingStore &m_roasting;
    GeneralSettingsStore &m_settings;
    DeviceStore &m_device;
    ToastService &m_toasts;
    const Translator &m_tr;
    SessionControllerOptions m_options;
    SteadyClock m_steady;
    const MonotonicClock &m_clock;

    JournalWriter m_journal;
    QTimer m_journal_timer;
    bool m_journal_busy = false;
    bool m_flush_after_write = false;
    bool m_journal_failing = false;

    bool m_starting = false;
    bool m_stopping = false;  // from the stop until the roast is saved or discarded
    bool m_saving = false;
    std::optional<double> m_session_charge_weight;  // grams, as the stored session was started
    std::optional<LoadedProfile> m_stop_profile;     // loaded when the roast stopped: the batch names it
    QString m_start_time;
    bool m_replay = false;  // the roast comes from a log replay: the save creates its batch
    Json m_new_row;         // a handed-over roast: its row as the save creates it, if the start could not
    QString m_error;
    QPointer<SaveDialog> m_dialog;
    QPointer<RecoveryPrompt> m_recovery;
};

}  // namespace quelvane::ui

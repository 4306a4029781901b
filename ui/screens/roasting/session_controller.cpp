#include "screens/roasting/session_controller.h"

#include "data/roaster.h"
#include "data/weight_units.h"
#include "roasting/batch_name.h"
#include "roasting/roast_figures.h"
#include "roasting/stored_curve.h"
#include "screens/roasting/recovery_prompt.h"
#include "screens/roasting/save_dialog.h"
#include "services/backend_client.h"
#include "services/toast_service.h"
#include "services/translator.h"
#include "stores/device_store.h"
#include "stores/general_settings_store.h"
#include "widgets/phase_palette.h"

#include <QDateTime>
#include <QDebug>
#include <QMessageBox>

#include <QCoro/QCoroSignal>

#include <cmath>

namespace quelvane::ui {

namespace {

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

/// A command's one argument (kept out of the coroutines, where GCC 12 mishandles braced JSON).
Json argument(const char *key, Json value)
{
    Json arguments = Json::object();
    arguments[key] = std::move(value);
    return arguments;
}

std::optional<Roaster> active_roaster(const DeviceStore &device)
{
    if (const auto &json = device.activeRoaster())
        return roaster_from_json(*json);
    return std::nullopt;
}

std::optional<double> finite(std::optional<double> value)
{
    return value && std::isfinite(*value) ? value : std::nullopt;
}

/// A recorded point as a live sample at its roast time, with its controller readings (the log
/// builder keeps those beyond the standard channels); nothing when its time or temperatures are not
/// finite numbers.
std::optional<Json> export_point(const DataPoint &point)
{
    if (!std::isfinite(point.timestamp) || !std::isfinite(point.bt) || !std::isfinite(point.et))
        return std::nullopt;
    RoastDataEvent sample;
    sample.session_id = point.session_id;
    sample.timestamp = point.timestamp;
    sample.bt = point.bt;
    sample.et = point.et;
    sample.ror = std::isfinite(point.ror) ? point.ror : 0;
    sample.power = finite(point.power);
    sample.airflow = finite(point.airflow);
    sample.drum_speed = finite(point.drum_speed);
    sample.pressure = finite(point.pressure);
    if (point.db_blocks) {
        std::vector<DbBlock> blocks;
        for (const DbBlock &block : *point.db_blocks) {
            DbBlock kept;
            kept.db_number = block.db_number;
            for (const auto &[key, value] : block.parsed)
                if (std::isfinite(value))
                    kept.set(key, value);
            blocks.push_back(std::move(kept));
        }
        sample.db_blocks = std::move(blocks);
    }
    Json json;
    to_json(json, sample);
    return json;
}

}  // namespace

SessionController::SessionController(BackendClient &backend, RoastingStore &roasting, GeneralSettingsStore &settings,
                                     DeviceStore &device, ToastService &toasts, const Translator &translator,
                                     SessionControllerOptions options, QObject *parent)
    : QObject(parent), m_backend(backend), m_roasting(roasting), m_settings(settings), m_device(device),
      m_toasts(toasts), m_tr(translator), m_options(std::move(options)),
      m_clock(m_options.clock ? *m_options.clock : m_steady)
{
    m_journal_timer.setInterval(m_options.journal_tick);
    connect(&m_journal_timer, &QTimer::timeout, this, [this] { QCoro::connect(write_journal(false), this, [] {}); });
    m_roasting.setHooks(this);
}

SessionController::~SessionController()
{
    m_roasting.setHooks(nullptr);
    delete m_dialog.data();
    delete m_recovery.data();
}

SaveDialog *SessionController::saveDialog() const
{
    return m_dialog;
}

RecoveryPrompt *SessionController::recoveryPrompt() const
{
    return m_recovery;
}

bool SessionController::hasUnsavedRoast() const
{
    return m_roasting.state().is_roasting() || m_stopping;
}

std::optional<LoadedProfile> SessionController::loaded_profile() const
{
    return m_options.loaded_profile ? m_options.loaded_profile() : m_roasting.loadedProfile();
}

bool SessionController::confirm(const QString &title, const QString &question) const
{
    if (m_options.confirm)
        return m_options.confirm(title, question);
    QWidget *parent = m_options.dialog_parent ? m_options.dialog_parent() : nullptr;
    return QMessageBox::question(parent, title, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

QString SessionController::default_name() const
{
    const auto roaster = active_roaster(m_device);
    const std::string now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    return qs(default_batch_name(roaster ? roaster->model.toStdString() : std::string(), now));
}

// --- Start -------------------------------------------------------------------------------------

void SessionController::onStart()
{
    // The record button may fire again while the back end is still answering.
    if (m_starting || m_stopping)
        return;
    m_replay = false;
    m_new_row = Json();
    m_starting = true;
    QCoro::connect(start_session(), this, [] {});
}

QCoro::Task<void> SessionController::start_session()
{
    QPointer<SessionController> self = this;
    const auto profile = loaded_profile();
    std::optional<ActiveRoaster> roaster;
    if (const auto active = active_roaster(m_device))
        roaster = ActiveRoaster{active->id.toStdString(), active->name.toStdString()};
    std::optional<std::string> operator_name;
    if (m_options.operator_name)
        if (const auto name = m_options.operator_name(); name && !name->isEmpty())
            operator_name = name->toStdString();
    const Json request = session_start_request(profile, roaster, operator_name);

    CallOutcome outcome = co_await m_backend.call(QStringLiteral("session_start"), argument("request", request));
    if (!self)
        co_return;
    m_starting = false;
    if (!outcome.ok()) {
        // Nothing was recorded yet: the workspace stays in standby.
        m_error = qs(outcome.error().text);
        qWarning().noquote() << "[startSession] FAILED:" << m_error;
        if (m_roasting.state().is_counting_down())
            m_roasting.cancelCountdown();
        m_toasts.toast(m_tr.t(QStringLiteral("save:startFailed"), {{QStringLiteral("error"), m_error}}),
                       QStringLiteral("error"));
        co_return;
    }
    const Json &started = outcome.value();
    const std::string session_id = started.value("sessionId", std::string());
    if (auto begun = m_roasting.beginRecording(session_id); !begun.ok()) {
        // Another roast (a replay, a handed-over roast) began while the back end answered: it keeps
        // the workspace, and the empty stored session must not linger as a batch.
        m_error = m_tr.t(refusal_translation_key(begun.error()));
        qWarning().noquote() << "[startSession] refused:" << refusal_text(begun.error()).data();
        m_toasts.toast(m_error, QStringLiteral("error"));
        CallOutcome deleted = co_await m_backend.call(QStringLiteral("session_delete"), argument("sessionId", session_id));
        if (self && !deleted.ok())
            qWarning().noquote() << "[startSession] session_delete failed:" << qs(deleted.error().text);
        co_return;
    }
    m_error.clear();
    m_start_time = qs(started.value("startTime", std::string()));
    m_session_charge_weight = request.value("chargeWeight", 0.0);
    m_journal_timer.start();
}

Json SessionController::sessionRecord() const
{
    Json record = Json::object();
    if (!m_start_time.isEmpty())
        record["startTime"] = m_start_time.toStdString();
    record["chargeWeight"] = optional_json(m_session_charge_weight);
    if (m_options.operator_name)
        if (const auto name = m_options.operator_name(); name && !name->isEmpty())
            record["operator"] = name->toStdString();
    return record;
}

void SessionController::onHandoffStart(const HandedOverRoast &roast)
{
    // The roast is this device's now: stored and journaled like a live one, under its own id, with
    // the start, roaster, bean and operator the other device began it with.
    m_replay = false;
    const Json &session = roast.session;
    const std::string start = session.value("startTime", std::string());
    m_start_time = start.empty() ? QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) : qs(start);
    m_session_charge_weight.reset();
    if (const auto it = session.find("chargeWeight"); it != session.end() && it->is_number())
        m_session_charge_weight = it->get<double>();
    QCoro::connect(store_handed_over(roast.session_id, session), this, [] {});
}

QCoro::Task<void> SessionController::store_handed_over(std::string session_id, Json session)
{
    QPointer<SessionController> self = this;
    Json row = Json::object();
    row["startTime"] = m_start_time.toStdString();
    for (const char *key : {"beanId", "beanName", "roasterId", "roasterName", "profileId", "profileName", "productId",
                            "productName", "operator", "name"})
        if (const auto it = session.find(key); it != session.end() && it->is_string() && !it->get<std::string>().empty())
            row[key] = *it;
    if (m_session_charge_weight)
        row["chargeWeight"] = *m_session_charge_weight;
    m_new_row = row;
    Json request = Json::object();
    request["sessionId"] = session_id;
    request["newSession"] = std::move(row);
    // A row this database has already (its own earlier copy, or one synced here) keeps what it has.
    CallOutcome outcome = co_await m_backend.call(QStringLiteral("session_continue"), argument("request", request));
    if (!self)
        co_return;
    if (!outcome.ok()) {
        // Without its journal a crash here would lose the roast; the save still creates the batch.
        qWarning().noquote() << "[handoff] storing the taken-over session failed:" << qs(outcome.error().text);
        set_journal_failing(true, qs(outcome.error().text));
        co_return;
    }
    if (m_roasting.state().session().is_recording_from(RoastSource::handoff))
        m_journal_timer.start();
}

void SessionController::onReplayStart(const std::string &)
{
    // A replay is not journaled: the log it plays is still on disk.
    m_replay = true;
    m_new_row = Json();
    m_start_time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    m_session_charge_weight.reset();
}

// --- Journal -----------------------------------------------------------------------------------

QCoro::Task<void> SessionController::write_journal(bool force)
{
    if (m_journal_busy) {
        // The write under way carries what it carries; the final one goes out after it.
        m_flush_after_write = m_flush_after_write || force;
        co_return;
    }
    // Once a save is under way only the final write may go (the save waits for it): a periodic one
    // landing after the save would bring back the journal the save retires.
    if (m_saving && !force)
        co_return;
    auto batch = m_journal.next(m_roasting.state(), m_clock.now(), force);
    if (!batch)
        co_return;
    QPointer<SessionController> self = this;
    m_journal_busy = true;
    CallOutcome outcome =
        co_await m_backend.call(QStringLiteral("session_journal_append"), argument("request", batch->request));
    if (!self)
        co_return;
    m_journal_busy = false;
    if (outcome.ok()) {
        m_journal.written(*batch, m_clock.now());
        set_journal_failing(false);
    } else {
        m_journal.failed();
        qWarning().noquote() << "[journal] append failed:" << qs(outcome.error().text);
        set_journal_failing(true, qs(outcome.error().text));
    }
    if (m_flush_after_write) {
        m_flush_after_write = false;
        co_await write_journal(true);
        co_return;
    }
    m_flush_after_write = false;
    Q_EMIT journalIdle();
}

void SessionController::set_journal_failing(bool failing, const QString &error)
{
    if (failing == m_journal_failing)
        return;
    m_journal_failing = failing;
    // The roast goes on recording either way, but while this holds a crash would lose it: the
    // operator must know, until it is dismissed, and must hear when it is over.
    if (failing)
        m_toasts.toast(m_tr.t(QStringLiteral("save:journalFailed"), {{QStringLiteral("error"), error}}),
                       QStringLiteral("error"), 0);
    else
        m_toasts.toast(m_tr.t(QStringLiteral("save:journalRestored")), QStringLiteral("success"));
    Q_EMIT journalFailingChanged(failing);
}

// --- Stop --------------------------------------------------------------------------------------

void SessionController::onStop(const RoastState &state)
{
    m_stopping = true;
    m_stop_profile = loaded_profile();
    m_journal_timer.stop();
    // Whatever the last tick missed reaches the journal before anyone answers the dialog.
    QCoro::connect(write_journal(true), this, [] {});
    if (!state.session_id()) {
        finish_stop(StopOutcome::discarded);
        return;
    }
    QCoro::connect(stop_flow(), this, [] {});
}

QCoro::Task<void> SessionController::stop_flow()
{
    if (m_options.stores_here) {
        QPointer<SessionController> self = this;
        const bool here = co_await m_options.stores_here();
        if (!self)
            co_return;
        if (!here) {
            co_await drop_copy();
            co_return;
        }
    }
    if (m_settings.settings().autoSaveSession) {
        SaveDetails details;
        details.name = default_name().toStdString();
        if (m_stop_profile && m_stop_profile->bean_id)
            details.bean_id = m_stop_profile->bean_id;
        co_await save(std::move(details));
    } else {
        open_dialog();
    }
}

QCoro::Task<void> SessionController::drop_copy()
{
    QPointer<SessionController> self = this;
    m_saving = true;
    // Removed outright, not marked deleted: the batch the other device stores arrives with the next
    // sync and must not be deleted by this copy's going.
    co_await remove_recording();
    if (!self)
        co_return;
    m_saving = false;
    qInfo().noquote() << "[handoff] the roast is stored on the other device";
    m_toasts.toast(m_tr.t(QStringLiteral("save:storedElsewhere")), QStringLiteral("info"), 8000);
    finish_stop(StopOutcome::discarded);
}

void SessionController::open_dialog(const QString &error)
{
    const RoastState &state = m_roasting.state();
    const GeneralSettings &settings = m_settings.settings();
    RoastEventList events = state.events();
    if (!state.points().empty()) {
        const DataPoint &last = state.points().back();
        add_closing_drop(events, last.timestamp, last.bt, last.et);
    }
    SaveDialogModel model;
    model.default_name = default_name();
    model.weight_unit = weight_unit_from_setting(settings.weightUnit);
    model.temperature_unit = temperature_unit_from_string(settings.temperatureUnit.toStdString());
    model.figures = compute_roast_figures(events);
    model.charge_temp = model.figures.charge_temp;
    model.elapsed_time = state.elapsed_time();
    const auto &profile = m_stop_profile;
    if (m_session_charge_weight && *m_session_charge_weight > 0)
        model.start_weight = m_session_charge_weight;
    else if (profile && profile->start_weight && *profile->start_weight > 0)
        model.start_weight = *profile->start_weight * grams_per_kilogram;
    model.session_charge_weight = m_session_charge_weight;
    // The end weight the profile expects, for a roaster who weighs only to check it.
    if (model.start_weight && profile && profile->expected_weight_loss && *profile->expected_weight_loss > 0 &&
        *profile->expected_weight_loss < 100)
        model.end_weight = *model.start_weight * (1 - *profile->expected_weight_loss / 100);
    if (m_options.beans)
        model.beans = m_options.beans();
    if (profile && profile->bean_id)
        model.bean_id = qs(*profile->bean_id);
    if (const auto roaster = active_roaster(m_device))
        model.roaster_model = roaster->model;
    if (m_options.operator_name)
        model.operator_name = m_options.operator_name().value_or(QString());
    model.started = QDateTime::fromString(m_start_time, Qt::ISODate);
    model.points = state.points();
    if (m_options.preview_scale)
        model.preview = m_options.preview_scale();
    model.phase_colours = phase_palette(settings);

    QWidget *parent = m_options.dialog_parent ? m_options.dialog_parent() : nullptr;
    m_dialog = new SaveDialog(
        m_tr, std::move(model),
        [this](const SaveDetails &details) { QCoro::connect(save(details), this, [] {}); },
        [this] { QCoro::connect(discard(), this, [] {}); }, parent);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!error.isEmpty())
        m_dialog->showError(error);
    m_dialog->show();
}

void SessionController::close_dialog()
{
    if (m_dialog) {
        // The dialog refuses to close by itself; it goes once the roast is stored or discarded.
        m_dialog->hide();
        m_dialog->deleteLater();
        m_dialog = nullptr;
    }
}

void SessionController::finish_stop(StopOutcome outcome)
{
    m_stopping = false;
    m_roasting.finishStop(outcome);
    // A replay that fed this roast has nothing left to do; without one the command has nothing to stop.
    QCoro::connect(m_backend.call(QStringLiteral("replay_stop")), this, [](const CallOutcome &) {});
    Q_EMIT stopFinished();
}

QCoro::Task<void> SessionController::save(SaveDetails details)
{
    if (m_saving)
        co_return;
    QPointer<SessionController> self = this;
    m_saving = true;
    if (m_dialog)
        m_dialog->setBusy(true);
    // A journal write landing after the save would bring back the journal the save retires.
    while (m_journal_busy)
        co_await qCoro(this, &SessionController::journalIdle);
    details.profile = m_stop_profile;
    if (m_replay)
        details.replay_start_time = m_start_time.toStdString();
    else if (m_new_row.is_object())
        details.new_session = m_new_row;
    const RoastState &state = m_roasting.state();
    const QString session_id = qs(state.session_id().value_or(std::string()));
    const Json request = session_save_request(state, details);

    CallOutcome outcome = co_await m_backend.call(QStringLiteral("session_save"), argument("request", request));
    if (!self)
        co_return;
    m_saving = false;
    if (!outcome.ok()) {
        // Nothing may look saved: the dialog stays (or opens) with the error and Retry, and the
        // roast stays in memory and in its journal.
        m_error = qs(outcome.error().text);
        qWarning().noquote() << "[stopSession] CRITICAL: DB save failed:" << m_error;
        if (m_dialog)
            m_dialog->showError(m_error);
        else
            open_dialog(m_error);
        // Until a retry succeeds the journal is all that keeps the roast: it gets the last points too.
        co_await write_journal(true);
        co_return;
    }
    m_error.clear();
    const Json &saved = outcome.value();
    qInfo().noquote() << "[stopSession] Data saved:" << saved.value("points", 0) << "points,"
                      << saved.value("events", Json::array()).size() << "events,"
                      << saved.value("controlEvents", 0) << "control events";
    const GeneralSettings &settings = m_settings.settings();
    Json export_arguments;
    if (settings.autoExportAlog && !settings.exportDir.isEmpty())
        export_arguments = export_request(saved, details);
    const QString name = qs(details.name.value_or(std::string()));

    close_dialog();
    m_toasts.toast(m_tr.t(QStringLiteral("save:saved"), {{QStringLiteral("name"), name}}), QStringLiteral("success"));
    Q_EMIT batchSaved(session_id);
    finish_stop(StopOutcome::saved);
    if (!export_arguments.is_null())
        co_await export_log(std::move(export_arguments));
}

Json SessionController::export_request(const Json &saved, const SaveDetails &details) const
{
    const RoastState &state = m_roasting.state();
    const GeneralSettings &settings = m_settings.settings();
    Json points = Json::array();
    for (const DataPoint &point : state.points())
        if (auto json = export_point(point))
            points.push_back(std::move(*json));
    Json batch = Json::object();
    batch["id"] = saved.value("sessionId", std::string());
    batch["startTime"] = m_start_time.toStdString();
    batch["notes"] = details.notes.value_or(std::string());
    const std::optional<double> charge_weight =
        details.charge_weight ? details.charge_weight : m_session_charge_weight;
    batch["chargeWeight"] = optional_json(charge_weight);
    batch["dropWeight"] = optional_json(details.drop_weight);
    Json request = Json::object();
    request["directory"] = settings.exportDir.toStdString();
    request["points"] = std::move(points);
    request["events"] = saved.value("events", Json::array());
    request["controlEvents"] = stored_control_events(state.control_events());
    request["batch"] = std::move(batch);
    if (const auto roaster = active_roaster(m_device))
        request["roaster"] = Json{{"manufacturer", roaster->manufacturer.toStdString()},
                                  {"model", roaster->model.toStdString()},
                                  {"capacity", roaster->capacity}};
    request["weightUnit"] = settings.weightUnit.toStdString();
    return Json{{"request", std::move(request)}};
}

QCoro::Task<void> SessionController::export_log(Json arguments)
{
    QPointer<SessionController> self = this;
    CallOutcome outcome = co_await m_backend.call(QStringLiteral("export_roast_alog"), std::move(arguments));
    if (!self)
        co_return;
    if (outcome.ok()) {
        qInfo().noquote() << "[stopSession] Artisan log written:" << qs(outcome.value().value("path", std::string()));
        co_return;
    }
    // The batch is stored; only the file is missing, and the operator should know which.
    const QString error = qs(outcome.error().text);
    qWarning().noquote() << "Auto-export .alog failed" << error;
    m_toasts.toast(m_tr.t(QStringLiteral("save:exportFailed"), {{QStringLiteral("error"), error}}),
                   QStringLiteral("warning"), 0);
}

QCoro::Task<void> SessionController::discard()
{
    if (m_saving || !confirm(m_tr.t(QStringLiteral("save:discardTitle")), m_tr.t(QStringLiteral("save:discardConfirm"))))
        co_return;
    QPointer<SessionController> self = this;
    m_saving = true;
    if (m_dialog)
        m_dialog->setBusy(true);
    co_await remove_recording();
    if (!self)
        co_return;
    m_saving = false;
    close_dialog();
    finish_stop(StopOutcome::discarded);
}

QCoro::Task<void> SessionController::remove_recording()
{
    QPointer<SessionController> self = this;
    while (m_journal_busy)
        co_await qCoro(this, &SessionController::journalIdle);
    if (!self)
        co_return;
    const std::string session_id = m_roasting.state().session_id().value_or(std::string());
    CallOutcome outcome = co_await m_backend.call(QStringLiteral("recovery_discard"), argument("sessionId", session_id));
    if (!self || outcome.ok())
        co_return;
    // A row without a journal (one a back end older than this start left) goes by itself.
    qWarning().noquote() << "[discardSession] recovery_discard failed:" << qs(outcome.error().text);
    outcome = co_await m_backend.call(QStringLiteral("session_delete"), argument("sessionId", session_id));
    if (self && !outcome.ok())
        qWarning().noquote() << "[discardSession] session_delete failed:" << qs(outcome.error().text);
}

// --- Recovery ----------------------------------------------------------------------------------

QCoro::Task<void> SessionController::offerRecovery()
{
    QPointer<SessionController> self = this;
    CallOutcome outcome = co_await m_backend.call(QStringLiteral("recovery_list"));
    if (!self)
        co_return;
    if (!outcome.ok()) {
        qWarning().noquote() << "[recovery] listing failed:" << qs(outcome.error().text);
        co_return;
    }
    std::vector<UnfinishedRecordingRow> rows;
    const std::optional<std::string> &current = m_roasting.state().session_id();
    for (const Json &entry : outcome.value()) {
        UnfinishedRecordingRow row;
        row.session_id = qs(entry.value("sessionId", std::string()));
        // The roast being recorded now is not unfinished business.
        if (current && row.session_id.toStdString() == *current && hasUnsavedRoast())
            continue;
        row.start_time = qs(entry.value("startTime", std::string()));
        row.points = entry.value("points", std::int64_t{0});
        if (const auto last = entry.find("lastTime"); last != entry.end() && last->is_number())
            row.last_time = last->get<double>();
        rows.push_back(std::move(row));
    }
    if (rows.empty() || m_recovery)
        co_return;
    QWidget *parent = m_options.dialog_parent ? m_options.dialog_parent() : nullptr;
    auto confirm_discard = [this](const QString &title, const QString &question) { return confirm(title, question); };
    m_recovery = new RecoveryPrompt(m_backend, m_toasts, m_tr, std::move(rows), confirm_discard, parent);
    m_recovery->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_recovery, &RecoveryPrompt::batchRecovered, this, &SessionController::batchSaved);
    m_recovery->show();
}

}  // namespace quelvane::ui

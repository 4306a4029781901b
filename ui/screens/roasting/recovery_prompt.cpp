/*
 * Lists the unfinished recordings in a scrolling dialog, one row each with Discard and Recover
 * buttons, and runs the matching backend command when one is pressed. Each button starts a
 * coroutine keyed by the session id. It disables that row's buttons while the backend works, and
 * on failure shows the error under the row and enables them again. Success removes the row, and
 * the dialog closes itself once no row is left. Recover also looks up the stored batch name for a
 * success toast and emits batchRecovered with the batch id.
 */
#include "screens/roasting/recovery_prompt.h"

#include "data/duration_text.h"
#include "screens/roasting/save_dialog.h"
#include "services/backend_client.h"
#include "services/toast_service.h"
#include "services/translator.h"
#include "widgets/screen_fit.h"
#include "widgets/widget_helpers.h"

#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace quelvane::ui {

namespace {

/// A command's one argument (kept out of the coroutines, where GCC 12 mishandles braced JSON).
Json argument(const char *key, Json value)
{
    Json arguments = Json::object();
    arguments[key] = std::move(value);
    return arguments;
}

// Reads back the name stored for the recovered batch, with the id bound as the first parameter.
Json batch_name_query(const std::string &batch_id)
{
    return argument("request", Json{{"sql", "SELECT name FROM roast_sessions WHERE id = ?1"},
                                    {"params", Json::array({batch_id})}});
}

}  // namespace

RecoveryPrompt::RecoveryPrompt(BackendClient &backend, ToastService &toasts, const Translator &translator,
                               std::vector<UnfinishedRecordingRow> rows, Confirm confirm, QWidget *parent)
    : QDialog(parent), m_backend(backend), m_toasts(toasts), m_tr(translator), m_confirm(std::move(confirm))
{
    setObjectName(QStringLiteral("recoveryPrompt"));
    setWindowTitle(m_tr.t(QStringLiteral("recovery:title")));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(560);
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(m_tr.t(QStringLiteral("recovery:title")), this);
    heading->setObjectName(QStringLiteral("viewHeading"));
    layout->addWidget(heading);
    auto *intro = new QLabel(m_tr.t(QStringLiteral("recovery:intro")), this);
    intro->setObjectName(QStringLiteral("mutedText"));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    // A long night of crashes leaves many recordings: the list scrolls, "Later" stays in reach.
    m_list = new QVBoxLayout(add_scrolling_body(*layout, this));
    m_list->setContentsMargins(0, 0, 0, 0);

    for (const UnfinishedRecordingRow &recording : rows) {
        Row row;
        row.session_id = recording.session_id;
        row.widget = new QWidget(this);
        auto *line = new QHBoxLayout(row.widget);
        line->setContentsMargins(0, 4, 0, 4);
        auto *texts = new QVBoxLayout;
        // A start time that does not parse as ISO is shown as it came.
        const QDateTime started = QDateTime::fromString(recording.start_time, Qt::ISODate);
        texts->addWidget(plain_label(
            m_tr.t(QStringLiteral("recovery:row"),
                   {{QStringLiteral("start"), started.isValid()
                                                  ? started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                                  : recording.start_time},
                    {QStringLiteral("points"), QString::number(recording.points)},
                    {QStringLiteral("duration"), duration_text(recording.last_time)}}),
            row.widget));
        row.status = plain_label(QString(), row.widget, "errorText");
        row.status->hide();
        texts->addWidget(row.status);
        line->addLayout(texts, 1);
        row.discard = new QPushButton(m_tr.t(QStringLiteral("recovery:discard")), row.widget);
        row.discard->setObjectName(QStringLiteral("recoveryDiscard"));
        row.recover = new QPushButton(m_tr.t(QStringLiteral("recovery:recover")), row.widget);
        row.recover->setObjectName(QStringLiteral("recoveryRecover"));
        // Enter recovers the first recording: a dialog has one default button.
        row.recover->setDefault(m_rows.empty());
        line->addWidget(row.discard);
        line->addWidget(row.recover);
        const QString id = recording.session_id;
        // The handlers capture the id, not the Row, because rows are copied into the vector and
        // erased later; QCoro::connect runs the task with the dialog as context and ignores its
        // result.
        connect(row.recover, &QPushButton::clicked, this, [this, id] { QCoro::connect(recover(id), this, [] {}); });
        connect(row.discard, &QPushButton::clicked, this, [this, id] { QCoro::connect(discard(id), this, [] {}); });
        m_list->addWidget(row.widget);
        m_rows.push_back(row);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *later = new QPushButton(m_tr.t(QStringLiteral("recovery:later")), this);
    later->setObjectName(QStringLiteral("recoveryLater"));
    connect(later, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(later);
    layout->addLayout(buttons);
    // The trailing stretch keeps the rows packed at the top of the scrolling body.
    m_list->addStretch(1);
    // The keyboard starts on the default, so Enter recovers rather than throws away.
    if (!m_rows.empty())
        m_rows.front().recover->setFocus(Qt::OtherFocusReason);
    keep_on_screen(*this);
}

// The returned pointer points into m_rows and holds only until a row is added or removed.
RecoveryPrompt::Row *RecoveryPrompt::find(const QString &session_id)
{
    for (Row &row : m_rows)
        if (row.session_id == session_id)
            return &row;
    return nullptr;
}

// The disabled state also acts as the guard that keeps recover and discard from running twice for
// one row.
void RecoveryPrompt::set_busy(Row &row, bool busy)
{
    row.recover->setEnabled(!busy);
    row.discard->setEnabled(!busy);
}

void RecoveryPrompt::remove(const QString &session_id)
{
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        if (it->session_id == session_id) {
            it->widget->hide();
            // The row is hidden at once and deleted once control returns to the event loop.
            it->widget->deleteLater();
            m_rows.erase(it);
            break;
        }
    }
    // Once the last row is gone, the dialog closes on its own.
    if (m_rows.empty())
        close();
}

QCoro::Task<void> RecoveryPrompt::recover(QString sessionId)
{
    Row *row = find(sessionId);
    // An unknown id or a row that is already busy returns at once, so a second click during a call
    // does nothing.
    if (row == nullptr || !row->recover->isEnabled())
        co_return;
    set_busy(*row, true);
    QPointer<RecoveryPrompt> self = this;
    CallOutcome saved =
        co_await m_backend.call(QStringLiteral("recovery_save"), argument("sessionId", sessionId.toStdString()));
    // The dialog may be destroyed while the call runs; if so, nothing of it is touched afterwards.
    if (!self)
        co_return;
    // Looked up again, because other rows may have been removed during the wait and moved this
    // one.
    row = find(sessionId);
    if (!saved.ok()) {
        const QString error = QString::fromStdString(saved.error().text);
        qWarning().noquote() << "[recovery] recovery_save failed:" << error;
        if (row) {
            row->status->setText(m_tr.t(QStringLiteral("recovery:failed"), {{QStringLiteral("error"), error}}));
            row->status->show();
            set_busy(*row, false);
        }
        co_return;
    }
    // A string answer from the backend is taken as the batch id; any other answer falls back to
    // the session id.
    const std::string batch_id = saved.value().is_string() ? saved.value().get<std::string>() : sessionId.toStdString();
    // The toast names the batch as it was stored, so the operator finds it in the history.
    CallOutcome named = co_await m_backend.call(QStringLiteral("db_query"), batch_name_query(batch_id));
    if (!self)
        co_return;
    QString name = QString::fromStdString(batch_id);
    // If the name lookup fails or returns nothing, the toast names the batch by its id.
    if (named.ok() && named.value().is_array() && !named.value().empty())
        if (const Json &value = named.value()[0].value("name", Json()); value.is_string())
            name = QString::fromStdString(value.get<std::string>());
    m_toasts.toast(m_tr.t(QStringLiteral("recovery:recovered"), {{QStringLiteral("name"), name}}),
                   QStringLiteral("success"));
    // The signal carries the batch id, which can differ from the session id.
    Q_EMIT batchRecovered(QString::fromStdString(batch_id));
    remove(sessionId);
}

QCoro::Task<void> RecoveryPrompt::discard(QString sessionId)
{
    Row *row = find(sessionId);
    if (row == nullptr || !row->discard->isEnabled())
        co_return;
    // The question is asked before the row is marked busy, so a refusal leaves everything as it
    // was.
    if (!m_confirm(m_tr.t(QStringLiteral("recovery:discardTitle")), m_tr.t(QStringLiteral("recovery:discardConfirm"))))
        co_return;
    set_busy(*row, true);
    QPointer<RecoveryPrompt> self = this;
    CallOutcome outcome =
        co_await m_backend.call(QStringLiteral("recovery_discard"), argument("sessionId", sessionId.toStdString()));
    if (!self)
        co_return;
    if (!outcome.ok()) {
        const QString error = QString::fromStdString(outcome.error().text);
        qWarning().noquote() << "[recovery] recovery_discard failed:" << error;
        // Looked up again after the wait, as in recover; if the row is gone, the error is only
        // logged.
        if ((row = find(sessionId))) {
            row->status->setText(m_tr.t(QStringLiteral("recovery:failed"), {{QStringLiteral("error"), error}}));
            row->status->show();
            set_busy(*row, false);
        }
        co_return;
    }
    remove(sessionId);
}

}  // namespace quelvane::ui

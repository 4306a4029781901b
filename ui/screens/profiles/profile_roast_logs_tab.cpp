/*
 * Lists the roast batches recorded with one profile and opens the picked one through the
 * navigator. load clears the list, shows a loading text and starts an asynchronous query; its
 * callback adds one item per batch, with the batch id kept as the item's user data, which the
 * click and activation handlers pass to openBatch. m_profile_id ties each answer to the latest
 * load call.
 */
#include "screens/profiles/profile_roast_logs_tab.h"

#include "data/library_database.h"
#include "data/profile.h"
#include "data/row_fields.h"
#include "screens/profiles/profile_details_tab.h"
#include "services/translator.h"
#include "widgets/navigator.h"
#include "widgets/widget_helpers.h"

#include <QDateTime>
#include <QListWidget>
#include <QLocale>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace quelvane::ui {

ProfileRoastLogsTab::ProfileRoastLogsTab(UiContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    auto *column = new QVBoxLayout(this);
    // One label serves the loading, error and empty texts.
    m_status = plain_label(QString(), this, "roastLogsStatus");
    column->addWidget(m_status);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("roastLogs"));
    m_list->setAccessibleName(m_context.translator.t(QStringLiteral("profiles:editor.roastLogs")));
    column->addWidget(m_list, 1);
    // A roast picked here opens in the batch history, on its own detail.
    const auto open = [this](QListWidgetItem *item) {
        m_context.navigator.openBatch(item->data(Qt::UserRole).toString());
    };
    connect(m_list, &QListWidget::itemActivated, this, open);
    connect(m_list, &QListWidget::itemClicked, this, open);
}

void ProfileRoastLogsTab::load(const QString &profile_id)
{
    m_profile_id = profile_id;
    m_list->clear();
    m_status->setText(m_context.translator.t(QStringLiteral("common:loading")));
    m_status->show();
    LibraryDatabase db(m_context.backend);
    // Without a usable database no query is made, and the loading text stays shown.
    if (!db.available())
        return;
    // The names stored with each batch, as the batch list shows them; deleted batches stay hidden.
    QCoro::connect(db.query(QStringLiteral("SELECT id, name, start_time FROM roast_sessions WHERE profile_id = ?1 "
                                           "AND deleted_at IS NULL ORDER BY start_time DESC"),
                            id_params(profile_id)),
                   this, [this, profile_id](const StoreResult<Json> &rows) {
                       // A newer load may have started before this answer came back; the answer
                       // then belongs to another profile and is dropped.
                       if (profile_id != m_profile_id)
                           return;
                       if (!rows.ok()) {
                           m_status->setText(rows.error().message);
                           return;
                       }
                       for (const Json &row : rows.value()) {
                           const QString start = row_text(row, "start_time").value_or(QString());
                           const QString name = row_text(row, "name").value_or(QString());
                           // The stored start time is normalised and parsed as ISO with
                           // milliseconds; when that fails the raw text stands in for the date,
                           // and a batch without a name gets a label built by roast_label from its
                           // start time.
                           const QDateTime time = QDateTime::fromString(normalized_timestamp(start), Qt::ISODateWithMs);
                           const QString date = time.isValid() ? QLocale().toString(time.toLocalTime().date(), QLocale::ShortFormat)
                                                               : start;
                           auto *item = new QListWidgetItem(date + QStringLiteral("   ")
                                                            + (name.isEmpty() ? roast_label(start) : name));
                           item->setData(Qt::UserRole, row_text(row, "id").value_or(QString()));
                           m_list->addItem(item);
                       }
                       // The empty text is set every time but shown only when no row was added, so
                       // any result with rows hides the status label.
                       m_status->setText(m_context.translator.t(QStringLiteral("profiles:roastLogs.empty")));
                       m_status->setVisible(m_list->count() == 0);
                   });
}

}  // namespace quelvane::ui

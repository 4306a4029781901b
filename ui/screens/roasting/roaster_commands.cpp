/*
 * Turns a command into a device plan and sends its writes through the back end as coroutines, and
 * finds a command's display name. `execute_command` plans first and only then hands the plan to
 * `run_command_plan`, which sends the writes one at a time.
 */
#include "screens/roasting/roaster_commands.h"

#include "services/backend_client.h"
#include "services/translator.h"

#include <QCoro/QCoroTimer>

namespace quelvane::ui {

QCoro::Task<Result<void, QString>> run_command_plan(BackendClient *backend, CommandPlan plan)
{
    // Without a back end, the plan fails before any write is sent.
    if (!backend)
        co_return QString::fromUtf8("No roaster link");
    for (const DeviceWrite &write : plan.writes) {
        if (write.delay_before.count() > 0)
            co_await QCoro::sleepFor(write.delay_before);
        auto outcome = co_await backend->call(QString::fromStdString(write.command), write.arguments());
        // The first failed write ends the plan; writes already sent stay in effect.
        if (!outcome.ok())
            co_return QString::fromStdString(outcome.error().text);
    }
    co_return Result<void, QString>{};
}

// Taken by value, `map`, `id` and `value` live in the coroutine frame across its suspensions.
QCoro::Task<Result<void, QString>> execute_command(BackendClient *backend, CommandMap map, std::string id, double value)
{
    auto plan = plan_command(map, id, value);
    if (!plan.ok())
        co_return QString::fromStdString(plan.error().message());
    qInfo("[executeCommand] %s %s %g", id.c_str(), map.protocol.c_str(), value);
    co_return co_await run_command_plan(backend, std::move(plan).value());
}

QString command_display_label(const Translator &translator, const RoasterCommand &command)
{
    const QString key = QString::fromStdString(command.label_key);
    // `mid(7)` drops the seven characters of "custom:", so "custom:Cooling" shows as "Cooling".
    if (key.startsWith(QString::fromUtf8("custom:")))
        return key.mid(7);
    const QString full = QString::fromUtf8("command:") + key;
    const QString text = translator.t(full);
    // A translation equal to the full key counts as missing, and the command's own label is used.
    return text != full ? text : QString::fromStdString(command_label(command));
}

}  // namespace quelvane::ui

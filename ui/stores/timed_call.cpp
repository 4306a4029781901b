/*
 * Races a back-end command's reply against a single-shot timer and returns whichever outcome comes
 * first. Both callbacks hold the same Race through a shared pointer, so it outlives this coroutine
 * when the slower side fires after the call has returned. The watcher turns the promise's finish
 * into a signal that the coroutine can await.
 */
#include "stores/timed_call.h"

#include "services/backend_client.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <memory>

namespace quelvane::ui {
namespace {

// Whichever comes first, the reply or the time-out, settles the call; the other is dropped.
struct Race
{
    QPromise<CallOutcome> promise;
    bool settled = false;

    void settle(CallOutcome outcome)
    {
        // The slower of reply and time-out returns here, so the promise gets exactly one result
        // and finishes once.
        if (settled)
            return;
        settled = true;
        promise.addResult(std::move(outcome));
        promise.finish();
    }
};

}  // namespace

QString timeout_message(const QString &name, std::chrono::milliseconds limit)
{
    // duration_cast truncates, so a limit of 1500 ms reads "timed out after 1s".
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    return name + QStringLiteral(" timed out after ") + QString::number(seconds) + QLatin1Char('s');
}

QCoro::Task<CallOutcome> call_with_timeout(BackendClient &backend, QString name, Json arguments,
                                           std::chrono::milliseconds limit)
{
    auto race = std::make_shared<Race>();
    race->promise.start();
    QFuture<CallOutcome> future = race->promise.future();
    QFutureWatcher<CallOutcome> watcher;
    watcher.setFuture(future);

    QCoro::connect(backend.call(name, std::move(arguments)), &backend,
                   [race](CallOutcome outcome) { race->settle(std::move(outcome)); });
    QTimer::singleShot(limit, &backend, [race, text = timeout_message(name, limit).toStdString()] {
        race->settle(CommandFailure{text});
    });
    // An outcome settled before this point needs no waiting.
    if (!future.isFinished())
        co_await qCoro(&watcher, &QFutureWatcherBase::finished);
    co_return future.result();
}

}  // namespace quelvane::ui

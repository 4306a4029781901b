/*
 * Keeps an ordered list of notifications and removes the timed ones once their moment passes.
 * toast adds an entry with an absolute expiry read from the clock, and dismiss removes one by id.
 * After each change, schedule rearms a single single-shot timer for the soonest expiry, and its
 * timeout runs expire_due. Any call that alters the list emits changed.
 */
#include "services/toast_service.h"

#include <QElapsedTimer>
#include <QUuid>

#include <algorithm>

namespace quelvane::ui {

ToastService::ToastService(Clock clock, QObject *parent) : QObject(parent), m_clock(std::move(clock))
{
    if (!m_clock) {
        // Without a clock, times count from the first call on a shared elapsed timer; the shared
        // pointer keeps the lambda copyable, as std::function requires.
        m_clock = [started = std::make_shared<QElapsedTimer>()] {
            if (!started->isValid())
                started->start();
            return started->elapsed();
        };
    }
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ToastService::expire_due);
}

QString ToastService::mark(const QString &variant)
{
    if (variant == QStringLiteral("success"))
        return QStringLiteral("+");
    if (variant == QStringLiteral("warning"))
        return QStringLiteral("!");
    if (variant == QStringLiteral("error"))
        return QStringLiteral("x");
    return QStringLiteral("i");
}

QString ToastService::toast(const QString &message, const QString &variant, std::optional<int> duration)
{
    static const QStringList variants{QStringLiteral("info"), QStringLiteral("success"), QStringLiteral("warning"),
                                      QStringLiteral("error")};
    Toast toast;
    toast.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    toast.message = message;
    toast.variant = variants.contains(variant) ? variant : QStringLiteral("info");
    // A negative duration is clamped to 0, which keeps the toast until it is dismissed; e.g. clock
    // 1000 with the default 4000 gives expires_at 5000.
    toast.duration = std::max(0, duration.value_or(default_duration));
    toast.expires_at = toast.duration > 0 ? m_clock() + toast.duration : 0;
    m_toasts.push_back(toast);
    schedule();
    Q_EMIT changed();
    return toast.id;
}

void ToastService::dismiss(const QString &id)
{
    const auto removed = std::erase_if(m_toasts, [&](const Toast &toast) { return toast.id == id; });
    if (removed > 0) {
        schedule();
        Q_EMIT changed();
    }
}

void ToastService::expire_due()
{
    const qint64 now = m_clock();
    const auto removed =
        std::erase_if(m_toasts, [now](const Toast &toast) { return toast.expires_at != 0 && toast.expires_at <= now; });
    schedule();
    if (removed > 0)
        Q_EMIT changed();
}

void ToastService::schedule()
{
    qint64 next = 0;
    for (const Toast &toast : m_toasts) {
        if (toast.expires_at != 0 && (next == 0 || toast.expires_at < next))
            next = toast.expires_at;
    }
    if (next == 0) {
        m_timer.stop();
        return;
    }
    // An expiry that has already passed gives a zero interval, so the timer fires on the next turn
    // of the event loop.
    m_timer.start(static_cast<int>(std::max<qint64>(0, next - m_clock())));
}

}  // namespace quelvane::ui

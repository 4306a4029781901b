#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

namespace quelvane::ui {

/// One notification.
struct Toast
{
    QString id;       // random UUID
    QString message;  // may contain line breaks
    QString variant;  // "info", "success", "warning" or "error"
    int duration = 4000;  // milliseconds; 0 stays until dismissed
    qint64 expires_at = 0;  // clock time, milliseconds; 0 when it stays
};

/// The notifications every screen can raise. Timed toasts expire by the clock handed in, so tests
/// move time instead of waiting.
class ToastService : public QObject
{
    Q_OBJECT

public:
    static constexpr int default_duration = 4000;
    /// Milliseconds on a monotonic scale.
    using Clock = std::function<qint64()>;

    explicit ToastService(Clock clock = {}, QObject *parent = nullptr);

    /// Adds a toast (newest last) and answers its id. An unknown variant shows as "info".
    QString toast(const QString &message, const QString &variant = QStringLiteral("info"),
                  std::optional<int> duration = std::nullopt);
    void dismiss(const QString &id);
    /// Removes the toasts whose time is up by the clock; the service's timer calls it.
    void expire_due();

    const std::vector<Toast> &toasts() const { return m_toasts; }

    /// The mark shown beside a variant: "i", "+", "!" or "x".
    static QString mark(const QString &variant);

Q_SIGNALS:
    void changed();

private:
    void schedule();

    Clock m_clock;
    QTimer m_timer;
    std::vector<Toast> m_toasts;
};

}  // namespace quelvane::ui

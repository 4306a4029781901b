#pragma once

#include <QDialog>
#include <QString>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quelvane::ui {

class BackendClient;
class ToastService;
class Translator;

/// A recording that never finished, as `recovery_list` tells of it.
struct UnfinishedRecordingRow
{
    QString session_id;
    QString start_time;  ///< ISO-8601 UTC
    std::int64_t points = 0;
    std::optional<double> last_time;  ///< roast time of the last journaled point, seconds
};

/// Offers each recording that never finished (the application was killed or lost power, or the save
/// dialog was never answered): Recover stores it as a batch, Discard (after asking) deletes it, Later
/// leaves it for the next start. It closes when nothing is left.
class RecoveryPrompt : public QDialog
{
    Q_OBJECT

public:
    using Confirm = std::function<bool(const QString &title, const QString &question)>;

    RecoveryPrompt(BackendClient &backend, ToastService &toasts, const Translator &translator,
                   std::vector<UnfinishedRecordingRow> rows, Confirm confirm, QWidget *parent = nullptr);

    /// The recordings still offered.
    int remaining() const { return static_cast<int>(m_rows.size()); }
    /// Recovers or discards the recording of `sessionId` as its buttons do; resolves when done.
    QCoro::Task<void> recover(QString sessionId);
    QCoro::Task<void> discard(QString sessionId);

Q_SIGNALS:
    void batchRecovered(const QString &sessionId);

private:
    struct Row
    {
        QString session_id;
        QWidget *widget = nullptr;
        QLabel *status = nullptr;
        QPushButton *recover = nullptr;
        QPushButton *discard = nullptr;
    };

    Row *find(const QString &session_id);
    void set_busy(Row &row, bool busy);
    void remove(const QString &session_id);

    BackendClient &m_backend;
    ToastService &m_toasts;
    const Translator &m_tr;
    Confirm m_confirm;
    QVBoxLayout *m_list = nullptr;
    std::vector<Row> m_rows;
};

}  // namespace quelvane::ui

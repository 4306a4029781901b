#pragma once

#include <QObject>
#include <QTemporaryDir>
#include <QTimer>

class QSoundEffect;

namespace quelvane::ui {

/// The trigger notification: a short chime looped for the asked number of seconds. A notification
/// during another one replaces its stop time. Without a working audio output it falls back to the
/// system beep, so a fired trigger is never silent without a trace.
class NotificationSound : public QObject
{
    Q_OBJECT

public:
    explicit NotificationSound(QObject *parent = nullptr);
    ~NotificationSound() override;

    /// Plays for `seconds` (2 when not positive).
    void play(double seconds);
    bool playing() const;

private:
    void stop();

    QTemporaryDir m_dir;
    QSoundEffect *m_effect = nullptr;
    QTimer m_stop;
};

/// The chime as a mono 16-bit PCM WAV file: two short tones, 0.6 s in all.
QByteArray notification_wav();

}  // namespace quelvane::ui

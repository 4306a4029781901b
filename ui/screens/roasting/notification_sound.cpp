/*
 * Builds a two-tone chime as WAV bytes, writes it once to a temporary file and loops it through a
 * QSoundEffect until a single-shot timer stops it. play() restarts both the chime and the timer,
 * so the timer alone decides how long the sound lasts and what playing() reports. Without a usable
 * effect it beeps once and still starts the timer.
 */
#include "screens/roasting/notification_sound.h"

#include <QApplication>
#include <QFile>
#include <QSoundEffect>
#include <QUrl>
#include <QtEndian>

#include <cmath>
#include <numbers>

namespace quelvane::ui {

namespace {

constexpr int sample_rate = 22050;

// Appends `bytes` bytes of `value`, lowest byte first as WAV fields require: 0x1234 with 2 bytes
// writes 0x34, then 0x12.
void append_le(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

QByteArray notification_wav()
{
    // 880 Hz then 1320 Hz, each faded in and out so the loop does not click.
    QByteArray samples;
    const auto tone = [&samples](double frequency, double seconds) {
        const int count = static_cast<int>(seconds * sample_rate);
        for (int i = 0; i < count; ++i) {
            // Ramps over 400 samples, about 18 ms, at both ends. A frequency of 0 writes silence,
            // since the sine stays at 0.
            const double fade = std::min({1.0, i / 400.0, (count - i) / 400.0});
            const double value = 0.4 * fade * std::sin(2 * std::numbers::pi * frequency * i / sample_rate);
            append_le(samples, static_cast<quint16>(static_cast<qint16>(value * 32767)), 2);
        }
    };
    tone(880, 0.2);
    tone(0, 0.05);
    tone(1320, 0.25);
    tone(0, 0.1);

    QByteArray wav("RIFF");
    // The RIFF size counts everything after this field: 4 bytes of "WAVE", the 24-byte format
    // chunk and the 8-byte data header, 36 in all, plus the samples.
    append_le(wav, static_cast<quint32>(36 + samples.size()), 4);
    wav.append("WAVEfmt ");
    append_le(wav, 16, 4);
    append_le(wav, 1, 2);  // PCM
    append_le(wav, 1, 2);  // mono
    append_le(wav, sample_rate, 4);
    append_le(wav, sample_rate * 2, 4);
    append_le(wav, 2, 2);
    append_le(wav, 16, 2);
    wav.append("data");
    append_le(wav, static_cast<quint32>(samples.size()), 4);
    wav.append(samples);
    return wav;
}

NotificationSound::NotificationSound(QObject *parent) : QObject(parent)
{
    m_stop.setSingleShot(true);
    connect(&m_stop, &QTimer::timeout, this, &NotificationSound::stop);
    const QString path = m_dir.filePath(QStringLiteral("trigger-notification.wav"));
    QFile file(path);
    // If the file cannot be written, m_effect stays null and play() falls back to the beep.
    if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(notification_wav()) < 0) {
        qWarning("[TriggerEngine] Audio error: cannot write the notification sound");
        return;
    }
    file.close();
    m_effect = new QSoundEffect(this);
    m_effect->setLoopCount(QSoundEffect::Infinite);
    m_effect->setSource(QUrl::fromLocalFile(path));
    connect(m_effect, &QSoundEffect::statusChanged, this, [this] {
        if (m_effect->status() == QSoundEffect::Error)
            qWarning("[TriggerEngine] Audio error: the notification sound cannot be played");
    });
}

NotificationSound::~NotificationSound() = default;

void NotificationSound::play(double seconds)
{
    // A length of zero or less plays for 2 s, which gives a 2000 ms timer.
    const double length = seconds > 0 ? seconds : 2;
    if (!m_effect || m_effect->status() == QSoundEffect::Error) {
        qWarning("[TriggerEngine] Audio play failed: no audio output, beeping instead");
        QApplication::beep();
    } else {
        // Stopping first makes the loop start again from its beginning, and restarting the timer
        // replaces any earlier stop time.
        m_effect->stop();
        m_effect->play();
    }
    m_stop.start(static_cast<int>(length * 1000));
}

bool NotificationSound::playing() const
{
    // True while the stop timer runs, even when only the beep sounded.
    return m_stop.isActive();
}

void NotificationSound::stop()
{
    if (m_effect)
        m_effect->stop();
}

}  // namespace quelvane::ui

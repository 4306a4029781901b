#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace quelvane::ui {

/// Which view the main area shows: "roasting" (at start), "batch", "profiles", "beans" or "settings".
class Navigator : public QObject
{
    Q_OBJECT

public:
    static inline const QString roasting = QStringLiteral("roasting");
    static inline const QString batch = QStringLiteral("batch");
    static inline const QString profiles = QStringLiteral("profiles");
    static inline const QString beans = QStringLiteral("beans");
    static inline const QString settings = QStringLiteral("settings");

    static const QStringList &views();
    /// The view shown for `id`: itself when known, else "roasting".
    static QString resolve(const QString &id);

    explicit Navigator(QObject *parent = nullptr);

    const QString &current() const { return m_current; }
    const QString &settingsSection() const { return m_section; }

    /// Shows the view for `id`; an empty id is ignored.
    void navigate(const QString &id);
    /// Shows the settings view on one of its sections ("account", …).
    void openSettings(const QString &section);
    /// Shows the batch history with one batch open (a roast picked elsewhere, such as in a profile's
    /// roast logs).
    void openBatch(const QString &batch_id);

Q_SIGNALS:
    /// Raised before the switch, so a screen can clear its selection first.
    void aboutToShow(const QString &view);
    void viewChanged(const QString &view);
    void settingsSectionChanged(const QString &section);
    /// Raised once the batch history shows: the batch it is to open.
    void batchRequested(const QString &batch_id);

private:
    QString m_current = roasting;
    QString m_section = QStringLiteral("general");
};

}  // namespace quelvane::ui

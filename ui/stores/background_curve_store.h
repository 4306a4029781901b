#pragma once

#include "lib/json.h"
#include "roasting/overlay_curve.h"

#include <QObject>
#include <QString>

#include <map>
#include <optional>

namespace quelvane::ui {

class LocalStorage;

/// Which curves of the background are drawn, by key: `bt`, `et`, `btRor`, `etRor`, `power`, `fan`,
/// `damper`, `drum`.
struct BackgroundSeries
{
    std::map<QString, bool> flags = defaults();

    static std::map<QString, bool> defaults();
    bool shows(const QString &key) const;
    friend bool operator==(const BackgroundSeries &, const BackgroundSeries &) = default;
};

/// The background curve drawn behind the live roast (an imported log or a stored batch), with its
/// visibility, opacity and series; it outlives the screens and is persisted whole under
/// "quelvane-background-curve" on every change, so the next start shows the same background.
class BackgroundCurveStore : public QObject
{
    Q_OBJECT

public:
    static inline const QString storage_key = QStringLiteral("quelvane-background-curve");
    static constexpr double default_opacity = 0.5;

    explicit BackgroundCurveStore(LocalStorage &storage, QObject *parent = nullptr);

    const std::optional<OverlayCurve> &curve() const { return m_curve; }
    bool isVisible() const { return m_visible; }
    double opacity() const { return m_opacity; }
    const BackgroundSeries &series() const { return m_series; }

    /// Shows `curve` as the background (visible).
    void loadCurve(OverlayCurve curve);
    void removeCurve();
    void toggleVisibility();
    /// Clamped to 0 … 1; a value that is not a number is ignored.
    void setOpacity(double opacity);
    /// Unknown keys are ignored.
    void setSeries(const QString &key, bool shown);

Q_SIGNALS:
    void changed();

private:
    void restore();
    void persist();

    LocalStorage &m_storage;
    std::optional<OverlayCurve> m_curve;
    bool m_visible = true;
    double m_opacity = default_opacity;
    BackgroundSeries m_series;
};

}  // namespace quelvane::ui

#pragma once

#include "lib/json.h"
#include "roasting/data_point.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace quelvane::ui {

/// One stored batch as the history holds it (temperatures °C, weights g, times s, percentages %).
struct RoastSession
{
    QString id;
    QString beanId;
    std::optional<QString> profileId;
    std::optional<QString> productId;
    QString roasterId;
    QString startTime;
    std::optional<QString> endTime;
    double chargeTemp = 0;
    double chargeWeight = 0;
    std::optional<double> dropTemp;
    std::optional<double> dropWeight;
    std::optional<double> weightLoss;
    std::optional<double> weightLossAmount;
    std::optional<double> developmentRatio;
    std::optional<double> developmentTime;
    std::optional<double> roastingTime;
    std::optional<double> firstCrackTime;
    std::optional<double> firstCrackTemp;
    std::optional<double> secondCrackTime;
    std::optional<double> dryEndTime;
    std::optional<double> dryEndTemp;
    std::optional<QString> roastLevel;
    QString notes;
    std::optional<int> rating;
    std::optional<double> ambientTemp;
    std::optional<double> ambientHumidity;
    std::optional<QString> name;
    std::optional<QString> operatorName;
    std::optional<QString> beanName;
    std::optional<QString> profileName;
    std::optional<QString> productName;
    std::optional<QString> roasterName;
    QString createdAt;
    QString updatedAt;
    std::optional<QString> syncedAt;
    std::optional<QString> roasterModel;
    /// A push of this batch failed and waits to be sent again.
    bool pendingSync = false;

    /// The roaster as the list names it: its name, else its model, else empty.
    QString roasterText() const { return roasterName.value_or(roasterModel.value_or(QString())); }

    friend bool operator==(const RoastSession &, const RoastSession &) = default;
};

/// A roast event of a stored batch.
struct BatchEvent
{
    qint64 id = 0;
    QString sessionId;
    QString eventType;
    double time = 0;
    std::optional<double> bt;
    std::optional<double> et;
    bool automatic = false;

    friend bool operator==(const BatchEvent &, const BatchEvent &) = default;
};

/// A roast phase of a stored batch.
struct BatchPhase
{
    QString sessionId;
    QString phase;
    double startTime = 0;
    double endTime = 0;
    double duration = 0;
    double percentage = 0;

    friend bool operator==(const BatchPhase &, const BatchPhase &) = default;
};

/// Stored time stamps in one form: empty stays empty, a text ending in "Z" or a "±hh:mm" offset is kept,
/// anything else (SQLite's "YYYY-MM-DD HH:MM:SS") gets "T" for its first blank and "Z" appended.
QString normalize_timestamp(const QString &stored);

/// Row readers: a column maps to the camel-case field of its name; unknown columns are ignored.
RoastSession session_from_row(const Json &row);
/// Every row of a table result ({"columns": [names], "rows": [[values]]}) as a record, in order: the
/// same records as `session_from_row` gives for the rows as objects (a row of another length is read
/// as one). A row that is not an array reads as an empty record; a result of another shape as none.
QList<RoastSession> sessions_from_table(const Json &table);
BatchEvent event_from_row(const Json &row);
BatchPhase phase_from_row(const Json &row);

/// The curve of a batch from its stored `data_points_json` (text or array): points without a finite
/// time, BT or ET are left out.
std::vector<DataPoint> points_from_stored(const Json &stored);
/// The control changes from `control_events_json`.
std::vector<ControlEvent> control_events_from_stored(const Json &stored);

}  // namespace quelvane::ui

#pragma once

#include "lib/json.h"
#include "roasting/setpoint_schedule.h"

#include <QList>
#include <QString>

#include <optional>

namespace quelvane::ui {

struct ProfileCrack
{
    QString id;    ///< empty for rows converted from the older tables
    QString type;  ///< "first_crack" or "second_crack"
    double time = 0;
    friend bool operator==(const ProfileCrack &, const ProfileCrack &) = default;
};

struct ProfileNote
{
    QString id;
    double time = 0;
    QString text;
    friend bool operator==(const ProfileNote &, const ProfileNote &) = default;
};

struct ProfilePhase
{
    QString id;
    QString name;
    double startTime = 0;
    double endTime = 0;
    friend bool operator==(const ProfilePhase &, const ProfilePhase &) = default;
};

/// A profile's planned events (`events_json`).
struct ProfileEvents
{
    QList<ProfileCrack> cracks;
    QList<ProfilePhase> phases;
    QList<ProfileNote> notes;

    /// No cracks or notes; drying 0–300 s, Maillard 300–540 s, development 540–900 s.
    static ProfileEvents defaults();
    /// Reads the stored value (object, its text, or that text encoded once more); the defaults when
    /// it is not an object.
    static ProfileEvents parse(const Json &stored);
    Json to_json() const;
    friend bool operator==(const ProfileEvents &, const ProfileEvents &) = default;
};

/// One point of the target curve (`curve_points_json`): seconds and °C.
struct CurvePoint
{
    double timestamp = 0;
    double targetBt = 0;
    std::optional<double> targetRor;
    std::optional<double> power;
    std::optional<double> airflow;
    friend bool operator==(const CurvePoint &, const CurvePoint &) = default;
};

/// Reads `curve_points_json` (an array, its text, or that text encoded once more); empty otherwise.
QList<CurvePoint> parse_curve_points(const Json &stored);
Json curve_points_json(const QList<CurvePoint> &points);
/// A setpoint schedule as stored: {category: [{time, value}, …]} in the schedule's key order.
Json setpoints_json(const SetpointSchedule &schedule);

/// Whether a profile's JSON columns were read: they are read lazily, and a profile whose read failed
/// must not be saved, or its stored curve would be overwritten with nothing.
enum class ProfileContent { notLoaded, loaded, readFailed };

/// A roast profile: the plan for a roast. Weights in kilograms, temperatures in °C, times in seconds.
struct Profile
{
    QString id;
    QString name;
    QString description;
    std::optional<QString> beanId;
    std::optional<QString> roasterId;
    bool isAiGenerated = false;
    QString targetRoastLevel = QStringLiteral("medium");
    double chargeTemp = 190;
    double turningPointTemp = 95;
    double firstCrackTemp = 200;
    double dropTemp = 210;
    int totalTime = 900;
    int dryingPhaseEnd = 300;
    int mailardPhaseEnd = 540;
    int developmentTime = 360;
    std::optional<double> startWeight;
    std::optional<double> expectedWeightLoss;
    std::optional<double> endWeight;
    bool useRpm = false;
    std::optional<QString> referenceRoastId;
    std::optional<QString> productId;
    std::optional<QString> productName;
    bool isFavorite = false;
    QList<CurvePoint> curvePoints;
    SetpointSchedule setpoints;
    ProfileEvents events = ProfileEvents::defaults();
    QString createdAt;
    QString updatedAt;
    std::optional<QString> syncedAt;

    /// Not columns: what the list read alongside the row.
    int triggerCount = 0;
    ProfileContent content = ProfileContent::notLoaded;
};

/// A `roast_profiles` row as a record, without its JSON columns (read lazily).
Profile profile_from_row(const Json &row);
/// Fills the JSON-column fields from a row holding `curve_points_json`, `setpoints_json`, `events_json`.
void read_profile_content(Profile &profile, const Json &row);

/// The 22 written columns in parameter order (?1 … ?22), and their values.
inline constexpr const char *profile_columns =
    "id, name, description, bean_id, roaster_id, is_ai_generated, target_roast_level, charge_temp, "
    "turning_point_temp, first_crack_temp, drop_temp, total_time, drying_phase_end, mailard_phase_end, "
    "development_time, start_weight, expected_weight_loss, end_weight, use_rpm, reference_roast_id, product_id, "
    "product_name";
Json profile_params(const Profile &profile);
/// The three JSON-column texts and the id (?1 … ?4) of the statement that writes them.
Json profile_content_params(const Profile &profile);

/// A stored time stamp as ISO-8601 UTC: kept when it ends in "Z" or a numeric offset; otherwise its
/// first blank becomes "T" and "Z" is appended (SQLite's own default form).
QString normalized_timestamp(const QString &stored);

/// Weights: the display unit ("kg" or "lb") from and to kilograms.
double weight_to_kg(double value, const QString &unit);
double weight_from_kg(double kg, const QString &unit);
/// The end weight from a start weight and a loss in percent, to two decimals.
double derived_end_weight(double start, double loss_percent);

/// Minutes and seconds ("M:SS"), with a leading "-" for negative times.
QString profile_time_text(double seconds);
/// One or two digits of minutes, ":", two digits of seconds under 60; empty otherwise.
std::optional<int> parse_minutes_seconds(const QString &text);

}  // namespace quelvane::ui

namespace quelvane::ui {

/// Puts a value at `time` into the schedule's list for `key` (a value at the same time is replaced;
/// the list stays sorted by time; a new key goes last).
void put_setpoint(SetpointSchedule &schedule, const std::string &key, double time, double value);
/// Removes the entry at `index` of `key`'s list.
void remove_setpoint(SetpointSchedule &schedule, const std::string &key, std::size_t index);
/// The entries of `key` (empty when the schedule has none).
const std::vector<SetpointEntry> &setpoints_of(const SetpointSchedule &schedule, const std::string &key);

/// The crack the add line offers: "first_crack" with none or only a second crack, "second_crack"
/// with only a first; empty with both.
QString next_crack_type(const QList<ProfileCrack> &cracks);

}  // namespace quelvane::ui

#pragma once

#include "data/batch_session.h"
#include "data/weight_units.h"
#include "lib/json.h"
#include "roasting/units.h"

#include <QList>
#include <QString>

#include <optional>

namespace quelvane::ui {


/// A choice of the product or profile selection: the product's code (when it has one) follows its name.
struct NamedChoice
{
    QString id;
    QString name;
    QString code;

    QString label() const { return code.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, code); }
};

/// The eight editable fields of a batch as the detail shows them.
struct BatchForm
{
    QString name;
    QString startWeight;
    QString endWeight;
    QString ambientTemp;
    QString notes;
    std::optional<QString> productId;
    std::optional<QString> profileId;
    QString beanId;  ///< empty: no bean

    friend bool operator==(const BatchForm &, const BatchForm &) = default;
};

/// The stored values in the form's text: weights in the display unit without rounding, the ambient
/// temperature with one decimal, absent values (and a start weight of 0) as empty text.
BatchForm form_of(const RoastSession &session, WeightUnit weight, TemperatureUnit temperature);

/// The entered form after the display units changed from `from_*` to `to_*`: a weight or the ambient
/// temperature still showing the stored value shows it in the new unit, a typed number is converted,
/// any other text stays as typed, and the name, notes, product and profile are untouched.
BatchForm form_in_units(const BatchForm &entered, const RoastSession &stored, WeightUnit from_weight,
                        TemperatureUnit from_temperature, WeightUnit to_weight, TemperatureUnit to_temperature);

/// A number typed in a field (either decimal mark); nothing when the text is not one.
std::optional<double> parse_number(const QString &text);

/// What a save writes: the record as it will be stored and the parameters of the UPDATE.
struct BatchUpdate
{
    RoastSession session;
    Json params;
};

/// A batch deleted meanwhile (here or by a sync) matches no row: the edit is refused, not stored on a
/// hidden row.
inline constexpr const char *batch_update_sql =
    "UPDATE roast_sessions SET name = ?1, charge_weight = ?2, drop_weight = ?3, ambient_temp = ?4, notes = ?5, "
    "weight_loss_amount = ?6, weight_loss = ?7, product_id = ?8, product_name = ?9, profile_id = ?10, "
    "profile_name = ?11, updated_at = ?12, bean_id = ?14, bean_name = ?15 WHERE id = ?13 AND deleted_at IS NULL";

/// The lists a batch's links are chosen from.
struct BatchChoices
{
    QList<NamedChoice> products;
    QList<NamedChoice> profiles;
    QList<NamedChoice> beans;
};

/// The values of a save of `entered` over `stored`. A product, profile or bean left as it was keeps the
/// stored name (the catalogue is empty offline, and a deleted profile or bean is no longer listed);
/// only a newly chosen entry takes its name from `choices`. An ambient text that is not a number
/// stores NULL.
BatchUpdate batch_update(const RoastSession &stored, const BatchForm &entered, WeightUnit weight,
                         TemperatureUnit temperature, const BatchChoices &choices, const QString &now);

}  // namespace quelvane::ui

#pragma once

#include <QString>

#include <optional>

namespace quelvane::ui {

/// Batch weights are stored in grams and shown in the weight unit of the general settings.
enum class WeightUnit { kilograms, pounds };

inline constexpr double grams_per_kilogram = 1000;
inline constexpr double grams_per_pound = 453.59237;

/// "lb" gives pounds; anything else kilograms.
WeightUnit weight_unit_from_setting(const QString &setting);
/// "kg" or "lb".
QString weight_unit_label(WeightUnit unit);

/// Grams in `unit`.
double weight_in_unit(double grams, WeightUnit unit);
/// A value in `unit` as grams.
double grams_from_unit(double value, WeightUnit unit);

/// Grams as the text of a weight field: the value in `unit` with up to three decimals, no
/// trailing zeros ("5", "11.023").
QString weight_field_text(double grams, WeightUnit unit);

/// What a weight field says, in grams: empty text is no weight; a decimal point or comma is
/// accepted. Nothing (and `valid` false) when the text is not a finite number of at least 0.
struct ParsedWeight
{
    bool valid = true;
    std::optional<double> grams;
};
ParsedWeight parse_weight_field(const QString &text, WeightUnit unit);

}  // namespace quelvane::ui

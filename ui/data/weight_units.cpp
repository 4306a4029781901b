/*
 * Converts between stored grams and the unit chosen in settings, and between grams and the text of
 * a weight field.
 */
#include "data/weight_units.h"

#include <QLocale>

#include <cmath>

namespace quelvane::ui {

namespace {

double grams_per_unit(WeightUnit unit)
{
    return unit == WeightUnit::pounds ? grams_per_pound : grams_per_kilogram;
}

}  // namespace

WeightUnit weight_unit_from_setting(const QString &setting)
{
    return setting == QLatin1String("lb") ? WeightUnit::pounds : WeightUnit::kilograms;
}

QString weight_unit_label(WeightUnit unit)
{
    return unit == WeightUnit::pounds ? QStringLiteral("lb") : QStringLiteral("kg");
}

double weight_in_unit(double grams, WeightUnit unit)
{
    return grams / grams_per_unit(unit);
}

double grams_from_unit(double value, WeightUnit unit)
{
    return value * grams_per_unit(unit);
}

QString weight_field_text(double grams, WeightUnit unit)
{
    QString text = QString::number(weight_in_unit(grams, unit), 'f', 3);
    // Three decimals always put a point in the text, so trimming zeros stops there: "10.000"
    // becomes "10", never "1".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

ParsedWeight parse_weight_field(const QString &text, WeightUnit unit)
{
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // A comma is read as the decimal point and the C locale does the parsing, so "1,5" in
    // kilograms gives 1500 grams whatever the system locale is.
    trimmed.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value) || value < 0)
        return {false, std::nullopt};
    return {true, value * grams_per_unit(unit)};
}

}  // namespace quelvane::ui

/*
 * Converts between a stored RoastSession and the text form the batch editor shows. form_of()
 * renders the stored numbers in the chosen display units, and form_in_units() re-renders an edited
 * form when the units change. batch_update() parses the form back into grams and stored
 * temperature units, recomputes weight loss and resolves product, profile and bean names. It
 * returns the updated session together with the positional parameter list for its update.
 */
#include "data/batch_edit.h"

#include "data/row_fields.h"

#include <QLocale>

#include <cmath>

namespace quelvane::ui {
namespace {

QString plain_number(double value, char format, int precision)
{
    // The C locale always gives '.' as the decimal separator and no digit grouping, whatever the
    // user's locale is.
    return QLocale::c().toString(value, format, precision);
}

std::optional<QString> name_for(const std::optional<QString> &chosen, const std::optional<QString> &stored_id,
                                const std::optional<QString> &stored_name, const QList<NamedChoice> &choices)
{
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    // A choice left as stored keeps its stored name, even when that item is no longer in the
    // choice list.
    if (chosen == stored_id)
        return stored_name;
    for (const NamedChoice &choice : choices)
        if (choice.id == *chosen)
            return choice.name;
    // An id that is in neither place gets no name.
    return std::nullopt;
}

}  // namespace

BatchForm form_of(const RoastSession &s, WeightUnit weight, TemperatureUnit temperature)
{
    const auto weight_text = [&](std::optional<double> grams) {
        // A missing or zero weight shows as an empty field instead of "0".
        return grams && *grams != 0 ? plain_number(weight_in_unit(*grams, weight), 'g', 12) : QString();
    };
    BatchForm form;
    form.name = s.name.value_or(QString());
    form.startWeight = weight_text(s.chargeWeight);
    form.endWeight = weight_text(s.dropWeight);
    if (s.ambientTemp)
        form.ambientTemp = plain_number(to_display_temperature(*s.ambientTemp, temperature), 'f', 1);
    form.notes = s.notes;
    form.productId = s.productId;
    form.profileId = s.profileId;
    form.beanId = s.beanId;
    return form;
}

std::optional<double> parse_number(const QString &text)
{
    QString trimmed = text.trimmed();
    // Accepts a comma as the decimal separator, so "1,5" parses as 1.5. Text containing thousands
    // separators does not parse.
    trimmed.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(trimmed, &ok);
    // Infinite or NaN values such as "inf" are rejected like unparsable text.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

BatchForm form_in_units(const BatchForm &entered, const RoastSession &stored, WeightUnit from_weight,
                        TemperatureUnit from_temperature, WeightUnit to_weight, TemperatureUnit to_temperature)
{
    const BatchForm was = form_of(stored, from_weight, from_temperature);
    const BatchForm now = form_of(stored, to_weight, to_temperature);
    const auto convert = [](const QString &text, const QString &stored_before, const QString &stored_after,
                            const auto &to_new_unit) {
        // An untouched field is re-rendered from the stored value instead of converting its
        // rounded text, so switching units back and forth never drifts. Any other parsable text is
        // converted, and unparsable text is kept exactly as typed.
        if (text == stored_before)
            return stored_after;
        const auto value = parse_number(text);
        return value ? plain_number(to_new_unit(*value), 'g', 12) : text;
    };
    const auto weight = [&](double value) { return weight_in_unit(grams_from_unit(value, from_weight), to_weight); };
    const auto temperature = [&](double value) {
        return to_display_temperature(from_display_temperature(value, from_temperature), to_temperature);
    };
    BatchForm form = entered;
    form.startWeight = convert(entered.startWeight, was.startWeight, now.startWeight, weight);
    form.endWeight = convert(entered.endWeight, was.endWeight, now.endWeight, weight);
    form.ambientTemp = convert(entered.ambientTemp, was.ambientTemp, now.ambientTemp, temperature);
    return form;
}

BatchUpdate batch_update(const RoastSession &stored, const BatchForm &entered, WeightUnit weight,
                         TemperatureUnit temperature, const BatchChoices &choices, const QString &now)
{
    RoastSession s = stored;
    const double start_value = parse_number(entered.startWeight).value_or(0);
    // A missing, zero or negative start weight is stored as 0, while the end weight below stays
    // empty in that case.
    const double start = start_value > 0 ? grams_from_unit(start_value, weight) : 0;
    std::optional<double> end;
    if (const auto value = parse_number(entered.endWeight); value && *value > 0)
        end = grams_from_unit(*value, weight);
    std::optional<double> ambient;
    if (const auto value = parse_number(entered.ambientTemp))
        ambient = from_display_temperature(*value, temperature);

    s.name = entered.name.isEmpty() ? std::nullopt : std::optional(entered.name);
    s.chargeWeight = start;
    s.dropWeight = end;
    s.ambientTemp = ambient;
    s.notes = entered.notes;
    // Worked example: start 1000 g and end 843.7 g give an amount of round(156.3) = 156 and a loss
    // of round(156.3) / 10 = 15.6 percent, one decimal.
    if (start > 0 && end && *end > 0) {
        s.weightLossAmount = std::round(start - *end);
        s.weightLoss = std::round((start - *end) / start * 1000) / 10;
    } else {
        s.weightLossAmount.reset();
        s.weightLoss.reset();
    }
    // The names are resolved from `stored` and `entered`, not from `s`, so the id assignments that
    // follow do not affect them.
    s.productName = name_for(entered.productId, stored.productId, stored.productName, choices.products);
    // An empty id string is stored as absent.
    s.productId = entered.productId && !entered.productId->isEmpty() ? entered.productId : std::nullopt;
    s.profileName = name_for(entered.profileId, stored.profileId, stored.profileName, choices.profiles);
    s.profileId = entered.profileId && !entered.profileId->isEmpty() ? entered.profileId : std::nullopt;
    s.beanName = name_for(entered.beanId, stored.beanId, stored.beanName, choices.beans);
    s.beanId = entered.beanId;
    s.updatedAt = now;

    // The parameters are a positional list, so their order decides which value fills which
    // placeholder of the update that consumes them.
    Json params = Json::array({param(s.name), s.chargeWeight, param(s.dropWeight), param(s.ambientTemp), param(s.notes),
                               param(s.weightLossAmount), param(s.weightLoss), param(s.productId),
                               param(s.productName), param(s.profileId), param(s.profileName), param(s.updatedAt),
                               param(s.id), s.beanId.toStdString(), param(s.beanName)});
    return {std::move(s), std::move(params)};
}

}  // namespace quelvane::ui

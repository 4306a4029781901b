#pragma once

#include "lib/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace quelvane::ui {

/// A green-coffee lot.
struct Bean
{
    QString id;
    QString name;
    QString origin;
    std::optional<QString> farm;
    std::optional<QString> variety;
    QString process = QStringLiteral("washed");
    std::optional<QString> grade;
    std::optional<int> altitude;  // metres
    std::optional<QString> harvestDate;
    std::optional<double> moisture;  // percent
    std::optional<double> density;
    std::optional<double> screenSize;
    std::optional<QString> supplier;
    std::optional<double> purchasePrice;
    QString notes;
    QString createdAt;
    QString updatedAt;

    friend bool operator==(const Bean &, const Bean &) = default;
};

/// A `beans` row as a record: NULL optional columns become absent, a NULL `notes` becomes "".
Bean bean_from_row(const Json &row);

/// The columns after `id` that create and update write, in parameter order (?2 to ?15).
inline constexpr const char *bean_columns =
    "name, origin, farm, variety, process, grade, altitude, harvest_date, moisture, density, screen_size, "
    "supplier, purchase_price, notes";
/// `id`, then the values of `bean_columns` (absent values NULL).
Json bean_params(const Bean &bean);

/// A bean as a list of choices shows it ("Huila — Colombia").
struct BeanChoice
{
    QString id;
    QString label;
};

/// The beans as choices, in the locale's order of their names.
QList<BeanChoice> bean_choices(QList<Bean> beans);

}  // namespace quelvane::ui

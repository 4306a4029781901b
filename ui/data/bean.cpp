/*
 * Converts between `beans` rows and Bean records, writes a bean's statement parameters, and builds
 * the name-sorted choice list used by pickers. Rows are read field by field through the row
 * helpers. Required texts default to empty, and the process defaults to "washed", the same value
 * the struct starts with.
 */
#include "data/bean.h"

#include "data/row_fields.h"

#include <algorithm>

namespace quelvane::ui {

Bean bean_from_row(const Json &row)
{
    Bean b;
    b.id = row_text(row, "id").value_or(QString());
    b.name = row_text(row, "name").value_or(QString());
    b.origin = row_text(row, "origin").value_or(QString());
    b.farm = row_text(row, "farm");
    b.variety = row_text(row, "variety");
    b.process = row_text(row, "process").value_or(QStringLiteral("washed"));
    b.grade = row_text(row, "grade");
    b.altitude = row_int(row, "altitude");
    b.harvestDate = row_text(row, "harvest_date");
    b.moisture = row_number(row, "moisture");
    b.density = row_number(row, "density");
    b.screenSize = row_number(row, "screen_size");
    b.supplier = row_text(row, "supplier");
    b.purchasePrice = row_number(row, "purchase_price");
    b.notes = row_text(row, "notes").value_or(QString());
    b.createdAt = row_text(row, "created_at").value_or(QString());
    b.updatedAt = row_text(row, "updated_at").value_or(QString());
    return b;
}

Json bean_params(const Bean &b)
{
    // The order must match `bean_columns`: the id is ?1 and the fourteen columns follow as ?2 to
    // ?15. Changing either one means changing the other.
    return Json::array({param(b.id), param(b.name), param(b.origin), param(b.farm), param(b.variety),
                        param(b.process), param(b.grade), param(b.altitude), param(b.harvestDate),
                        param(b.moisture), param(b.density), param(b.screenSize), param(b.supplier),
                        param(b.purchasePrice), param(b.notes)});
}

QList<BeanChoice> bean_choices(QList<Bean> beans)
{
    // The list is taken by value, so sorting never reorders the caller's copy. std::sort is not
    // stable, so beans with equal names may come out in any order.
    std::sort(beans.begin(), beans.end(), [](const Bean &a, const Bean &b) { return a.name.localeAwareCompare(b.name) < 0; });
    QList<BeanChoice> choices;
    for (const Bean &bean : beans)
        choices.push_back({bean.id, bean.origin.isEmpty() ? bean.name : bean.name + QStringLiteral(" — ") + bean.origin});
    return choices;
}

}  // namespace quelvane::ui

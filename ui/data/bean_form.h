#pragma once

#include "data/bean.h"

#include <QString>

#include <optional>
#include <variant>

namespace quelvane::ui {

class Translator;

/// The bean form's fields as typed.
struct BeanFields
{
    QString name;
    QString origin;
    QString farm;
    QString variety;
    QString process = QStringLiteral("washed");
    QString grade;
    QString altitude;
    QString harvestDate;
    QString moisture;
    QString density;
    QString screenSize;
    QString supplier;
    QString purchasePrice;
    QString notes;
};

BeanFields fields_of(const Bean &bean);

/// The record to store (over `editing` when given), or the text of what stops the save: name, origin
/// and process are required; blank optional fields are stored as absent.
std::variant<Bean, QString> bean_from_fields(const BeanFields &fields, const std::optional<Bean> &editing,
                                             const Translator &translator);

/// Whether the search text (case-insensitive) occurs in the bean's name, origin, farm, variety,
/// process or supplier. An empty search matches every bean.
bool bean_matches(const Bean &bean, const QString &search);

}  // namespace quelvane::ui

/*
 * Moves a bean between its stored record and the texts of its form. fields_of formats the record
 * for editing, bean_from_fields checks and parses the typed texts back, and bean_matches filters a
 * list by a search text. Numbers are written with QString::number and read first in the C locale,
 * so a shown value reads back as the same number. Text in the default locale is also accepted.
 */
#include "data/bean_form.h"

#include "services/translator.h"

#include <QLocale>

namespace quelvane::ui {
namespace {

std::optional<QString> text_or_absent(const QString &text)
{
    // Surrounding blanks are removed. Text that is blank after trimming becomes absent.
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

std::optional<double> number_or_absent(const QString &text)
{
    bool ok = false;
    // The C locale is tried first, so "10.5" always reads. QLocale() uses the default locale, so
    // "10,5" reads where the comma is the decimal mark. Text that neither reading accepts becomes
    // absent, and no error is reported for it.
    const double value = text.trimmed().toDouble(&ok);
    if (ok)
        return value;
    const double local = QLocale().toDouble(text.trimmed(), &ok);  // "10,5" where that is the custom
    return ok ? std::optional(local) : std::nullopt;
}

QString number_text(const std::optional<double> &value)
{
    // QString::number writes the shortest 'g' form with six significant digits, so 10.5 shows as
    // "10.5".
    return value ? QString::number(*value) : QString();
}

}  // namespace

BeanFields fields_of(const Bean &b)
{
    return BeanFields{b.name,
                      b.origin,
                      b.farm.value_or(QString()),
                      b.variety.value_or(QString()),
                      b.process,
                      b.grade.value_or(QString()),
                      b.altitude ? QString::number(*b.altitude) : QString(),
                      b.harvestDate.value_or(QString()),
                      number_text(b.moisture),
                      number_text(b.density),
                      number_text(b.screenSize),
                      b.supplier.value_or(QString()),
                      number_text(b.purchasePrice),
                      b.notes};
}

std::variant<Bean, QString> bean_from_fields(const BeanFields &f, const std::optional<Bean> &editing,
                                             const Translator &translator)
{
    // Starting from the edited record keeps its id and its created and updated stamps. A new bean
    // starts from the struct's defaults.
    Bean b = editing.value_or(Bean{});
    b.name = f.name.trimmed();
    b.origin = f.origin.trimmed();
    b.process = f.process.trimmed();
    // The check runs after trimming, so a field holding only blanks counts as missing. Instead of
    // a record, the translated message is returned.
    if (b.name.isEmpty() || b.origin.isEmpty() || b.process.isEmpty())
        return translator.t(QStringLiteral("roaster:beans.required"));
    b.farm = text_or_absent(f.farm);
    b.variety = text_or_absent(f.variety);
    b.grade = text_or_absent(f.grade);
    const auto altitude = number_or_absent(f.altitude);
    // The altitude is parsed as a decimal number and rounded: "1850.6" is stored as 1851.
    b.altitude = altitude ? std::optional(static_cast<int>(std::lround(*altitude))) : std::nullopt;
    b.harvestDate = text_or_absent(f.harvestDate);
    b.moisture = number_or_absent(f.moisture);
    b.density = number_or_absent(f.density);
    b.screenSize = number_or_absent(f.screenSize);
    b.supplier = text_or_absent(f.supplier);
    b.purchasePrice = number_or_absent(f.purchasePrice);
    // Unlike the other texts, the notes are stored exactly as typed, untrimmed and possibly empty.
    b.notes = f.notes;
    return b;
}

bool bean_matches(const Bean &bean, const QString &search)
{
    const QString needle = search.trimmed();
    if (needle.isEmpty())
        return true;
    // Only these six texts are searched. Grade, harvest date and notes never match.
    for (const QString &text : {bean.name, bean.origin, bean.farm.value_or(QString()), bean.variety.value_or(QString()),
                                bean.process, bean.supplier.value_or(QString())}) {
        if (text.contains(needle, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

}  // namespace quelvane::ui

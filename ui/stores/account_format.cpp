/*
 * Helpers for the account screens. The field checks answer the translation key of the first
 * problem, or nothing. The name helpers read a signed-in user, and a service error is mapped to
 * the key of its message.
 */
#include "stores/account_format.h"

#include <QRegularExpression>

namespace quelvane::ui {
namespace {

constexpr int minimum_password_length = 6;

}  // namespace

bool is_valid_email(const QString &email)
{
    static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    return pattern.match(email.trimmed()).hasMatch();
}

QString badge_letter(const AuthUser &user)
{
    // A name of only blanks counts as absent. A name of "  ann" gives "A", and with no name and an
    // empty e-mail the badge is empty.
    const QString source = user.name && !user.name->trimmed().isEmpty() ? user.name->trimmed() : user.email;
    return source.isEmpty() ? QString() : source.left(1).toUpper();
}

QString display_name(const AuthUser &user)
{
    if (user.name && !user.name->trimmed().isEmpty())
        return user.name->trimmed();
    return user.email.section(QLatin1Char('@'), 0, 0);
}

QString auth_error_key(const AuthError &error)
{
    // Read the message together with the service's error code: some answers name the cause only in
    // the code (a repeated password comes back as "same_password" with a free-text message).
    const QString text = error.message + QLatin1Char(' ') + error.code;
    const auto has = [&](const char *part) { return text.contains(QLatin1String(part), Qt::CaseInsensitive); };

    // The tests run in this order and the first match wins. The weak-password test matches any
    // text that holds both "password" and a 6, so it comes after the narrower tests.
    if (has("Invalid login credentials"))
        return QStringLiteral("error:invalidCredentials");
    if (has("already registered"))
        return QStringLiteral("error:alreadyRegistered");
    if (has("invalid email") || has("Unable to validate"))
        return QStringLiteral("error:invalidEmail");
    if (has("password") && has("6"))
        return QStringLiteral("error:weakPassword");
    if (has("same_password"))
        return QStringLiteral("error:samePassword");
    if (has("network") || has("fetch"))
        return QStringLiteral("error:network");
    return QStringLiteral("error:generic");
}

std::optional<QString> validate_login(const QString &email, const QString &password)
{
    // The password is not trimmed, so blanks count as an entry.
    if (email.trimmed().isEmpty() || password.isEmpty())
        return QStringLiteral("validation:required");
    return std::nullopt;
}

std::optional<QString> validate_sign_up(const QString &email, const QString &password, const QString &confirmation)
{
    if (!is_valid_email(email))
        return QStringLiteral("validation:invalidEmail");
    return validate_new_password(password, confirmation);
}

std::optional<QString> validate_new_password(const QString &password, const QString &confirmation)
{
    if (password.size() < minimum_password_length)
        return QStringLiteral("validation:passwordTooShort");
    if (password != confirmation)
        return QStringLiteral("validation:passwordMismatch");
    return std::nullopt;
}

}  // namespace quelvane::ui

#pragma once

#include "services/auth_types.h"

#include <QString>

#include <optional>

namespace quelvane::ui {

/// The badge letter: the first letter of the name, else of the e-mail address, upper-cased.
QString badge_letter(const AuthUser &user);
/// The name, else the part of the e-mail address before its at sign.
QString display_name(const AuthUser &user);

/// The translation key of the text shown for a failed account call, by the first matching test.
QString auth_error_key(const AuthError &error);

/// Something, an at sign, something, a dot, something; no blanks.
bool is_valid_email(const QString &email);
/// Log in needs both fields; answers the translation key of the problem, if any.
std::optional<QString> validate_login(const QString &email, const QString &password);
/// Sign up checks the address, the password length and the confirmation, in that order.
std::optional<QString> validate_sign_up(const QString &email, const QString &password, const QString &confirmation);
/// A new password: at least 6 characters, confirmed.
std::optional<QString> validate_new_password(const QString &password, const QString &confirmation);

}  // namespace quelvane::ui

/*
 * Table-driven checks of the pure account helpers: mapping service errors to translation keys,
 * deriving the badge letter and display name from a user, and validating the login and sign-up
 * forms. Each case pairs its inputs with the expected key, or with nullopt when the input is
 * valid.
 */
#include "stores/account_format.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

// Each case is a status 400 error built from the given code and message. Code and message can each
// lead to a key on their own, as "invalid email" with no code shows. An empty error, or an
// unrecognised rate-limit error, falls back to error:generic.
TEST(AuthErrorText, TheFirstMatchingTestDecides)
{
    struct Case
    {
        const char *message;
        const char *code;
        const char *key;
    };
    const Case cases[] = {
        {"Invalid login credentials", "invalid_credentials", "error:invalidCredentials"},
        {"User already registered", "user_already_exists", "error:alreadyRegistered"},
        {"Unable to validate email address: invalid format", "validation_failed", "error:invalidEmail"},
        {"invalid email", "", "error:invalidEmail"},
        {"Password should be at least 6 characters.", "weak_password", "error:weakPassword"},
        {"New password should be different from the old password.", "same_password", "error:samePassword"},
        {"network error: Connection refused", "network", "error:network"},
        {"Failed to fetch", "", "error:network"},
        {"Email rate limit exceeded", "over_email_send_rate_limit", "error:generic"},
        {"", "", "error:generic"},
        // Order matters: credentials are tested before the password-length rule.
        {"Invalid login credentials: password 6", "", "error:invalidCredentials"},
    };
    for (const Case &c : cases) {
        const AuthError error{400, QString::fromLatin1(c.code), QString::fromLatin1(c.message)};
        EXPECT_EQ(auth_error_key(error), QString::fromLatin1(c.key)) << c.message;
    }
}

TEST(AccountText, BadgeLetterAndDisplayName)
{
    AuthUser unnamed{QStringLiteral("1"), QStringLiteral("ana@example.com"), std::nullopt, std::nullopt};
    EXPECT_EQ(badge_letter(unnamed), QStringLiteral("A"));
    EXPECT_EQ(display_name(unnamed), QStringLiteral("ana"));

    AuthUser named{QStringLiteral("2"), QStringLiteral("ana@example.com"), QStringLiteral("søren"), std::nullopt};
    EXPECT_EQ(badge_letter(named), QStringLiteral("S"));
    EXPECT_EQ(display_name(named), QStringLiteral("søren"));

    AuthUser blank_name{QStringLiteral("3"), QStringLiteral("bo@example.com"), QStringLiteral("  "), std::nullopt};
    EXPECT_EQ(badge_letter(blank_name), QStringLiteral("B"));
}

// Login only needs both fields non-empty. Sign-up also rejects an email without a dot after the @
// or with a space, a password under six characters (12345 fails, 123456 passes) and a confirmation
// that differs. Each case expects exactly one problem, or none.
TEST(AccountText, FormValidation)
{
    EXPECT_EQ(validate_login(QString(), QStringLiteral("x")), QStringLiteral("validation:required"));
    EXPECT_EQ(validate_login(QStringLiteral("a@b.co"), QString()), QStringLiteral("validation:required"));
    EXPECT_FALSE(validate_login(QStringLiteral("a"), QStringLiteral("x")));  // the service judges the rest

    struct Case
    {
        const char *email;
        const char *password;
        const char *confirmation;
        std::optional<QString> problem;
    };
    const Case cases[] = {
        {"ana@example", "secret1", "secret1", QStringLiteral("validation:invalidEmail")},
        {"ana @example.com", "secret1", "secret1", QStringLiteral("validation:invalidEmail")},
        {"ana@example.com", "12345", "12345", QStringLiteral("validation:passwordTooShort")},
        {"ana@example.com", "123456", "123457", QStringLiteral("validation:passwordMismatch")},
        {"ana@example.com", "123456", "123456", std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(validate_sign_up(QString::fromLatin1(c.email), QString::fromLatin1(c.password),
                                   QString::fromLatin1(c.confirmation)),
                  c.problem)
            << c.email << " " << c.password;
    }
}

}  // namespace
}  // namespace quelvane::ui

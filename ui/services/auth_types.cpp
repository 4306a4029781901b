/*
 * Converts users and sessions between the service's JSON and these structs, and back into the JSON
 * the session vault keeps; the written form is shaped so that AuthSession::from_json can read it
 * again.
 */
#include "services/auth_types.h"

#include <QJsonArray>

namespace quelvane::ui {

AuthUser AuthUser::from_json(const QJsonObject &user)
{
    AuthUser out;
    out.id = user.value(QStringLiteral("id")).toString();
    out.email = user.value(QStringLiteral("email")).toString();
    // A name that is missing or not a string leaves name empty.
    const QJsonValue name = user.value(QStringLiteral("user_metadata")).toObject().value(QStringLiteral("name"));
    if (name.isString())
        out.name = name.toString();
    // Stays empty when there is no identities array, which differs from an empty one; to_json
    // never writes it.
    if (const QJsonValue identities = user.value(QStringLiteral("identities")); identities.isArray())
        out.identity_count = static_cast<int>(identities.toArray().size());
    return out;
}

QJsonObject AuthUser::to_json() const
{
    QJsonObject metadata;
    if (name)
        metadata.insert(QStringLiteral("name"), *name);
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("email"), email},
                       {QStringLiteral("user_metadata"), metadata}};
}

std::optional<AuthSession> AuthSession::from_json(const QJsonObject &object, qint64 now)
{
    const QString access = object.value(QStringLiteral("access_token")).toString();
    // No access token means no session, whatever else the object holds.
    if (access.isEmpty())
        return std::nullopt;
    AuthSession session;
    session.access_token = access;
    session.refresh_token = object.value(QStringLiteral("refresh_token")).toString();
    const QJsonValue expires_at = object.value(QStringLiteral("expires_at"));
    // to_json writes expires_at as a double, so a stored session keeps its absolute expiry;
    // otherwise expires_at is now plus expires_in, and 3600 stands in when expires_in is absent or
    // not a whole number: now 1000 with no expires_in gives 4600.
    if (expires_at.isDouble())
        session.expires_at = static_cast<qint64>(expires_at.toDouble());
    else
        session.expires_at = now + object.value(QStringLiteral("expires_in")).toInt(3600);
    session.user = AuthUser::from_json(object.value(QStringLiteral("user")).toObject());
    return session;
}

QJsonObject AuthSession::to_json() const
{
    return QJsonObject{{QStringLiteral("access_token"), access_token},
                       {QStringLiteral("token_type"), QStringLiteral("bearer")},
                       {QStringLiteral("refresh_token"), refresh_token},
                       {QStringLiteral("expires_at"), static_cast<double>(expires_at)},
                       {QStringLiteral("user"), user.to_json()}};
}

}  // namespace quelvane::ui

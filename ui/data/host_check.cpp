/*
 * Tidies a typed host and checks it as blank, a dotted IPv4 address or a DNS name. A host should
 * be cleaned first, since a scheme or trailing slash fails the name pattern.
 */
#include "data/host_check.h"

#include <QRegularExpression>

namespace quelvane::ui {

QString clean_host(const QString &typed)
{
    QString host = typed.trimmed();
    static const QRegularExpression scheme(QStringLiteral("^https?://"), QRegularExpression::CaseInsensitiveOption);
    host.remove(scheme);
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host;
}

bool is_valid_host(const QString &host)
{
    if (host.isEmpty())
        return true;
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    if (const auto match = dotted.match(host); match.hasMatch()) {
        for (int group = 1; group <= 4; ++group) {
            if (match.captured(group).toInt() > 255)
                return false;
        }
        return true;
    }
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    return name.match(host).hasMatch();
}

}  // namespace quelvane::ui

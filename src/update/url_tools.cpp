/*
 * Handles addresses as plain text. SplitUrl cuts one part after another from a shrinking rest, and
 * OpenUrl hands the result of BrowserUrl to the given opener or to the desktop.
 */
#include "update/url_tools.h"

#include <QDesktopServices>
#include <QUrl>

namespace lumivex {

TUrlParts SplitUrl(const QString& url)
{
    QString rest = url;
    // Splits rest at the first mark: keepAfter says which side stays in rest, and the other is
    // returned. Without the mark rest is unchanged and the result is empty.
    auto cut = [&rest](const QString& mark, bool keepAfter) {
        const qsizetype at = rest.indexOf(mark);
        if (at < 0)
            return QString();
        const QString before = rest.left(at).trimmed(), after = rest.mid(at + mark.size()).trimmed();
        rest = keepAfter ? after : before;
        return keepAfter ? before : after;
    };
    cut(QStringLiteral("://"), true); // the scheme
    cut(QStringLiteral("@"), true);   // user information
    // The fragment goes before the query is cut, or it would end up in Query. For
    // host:8080/a/b/?x=1#top the parts become Query x=1, Path a/b and Host host.
    cut(QStringLiteral("#"), false);  // the fragment
    TUrlParts parts;
    parts.Query = cut(QStringLiteral("?"), false);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    QString host = rest;
    if (slash >= 0) {
        host = rest.left(slash).trimmed();
        QString path = rest.mid(slash + 1);
        while (path.endsWith(QLatin1Char(' ')))
            path.chop(1);
        if (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        parts.Path = path.trimmed();
    }
    const qsizetype colon = host.indexOf(QLatin1Char(':'));
    parts.Host = (colon >= 0 ? host.left(colon) : host).trimmed();
    return parts;
}

QString BrowserUrl(const QString& address)
{
    QString text = address;
    // Leading space would hide the scheme from the tests below.
    while (!text.isEmpty() && text.front().isSpace())
        text.remove(0, 1);
    if (text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return text;
    const qsizetype scheme = text.indexOf(QLatin1String("://"));
    QString rest = scheme >= 0 ? text.mid(scheme + 3) : text;
    // A scheme without "//" (javascript:, mailto:, file:) is not an address to browse either.
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    const qsizetype firstSlash = rest.indexOf(QLatin1Char('/'));
    const QString afterColon = colon >= 0 ? rest.mid(colon + 1) : QString();
    // A digit after the colon marks a port, so host:8080/x stays whole, while mailto:name is
    // reduced to name.
    if (colon > 0 && (firstSlash < 0 || colon < firstSlash) && (afterColon.isEmpty() || !afterColon.front().isDigit()))
        rest = rest.mid(colon + 1);
    return rest.isEmpty() ? text : QStringLiteral("http://") + rest;
}

bool OpenUrl(const QString& address, const std::function<bool(const QString&)>& opener)
{
    const QString url = BrowserUrl(address);
    if (opener)
        return opener(url);
    return QDesktopServices::openUrl(QUrl(url));
}

} // namespace lumivex

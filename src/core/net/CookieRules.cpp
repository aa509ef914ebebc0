// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "CookieRules.h"

#include <QHostAddress>
#include <QNetworkCookie>
#include <QUrl>

namespace kelvo {
namespace {

constexpr qsizetype MaxNameAndValueBytes = 4096;

bool hasControl(const QByteArray &bytes)
{
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            return true;
    }
    return false;
}

bool hasControl(const QString &text)
{
    return hasControl(text.toUtf8());
}

bool domainAllowed(const QString &attribute, const QString &host)
{
    if (attribute.isEmpty())
        return true;
    const QString domain =
        (attribute.startsWith(QLatin1Char('.')) ? attribute.mid(1) : attribute).toLower();
    const QString lowerHost = host.toLower();
    if (QHostAddress(lowerHost).protocol() != QAbstractSocket::UnknownNetworkLayerProtocol)
        return domain == lowerHost; // no part of an address names a domain
    return !domain.isEmpty() &&
           (lowerHost == domain || lowerHost.endsWith(QLatin1Char('.') + domain));
}

} // namespace

bool IsCookieAcceptable(const QNetworkCookie &cookie, const QUrl &url)
{
    if (hasControl(cookie.name()) || hasControl(cookie.value()) || hasControl(cookie.domain()) ||
        hasControl(cookie.path()))
        return false;
    if (cookie.name().size() + cookie.value().size() > MaxNameAndValueBytes)
        return false;
    if (!domainAllowed(cookie.domain(), url.host()))
        return false;
    const bool secureSource = url.scheme() == QLatin1String("https");
    if (cookie.isSecure() && !secureSource)
        return false;
    if (cookie.sameSitePolicy() == QNetworkCookie::SameSite::None && !cookie.isSecure())
        return false;
    if (cookie.name().startsWith("__Secure-") && !cookie.isSecure())
        return false;
    if (cookie.name().startsWith("__Host-") &&
        (!cookie.isSecure() || !cookie.domain().isEmpty() || cookie.path() != QLatin1String("/")))
        return false;
    return true;
}

} // namespace kelvo
